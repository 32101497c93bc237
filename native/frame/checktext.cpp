/*
 * Builds the message of a failed check by appending pieces to one fixed buffer, then hands it to
 * raiseCheck with the check's code. New text enters the buffer through put, so its cut-off holds
 * for numbers, names and classes alike. Pieces that ask Java for a name clear the exception of a
 * failed attempt and fall back to a number or plain words, which leaves the way free for the
 * check's own exception.
 */
#include "frame/checktext.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"

// Keeps len_ at 383 or less with a zero byte at len_, so c_str() is valid after each call. What
// does not fit is cut silently: with 380 bytes held, room is 384 - 1 - 380 = 3 and "null" goes in
// as "nul".
CheckText& CheckText::put(const char* s) {
    if (s == nullptr) return *this;
    const size_t room = sizeof text_ - 1 - len_;
    size_t n = strlen(s);
    if (n > room) n = room;
    memcpy(text_ + len_, s, n);
    len_ += n;
    text_[len_] = '\0';
    return *this;
}

CheckText& CheckText::number(long long v) {
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", v);
    return put(digits);
}

// Pads to eight digits but does not cut: 0x13 gives 0x00000013, while a value above 32 bits shows
// all its digits. Callers that want the low half cast first.
CheckText& CheckText::hex(CK_ULONG v) {
    char digits[32];
    snprintf(digits, sizeof digits, "0x%08llX", static_cast<unsigned long long>(v));
    return put(digits);
}

// False means that nothing was added, so the caller can still put a fallback.
bool CheckText::putJavaString(jstring s) {
    if (s == nullptr) return false;
    UtfChars chars(env_, s);
    if (chars.get() == nullptr) {
        env_->ExceptionClear();
        return false;
    }
    put(chars.get());
    return true;
}

// The Java classes name the codes through a static name(int) method; Java
// code that brings its own copy of a class may lack it.
bool CheckText::nameFromJava(const char* cls, CK_ULONG value) {
    jclass c = knownClassIfPresent(env_, cls);
    jmethodID name =
        c != nullptr ? ifPresent(env_, [&] { return staticMethodOf(env_, c, "name", "(I)Ljava/lang/String;"); })
                     : nullptr;
    if (name == nullptr) return false;
    // low32 makes the code the int that name(int) takes: 0x80000001 is passed as -2147483647.
    LocalRef<jstring> text(env_, static_cast<jstring>(env_->CallStaticObjectMethod(c, name, low32(value))));
    if (env_->ExceptionCheck()) {
        env_->ExceptionClear();
        return false;
    }
    return putJavaString(text.get());
}

// The cast drops the upper half, so a type widened from -1 by toCkUlong shows as 0xFFFFFFFF.
CheckText& CheckText::attribute(CK_ATTRIBUTE_TYPE type) {
    if (!nameFromJava("com/zemtra/pkcs11/CKA", type)) put("attribute ").hex(static_cast<uint32_t>(type));
    return *this;
}

CheckText& CheckText::mechanism(CK_MECHANISM_TYPE type) {
    if (!nameFromJava("com/zemtra/pkcs11/CKM", type)) put("mechanism ").hex(static_cast<uint32_t>(type));
    return *this;
}

CheckText& CheckText::subject(const CheckSite& site) {
    switch (site.subject) {
        case CheckSite::Subject::Attribute: return attribute(site.type);
        case CheckSite::Subject::Mechanism: return mechanism(site.type);
        case CheckSite::Subject::None: return put("the value");
    }
    return *this;
}

CheckText& CheckText::classOf(jobject value) {
    if (value == nullptr) return put("null");
    // The exception already pending belongs to the caller: it is left in place, and the JNI calls
    // below are not allowed beside it.
    if (env_->ExceptionCheck()) return put("an object");
    LocalRef<jclass> cls(env_, env_->GetObjectClass(value));
    LocalRef<jclass> classClass(env_, findClass(env_, "java/lang/Class"));
    jmethodID typeName = classClass ? methodOf(env_, classClass.get(), "getTypeName", "()Ljava/lang/String;")
                                    : nullptr;
    if (!cls || typeName == nullptr) {
        env_->ExceptionClear();
        return put("an object");
    }
    // Called on the value's Class object. getTypeName writes arrays as Java source does: byte[],
    // where getName would give [B.
    LocalRef<jstring> name(env_, static_cast<jstring>(env_->CallObjectMethod(cls.get(), typeName)));
    if (env_->ExceptionCheck()) {
        env_->ExceptionClear();
        return put("an object");
    }
    if (!putJavaString(name.get())) put("an object");
    return *this;
}

// [Ljava/lang/String; is counted as one dimension, loses its L, is put as java/lang/String; and
// then edited in the buffer to java.lang.String, and gets one [] at the end.
CheckText& CheckText::className(const char* jniName) {
    int dimensions = 0;
    while (jniName[dimensions] == '[') ++dimensions;
    const char* base = jniName + dimensions;
    if (dimensions > 0) {
        static const struct {
            char code;
            const char* name;
        } primitives[] = {{'B', "byte"}, {'I', "int"}, {'J', "long"}, {'Z', "boolean"}, {'C', "char"},
                          {'S', "short"}, {'F', "float"}, {'D', "double"}};
        for (const auto& p : primitives) {
            if (base[0] == p.code && base[1] == '\0') {
                put(p.name);
                base = nullptr;
                break;
            }
        }
        if (base != nullptr && base[0] == 'L') ++base;  // Lcom/x; names the class com/x
    }
    if (base != nullptr) {
        const size_t start = len_;
        put(base);
        // A full buffer may have cut the name before its semicolon, or taken none of it, so both
        // are tested before a character is removed.
        if (dimensions > 0 && len_ > start && text_[len_ - 1] == ';') text_[--len_] = '\0';
        for (size_t i = start; i < len_; ++i) {
            if (text_[i] == '/') text_[i] = '.';
        }
    }
    for (int i = 0; i < dimensions; ++i) put("[]");
    return *this;
}

CheckText& CheckText::wrongClass(const CheckSite& site, const char* expected, jobject value) {
    subject(site).put(" takes ").put(site.expected != nullptr ? site.expected : expected).put(", got ");
    return classOf(value);
}

int raiseCheck(JNIEnv* env, const CheckSite& site, const CheckText& detail) {
    // Going through uint32_t prevents sign extension: a code of -2147483647 becomes 0x80000001,
    // not 0xFFFFFFFF80000001.
    return raiseCheck(env, static_cast<CK_RV>(static_cast<uint32_t>(site.code)), detail.c_str());
}

int raiseWrongClass(JNIEnv* env, const CheckSite& site, const char* expected, jobject value) {
    // An earlier exception stays the one reported; 0 is returned without building any text.
    if (env->ExceptionCheck()) return 0;
    CheckText text(env);
    return raiseCheck(env, site, text.wrongClass(site, expected, value));
}

int raiseWrongJavaClass(JNIEnv* env, const CheckSite& site, const char* jniClass, jobject value) {
    if (env->ExceptionCheck()) return 0;
    CheckText text(env);
    text.subject(site).put(" takes a ").className(jniClass).put(", got ").classOf(value);
    return raiseCheck(env, site, text);
}

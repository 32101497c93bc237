#include "frame/strings.h"

#include <cstring>

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/scratch.h"

int copyStringBytes(JNIEnv* env, jstring s, CK_BYTE* dest, const CK_ULONG* capacity, CK_ULONG* length) {
    jsize n = env->GetStringUTFLength(s);
    if (capacity != nullptr && *capacity < static_cast<CK_ULONG>(n)) {
        return raiseMessage(env, "copyStringBytes(): buffer too small for string!");
    }
    UtfChars chars(env, s);
    if (chars.get() == nullptr) return raiseMessage(env, "GetStringUTFChars() failed");
    if (dest == nullptr) return raiseMessage(env, "copyStringBytes(): no space for encoded String!");
    memcpy(dest, chars.get(), static_cast<size_t>(n));
    if (length != nullptr) *length = static_cast<CK_ULONG>(n);
    return 1;
}

int copyBytes(JNIEnv* env, jobject src, CK_BYTE* dest, CK_ULONG* length) {
    if (instanceof(env, src, "java/lang/String")) {
        return copyStringBytes(env, static_cast<jstring>(src), dest, length, length);
    }
    if (instanceof(env, src, "[B")) {
        auto array = static_cast<jbyteArray>(src);
        jsize n = env->GetArrayLength(array);
        if (static_cast<CK_ULONG>(n) > *length) return raiseMessage(env, "copyBytes(): buffer too small!");
        // Copied straight into the caller's buffer: a PIN must not pass through a
        // copy of the JVM's that would be freed without being wiped.
        env->GetByteArrayRegion(array, 0, n, reinterpret_cast<jbyte*>(dest));
        if (env->ExceptionCheck()) return 0;
        *length = static_cast<CK_ULONG>(n);
        return 1;
    }
    return raiseMessage(env, "Object must be String or byte[]!");
}

jstring makeString(JNIEnv* env, const CK_BYTE* bytes, CK_ULONG count, StringMode mode) {
    // The fixed-width fields of the information records fit on the stack;
    // attribute values of any length go to the heap.
    Scratch<char, 256> copy(count + 1);
    if (copy.get() == nullptr || count == static_cast<CK_ULONG>(-1)) {
        raiseMessage(env, "makeString(): no room for string");
        return nullptr;
    }
    if (count > 0) memcpy(copy.get(), bytes, count);
    if (mode == StringMode::Trimmed) {
        while (count > 0 && copy.get()[count - 1] == ' ') count--;
    }
    copy.get()[count] = '\0';
    return env->NewStringUTF(copy.get());
}

// The detail text of a failed library check (raiseCheck), built in a fixed
// buffer. Names come from the Java classes (CKA.name, CKM.name, the class of
// a value) and are looked up only when a check fails; where the classes
// have no name for a value its number is shown in hex, and nothing of a
// failed lookup stays pending.
#ifndef KRYVEL_FRAME_CHECKTEXT_H
#define KRYVEL_FRAME_CHECKTEXT_H

#include <jni.h>

#include <cstddef>

#include "frame/cryptoki.h"

// What a check is about, named only if it fails: an attribute type, a
// mechanism type, or nothing. Made from a bare code it carries the code
// alone. `expected`, when set, says which values are taken ("a String or
// byte[]"), for an encoder that serves more than one kind.
struct CheckSite {
    enum class Subject { None, Attribute, Mechanism };

    CheckSite(int code) : code(code) {}  // NOLINT: a bare code is a site without a subject
    static CheckSite attribute(int code, CK_ATTRIBUTE_TYPE type, const char* expected = nullptr) {
        CheckSite s(code);
        s.subject = Subject::Attribute;
        s.type = type;
        s.expected = expected;
        return s;
    }
    static CheckSite mechanism(int code, CK_MECHANISM_TYPE type) {
        CheckSite s(code);
        s.subject = Subject::Mechanism;
        s.type = type;
        return s;
    }

    int code;
    Subject subject = Subject::None;
    CK_ULONG type = 0;
    const char* expected = nullptr;
};

class CheckText {
public:
    explicit CheckText(JNIEnv* env) : env_(env) { text_[0] = '\0'; }
    CheckText(const CheckText&) = delete;
    CheckText& operator=(const CheckText&) = delete;

    CheckText& put(const char* s);
    CheckText& number(long long v);
    CheckText& hex(CK_ULONG v);                      // 0x00000013
    // By name, or by the number Java gave (its low 32 bits) when the class has none.
    CheckText& attribute(CK_ATTRIBUTE_TYPE type);    // CKA_LABEL, or attribute 0x80000001
    CheckText& mechanism(CK_MECHANISM_TYPE type);    // CKM_AES_CBC, or mechanism 0x80000001
    CheckText& subject(const CheckSite& site);       // the site's attribute or mechanism
    CheckText& classOf(jobject value);               // java.lang.Integer, byte[], null
    // A JNI class name as Java writes it: com/zemtra/pkcs11/CK_VERSION ->
    // com.zemtra.pkcs11.CK_VERSION, [B -> byte[], [Ljava/lang/String; -> java.lang.String[]
    CheckText& className(const char* jniName);

    // "<subject> takes <expected>, got <class of value>"
    CheckText& wrongClass(const CheckSite& site, const char* expected, jobject value);

    const char* c_str() const { return text_; }

private:
    bool nameFromJava(const char* cls, CK_ULONG value);
    bool putJavaString(jstring s);

    JNIEnv* env_;
    char text_[384];
    size_t len_ = 0;
};

// raiseCheck with the site's code and this detail.
int raiseCheck(JNIEnv* env, const CheckSite& site, const CheckText& detail);
// raiseCheck with "<subject> takes <expected>, got <class of value>".
int raiseWrongClass(JNIEnv* env, const CheckSite& site, const char* expected, jobject value);
// The same with the class a JNI name gives: "... takes a java.lang.Integer, got ...".
int raiseWrongJavaClass(JNIEnv* env, const CheckSite& site, const char* jniClass, jobject value);

#endif

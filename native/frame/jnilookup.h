// Every class, field and method lookup of the library goes through here.
// Each is made by name once and then kept: classes as global references,
// field and method IDs with the exact class they were looked up in, so a
// kept answer is always the one a lookup by name would give. Keys are the
// texts of the names, so a name made at run time finds what its text names.
// Field lookups on an instance use its runtime class, so subclasses of the
// peer classes keep working, also one that declares a field of its
// superclass's name.
//
// What every copy of the Java classes has is looked up once at load
// (frame/atload.h, from JNI_OnLoad), before any call. What a copy may lack
// (the newer classes, PKCS11Template, a name method, a constructor older
// copies do not have) is looked up at its first use through ifPresent.
//
// Only successful lookups are kept. All functions return null (0) when the
// lookup fails; the JVM's own error (NoClassDefFoundError, NoSuchFieldError,
// NoSuchMethodError) is then pending, as on every later attempt, and the
// caller simply returns its neutral value. So a member that was missing at
// load fails where it is used, as it would without the load-time lookups.
//
// Reads of what is kept take no lock and write no shared memory, so threads
// calling in at once do not meet here.
#ifndef KRYVEL_FRAME_JNILOOKUP_H
#define KRYVEL_FRAME_JNILOOKUP_H

#include <jni.h>

namespace jnames {
constexpr const char* nativePKCS11 = "com/zemtra/pkcs11/nat/NativePKCS11";
constexpr const char* nativeSlot = "com/zemtra/pkcs11/nat/NativePKCS11Slot";
constexpr const char* nativeSession = "com/zemtra/pkcs11/nat/NativePKCS11Session";
constexpr const char* nativeObject = "com/zemtra/pkcs11/nat/NativePKCS11Object";
constexpr const char* pkcs11Exception = "com/zemtra/pkcs11/PKCS11Exception";
// Not in older copies of the Java classes: looked up through ifPresent.
constexpr const char* pkcs11Template = "com/zemtra/pkcs11/PKCS11Template";
}  // namespace jnames

// A class by its JNI name ("java/lang/String", "[B"): a new local reference,
// owned by the caller.
jclass findClass(JNIEnv* env, const char* name);

// The same class as a global reference kept for the life of the process:
// borrowed, never to be deleted.
jclass knownClass(JNIEnv* env, const char* name);

// The class object of NativePKCS11, whose monitor serialises calls (a
// borrowed global reference, as knownClass). It is kept from load on, so
// leaving the monitor needs no lookup, also while an exception is pending.
jclass monitorClass(JNIEnv* env);

// A field of the object's runtime class.
jfieldID instanceField(JNIEnv* env, jobject obj, const char* name, const char* sig);
// A field of a given class.
jfieldID classField(JNIEnv* env, jclass cls, const char* name, const char* sig);

// An instance method of a class; a static one.
jmethodID methodOf(JNIEnv* env, jclass cls, const char* name, const char* sig);
jmethodID staticMethodOf(JNIEnv* env, jclass cls, const char* name, const char* sig);

// The runtime class of a non-null object, held while a few of its fields
// are looked up (as instanceField does, one GetObjectClass for them all).
class RuntimeClass {
public:
    RuntimeClass(JNIEnv* env, jobject obj) : env_(env), cls_(env->GetObjectClass(obj)) {}
    ~RuntimeClass() {
        if (cls_ != nullptr) env_->DeleteLocalRef(cls_);
    }
    RuntimeClass(const RuntimeClass&) = delete;
    RuntimeClass& operator=(const RuntimeClass&) = delete;

    jclass get() const { return cls_; }
    jfieldID field(const char* name, const char* sig) { return classField(env_, cls_, name, sig); }

private:
    JNIEnv* env_;
    jclass cls_;
};

// True when obj is non-null, the class is found by name, and obj is an
// instance of it. A class that cannot be found leaves the JVM's error pending.
bool instanceof(JNIEnv* env, jobject obj, const char* className);

// The one way to look up what a copy of the Java classes may lack: `lookup`
// (one of the lookups above) runs only while nothing is pending, and a
// missing answer is null with its lookup error cleared. An exception pending
// before the call is left as it is. A found answer is kept as any other.
template <typename Lookup>
auto ifPresent(JNIEnv* env, Lookup&& lookup) -> decltype(lookup()) {
    if (env->ExceptionCheck()) return nullptr;
    auto found = lookup();
    if (found == nullptr) env->ExceptionClear();  // not in this copy of the classes
    return found;
}

// A class that may be missing, as knownClass gives it; null when it is.
inline jclass knownClassIfPresent(JNIEnv* env, const char* name) {
    return ifPresent(env, [&] { return knownClass(env, name); });
}
// instanceof for such a class: a missing class means "not an instance".
inline bool instanceofIfPresent(JNIEnv* env, jobject obj, const char* className) {
    if (obj == nullptr) return false;
    jclass cls = knownClassIfPresent(env, className);
    return cls != nullptr && env->IsInstanceOf(obj, cls) == JNI_TRUE;
}

#endif

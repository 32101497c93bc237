// Every class, field and method lookup of the library goes through here, so
// that switching from lookups by name on each call to a cache is a change to
// this file alone. Field lookups on an instance use its runtime class, so
// subclasses of the peer classes keep working.
//
// All functions return null (0) when the lookup fails; the JVM's own error
// (NoClassDefFoundError, NoSuchFieldError, NoSuchMethodError) is then pending
// and the caller simply returns its neutral value.
#ifndef KRYVEL_FRAME_JNILOOKUP_H
#define KRYVEL_FRAME_JNILOOKUP_H

#include <jni.h>

namespace jnames {
constexpr const char* nativePKCS11 = "com/zemtra/pkcs11/nat/NativePKCS11";
constexpr const char* nativeSlot = "com/zemtra/pkcs11/nat/NativePKCS11Slot";
constexpr const char* nativeSession = "com/zemtra/pkcs11/nat/NativePKCS11Session";
constexpr const char* nativeObject = "com/zemtra/pkcs11/nat/NativePKCS11Object";
constexpr const char* pkcs11Exception = "com/zemtra/pkcs11/PKCS11Exception";
}  // namespace jnames

// A class by its JNI name ("java/lang/String", "[B"): a local reference.
jclass findClass(JNIEnv* env, const char* name);

// The class object of NativePKCS11, whose monitor serialises calls: a global
// reference kept for the life of the process (never to be deleted), or null
// with the JVM's error pending. Holding it means leaving the monitor needs
// no lookup, also while an exception is pending.
jclass monitorClass(JNIEnv* env);

// A field of the object's runtime class.
jfieldID instanceField(JNIEnv* env, jobject obj, const char* name, const char* sig);
// A field of a named class.
jfieldID classField(JNIEnv* env, jclass cls, const char* name, const char* sig);

jmethodID methodOf(JNIEnv* env, jclass cls, const char* name, const char* sig);
jmethodID staticMethodOf(JNIEnv* env, jclass cls, const char* name, const char* sig);

// True when obj is non-null, the class is found by name, and obj is an
// instance of it. A class that cannot be found leaves the JVM's error pending.
bool instanceof(JNIEnv* env, jobject obj, const char* className);

#endif

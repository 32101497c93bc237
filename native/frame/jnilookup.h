// Every class, field and method lookup of the library goes through here.
// Each is made by name once and then kept: classes as global references,
// field and method IDs keyed by the exact class they were looked up in, so a
// cached answer is always the one a lookup by name would give. Field lookups
// on an instance use its runtime class, so subclasses of the peer classes
// keep working, also one that declares a field of its superclass's name.
//
// Only successful lookups are kept. All functions return null (0) when the
// lookup fails; the JVM's own error (NoClassDefFoundError, NoSuchFieldError,
// NoSuchMethodError) is then pending, as on every later attempt, and the
// caller simply returns its neutral value.
//
// Reads of the cache take no lock and write no shared memory, so threads
// calling in at once do not meet here. Entries are keyed by the addresses of
// the names and signatures, so these must be string constants (literals or
// constexpr names that never change).
#ifndef KRYVEL_FRAME_JNILOOKUP_H
#define KRYVEL_FRAME_JNILOOKUP_H

#include <jni.h>

#include <atomic>

namespace jnames {
constexpr const char* nativePKCS11 = "com/zemtra/pkcs11/nat/NativePKCS11";
constexpr const char* nativeSlot = "com/zemtra/pkcs11/nat/NativePKCS11Slot";
constexpr const char* nativeSession = "com/zemtra/pkcs11/nat/NativePKCS11Session";
constexpr const char* nativeObject = "com/zemtra/pkcs11/nat/NativePKCS11Object";
constexpr const char* pkcs11Exception = "com/zemtra/pkcs11/PKCS11Exception";
// Not in older copies of the Java classes: looked up with instanceofIfPresent.
constexpr const char* pkcs11Template = "com/zemtra/pkcs11/PKCS11Template";
}  // namespace jnames

// A class by its JNI name ("java/lang/String", "[B"): a new local reference,
// owned by the caller.
jclass findClass(JNIEnv* env, const char* name);

// The same class as a global reference held by the cache for the life of
// the process: borrowed, never to be deleted.
jclass knownClass(JNIEnv* env, const char* name);

// The class object of NativePKCS11, whose monitor serialises calls (a
// borrowed global reference, as knownClass). Holding it means leaving the
// monitor needs no lookup, also while an exception is pending.
jclass monitorClass(JNIEnv* env);

// A field of the object's runtime class.
jfieldID instanceField(JNIEnv* env, jobject obj, const char* name, const char* sig);
// A field of a given class.
jfieldID classField(JNIEnv* env, jclass cls, const char* name, const char* sig);

// An instance method of a class; a static one.
jmethodID methodOf(JNIEnv* env, jclass cls, const char* name, const char* sig);
jmethodID staticMethodOf(JNIEnv* env, jclass cls, const char* name, const char* sig);
// An instance method of the class knownClass gives for `className`, kept
// under the class's name (no class comparison on later calls).
jmethodID namedClassMethod(JNIEnv* env, const char* className, const char* name, const char* sig);

// The runtime class of a non-null object, held while a few of its fields
// are looked up. When it is exactly the class named `expected` (the usual
// case for the peers), its fields come from IDs kept under that name after
// one class comparison; for any other class (a subclass, also one that
// declares a field of a superclass's name) each is looked up in the runtime
// class itself, as instanceField does.
class RuntimeClass {
public:
    RuntimeClass(JNIEnv* env, jobject obj, const char* expected);
    ~RuntimeClass();
    RuntimeClass(const RuntimeClass&) = delete;
    RuntimeClass& operator=(const RuntimeClass&) = delete;

    jfieldID field(const char* name, const char* sig);

private:
    JNIEnv* env_;
    const char* expected_;
    jclass cls_;
    bool exact_ = false;
};

// A peer class named by a constant and the two fields the peer walk reads
// on it (its identifier and the reference up; `up` null at the top), resolved
// once on the class itself. A walk that finds a peer of exactly that class
// reads these IDs after one class comparison, with no table to search. Any
// other runtime class, and a class that lacks one of the fields, gets no
// answer here: the walk then looks its fields up through RuntimeClass, which
// leaves the JVM's own error pending as a lookup by name does.
class PeerFields {
public:
    struct Ids {
        jclass cls;  // borrowed global reference, as knownClass gives
        jfieldID id;
        jfieldID up;
    };
    constexpr PeerFields(const char* cls, const char* id, const char* idSig, const char* up, const char* upSig)
        : cls_(cls), id_(id), idSig_(idSig), up_(up), upSig_(upSig) {}
    PeerFields(const PeerFields&) = delete;
    PeerFields& operator=(const PeerFields&) = delete;

    // The IDs, or null (nothing pending) when they cannot be had. Lock-free:
    // one acquire load once they are resolved.
    const Ids* get(JNIEnv* env) { return state_.load(std::memory_order_acquire) == 2 ? &ids_ : resolve(env); }
    // The IDs when `obj` (non-null) is exactly of the class, else null.
    const Ids* ifExact(JNIEnv* env, jobject obj);

    const char* className() const { return cls_; }
    const char* idName() const { return id_; }
    const char* idSig() const { return idSig_; }
    const char* upName() const { return up_; }
    const char* upSig() const { return upSig_; }

private:
    const Ids* resolve(JNIEnv* env);  // the first use: fills the IDs (state 0 -> 1 -> 2)
    const char* cls_;
    const char* id_;
    const char* idSig_;
    const char* up_;
    const char* upSig_;
    std::atomic<int> state_{0};
    Ids ids_{nullptr, nullptr, nullptr};
};

// True when obj is non-null, the class is found by name, and obj is an
// instance of it. A class that cannot be found leaves the JVM's error pending.
bool instanceof(JNIEnv* env, jobject obj, const char* className);

// The same for a class that an older copy of the Java classes may lack: a
// class that cannot be found means "not an instance", and its lookup error
// is cleared. An exception pending before the call is left as it is.
bool instanceofIfPresent(JNIEnv* env, jobject obj, const char* className);
// Such a class as knownClass gives it, or null with its lookup error cleared
// (null too while an exception is pending).
jclass knownClassIfPresent(JNIEnv* env, const char* name);

#endif

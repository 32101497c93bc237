// Owners of what the library borrows from the JVM. Each guard gives back
// what it holds when it goes out of scope, so "released on every path,
// whatever the module returned" holds by construction.
#ifndef KRYVEL_FRAME_GUARDS_H
#define KRYVEL_FRAME_GUARDS_H

#include <jni.h>

#include <cstddef>

// A local reference, deleted when the guard dies.
template <typename T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    // Hold another reference, deleting the one held before.
    void reset(T ref) {
        if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
        ref_ = ref;
    }
    // Hand the reference to the caller (a result returned to Java).
    T release() {
        T r = ref_;
        ref_ = nullptr;
        return r;
    }

private:
    JNIEnv* env_;
    T ref_;
};

// The modified UTF-8 characters of a Java string.
class UtfChars {
public:
    UtfChars(JNIEnv* env, jstring s)
        : env_(env), s_(s), chars_(env->GetStringUTFChars(s, nullptr)) {}
    ~UtfChars() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(s_, chars_);
    }
    UtfChars(const UtfChars&) = delete;
    UtfChars& operator=(const UtfChars&) = delete;

    const char* get() const { return chars_; }

private:
    JNIEnv* env_;
    jstring s_;
    const char* chars_;
};

// The elements of a primitive array, pinned or copied by the JVM. Inputs are
// given back with JNI_ABORT (never written to the array), outputs with 0
// (copied back).
enum class ArrayUse { Input, Output };

template <typename Array, typename Elem,
          Elem* (JNIEnv::*Get)(Array, jboolean*),
          void (JNIEnv::*Release)(Array, Elem*, jint)>
class ArrayElements {
public:
    ArrayElements(JNIEnv* env, Array array, ArrayUse use)
        : env_(env), array_(array), use_(use),
          elems_((env->*Get)(array, nullptr)) {}
    ~ArrayElements() { giveBack(); }
    ArrayElements(const ArrayElements&) = delete;
    ArrayElements& operator=(const ArrayElements&) = delete;

    Elem* get() const { return elems_; }
    // Give the elements back without copying them to the array, whatever
    // the use (an output the module failed to fill).
    void abandon() {
        if (elems_ != nullptr) {
            (env_->*Release)(array_, elems_, JNI_ABORT);
            elems_ = nullptr;
        }
    }
    // Give the elements back now; the guard then holds nothing.
    void giveBack() {
        if (elems_ != nullptr) {
            (env_->*Release)(array_, elems_, use_ == ArrayUse::Input ? JNI_ABORT : 0);
            elems_ = nullptr;
        }
    }

private:
    JNIEnv* env_;
    Array array_;
    ArrayUse use_;
    Elem* elems_;
};

using ByteElements = ArrayElements<jbyteArray, jbyte, &JNIEnv::GetByteArrayElements,
                                   &JNIEnv::ReleaseByteArrayElements>;
using IntElements = ArrayElements<jintArray, jint, &JNIEnv::GetIntArrayElements,
                                  &JNIEnv::ReleaseIntArrayElements>;

// Overwrite secret bytes in a way the compiler cannot drop.
void wipe(void* p, size_t n);

// A buffer holding a secret (a PIN), wiped when the guard dies.
template <size_t N>
class SecretBuffer {
public:
    SecretBuffer() = default;
    ~SecretBuffer() { wipe(bytes_, N); }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    unsigned char* get() { return bytes_; }
    static constexpr size_t capacity() { return N; }

private:
    unsigned char bytes_[N] = {};
};

#endif

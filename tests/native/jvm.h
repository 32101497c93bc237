// The one JVM of the GoogleTest binary, and small helpers to make Java
// values and inspect what a native call left pending.
#ifndef KRYVEL_TESTS_JVM_H
#define KRYVEL_TESTS_JVM_H

#include <jni.h>

#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

// The env of the calling thread (attached by AttachedThread for others).
JNIEnv* jenv();
JavaVM* jvm();

// Attaches a std::thread to the JVM for its lifetime.
class AttachedThread {
public:
    AttachedThread();
    ~AttachedThread();
    JNIEnv* env() const { return env_; }

private:
    JNIEnv* env_ = nullptr;
};

// What a native call left pending, cleared from the thread.
struct Pending {
    bool any = false;
    std::string className;  // "com.zemtra.pkcs11.PKCS11Exception"
    int code = 0;           // getErrorCode() of a PKCS11Exception
    std::string message;    // getMessage()
    bool isPKCS11() const { return className == "com.zemtra.pkcs11.PKCS11Exception"; }
};
Pending takePending(JNIEnv* env = jenv());

// Fail the current test unless nothing is pending / the pending exception
// is PKCS11Exception with this message / with this code. All clear it.
void expectNoException(JNIEnv* env = jenv());
void expectMessage(const std::string& message, JNIEnv* env = jenv());
void expectCode(int code, JNIEnv* env = jenv());

jstring jstr(const char* s, JNIEnv* env = jenv());
jstring jstr(const std::string& s, JNIEnv* env = jenv());
jbyteArray jbytes(const std::vector<unsigned char>& b, JNIEnv* env = jenv());
std::vector<unsigned char> bytesOf(jbyteArray a, JNIEnv* env = jenv());
std::string stringOf(jstring s, JNIEnv* env = jenv());

jclass jclassOf(const char* name, JNIEnv* env = jenv());
jobject newObject(const char* cls, const char* sig, ...);

// Peers built without their Java constructors' logic.
jobject modulePeer(jlong functionList, JNIEnv* env = jenv());
jobject slotPeer(jobject module, jlong slotID, JNIEnv* env = jenv());
jobject sessionPeer(jobject slot, jlong session, JNIEnv* env = jenv());
jobject objectPeer(jobject session, jlong object, JNIEnv* env = jenv());

jlong longField(jobject obj, const char* name, JNIEnv* env = jenv());
jobject objectField(jobject obj, const char* name, const char* sig, JNIEnv* env = jenv());
int intField(jobject obj, const char* name, JNIEnv* env = jenv());
std::string stringField(jobject obj, const char* name, JNIEnv* env = jenv());

// An exported native function called as the JVM would call it: inside a
// local frame of its own, so the references it makes count against its own
// budget (-Xcheck:jni allows a frame of capacity 0 the 32 references a real
// native call has) and die with it. A reference result moves to the
// caller's frame. `framed<Java_...>` has the function's own signature.
template <auto F>
struct Framed;

template <typename R, typename... A, R (*F)(JNIEnv*, A...)>
struct Framed<F> {
    static R call(JNIEnv* env, A... args) {
        if (env->PushLocalFrame(0) != 0) std::abort();
        if constexpr (std::is_void_v<R>) {
            F(env, args...);
            env->PopLocalFrame(nullptr);
        } else if constexpr (std::is_pointer_v<R>) {
            R result = F(env, args...);
            return static_cast<R>(env->PopLocalFrame(result));
        } else {
            R result = F(env, args...);
            env->PopLocalFrame(nullptr);
            return result;
        }
    }
};

template <auto F>
constexpr auto framed = &Framed<F>::call;

// The exported function itself, called without a frame of its own: only for
// the tests that look at the native stack a call left behind, which a frame
// popped after the call would overwrite. The caller holds a LocalFrame (or
// its thread's wide one). Every other call is `framed`; the test
// native.CallsAreFramed finds one that is neither.
template <auto F>
constexpr auto unframed = F;

// The local frame of a direct call kept open while a test inspects what the
// call left on the native stack: popping the frame would reuse that stack.
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv* env) : env_(env) {
        if (env_->PushLocalFrame(0) != 0) std::abort();
    }
    ~LocalFrame() { env_->PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv* env_;
};

// Standard error (or another descriptor: the JVM's own warnings go to
// standard output) written while the guard lives, redirected to a file.
class CaptureStderr {
public:
    explicit CaptureStderr(int fd = 2);
    ~CaptureStderr();
    std::string text();  // stops capturing and returns what was written

private:
    int fd_ = 2;
    int saved_ = -1;
    std::string path_;
    bool done_ = false;
    std::string text_;
};

#endif

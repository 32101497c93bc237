// What the fake does with the hosting JVM, if any: it asks whether the
// calling thread holds the process-wide monitor (the class object of
// NativePKCS11), and on request leaves that monitor or throws. The fake does
// not link the JVM: the entry point is looked up in the process at each call.
#include "fake_internal.h"

#include <dlfcn.h>
#include <jni.h>

namespace fake::impl {

namespace {

using GetCreatedVMs = jint (*)(JavaVM**, jsize, jsize*);

// Deletes a local reference on every path; the thread may have no Java
// frame (a harness thread), where nothing else would free it.
class LocalRef {
public:
    LocalRef(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    jobject get() const { return ref_; }

private:
    JNIEnv* env_;
    jobject ref_;
};

// Clears an exception this code caused; true when there was one.
bool failed(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

JNIEnv* currentEnv() {
    auto getVMs = reinterpret_cast<GetCreatedVMs>(dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));
    if (getVMs == nullptr) return nullptr;
    JavaVM* vm = nullptr;
    jsize count = 0;
    if (getVMs(&vm, 1, &count) != JNI_OK || count < 1 || vm == nullptr) return nullptr;
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) return nullptr;
    return static_cast<JNIEnv*>(env);
}

// A pending exception belongs to the caller: any other call would disturb it.
JNIEnv* usableEnv() {
    JNIEnv* env = currentEnv();
    return env != nullptr && !env->ExceptionCheck() ? env : nullptr;
}

constexpr const char* kMonitorClass = "com/zemtra/pkcs11/nat/NativePKCS11";

}  // namespace

MonitorAnswer askMonitor() {
    JNIEnv* env = usableEnv();
    if (env == nullptr) return {};
    LocalRef peer(env, env->FindClass(kMonitorClass));
    if (failed(env) || peer.get() == nullptr) return {};
    LocalRef thread(env, env->FindClass("java/lang/Thread"));
    if (failed(env) || thread.get() == nullptr) return {};
    auto threadClass = static_cast<jclass>(thread.get());
    jmethodID holdsLock = env->GetStaticMethodID(threadClass, "holdsLock", "(Ljava/lang/Object;)Z");
    if (failed(env) || holdsLock == nullptr) return {};
    const jboolean held = env->CallStaticBooleanMethod(threadClass, holdsLock, peer.get());
    if (failed(env)) return {};
    return {true, held == JNI_TRUE};
}

void leaveMonitor() {
    JNIEnv* env = usableEnv();
    if (env == nullptr) return;
    LocalRef peer(env, env->FindClass(kMonitorClass));
    if (failed(env) || peer.get() == nullptr) return;
    env->MonitorExit(peer.get());
    failed(env);  // not held: IllegalMonitorStateException, not ours to keep
}

void throwFromModule() {
    JNIEnv* env = usableEnv();
    if (env == nullptr) return;
    LocalRef type(env, env->FindClass("java/lang/IllegalStateException"));
    if (failed(env) || type.get() == nullptr) return;
    env->ThrowNew(static_cast<jclass>(type.get()), "thrown by the module");
}

}  // namespace fake::impl

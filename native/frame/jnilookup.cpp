#include "frame/jnilookup.h"

#include <atomic>

#include "frame/guards.h"

jclass findClass(JNIEnv* env, const char* name) {
    return env->FindClass(name);
}

jclass monitorClass(JNIEnv* env) {
    static std::atomic<jclass> cached{nullptr};
    jclass cls = cached.load(std::memory_order_acquire);
    if (cls != nullptr) return cls;
    LocalRef<jclass> local(env, findClass(env, jnames::nativePKCS11));
    if (!local) return nullptr;
    auto global = static_cast<jclass>(env->NewGlobalRef(local.get()));
    if (global == nullptr) return nullptr;
    jclass expected = nullptr;
    if (!cached.compare_exchange_strong(expected, global, std::memory_order_acq_rel)) {
        env->DeleteGlobalRef(global);  // another thread was first
        return expected;
    }
    return global;
}

jfieldID instanceField(JNIEnv* env, jobject obj, const char* name, const char* sig) {
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    if (!cls) return nullptr;
    return env->GetFieldID(cls.get(), name, sig);
}

jfieldID classField(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return env->GetFieldID(cls, name, sig);
}

jmethodID methodOf(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return env->GetMethodID(cls, name, sig);
}

jmethodID staticMethodOf(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return env->GetStaticMethodID(cls, name, sig);
}

bool instanceof(JNIEnv* env, jobject obj, const char* className) {
    if (obj == nullptr) return false;
    LocalRef<jclass> cls(env, findClass(env, className));
    if (!cls) return false;
    return env->IsInstanceOf(obj, cls.get()) == JNI_TRUE;
}

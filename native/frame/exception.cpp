#include "frame/convert.h"
#include "frame/exception.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frame/guards.h"
#include "frame/jnilookup.h"

void diagnostic(const char* line) {
    fwrite(line, 1, strlen(line), stderr);
    fflush(stderr);
}

static jobject newMessageException(JNIEnv* env, jclass cls, const char* msg) {
    LocalRef<jstring> text(env, env->NewStringUTF(msg));
    if (!text) {
        diagnostic("kryvel.dll: can't create message string for exception");
        return nullptr;
    }
    jmethodID ctor = methodOf(env, cls, "<init>", "(Ljava/lang/String;)V");
    if (ctor == nullptr) {
        diagnostic("kryvel.dll: can't find method PKCS11Exception(String)");
        return nullptr;
    }
    jobject obj = env->NewObject(cls, ctor, text.get());
    if (obj == nullptr) diagnostic("kryvel.dll: can't create exception object");
    return obj;
}

static jobject newCodeException(JNIEnv* env, jclass cls, int code) {
    jmethodID ctor = methodOf(env, cls, "<init>", "(I)V");
    if (ctor == nullptr) {
        diagnostic("kryvel.dll: can't find method PKCS11Exception(int)");
        return nullptr;
    }
    jobject obj = env->NewObject(cls, ctor, static_cast<jint>(code));
    if (obj == nullptr) diagnostic("kryvel.dll: can't create exception object");
    return obj;
}

int exception(JNIEnv* env, int code, const char* msg) {
    if (env->ExceptionCheck()) return 0;

    LocalRef<jclass> cls(env, findClass(env, jnames::pkcs11Exception));
    if (!cls) {
        diagnostic("kryvel.dll: can't find class PKCS11Exception");
        return 0;
    }
    LocalRef<jthrowable> obj(env, static_cast<jthrowable>(
        msg != nullptr ? newMessageException(env, cls.get(), msg)
                       : newCodeException(env, cls.get(), code)));
    if (!obj) return 0;
    if (env->Throw(obj.get()) < 0) diagnostic("kryvel.dll: can't throw PKCS11Exception");
    return 0;
}

int raiseRv(JNIEnv* env, CK_RV rv) {
    return exception(env, low32(rv), nullptr);
}

int raiseMessage(JNIEnv* env, const char* msg) {
    return exception(env, 0, msg);
}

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

// A library check's code and text; the code form where the class has no
// (int, String) constructor.
static jobject newCheckException(JNIEnv* env, jclass cls, CK_RV code, const char* detail) {
    // A copy of the class may have only the two older constructors.
    jmethodID ctor = ifPresent(env, [&] { return methodOf(env, cls, "<init>", "(ILjava/lang/String;)V"); });
    if (ctor == nullptr) return newCodeException(env, cls, low32(code));
    char text[512];
    snprintf(text, sizeof text, "library check: %s", detail != nullptr ? detail : "");
    LocalRef<jstring> message(env, env->NewStringUTF(text));
    if (!message) {
        diagnostic("kryvel.dll: can't create message string for exception");
        return nullptr;
    }
    jobject obj = env->NewObject(cls, ctor, low32(code), message.get());
    if (obj == nullptr) diagnostic("kryvel.dll: can't create exception object");
    return obj;
}

// Finds the class, builds the exception with make(cls) and throws it;
// nothing while an exception is pending.
template <typename Make>
static int raiseBuilt(JNIEnv* env, Make make) {
    if (env->ExceptionCheck()) return 0;
    LocalRef<jclass> cls(env, findClass(env, jnames::pkcs11Exception));
    if (!cls) {
        diagnostic("kryvel.dll: can't find class PKCS11Exception");
        return 0;
    }
    LocalRef<jthrowable> obj(env, static_cast<jthrowable>(make(cls.get())));
    if (!obj) return 0;
    if (env->Throw(obj.get()) < 0) diagnostic("kryvel.dll: can't throw PKCS11Exception");
    return 0;
}

int exception(JNIEnv* env, int code, const char* msg) {
    return raiseBuilt(env, [&](jclass cls) {
        return msg != nullptr ? newMessageException(env, cls, msg) : newCodeException(env, cls, code);
    });
}

int raiseRv(JNIEnv* env, CK_RV rv) {
    // A code of 0x80000001 reaches Java as -2147483647.
    return exception(env, low32(rv), nullptr);
}

int raiseMessage(JNIEnv* env, const char* msg) {
    // The 0 is ignored while msg is non-null; a null msg would raise PKCS11Exception(0) instead.
    return exception(env, 0, msg);
}

int raiseCheck(JNIEnv* env, CK_RV code, const char* detail) {
    return raiseBuilt(env, [&](jclass cls) { return newCheckException(env, cls, code, detail); });
}

// Attaches the cause to the PKCS11Exception just raised and throws it
// again; a cause that cannot be made or attached is dropped, never the
// exception. Any other pending error (the class was not found) is left as
// it is.
static void attachCause(JNIEnv* env, const char* causeText) {
    LocalRef<jthrowable> raised(env, env->ExceptionOccurred());
    if (!raised) return;
    // The lookups and constructions below may not run with an exception pending; the local
    // reference in raised keeps the object for the rethrow.
    env->ExceptionClear();
    LocalRef<jclass> own(env, findClass(env, jnames::pkcs11Exception));
    if (!own || !env->IsInstanceOf(raised.get(), own.get())) {
        env->ExceptionClear();
        env->Throw(raised.get());
        return;
    }
    LocalRef<jclass> causeClass(env, findClass(env, "java/lang/UnsatisfiedLinkError"));
    // From here each step runs only if the one before it succeeded, so no lookup or construction
    // starts with an error pending, and the single clear before the rethrow covers a failure at
    // any step.
    jmethodID causeCtor = causeClass ? methodOf(env, causeClass.get(), "<init>", "(Ljava/lang/String;)V") : nullptr;
    LocalRef<jstring> text(env, causeCtor != nullptr ? env->NewStringUTF(causeText) : nullptr);
    LocalRef<jobject> cause(env, text ? env->NewObject(causeClass.get(), causeCtor, text.get()) : nullptr);
    LocalRef<jclass> throwable(env, cause ? findClass(env, "java/lang/Throwable") : nullptr);
    jmethodID initCause =
        throwable ? methodOf(env, throwable.get(), "initCause", "(Ljava/lang/Throwable;)Ljava/lang/Throwable;")
                  : nullptr;
    if (initCause != nullptr) {
        // initCause returns the exception itself as a new local reference, which self deletes.
        LocalRef<jobject> self(env, env->CallObjectMethod(raised.get(), initCause, cause.get()));
    }
    env->ExceptionClear();  // a cause that could not be made or attached
    if (env->Throw(raised.get()) < 0) diagnostic("kryvel.dll: can't throw PKCS11Exception");
}

int raiseMessageWithCause(JNIEnv* env, const char* msg, const char* causeText) {
    // Without this check raiseMessage would do nothing, and attachCause would hang this cause on
    // an older PKCS11Exception that was already pending.
    if (env->ExceptionCheck()) return 0;
    raiseMessage(env, msg);
    attachCause(env, causeText);
    return 0;
}

int raiseAllocationFailure(JNIEnv* env, const char* msg) {
    LocalRef<jthrowable> pending(env, env->ExceptionOccurred());
    if (pending) {
        env->ExceptionClear();
        LocalRef<jclass> oom(env, env->FindClass("java/lang/OutOfMemoryError"));
        const bool outOfMemory = oom && env->IsInstanceOf(pending.get(), oom.get());
        env->ExceptionClear();
        // An error thrown back here makes raiseMessage below do nothing. After an
        // OutOfMemoryError, or with nothing pending at first, the way is clear and msg is raised.
        if (!outOfMemory) env->Throw(pending.get());  // any other error stays the caller's to see
    }
    return raiseMessage(env, msg);
}

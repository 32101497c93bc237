// Call serialisation: the process-wide monitor (the Java monitor of the
// NativePKCS11 class object) around calls into modules that cannot lock for
// themselves.
#ifndef KRYVEL_FRAME_MONITOR_H
#define KRYVEL_FRAME_MONITOR_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "frame/exception.h"

// True when calls into this module must be serialised: it is missing from
// the module table, or its entry is not marked thread-safe.
bool manualSynchRequired(CK_FUNCTION_LIST_PTR functionList);

// Enter the monitor (MonitorEnter on the NativePKCS11 class object).
void lock(JNIEnv* env);
// Leave the monitor and return rv unchanged.
CK_RV unlock(JNIEnv* env, CK_RV rv);

// Holds the monitor for its lifetime when `held` is true.
class MonitorGuard {
public:
    MonitorGuard(JNIEnv* env, bool held) : env_(env), held_(held) {
        if (held_) lock(env_);
    }
    ~MonitorGuard() {
        if (held_) unlock(env_, CKR_OK);
    }
    MonitorGuard(const MonitorGuard&) = delete;
    MonitorGuard& operator=(const MonitorGuard&) = delete;

private:
    JNIEnv* env_;
    bool held_;
};

// The answer of a serialised call that came back with a Java exception
// pending (a module that called into the JVM and left one there). It is no
// code of any module: every caller takes it as a failure, so nothing the
// module returned becomes a Java value and no JNI call but the releases
// follows; raising it does nothing, the pending exception being the
// method's outcome.
constexpr CK_RV rvExceptionPending = CKR_VENDOR_DEFINED | 0x4b52'4a45;

// One call into a module, serialised when the module cannot lock for
// itself: `call` is the C_ function call, its CK_RV the result, as the
// module gave it.
template <typename Call>
CK_RV moduleCall(JNIEnv* env, CK_FUNCTION_LIST_PTR functionList, Call&& call) {
    MonitorGuard monitor(env, manualSynchRequired(functionList));
    return call();
}

// The module's answer, or rvExceptionPending when it left a Java exception pending.
inline CK_RV answerOf(JNIEnv* env, CK_RV rv) {
    return env->ExceptionCheck() ? rvExceptionPending : rv;
}

// The serialised call of every method: as moduleCall, but a Java exception
// left pending by the module ends the method with rvExceptionPending.
template <typename Call>
CK_RV serialisedCall(JNIEnv* env, CK_FUNCTION_LIST_PTR functionList, Call&& call) {
    return answerOf(env, moduleCall(env, functionList, call));
}

// The end of a method whose only work with the JVM after its module call
// (a moduleCall) is raising a failure: CKR_OK ends it at once, and the
// pending-exception check is made only when there is a failure to raise
// (a Java exception the module left pending stays the outcome, as after
// serialisedCall).
inline void raiseFailure(JNIEnv* env, CK_RV rv) {
    if (rv != CKR_OK && !env->ExceptionCheck()) raiseRv(env, rv);
}

#endif

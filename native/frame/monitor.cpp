/*
 * Reads the module table to decide whether a call needs the process-wide monitor, and enters and
 * leaves that monitor; an unlock must run on the thread that locked.
 */
#include "frame/monitor.h"

#include <cstdio>

#include "frame/exception.h"
#include "frame/jnilookup.h"
#include "frame/modtable.h"

bool manualSynchRequired(CK_FUNCTION_LIST_PTR functionList) {
    DllEntrySnapshot e = tableLookup(functionList);
    return !e.found || !e.threadSafe;
}

void lock(JNIEnv* env) {
    jclass cls = monitorClass(env);
    if (cls == nullptr) return;  // the JVM's error stays pending
    if (env->MonitorEnter(cls) != 0) diagnostic("kryvel.dll: can't lock!\n");
}

CK_RV unlock(JNIEnv* env, CK_RV rv) {
    jclass cls = monitorClass(env);
    if (cls != nullptr) {
        // Sampled before MonitorExit, so that only an exception raised by MonitorExit itself is
        // cleared below and one the module left stays pending.
        bool pendingBefore = env->ExceptionCheck();
        jint rc = env->MonitorExit(cls);
        if (rc != 0) {
            fprintf(stderr, "unlock: error - MonitorExit returned rc=%d\n", static_cast<int>(rc));
            fflush(stderr);
            // The failure is reported by that line alone: the JVM's
            // IllegalMonitorStateException must not replace the call's result.
            if (!pendingBefore) env->ExceptionClear();
        }
    } else {
        fprintf(stderr, "unlock: error - FindClass failed to find %s\n", jnames::nativePKCS11);
        // ExceptionDescribe also clears the exception it prints.
        if (env->ExceptionCheck()) env->ExceptionDescribe();
        fflush(stderr);
    }
    return rv;
}

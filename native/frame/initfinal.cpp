// Initialising and finalising a module on behalf of its NativePKCS11 peer.
#include "kryvel.h"

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/modtable.h"
#include "frame/monitor.h"
#include "frame/peers.h"

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11_libInitialize(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    if (!getParam(env, self, &fl, nullptr, nullptr, nullptr)) return;

    DllEntrySnapshot entry = tableLookup(fl);
    if (!entry.found) {
        raiseMessage(env, "functionlist dll not found");
        return;
    }
    if (entry.initialized) return;

    // The module may use the operating system's locking; no callbacks.
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;

    // An entry that is not initialised is never thread-safe, so this call
    // runs under the monitor. Taking it here too lets a second thread that
    // waited for it see the first one's result instead of initialising the
    // module twice.
    MonitorGuard monitor(env, true);
    entry = tableLookup(fl);
    if (!entry.found || entry.initialized) return;

    // The table follows the module's own answer, also when the module left
    // a Java exception pending: the module is initialised all the same. The
    // exception then ends the method before any further call.
    CK_RV rv = moduleCall(env, fl, [&] { return fl->C_Initialize(&args); });
    if (rv == CKR_OK) {
        tableSetFlags(fl, true, true);
        return;
    }
    if (rv == CKR_CANT_LOCK) {
        tableSetFlags(fl, false, false);
        if (env->ExceptionCheck()) return;
        rv = moduleCall(env, fl, [&] { return fl->C_Initialize(nullptr); });
        tableSetFlags(fl, rv == CKR_OK, false);
        if (rv != CKR_OK) raiseRv(env, rv);
        return;
    }
    raiseRv(env, rv);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    if (!getParam(env, self, &fl, nullptr, nullptr, nullptr)) return;

    MonitorGuard monitor(env, true);

    // Whatever follows, the peer no longer refers to the module.
    jfieldID field = instanceField(env, self, "functionList", "J");
    if (field == nullptr) return;
    env->SetLongField(self, field, 0);

    bool wasInitialized = false;
    switch (tableDropReference(fl, &wasInitialized)) {
    case ReleaseResult::NotFound:
        raiseMessage(env, "attempt to finalize invalid DLL");
        return;
    case ReleaseResult::Unchanged:
        return;
    case ReleaseResult::LastReference:
        break;
    }
    if (wasInitialized) {
        // The entry goes whatever the module answered or left pending.
        CK_RV rv = moduleCall(env, fl, [&] { return fl->C_Finalize(nullptr); });
        if (rv != CKR_OK) raiseRv(env, rv);
    }
    tableRemove(fl);
}

// Initialising and finalising a module on behalf of its NativePKCS11 peer.
#include "kryvel.h"

#include <cstring>

#include "frame/checktext.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/modtable.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/scratch.h"

namespace {

using TextRoom = Scratch<char, 512>;

// The reserved text as the module reads it: the caller's bytes and the NUL
// the zeroed room ends with. False with an exception pending where the room
// cannot be had or the module would read the text short.
bool readReserved(JNIEnv* env, jbyteArray array, jsize n, const TextRoom& room) {
    if (room.get() == nullptr) {
        raiseMessage(env, "libInitialize: no room for the reserved text");
        return false;
    }
    env->GetByteArrayRegion(array, 0, n, reinterpret_cast<jbyte*>(room.get()));
    const void* nul = std::memchr(room.get(), '\0', static_cast<size_t>(n));
    if (nul == nullptr) return true;
    CheckText text(env);
    text.put("the reserved text holds a NUL byte at ").number(static_cast<const char*>(nul) - room.get());
    raiseCheck(env, CKR_ARGUMENTS_BAD, text.c_str());
    return false;
}

void initialise(JNIEnv* env, jobject self, jbyteArray reservedArray) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    if (!getParam(env, self, &fl, nullptr, nullptr, nullptr)) return;
    // The text's bytes live in this frame until the module calls return.
    const jsize n = reservedArray != nullptr ? env->GetArrayLength(reservedArray) : 0;
    TextRoom room(reservedArray != nullptr ? static_cast<size_t>(n) + 1 : 0);
    if (reservedArray != nullptr && !readReserved(env, reservedArray, n, room)) return;
    CK_VOID_PTR reserved = reservedArray != nullptr ? room.get() : nullptr;

    DllEntrySnapshot entry = tableLookup(fl);
    if (!entry.found) {
        raiseMessage(env, "functionlist dll not found");
        return;
    }
    if (entry.initialized) return;

    // The module may use the operating system's locking; no callbacks.
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    args.pReserved = reserved;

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
        // Without locking flags; a module given reserved text still needs
        // it, so that case keeps the text in arguments of their own.
        CK_C_INITIALIZE_ARGS textOnly{};
        textOnly.pReserved = reserved;
        CK_C_INITIALIZE_ARGS_PTR second = textOnly.pReserved != nullptr ? &textOnly : nullptr;
        rv = moduleCall(env, fl, [&] { return fl->C_Initialize(second); });
        tableSetFlags(fl, rv == CKR_OK, false);
        if (rv != CKR_OK) raiseRv(env, rv);
        return;
    }
    raiseRv(env, rv);
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11_libInitialize(JNIEnv* env, jobject self) {
    initialise(env, self, nullptr);
}

// A name of its own: a native overload would bind to the short JNI name of
// libInitialize() and lose the text.
extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11_libInitializeReserved(JNIEnv* env, jobject self, jbyteArray reserved) {
    initialise(env, self, reserved);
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

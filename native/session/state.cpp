// Session state, login and PINs: closing a session, its information record,
// saving and restoring operation state, login and logout, PIN management,
// and the two legacy parallel-function calls.
#include "kryvel.h"

#include <cstdint>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/lengths.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/pin.h"

namespace {

// The calls that take the session handle alone.
template <typename Call>
void sessionCall(JNIEnv* env, jobject self, Call&& call) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return;
    CK_RV rv = serialisedCall(env, fl, [&] { return call(fl, session); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

// C_Login as the user type, with a PIN of at most Pin::capacity bytes.
template <typename Pin>
void loginAs(JNIEnv* env, jobject self, CK_USER_TYPE user, jobject pin) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return;
    Pin p;
    if (!p.convert(env, pin)) return;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_Login(session, user, p.bytes(), p.length()); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_close(JNIEnv* env, jobject self) {
    // The peer keeps its handle; a later call reaches the module, which answers.
    sessionCall(env, self, [](CK_FUNCTION_LIST_PTR fl, CK_SESSION_HANDLE s) { return fl->C_CloseSession(s); });
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getInfo(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return nullptr;
    CK_SESSION_INFO info{};
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetSessionInfo(session, &info); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    return newobj(env, "com/zemtra/pkcs11/PKCS11SessionInfo", "(III)V", low32(info.state), low32(info.flags),
                  low32(info.ulDeviceError));
}

extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getOperationState(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return nullptr;
    CK_ULONG len = 0;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetOperationState(session, nullptr, &len); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    // A length no Java array can hold would be cut to its low 32 bits, and
    // the module would then write past the array.
    if (len > static_cast<CK_ULONG>(INT32_MAX)) {
        raiseMessage(env, "getOperationState(): state too long for a Java array");
        return nullptr;
    }
    const CK_ULONG room = len;
    LocalRef<jbyteArray> state(env, env->NewByteArray(static_cast<jsize>(len)));
    if (!state) {
        raiseAllocationFailure(env, "getOperationState(): NewByteArray() failed");
        return nullptr;
    }
    {
        ByteElements elems(env, state.get(), ArrayUse::Output);
        if (elems.get() == nullptr) {
            raiseMessage(env, "getOperationState(): can't get elements");
            return nullptr;
        }
        auto* bytes = reinterpret_cast<CK_BYTE_PTR>(elems.get());
        rv = serialisedCall(env, fl, [&] { return fl->C_GetOperationState(session, bytes, &len); });
    }
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    if (!withinRoom(env, "getOperationState", len, room)) return nullptr;
    return state.release();  // keeps the first length; unwritten bytes stay 0
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setOperationState(JNIEnv* env, jobject self, jbyteArray state,
                                                                 jobject encryptionKey, jobject authenticationKey) {
    CK_OBJECT_HANDLE encKey = 0;
    if (encryptionKey != nullptr) {
        encKey = getObjectHandle(env, encryptionKey);
        if (encKey == 0) return;  // a key peer without a handle: a quiet end
    }
    CK_OBJECT_HANDLE authKey = 0;
    if (authenticationKey != nullptr) {
        authKey = getObjectHandle(env, authenticationKey);
        if (authKey == 0) return;
    }
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return;
    if (state == nullptr) {
        raiseCheck(env, CKR_DATA_INVALID, "setOperationState takes a byte[] state, got null");
        return;
    }
    const CK_ULONG len = static_cast<CK_ULONG>(env->GetArrayLength(state));
    CK_RV rv;
    {
        ByteElements elems(env, state, ArrayUse::Input);
        if (elems.get() == nullptr) {
            raiseMessage(env, "setOperationState(): can't get elements");
            return;
        }
        auto* bytes = reinterpret_cast<CK_BYTE_PTR>(elems.get());
        rv = serialisedCall(env, fl, [&] {
            return fl->C_SetOperationState(session, bytes, len, encKey, authKey);
        });
    }
    if (rv != CKR_OK) raiseRv(env, rv);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_login(JNIEnv* env, jobject self, jboolean securityOfficer,
                                                     jobject pin) {
    loginAs<PinArgument>(env, self, securityOfficer ? CKU_SO : CKU_USER, pin);
}

// A name of its own: a second native login would bind to the short JNI name
// of the boolean one. It takes the PINs longer than 50 bytes that tokens
// allow.
extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUserType(JNIEnv* env, jobject self, jint userType, jobject pin) {
    loginAs<LongPinArgument>(env, self, toCkUlong(userType), pin);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_logout(JNIEnv* env, jobject self) {
    sessionCall(env, self, [](CK_FUNCTION_LIST_PTR fl, CK_SESSION_HANDLE s) { return fl->C_Logout(s); });
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_initPIN(JNIEnv* env, jobject self, jobject pin) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return;
    PinArgument p;
    if (!p.convert(env, pin)) return;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_InitPIN(session, p.bytes(), p.length()); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setPIN(JNIEnv* env, jobject self, jobject oldPin, jobject newPin) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return;
    PinArgument oldP;
    if (!oldP.convert(env, oldPin)) return;  // the old PIN is checked first
    PinArgument newP;
    if (!newP.convert(env, newPin)) return;
    CK_RV rv = serialisedCall(env, fl, [&] {
        return fl->C_SetPIN(session, oldP.bytes(), oldP.length(), newP.bytes(), newP.length());
    });
    if (rv != CKR_OK) raiseRv(env, rv);
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getFunctionStatus(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return JNI_FALSE;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetFunctionStatus(session); });
    if (rv == CKR_OK) return JNI_TRUE;
    if (rv != CKR_FUNCTION_NOT_PARALLEL) raiseRv(env, rv);  // not parallel is an answer, not a fault
    return JNI_FALSE;
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_cancelFunction(JNIEnv* env, jobject self) {
    // Here CKR_FUNCTION_NOT_PARALLEL is not taken as an answer: sessionCall raises it, unlike
    // getFunctionStatus. The standard has modules return that code from this legacy call, so
    // callers should expect the exception.
    sessionCall(env, self, [](CK_FUNCTION_LIST_PTR fl, CK_SESSION_HANDLE s) { return fl->C_CancelFunction(s); });
}

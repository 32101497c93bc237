// The session functions of PKCS#11 3.0: login with a user name, and
// cancelling a session's operations.
#include "kryvel.h"

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/interface3.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/pin.h"

// The PIN and the name are held as PINs are: both copies are wiped after the call.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUser(JNIEnv* env, jobject self,
                                                                                           jint userType, jobject pin,
                                                                                           jobject userName) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr, WalkStart::FirstWork)) return;
    // C_LoginUser is not a member of the 2.x list, so the 3.0 list is asked for first. Without it
    // the function ends before a copy of the PIN or the name is made.
    CK_FUNCTION_LIST_3_0_PTR fl3 = requireInterface3(env, fl, "C_LoginUser");
    if (fl3 == nullptr) return;
    LongPinArgument p;
    if (!p.convert(env, pin)) return;
    LongPinArgument name;
    // If the name cannot be converted, the return destroys p, and the module is not called.
    if (!name.convert(env, userName)) return;
    const CK_USER_TYPE user = toCkUlong(userType);
    CK_RV rv = serialisedCall(env, fl, [&] {
        return fl3->C_LoginUser(session, user, p.bytes(), p.length(), name.bytes(), name.length());
    });
    if (rv != CKR_OK) raiseRv(env, rv);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_sessionCancel(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jint flags) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr, WalkStart::FirstWork)) return;
    CK_FUNCTION_LIST_3_0_PTR fl3 = requireInterface3(env, fl, "C_SessionCancel");
    if (fl3 == nullptr) return;
    // Through uint32_t, so that the top bit is not extended. The jint for 0x80000000 is negative;
    // cast straight to a 64-bit CK_FLAGS it would be 0xFFFFFFFF80000000, while this way it stays
    // 0x80000000.
    const auto which = static_cast<CK_FLAGS>(static_cast<uint32_t>(flags));
    CK_RV rv = moduleCall(env, fl, [&] { return fl3->C_SessionCancel(session, which); });
    // Unlike raiseRv in loginUser, this is handed rv untested, CKR_OK included.
    raiseFailure(env, rv);
}

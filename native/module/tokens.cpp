// Initialising a slot's token, opening sessions, closing all of them.
#include "kryvel.h"

#include <cstring>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/pin.h"
#include "frame/strings.h"

namespace {
constexpr CK_ULONG labelBytes = 32;  // the label field of CK_TOKEN_INFO
}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_initToken(JNIEnv* env, jobject self, jobject pin, jobject label) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SLOT_ID slot = 0;
    if (!getParam(env, self, &fl, &slot, nullptr, nullptr)) return;

    // The label first: a bad label is reported even when the PIN is bad too.
    CK_UTF8CHAR labelBuffer[labelBytes + 1];  // a spare byte, as copyBytes asks
    CK_ULONG labelLen = labelBytes;
    if (!copyBytes(env, label, labelBuffer, &labelLen)) return;
    memset(labelBuffer + labelLen, ' ', labelBytes - labelLen);

    // A null PIN asks for the token's protected authentication path.
    PinArgument p;
    if (!p.convert(env, pin)) return;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_InitToken(slot, p.bytes(), p.length(), labelBuffer); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_openSession(JNIEnv* env, jobject self, jint flags, jobject callback) {
    if (callback != nullptr) {
        raiseMessage(env, "Sorry, callbacks not supported!");
        return nullptr;
    }
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SLOT_ID slot = 0;
    if (!getParam(env, self, &fl, &slot, nullptr, nullptr)) return nullptr;

    // The flags go to the module as passed: the caller includes CKF_SERIAL_SESSION.
    CK_FLAGS sessionFlags = toCkUlong(flags);
    CK_SESSION_HANDLE session = 0;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_OpenSession(slot, sessionFlags, nullptr, nullptr, &session); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    return newobj(env, jnames::nativeSession, "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V", self,
                  static_cast<jlong>(session));
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_closeAllSessions(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SLOT_ID slot = 0;
    if (!getParam(env, self, &fl, &slot, nullptr, nullptr)) return;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_CloseAllSessions(slot); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

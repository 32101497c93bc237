// Digesting: Init (no key), single-part, Update, Key, Final.
#include "kryvel.h"

#include "frame/exception.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "session/crypto_patterns.h"

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInit(JNIEnv* env, jobject self,
                                                                                            jint mechanism,
                                                                                            jobject parameter) {
    MechanismBlock mech(env, mechanism, parameter);
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    // Sizing a null parameter asks the JVM nothing: then the walk is the first work with it.
    const WalkStart start = mech.sizingAskedJvm() ? WalkStart::AfterOtherWork : WalkStart::FirstWork;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr, start)) return;
    if (!encodeMechanism(env, mechanism, parameter, mech)) return;
    raiseFailure(env, moduleCall(env, fl, [&] { return fl->C_DigestInit(session, mech.get()); }));
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digest(JNIEnv* env, jobject self,
                                                                                        jbyteArray in, jint inOff,
                                                                                        jint inLen, jbyteArray out,
                                                                                        jint outOff) {
    return InOutFunc(env, self, &CK_FUNCTION_LIST::C_Digest, "digest", in, inOff, inLen, out, outOff);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestUpdate(JNIEnv* env, jobject self,
                                                                                              jbyteArray in, jint off,
                                                                                              jint len) {
    InFunc(env, self, &CK_FUNCTION_LIST::C_DigestUpdate, in, off, len);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestKey(JNIEnv* env, jobject self,
                                                                                           jobject key) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return;
    const CK_OBJECT_HANDLE handle = getObjectHandle(env, key);
    if (handle == 0) return;  // quietly: no key, no call
    const CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_DigestKey(session, handle); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFinal(JNIEnv* env, jobject self,
                                                                                             jbyteArray out,
                                                                                             jint outOff) {
    return OutFunc(env, self, &CK_FUNCTION_LIST::C_DigestFinal, "digestFinal", out, outOff);
}

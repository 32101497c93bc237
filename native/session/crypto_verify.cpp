// Verification, with and without recovery. CKR_SIGNATURE_INVALID is an
// answer here, not a failure: false, or -1 from verifyRecover.
#include "kryvel.h"

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/lengths.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "session/buffers.h"
#include "session/crypto_patterns.h"

namespace {

// Shared by verify and verifyFinal. JNI_FALSE has two meanings: alone it says the signature does
// not match, with an exception pending it says the check could not be made.
// CKR_SIGNATURE_LEN_RANGE, for example, takes the second path and is raised.
jboolean verdict(JNIEnv* env, CK_RV rv) {
    if (rv == CKR_OK) return JNI_TRUE;
    if (rv != CKR_SIGNATURE_INVALID) raiseRv(env, rv);
    return JNI_FALSE;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInit(JNIEnv* env, jobject self,
                                                                                            jint mechanism,
                                                                                            jobject parameter,
                                                                                            jobject key) {
    // Prepares either one verify call or a run of verifyUpdate calls ended by verifyFinal.
    InitFunc(env, self, &CK_FUNCTION_LIST::C_VerifyInit, mechanism, parameter, key);
}

// Both ranges are inputs with lengths of their own, a shape none of the shared patterns has, so
// the steps are written out here: session, data range, signature range, one call, verdict.
extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verify(JNIEnv* env, jobject self,
                                                                                            jbyteArray data,
                                                                                            jint dataOff, jint dataLen,
                                                                                            jbyteArray signature,
                                                                                            jint sigOff, jint sigLen) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return JNI_FALSE;
    BufferRange input(env, data, dataOff, dataLen);
    if (!input) return JNI_FALSE;
    // The data range is already held at this point; a refused signature range returns and its
    // destructor lets go of the data.
    BufferRange sig(env, signature, sigOff, sigLen);
    if (!sig) return JNI_FALSE;
    // Both lengths are converted after their ranges were accepted, since a negative jint would
    // turn into a huge CK_ULONG.
    const auto dl = static_cast<CK_ULONG>(dataLen);
    const auto sl = static_cast<CK_ULONG>(sigLen);
    const CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_Verify(session, input.at(), dl, sig.at(), sl); });
    return verdict(env, rv);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyUpdate(JNIEnv* env, jobject self,
                                                                                              jbyteArray in, jint off,
                                                                                              jint len) {
    InFunc(env, self, &CK_FUNCTION_LIST::C_VerifyUpdate, in, off, len);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFinal(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jbyteArray signature,
                                                                                                 jint off, jint len) {
    CK_RV rv = CKR_OK;
    // C_VerifyFinal has the same shape as an update (session, bytes, length), so the signature
    // goes through inCall. InFunc would not do, because it raises CKR_SIGNATURE_INVALID, which
    // verdict has to turn into false.
    if (!inCall(env, self, &CK_FUNCTION_LIST::C_VerifyFinal, signature, off, len, &rv)) return JNI_FALSE;
    return verdict(env, rv);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyRecoverInit(
    JNIEnv* env, jobject self, jint mechanism, jobject parameter, jobject key) {
    InitFunc(env, self, &CK_FUNCTION_LIST::C_VerifyRecoverInit, mechanism, parameter, key);
}

// The signature is the input and the data recovered from it is the output. Calling inOutCall
// directly, not InOutFunc, leaves room for the extra -1 result.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyRecover(
    JNIEnv* env, jobject self, jbyteArray signature, jint off, jint len, jbyteArray out, jint outOff) {
    CK_RV rv = CKR_OK;
    CK_ULONG outLen = 0, room = 0;
    if (!inOutCall(env, self, &CK_FUNCTION_LIST::C_VerifyRecover, signature, off, len, out, outOff, &rv, &outLen,
                   &room)) {
        return 0;
    }
    // A length that passed the room check lies between 0 and 2147483647, so it can't be confused
    // with the -1 below. With room 64 and 20 recovered bytes the result is 20.
    if (rv == CKR_OK) return withinRoom(env, "verifyRecover", outLen, room) ? low32(outLen) : 0;
    if (rv == CKR_SIGNATURE_INVALID) return -1;
    // CKR_BUFFER_TOO_SMALL ends here as well: it is raised, and the needed length is not returned.
    raiseRv(env, rv);
    return 0;
}

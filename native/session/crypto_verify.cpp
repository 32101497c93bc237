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

// Maps three kinds of answer: CKR_OK is true, CKR_SIGNATURE_INVALID is false with nothing raised,
// and anything else is raised. In the last case the JNI_FALSE is only a filler, as Java sees the
// exception and not the value.
jboolean verdict(JNIEnv* env, CK_RV rv) {
    if (rv == CKR_OK) return JNI_TRUE;
    if (rv != CKR_SIGNATURE_INVALID) raiseRv(env, rv);
    return JNI_FALSE;
}

// Shared body of verify and verifyFast. It makes its own call and does not use inOutCall, because
// both arrays are inputs here: the signature is read, not written, and no output length comes
// back.
jboolean verifyAt(JNIEnv* env, const SessionArg& from, jbyteArray data, jint dataOff, jint dataLen,
                  jbyteArray signature, jint sigOff, jint sigLen) {
    SessionHandles at;
    // Overrides the default FirstWork, so the walk of a peer keeps its opening check, which
    // FirstWork would skip.
    if (!from.resolve(env, &at, WalkStart::AfterOtherWork)) return JNI_FALSE;
    BufferRange input(env, data, dataOff, dataLen, arraysOf(at));
    if (!input) return JNI_FALSE;
    // Each return from here on also destroys `input`, so a bad signature range leaves no data
    // range behind.
    BufferRange sig(env, signature, sigOff, sigLen, arraysOf(at));
    if (!sig) return JNI_FALSE;
    const auto dl = static_cast<CK_ULONG>(dataLen);
    const auto sl = static_cast<CK_ULONG>(sigLen);
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    const CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_Verify(at.session, input.at(), dl, sig.at(), sl); });
    // The answer is judged with both ranges still in scope; they are destroyed when this function
    // returns.
    return verdict(env, rv);
}

// C_VerifyFinal takes a session, a pointer and a length, the same shape as an update step, so
// inCall fits with the signature as its input. InFunc would not do, since it raises every answer
// but CKR_OK and a wrong signature must come back as false.
jboolean verifyFinalAt(JNIEnv* env, const SessionArg& from, jbyteArray signature, jint off, jint len) {
    CK_RV rv = CKR_OK;
    // False means the module was not called, so rv is still the CKR_OK set above; passing it to
    // verdict would report a signature as valid that was never checked.
    if (!inCall(env, from, &CK_FUNCTION_LIST::C_VerifyFinal, signature, off, len, &rv)) return JNI_FALSE;
    return verdict(env, rv);
}

}  // namespace

// Begins a verification. As with the other Init methods, a key handle of 0 ends it quietly, with
// no C_VerifyInit call made.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInit(JNIEnv* env, jobject self,
                                                                                            jint mechanism,
                                                                                            jobject parameter,
                                                                                            jobject key) {
    InitFunc(env, self, &CK_FUNCTION_LIST::C_VerifyInit, mechanism, parameter, key);
}

// Checks a complete message against its signature in one call. False without an exception means
// the module answered CKR_SIGNATURE_INVALID.
extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verify(JNIEnv* env, jobject self,
                                                                                            jbyteArray data,
                                                                                            jint dataOff, jint dataLen,
                                                                                            jbyteArray signature,
                                                                                            jint sigOff, jint sigLen) {
    return verifyAt(env, self, data, dataOff, dataLen, signature, sigOff, sigLen);
}

// Adds one piece of data to the running verification. No verdict exists yet, so every answer but
// CKR_OK is raised; the result comes from verifyFinal.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyUpdate(JNIEnv* env, jobject self,
                                                                                              jbyteArray in, jint off,
                                                                                              jint len) {
    InFunc(env, self, &CK_FUNCTION_LIST::C_VerifyUpdate, in, off, len);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFinal(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jbyteArray signature,
                                                                                                 jint off, jint len) {
    return verifyFinalAt(env, self, signature, off, len);
}

// Pairs with verifyRecover, which has its own C_ entry and takes only the signature, as the data
// is recovered from it.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyRecoverInit(
    JNIEnv* env, jobject self, jint mechanism, jobject parameter, jobject key) {
    InitFunc(env, self, &CK_FUNCTION_LIST::C_VerifyRecoverInit, mechanism, parameter, key);
}

// Returns the number of recovered bytes, or -1 for a wrong signature. It interprets the answer
// itself because lengthOrRaise would raise CKR_SIGNATURE_INVALID like any other failure.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyRecover(
    JNIEnv* env, jobject self, jbyteArray signature, jint off, jint len, jbyteArray out, jint outOff) {
    CK_RV rv = CKR_OK;
    CK_ULONG outLen = 0, room = 0;
    if (!inOutCall(env, self, &CK_FUNCTION_LIST::C_VerifyRecover, signature, off, len, out, outOff, &rv, &outLen,
                   &room)) {
        return 0;
    }
    // If 64 bytes were offered and 20 recovered, this returns 20. A reported 80 would not pass
    // withinRoom, and the result would be 0.
    if (rv == CKR_OK) return withinRoom(env, "verifyRecover", outLen, room) ? low32(outLen) : 0;
    // No exception goes with this value, so callers must test for -1 before using the result as a
    // length; 0 remains free for an empty recovery.
    if (rv == CKR_SIGNATURE_INVALID) return -1;
    raiseRv(env, rv);
    return 0;
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInitWalk(
    JNIEnv* env, jobject self, jint mechanism, jobject parameter, jobject key) {
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInit(env, self, mechanism, parameter, key);
}

// Takes the key as a raw handle, so no key object is read; 0 still ends quietly inside initCall.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInitFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jint mechanism, jobject parameter, jlong key) {
    InitFunc(env, functionList, session, &CK_FUNCTION_LIST::C_VerifyInit, mechanism, parameter, key);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyWalk(
    JNIEnv* env, jobject self, jbyteArray data, jint dataOff, jint dataLen, jbyteArray signature, jint sigOff,
    jint sigLen) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verify(env, self, data, dataOff, dataLen, signature, sigOff,
        sigLen);
}

// Shares verifyAt with verify, so a wrong signature is false and other failures raise on both
// routes; only the source of the session differs.
extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray data, jint dataOff, jint dataLen,
    jbyteArray signature, jint sigOff, jint sigLen) {
    return verifyAt(env, {functionList, session}, data, dataOff, dataLen, signature, sigOff, sigLen);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyUpdateWalk(
    JNIEnv* env, jobject self, jbyteArray in, jint off, jint len) {
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyUpdate(env, self, in, off, len);
}

// Reaches the same C_VerifyUpdate call as verifyUpdate, with the session taken from the two
// numbers.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyUpdateFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray in, jint off, jint len) {
    InFunc(env, {functionList, session}, &CK_FUNCTION_LIST::C_VerifyUpdate, in, off, len);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFinalWalk(
    JNIEnv* env, jobject self, jbyteArray signature, jint off, jint len) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFinal(env, self, signature, off, len);
}

// Goes through verifyFinalAt like verifyFinal, which keeps the rule that a wrong signature is an
// answer and not an exception.
extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFinalFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray signature, jint off, jint len) {
    return verifyFinalAt(env, {functionList, session}, signature, off, len);
}

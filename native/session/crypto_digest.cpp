// Digesting: Init (no key), single-part, Update, Key, Final.
#include "kryvel.h"

#include "frame/exception.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "session/crypto_patterns.h"

namespace {

// Sizing a null parameter asks the JVM nothing: then the walk is the first work with it.
WalkStart afterSizing(const MechanismBlock& mech) {
    return mech.sizingAskedJvm() ? WalkStart::AfterOtherWork : WalkStart::FirstWork;
}

// The common tail of digestInit and digestInitFast, run once the session is known. The caller owns
// the block, which was sized before the session lookup and is filled here; if encoding fails, the
// module is not called.
void digestInitAt(JNIEnv* env, const SessionHandles& at, jint mechanism, jobject parameter, MechanismBlock& mech) {
    if (!encodeMechanism(env, mechanism, parameter, mech)) return;
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    // The lambda passes a pointer into the caller's block, which stays alive until the native
    // returns, so the parameter outlives the module call.
    raiseFailure(env, moduleCall(env, fl, [&] { return fl->C_DigestInit(at.session, mech.get()); }));
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInit(JNIEnv* env, jobject self,
                                                                                            jint mechanism,
                                                                                            jobject parameter) {
    // Built before the session lookup, because afterSizing has to know whether sizing the
    // parameter already went to the JVM. Moving it below sessionOf would leave that question
    // without an answer.
    MechanismBlock mech(env, mechanism, parameter);
    SessionHandles at;
    if (sessionOf(env, self, &at, afterSizing(mech))) digestInitAt(env, at, mechanism, parameter, mech);
}

// Passes its arguments on unchanged, so a change to digestInit changes this native too.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInitWalk(JNIEnv* env,
                                                                                                jobject self,
                                                                                                jint mechanism,
                                                                                                jobject parameter) {
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInit(env, self, mechanism, parameter);
}

// A static native: the function list and session arrive as Java longs, so no session object is
// read. From there the order is that of digestInit: size, resolve, encode, call.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInitFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jint mechanism, jobject parameter) {
    MechanismBlock mech(env, mechanism, parameter);
    SessionHandles at;
    if (sessionFromJava(env, functionList, session, &at, afterSizing(mech))) {
        digestInitAt(env, at, mechanism, parameter, mech);
    }
}

// The member pointer selects C_Digest from the session's function list. This is the single-part
// form, which takes the whole input at once and needs only a preceding digestInit, with no update
// or final.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digest(JNIEnv* env, jobject self,
                                                                                        jbyteArray in, jint inOff,
                                                                                        jint inLen, jbyteArray out,
                                                                                        jint outOff) {
    return InOutFunc(env, self, &CK_FUNCTION_LIST::C_Digest, "digest", in, inOff, inLen, out, outOff);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestWalk(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digest(env, self, in, inOff, inLen, out, outOff);
}

// The braced pair takes the place of the session object; the entry, the method name and the ranges
// are the same as in digest.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray in, jint inOff, jint inLen, jbyteArray out,
    jint outOff) {
    return InOutFunc(env, {functionList, session}, &CK_FUNCTION_LIST::C_Digest, "digest", in, inOff, inLen, out,
        outOff);
}

// Adds one part to the running digest. Nothing is returned, since the hash only comes out of
// digestFinal; feeding 10 bytes and then 20 gives the hash of the 30 bytes in that order.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestUpdate(JNIEnv* env, jobject self,
                                                                                              jbyteArray in, jint off,
                                                                                              jint len) {
    InFunc(env, self, &CK_FUNCTION_LIST::C_DigestUpdate, in, off, len);
}

// Feeds a secret key's value into the running digest. Only the key's handle is passed, so the
// value itself does not come through Java.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestKey(JNIEnv* env, jobject self,
                                                                                           jobject key) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return;
    // Looked up only after getParam has succeeded, so a failed session lookup returns without
    // touching the key.
    const CK_OBJECT_HANDLE handle = getObjectHandle(env, key);
    if (handle == 0) return;  // quietly: no key, no call
    const CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_DigestKey(session, handle); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

// Ends a digest built up with digestUpdate or digestKey. No output length is passed, so the room
// can only follow from the array and outOff: an array of 40 bytes with outOff 8 leaves 32, just
// enough for a SHA-256 hash.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFinal(JNIEnv* env, jobject self,
                                                                                             jbyteArray out,
                                                                                             jint outOff) {
    return OutFunc(env, self, &CK_FUNCTION_LIST::C_DigestFinal, "digestFinal", out, outOff);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestUpdateWalk(
    JNIEnv* env, jobject self, jbyteArray in, jint off, jint len) {
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestUpdate(env, self, in, off, len);
}

// Must be given the same session handle as the init that started the digest, because the running
// state belongs to the module's session and nothing is kept here between calls.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestUpdateFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray in, jint off, jint len) {
    InFunc(env, {functionList, session}, &CK_FUNCTION_LIST::C_DigestUpdate, in, off, len);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFinalWalk(
    JNIEnv* env, jobject self, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFinal(env, self, out, outOff);
}

// Shares OutFunc and the name "digestFinal" with the object form, so the two differ only in how
// the session is given.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFinalFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray out, jint outOff) {
    return OutFunc(env, {functionList, session}, &CK_FUNCTION_LIST::C_DigestFinal, "digestFinal", out, outOff);
}

// Signing, with and without recovery.
#include "kryvel.h"

#include "frame/peers.h"
#include "session/crypto_patterns.h"

// Begins a signing operation with C_SignInit. A key whose handle is 0 makes this return without an
// exception and without a module call, so a silent return does not by itself prove that an
// operation was started.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInit(JNIEnv* env, jobject self,
                                                                                          jint mechanism,
                                                                                          jobject parameter,
                                                                                          jobject key) {
    InitFunc(env, self, &CK_FUNCTION_LIST::C_SignInit, mechanism, parameter, key);
}

// Forwards to signInit, so the two exported names cannot drift apart: a change to signInit changes
// this one too.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInitWalk(
    JNIEnv* env, jobject self, jint mechanism, jobject parameter, jobject key) {
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInit(env, self, mechanism, parameter, key);
}

// Receives a jclass and no session peer, so the function list, session and key arrive as plain
// numbers. The mechanism parameter is still a Java object and is encoded as in signInit.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInitFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jint mechanism, jobject parameter, jlong key) {
    InitFunc(env, functionList, session, &CK_FUNCTION_LIST::C_SignInit, mechanism, parameter, key);
}

// Signs the whole input in one module call and returns the signature's length. An output range
// that is too small raises here: if the module needs 256 bytes and is offered 100, the caller gets
// an exception and not 256.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_sign(JNIEnv* env, jobject self,
                                                                                      jbyteArray in, jint inOff,
                                                                                      jint inLen, jbyteArray out,
                                                                                      jint outOff) {
    return InOutFunc(env, self, &CK_FUNCTION_LIST::C_Sign, "sign", in, inOff, inLen, out, outOff);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signWalk(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_sign(env, self, in, inOff, inLen, out, outOff);
}

// The braces build a SessionArg from the two numbers, which selects sessionFromJava over the peer
// walk. The method name stays "sign", so a refused length is reported under the same name on both
// routes.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray in, jint inOff, jint inLen, jbyteArray out,
    jint outOff) {
    return InOutFunc(env, {functionList, session}, &CK_FUNCTION_LIST::C_Sign, "sign", in, inOff, inLen, out, outOff);
}

// Feeds one piece of the data to the operation that signInit began. There is no output, so success
// is simply a return without an exception.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signUpdate(JNIEnv* env, jobject self,
                                                                                            jbyteArray in, jint off,
                                                                                            jint len) {
    InFunc(env, self, &CK_FUNCTION_LIST::C_SignUpdate, in, off, len);
}

// Ends a multi-part signature by writing it to `out` from outOff on. It takes no input, hence the
// output-only pattern; a too-small range raises, as it does in sign.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFinal(JNIEnv* env, jobject self,
                                                                                           jbyteArray out,
                                                                                           jint outOff) {
    return OutFunc(env, self, &CK_FUNCTION_LIST::C_SignFinal, "signFinal", out, outOff);
}

// Uses its own C_ entry, since PKCS #11 keeps signing with recovery as a separate operation from
// the one C_SignInit starts. Key and mechanism are handled as in signInit.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signRecoverInit(
    JNIEnv* env, jobject self, jint mechanism, jobject parameter, jobject key) {
    InitFunc(env, self, &CK_FUNCTION_LIST::C_SignRecoverInit, mechanism, parameter, key);
}

// Same call shape as sign, so the same pattern serves; only the entry and the name used for a
// refused length differ.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signRecover(JNIEnv* env, jobject self,
                                                                                             jbyteArray in, jint inOff,
                                                                                             jint inLen, jbyteArray out,
                                                                                             jint outOff) {
    return InOutFunc(env, self, &CK_FUNCTION_LIST::C_SignRecover, "signRecover", in, inOff, inLen, out, outOff);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signUpdateWalk(
    JNIEnv* env, jobject self, jbyteArray in, jint off, jint len) {
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signUpdate(env, self, in, off, len);
}

// Does the work of signUpdate from numbers, with no session peer to walk. Both routes end in
// C_SignUpdate through InFunc, so they raise for the same module answers.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signUpdateFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray in, jint off, jint len) {
    InFunc(env, {functionList, session}, &CK_FUNCTION_LIST::C_SignUpdate, in, off, len);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFinalWalk(
    JNIEnv* env, jobject self, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFinal(env, self, out, outOff);
}

// Passes "signFinal" and not its own name, so a refused length names the same method as the
// walking route.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFinalFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray out, jint outOff) {
    return OutFunc(env, {functionList, session}, &CK_FUNCTION_LIST::C_SignFinal, "signFinal", out, outOff);
}

// Encryption and decryption: Init, single-part, Update, Final.
#include "kryvel.h"

#include "frame/exception.h"
#include "frame/monitor.h"
#include "marshal/copyback.h"
#include "session/crypto_patterns.h"

// An IV the module generated (password-based and kind-14 mechanisms) is
// copied back into the parameter object; the operation stays initialised
// even when that copy fails.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit(JNIEnv* env, jobject self,
                                                                                             jint mechanism,
                                                                                             jobject parameter,
                                                                                             jobject key) {
    // The block is held here, not inside a helper, because decodeMechanism reads it again after
    // the module has answered. decryptInit has no such copy-back and leaves the whole sequence to
    // InitFunc.
    MechanismBlock mech(env, mechanism, parameter);
    CK_RV rv = CKR_OK;
    // The bool and rv say different things: false ends the native at once without looking at rv,
    // while true means that rv holds the answer to be judged below.
    if (!initCall(env, self, &CK_FUNCTION_LIST::C_EncryptInit, mechanism, parameter, key, mech, &rv)) return;
    // Both the test and the raised code use the result of answerOf, not the value initCall stored.
    rv = answerOf(env, rv);
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return;
    }
    // Reached only with CKR_OK, so after a refused init the parameter object gets no copy-back.
    decodeMechanism(env, parameter, mech);
}

// Single-part encryption after encryptInit. It shares InOutFunc2 with encryptUpdate, decrypt,
// decryptUpdate and their Fast forms, so a change to that pattern reaches all eight natives.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encrypt(JNIEnv* env, jobject self,
                                                                                         jbyteArray in, jint inOff,
                                                                                         jint inLen, jbyteArray out,
                                                                                         jint outOff) {
    return InOutFunc2(env, self, &CK_FUNCTION_LIST::C_Encrypt, "encrypt", in, inOff, inLen, out, outOff);
}

// The result is the byte count for this part and need not equal inLen. A block cipher holds back
// an incomplete block: 20 bytes into a fresh AES-CBC operation can give 16, with 4 left for a
// later call. A caller must advance its output offset by the result, not by the input length.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptUpdate(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return InOutFunc2(env, self, &CK_FUNCTION_LIST::C_EncryptUpdate, "encryptUpdate", in, inOff, inLen, out, outOff);
}

// Takes no input: it brings out what the module still holds and ends the operation. With a padding
// mechanism such as CKM_AES_CBC_PAD, 4 bytes held back from the updates come out as one block of
// 16.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFinal(JNIEnv* env, jobject self,
                                                                                              jbyteArray out,
                                                                                              jint outOff) {
    return OutFunc2(env, self, &CK_FUNCTION_LIST::C_EncryptFinal, "encryptFinal", out, outOff);
}

// Unlike encryptInit, nothing is copied back into the parameter object: a decryption is given its
// IV by the caller, so the shared init pattern is enough.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInit(JNIEnv* env, jobject self,
                                                                                             jint mechanism,
                                                                                             jobject parameter,
                                                                                             jobject key) {
    InitFunc(env, self, &CK_FUNCTION_LIST::C_DecryptInit, mechanism, parameter, key);
}

// The plaintext can be shorter than the input once padding is removed: 32 bytes of padded AES-CBC
// give between 16 and 31. The returned length, not the size of the out array, tells how much of it
// is plaintext.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decrypt(JNIEnv* env, jobject self,
                                                                                         jbyteArray in, jint inOff,
                                                                                         jint inLen, jbyteArray out,
                                                                                         jint outOff) {
    return InOutFunc2(env, self, &CK_FUNCTION_LIST::C_Decrypt, "decrypt", in, inOff, inLen, out, outOff);
}

// With a padding mechanism the module may keep the last full block until it knows whether more
// follows, so 16 bytes in can return 0. That is a normal result, not a failure.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptUpdate(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return InOutFunc2(env, self, &CK_FUNCTION_LIST::C_DecryptUpdate, "decryptUpdate", in, inOff, inLen, out, outOff);
}

// Brings out the block an update may have kept, with its padding removed. A padding error can
// therefore show up only here, after earlier parts have already been returned to the caller.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFinal(JNIEnv* env, jobject self,
                                                                                              jbyteArray out,
                                                                                              jint outOff) {
    return OutFunc2(env, self, &CK_FUNCTION_LIST::C_DecryptFinal, "decryptFinal", out, outOff);
}

// Forwards to the object form with the same arguments, so both follow the same path through
// InitFunc.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInitWalk(
    JNIEnv* env, jobject self, jint mechanism, jobject parameter, jobject key) {
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInit(env, self, mechanism, parameter, key);
}

// The key arrives as a jlong and not as an object, and the list and session are passed as two
// separate arguments, not as the braced pair the data calls use; this picks another overload of
// InitFunc.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInitFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jint mechanism, jobject parameter, jlong key) {
    InitFunc(env, functionList, session, &CK_FUNCTION_LIST::C_DecryptInit, mechanism, parameter, key);
}

// Calls the exported encrypt directly, so results and exceptions are those of encrypt.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptWalk(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encrypt(env, self, in, inOff, inLen, out, outOff);
}

// A static native with no session object: the caller supplies the function list and session as
// longs. The entry and method name match those of encrypt and must be kept in step with it.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray in, jint inOff, jint inLen, jbyteArray out,
    jint outOff) {
    return InOutFunc2(env, {functionList, session}, &CK_FUNCTION_LIST::C_Encrypt, "encrypt", in, inOff, inLen, out,
        outOff);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptUpdateWalk(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptUpdate(env, self, in, inOff, inLen, out, outOff);
}

// May be mixed with encryptUpdate on the same session, because the cipher's state is in the module
// and both reach the same C_EncryptUpdate.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptUpdateFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray in, jint inOff, jint inLen, jbyteArray out,
    jint outOff) {
    return InOutFunc2(env, {functionList, session}, &CK_FUNCTION_LIST::C_EncryptUpdate, "encryptUpdate", in, inOff,
        inLen, out, outOff);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFinalWalk(
    JNIEnv* env, jobject self, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFinal(env, self, out, outOff);
}

// Only the output array and its offset are given, as in encryptFinal; the room is whatever lies
// between the offset and the end of the array.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFinalFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray out, jint outOff) {
    return OutFunc2(env, {functionList, session}, &CK_FUNCTION_LIST::C_EncryptFinal, "encryptFinal", out, outOff);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptWalk(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decrypt(env, self, in, inOff, inLen, out, outOff);
}

// Uses the C_Decrypt entry with the name "decrypt". Entry and name are separate arguments that the
// compiler cannot check against each other, so a copied native needs both changed.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray in, jint inOff, jint inLen, jbyteArray out,
    jint outOff) {
    return InOutFunc2(env, {functionList, session}, &CK_FUNCTION_LIST::C_Decrypt, "decrypt", in, inOff, inLen, out,
        outOff);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptUpdateWalk(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptUpdate(env, self, in, inOff, inLen, out, outOff);
}

// As with decryptUpdate, the result can be smaller than inLen or 0, and the next part has to be
// placed by the sum of the results so far.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptUpdateFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray in, jint inOff, jint inLen, jbyteArray out,
    jint outOff) {
    return InOutFunc2(env, {functionList, session}, &CK_FUNCTION_LIST::C_DecryptUpdate, "decryptUpdate", in, inOff,
        inLen, out, outOff);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFinalWalk(
    JNIEnv* env, jobject self, jbyteArray out, jint outOff) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFinal(env, self, out, outOff);
}

// Ends the operation that decryptInit or decryptInitFast started on this session; another
// decryption needs a new init.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFinalFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray out, jint outOff) {
    return OutFunc2(env, {functionList, session}, &CK_FUNCTION_LIST::C_DecryptFinal, "decryptFinal", out, outOff);
}

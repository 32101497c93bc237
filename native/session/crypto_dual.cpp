// The dual-function updates: two active operations fed by one call.
#include "kryvel.h"

#include "session/crypto_patterns.h"

// The digest runs over the plaintext passed in, and the return value counts the ciphertext bytes
// written from outOff on. As a plain InOutFunc method it raises CKR_BUFFER_TOO_SMALL instead of
// returning the needed length.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestEncryptUpdate(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return InOutFunc(env, self, &CK_FUNCTION_LIST::C_DigestEncryptUpdate, "digestEncryptUpdate", in, inOff, inLen, out,
                     outOff);
}

// The input is ciphertext. The digest covers the plaintext recovered from it, the same bytes that
// land in out, so both results must come from this one call.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptDigestUpdate(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return InOutFunc(env, self, &CK_FUNCTION_LIST::C_DecryptDigestUpdate, "decryptDigestUpdate", in, inOff, inLen, out,
                     outOff);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signEncryptUpdate(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return InOutFunc(env, self, &CK_FUNCTION_LIST::C_SignEncryptUpdate, "signEncryptUpdate", in, inOff, inLen, out,
                     outOff);
}

// A good return says nothing about the signature yet: the recovered plaintext only feeds the
// active verification, and verifyFinal gives the verdict.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptVerifyUpdate(
    JNIEnv* env, jobject self, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    return InOutFunc(env, self, &CK_FUNCTION_LIST::C_DecryptVerifyUpdate, "decryptVerifyUpdate", in, inOff, inLen, out,
                     outOff);
}

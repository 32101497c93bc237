// Reading the fields of Java parameter objects by name, for the mechanism
// encoders and the copy-back. Each returns false when the field cannot be
// found: the JVM's NoSuchFieldError is then pending and the caller returns.
#ifndef KRYVEL_MARSHAL_FIELDS_H
#define KRYVEL_MARSHAL_FIELDS_H

#include <jni.h>

#include "frame/checktext.h"
#include "frame/cryptoki.h"
#include "frame/guards.h"
#include "marshal/block.h"

namespace jparams {
constexpr const char* rc2 = "com/zemtra/pkcs11/PKCS11MechPar_RC2";
constexpr const char* rc2Cbc = "com/zemtra/pkcs11/PKCS11MechPar_RC2_CBC";
constexpr const char* rc2GenMac = "com/zemtra/pkcs11/PKCS11MechPar_RC2_GENMAC";
constexpr const char* rc5 = "com/zemtra/pkcs11/PKCS11MechPar_RC5";
constexpr const char* rc5Cbc = "com/zemtra/pkcs11/PKCS11MechPar_RC5_CBC";
constexpr const char* rc5GenMac = "com/zemtra/pkcs11/PKCS11MechPar_RC5_GENMAC";
constexpr const char* pbe = "com/zemtra/pkcs11/PKCS11MechPar_PBE";
constexpr const char* version = "com/zemtra/pkcs11/CK_VERSION";
constexpr const char* tlsPrf = "com/zemtra/pkcs11/CK_TLS_PRF_PARAMS";
constexpr const char* randomData = "com/zemtra/pkcs11/CK_SSL3_RANDOM_DATA";
constexpr const char* masterKey = "com/zemtra/pkcs11/CK_SSL3_MASTER_KEY_DERIVE_PARAMS";
constexpr const char* keyMat = "com/zemtra/pkcs11/CK_SSL3_KEY_MAT_PARAMS";
constexpr const char* keyMatOut = "com/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT";
constexpr const char* ecdh1 = "com/zemtra/pkcs11/CK_ECDH1_DERIVE_PARAMS";
constexpr const char* ecmqv = "com/zemtra/pkcs11/CK_ECMQV_DERIVE_PARAMS";
// The classes of the newer mechanisms: an older copy of the Java classes
// may lack them.
constexpr const char* gcm = "com/zemtra/pkcs11/CK_GCM_PARAMS";
constexpr const char* ccm = "com/zemtra/pkcs11/CK_CCM_PARAMS";
constexpr const char* aesCtr = "com/zemtra/pkcs11/CK_AES_CTR_PARAMS";
constexpr const char* rsaPss = "com/zemtra/pkcs11/CK_RSA_PKCS_PSS_PARAMS";
constexpr const char* rsaOaep = "com/zemtra/pkcs11/CK_RSA_PKCS_OAEP_PARAMS";
constexpr const char* stringData = "com/zemtra/pkcs11/CK_KEY_DERIVATION_STRING_DATA";
constexpr const char* aesCbcData = "com/zemtra/pkcs11/CK_AES_CBC_ENCRYPT_DATA_PARAMS";
constexpr const char* desCbcData = "com/zemtra/pkcs11/CK_DES_CBC_ENCRYPT_DATA_PARAMS";
constexpr const char* pbkdf2 = "com/zemtra/pkcs11/CK_PKCS5_PBKD2_PARAMS";
constexpr const char* eddsa = "com/zemtra/pkcs11/CK_EDDSA_PARAMS";
// PKCS#11 3.0.
constexpr const char* gcmMessage = "com/zemtra/pkcs11/CK_GCM_MESSAGE_PARAMS";
constexpr const char* chacha20 = "com/zemtra/pkcs11/CK_CHACHA20_PARAMS";
constexpr const char* chachaPoly = "com/zemtra/pkcs11/CK_SALSA20_CHACHA20_POLY1305_PARAMS";
constexpr const char* chachaPolyMessage = "com/zemtra/pkcs11/CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS";
constexpr const char* hkdf = "com/zemtra/pkcs11/CK_HKDF_PARAMS";

constexpr const char* randomDataSig = "Lcom/zemtra/pkcs11/CK_SSL3_RANDOM_DATA;";
constexpr const char* versionSig = "Lcom/zemtra/pkcs11/CK_VERSION;";
constexpr const char* keyMatOutSig = "Lcom/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT;";
constexpr const char* objectSig = "Lcom/zemtra/pkcs11/PKCS11Object;";
}  // namespace jparams

// An int field ("I") of obj, looked up in cls, widened with its sign.
bool intFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, CK_ULONG* value);
// The same field as a Java int, for the checks made before it is used.
bool rawIntFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, jint* value);
// A byte field ("B").
bool byteFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, jbyte* value);
// A boolean field ("Z").
bool booleanFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, jboolean* value);
// A long field ("J").
bool longFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, jlong* value);
// An object field of signature sig; *value receives a local reference (may
// be null), owned by the caller's LocalRef.
bool objectFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, const char* sig, jobject* value);

// The length of a byte[] held as a jobject; 0 for null.
jsize arrayLength(JNIEnv* env, jobject array);

// Copy the byte[] field `name` of obj (looked up in cls) to the cursor,
// setting *len to its length; the site's check for a field that holds no
// byte[].
int copyArrayField(JNIEnv* env, jobject obj, jclass cls, const char* name, Cursor& out, CK_ULONG* len,
                   const CheckSite& site);

// How a byte area of a structure treats a null array.
enum class NullArray {
    Refused,      // raises the site's check
    NullPointer,  // a null pointer with length 0, never a pointer to nothing
};
// The byte[] field `name` copied to the cursor, *ptr pointing at the copy
// and *len its length. 1, or 0 after raising (or with the JVM's error).
int copyAreaField(JNIEnv* env, jobject obj, jclass cls, const char* name, NullArray ifNull, Cursor& out,
                  CK_BYTE_PTR* ptr, CK_ULONG* len, const CheckSite& site);
// The byte[] field `name` into a fixed array of n bytes inside a structure:
// any other length, null included, raises the site's check.
int copyFixedField(JNIEnv* env, jobject obj, jclass cls, const char* name, CK_BYTE* dest, size_t n,
                   const CheckSite& site);

#endif

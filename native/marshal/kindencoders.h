// The functions the rows of the kinds name, in the rows' forms (KindEncoder,
// KindCopyBack, SizeCount of marshal/paramkinds.h). The parameter is already
// known to be of the row's class.
#ifndef KRYVEL_MARSHAL_KINDENCODERS_H
#define KRYVEL_MARSHAL_KINDENCODERS_H

#include <jni.h>

#include <cstdint>

#include "marshal/mechanism.h"

int encodeNoParameter(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeNativePKCS11Object(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodePKCS11MechPar_RC2(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodePKCS11MechPar_RC2_CBC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodePKCS11MechPar_RC2_GENMAC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodePKCS11MechPar_RC5(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodePKCS11MechPar_RC5_CBC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodePKCS11MechPar_RC5_GENMAC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeCK_VERSION(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeTLS_PRF(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);

// The newer mechanisms (cipherparams.cpp, asymparams.cpp, deriveparams.cpp).
int encodeGcmParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeCcmParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeAesCtrParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeRsaPssParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeRsaOaepParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeEdDsaParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// The structure is taken from the cursor before `data` is copied, so the data lies behind it. A
// null `data` raises the check.
int encodeKeyDerivationStringData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// `iv` has to fill the structure's array exactly, 16 bytes for AES: 15 bytes, 17 bytes or a null
// array raises the check before `data` is copied.
int encodeAesCbcEncryptData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// Runs the same template as the AES form; the structure type differs, and its `iv` array makes the
// required length 8.
int encodeDesCbcEncryptData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// ulPasswordLen is a pointer in this structure, so the length needs a word of its own in the
// block; a local variable would be gone by the time the module reads it. Null salt source data or
// PRF data becomes a null pointer with length 0, but a null password is refused.
int encodePbkdf2Params(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// PKCS#11 3.0 (cipherparams.cpp, deriveparams.cpp).
int encodeGcmMessageParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeChaCha20Params(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeChaChaPolyParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeChaChaPolyMessageParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len,
                                  MechanismBlock& block);
// The salt key's handle is fetched before memory is taken for the structure, and a failed fetch is
// recognised by the pending exception, not by the handle. A null `saltKey` leaves the handle 0; a
// null `salt` or `info` becomes a null pointer with length 0.
int encodeHkdfParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);

// The counts of the classes whose size is no sum of fields (sizes.cpp).
int64_t sizeString(JNIEnv* env, jobject value, jclass cls);
int64_t sizeByteArray(JNIEnv* env, jobject value, jclass cls);
// toByteArray gives bitLength / 8 + 1 bytes, the most the encoder writes.
int64_t sizeBigInteger(JNIEnv* env, jobject value, jclass cls);
// The native list holds whole CK_MECHANISM_TYPEs, so where that type has 8 bytes, three Java ints
// stand for 24 bytes, not 12.
int64_t sizeMechanismList(JNIEnv* env, jobject value, jclass cls);
// A nested template; a template inside it counts nothing.
int64_t sizeTemplate(JNIEnv* env, jobject value, jclass cls);
int64_t sizeSsl3MasterKey(JNIEnv* env, jobject value, jclass cls);
// In PKCS#11 the module writes the two IVs through pointers in the output structure, so that
// structure and its IV buffers have to exist before the call.
int64_t sizeSsl3KeyMat(JNIEnv* env, jobject value, jclass cls);

// The pseudo-random output into the parameter's `output` array.
int copyBackTLSPrfParams(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);

#endif

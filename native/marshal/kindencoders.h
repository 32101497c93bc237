// The encoders and copy-backs that the rows of the parameter kinds name, in
// the rows' forms (KindEncoder, KindCopyBack of marshal/paramkinds.h). The
// parameter is already known to be of the row's class.
#ifndef KRYVEL_MARSHAL_KINDENCODERS_H
#define KRYVEL_MARSHAL_KINDENCODERS_H

#include <jni.h>

#include "marshal/mechanism.h"

// Sets pParameter to null, which also keeps the parameter length at 0: encodeMechanism fills in a
// row's structSize only for a non-null pointer.
int encodeNoParameter(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// Stores the long field `objectID64` as the handle, without a range check.
int encodeNativePKCS11Object(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodePKCS11MechPar_RC2(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// The module is not told the IV's length: 5 bytes are followed by three zeros, while 9 raise the
// check.
int encodePKCS11MechPar_RC2_CBC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodePKCS11MechPar_RC2_GENMAC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodePKCS11MechPar_RC5(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// pIv points into the block, so the structure is usable only while the block lives.
int encodePKCS11MechPar_RC5_CBC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// The words are written one after another, so the order of the field reads is the structure's
// layout.
int encodePKCS11MechPar_RC5_GENMAC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeCK_VERSION(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeTLS_PRF(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);

// The newer mechanisms (cipherparams.cpp, asymparams.cpp, deriveparams.cpp).
int encodeGcmParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeCcmParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeAesCtrParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeKeyWrapIV(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeRsaPssParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeRsaOaepParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeEdDsaParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// A null `data` array raises the check.
int encodeKeyDerivationStringData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// Shares its template with the DES form; only the structure differs, and with it the exact iv
// length: 16 bytes here, 8 for DES.
int encodeAesCbcEncryptData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
int encodeDesCbcEncryptData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);
// ulPasswordLen is a pointer, so the length gets a word of its own behind the structure. Null salt
// or PRF data becomes a null pointer with length 0; a null password is refused.
int encodePbkdf2Params(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len, MechanismBlock& block);

// The pseudo-random output into the parameter's `output` array.
int copyBackTLSPrfParams(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);

#endif

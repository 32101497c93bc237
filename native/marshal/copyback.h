// Results a module wrote into the encoded mechanism, copied back into the
// Java parameter object after a call that returned CKR_OK. Which copy runs,
// and after which call, is the kind's row (marshal/paramkinds.h). Call them
// while the MechanismBlock lives, outside the monitor.
//
// A Java array never receives more bytes than it holds, nor more than the
// module produced.
#ifndef KRYVEL_MARSHAL_COPYBACK_H
#define KRYVEL_MARSHAL_COPYBACK_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "marshal/mechanism.h"
#include "marshal/params.h"

// Copies `length` bytes (0: the whole array) from source into the array,
// at most as many as the array holds. 1, or 0 after raising
// "decodeByteArray(): can't get elements".
int decodeByteArray(JNIEnv* env, jbyteArray array, const CK_BYTE* source, int length);

// The generated IV at pInitVector into the parameter's `iv`.
int decodePKCS11MechPar_PBE(JNIEnv* env, jobject parameter, const CK_PBE_PARAMS* params);

// The copy-back of encryptInit and generateKey (generated IVs): 1 when
// nothing was to be copied or the copy succeeded, 0 with an exception raised.
int decodeMechanism(JNIEnv* env, jobject parameter, const MechanismBlock& block);

// The copy-back of deriveKey, made from `owner` (the session peer): 1, or 0
// with an exception raised or pending.
int copyBackDerived(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);

// The copies of the kinds' rows, in the row's form (KindCopyBack).
// The IV a password-based mechanism generated, into the parameter's `iv`.
int copyBackPbeIV(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);
// The IV a kind-14 module wrote at pParameter, into the parameter array.
int copyBackModuleIV(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);
// The client version at pVersion into the parameter's `version` object.
int copyBackClientVersion(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);
// The two IVs and four new key peers (made from `owner`) into the
// parameter's `returnedKeyMaterial`.
int copyBackSSLKeyMatParams(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);
// What an encryption wrote into a per-message parameter, by region: the
// tag, and a generated IV (AES-GCM, unless CKG_NO_GENERATE) or the nonce
// (ChaCha20-Poly1305), into the parameter's arrays.
int copyBackGcmMessage(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);
int copyBackChaChaPolyMessage(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);

#endif

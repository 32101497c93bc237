// Results a module wrote into the encoded mechanism, copied back into the
// Java parameter object after a call that returned CKR_OK. Call them while
// the MechanismBlock that holds `mech` still lives, outside the monitor.
//
//   decodeMechanism           encryptInit, generateKey   kinds 13, 14 (generated IVs)
//   copyBackClientVersion     deriveKey                  kinds 21, 22
//   copyBackSSLKeyMatParams   deriveKey                  kinds 25, 26
//   copyBackTLSPrfParams      deriveKey                  kind 28
//
// A Java array never receives more bytes than it holds, nor more than the
// module produced.
#ifndef KRYVEL_MARSHAL_COPYBACK_H
#define KRYVEL_MARSHAL_COPYBACK_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "marshal/params.h"

// Copies `length` bytes (0: the whole array) from source into the array,
// at most as many as the array holds. 1, or 0 after raising
// "decodeByteArray(): can't get elements".
int decodeByteArray(JNIEnv* env, jbyteArray array, const CK_BYTE* source, int length);

// The 8-byte IV at pInitVector into the parameter's `iv`.
int decodePKCS11MechPar_PBE(JNIEnv* env, jobject parameter, const CK_PBE_PARAMS* params);

// The copy-back of encryptInit and generateKey: 1 when nothing was to be
// copied or the copy succeeded, 0 with an exception raised.
int decodeMechanism(JNIEnv* env, jint mechanism, jobject parameter, const CK_MECHANISM* mech);

// The client version at pVersion into the parameter's `version` object.
void copyBackClientVersion(JNIEnv* env, jobject parameter, const CK_MECHANISM* mech);

// The output area into the parameter's `output` array.
void copyBackTLSPrfParams(JNIEnv* env, jobject parameter, const CK_MECHANISM* mech);

// The two IVs and four new key peers (made from `owner`, the session peer)
// into the parameter's `returnedKeyMaterial`.
void copyBackSSLKeyMatParams(JNIEnv* env, jobject owner, jobject parameter, const CK_MECHANISM* mech);

#endif

// The encoders of the composite mechanism parameters. Each writes its
// structure at the cursor's position and the byte areas right behind it,
// sets *len to the structure's size, and returns 1; or raises (the site's
// check, for a parameter of the wrong class or a field out of range) and
// returns 0.
#ifndef KRYVEL_MARSHAL_COMPOSITE_H
#define KRYVEL_MARSHAL_COMPOSITE_H

#include <jni.h>

#include "frame/checktext.h"
#include "frame/cryptoki.h"
#include "marshal/block.h"

// CK_PBE_PARAMS from a PKCS11MechPar_PBE, with room behind it for the IV the module writes.
int encodePKCS11MechPar_PBE(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, const CheckSite& site);
// CK_SSL3_MASTER_KEY_DERIVE_PARAMS, with room for the client version the module returns.
int encodeSSL_MASTER_KEY_DERIVE(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, const CheckSite& site);
// CK_SSL3_KEY_MAT_PARAMS with its CK_SSL3_KEY_MAT_OUT and the room for the two IVs.
int encodeSSL_KEY_MAT(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, const CheckSite& site);
// CK_ECDH1_DERIVE_PARAMS, the shared and the public data copied right behind it.
int encodedECDH1_DERIVE(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, const CheckSite& site);

#endif

// The encoders of the composite mechanism parameters. Each writes its
// structure at the cursor's position and the byte areas right behind it,
// sets *len to the structure's size, and returns 1; or raises (`code` for a
// parameter of the wrong class) and returns 0.
#ifndef KRYVEL_MARSHAL_COMPOSITE_H
#define KRYVEL_MARSHAL_COMPOSITE_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "marshal/block.h"

int encodePKCS11MechPar_PBE(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, int code);
int encodeSSL_MASTER_KEY_DERIVE(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, int code);
int encodeSSL_KEY_MAT(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, int code);
int encodedECDH1_DERIVE(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, int code);

#endif

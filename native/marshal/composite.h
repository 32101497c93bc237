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

// The largest ulIVSizeInBits accepted: the room the block keeps for the two
// IVs the module writes is sized from it.
constexpr jint maxIVSizeInBits = 4096;

// Raise the overflow message when a cursor could not give `p`; 1 otherwise.
int taken(JNIEnv* env, const void* p);

// Copy the byte[] field `name` of obj (looked up in cls) to the cursor,
// setting *len to its length; `code` for a field that holds no byte[].
int copyArrayField(JNIEnv* env, jobject obj, jclass cls, const char* name, Cursor& out, CK_ULONG* len, int code);

#endif

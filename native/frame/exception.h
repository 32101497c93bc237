// Raising PKCS11Exception: the one way a failure leaves the library.
#ifndef KRYVEL_FRAME_EXCEPTION_H
#define KRYVEL_FRAME_EXCEPTION_H

#include <jni.h>

#include "frame/cryptoki.h"

// Raise PKCS11Exception(String) when msg is non-null, PKCS11Exception(int)
// with code otherwise. Does nothing while an exception is pending, so the
// first failure of a path wins. Always returns 0.
int exception(JNIEnv* env, int code, const char* msg);

// The code form for a CK_RV: Java sees its low 32 bits, so vendor codes
// arrive negative.
int raiseRv(JNIEnv* env, CK_RV rv);
// The message form, PKCS11Exception(String).
int raiseMessage(JNIEnv* env, const char* msg);

// A diagnostic line on standard error, written as given and flushed at once.
void diagnostic(const char* line);

#endif

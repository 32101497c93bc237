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
// For a JVM allocation of a size that a module reported (NewByteArray,
// NewIntArray, NewObjectArray) that came back null: the JVM's
// OutOfMemoryError gives way to PKCS11Exception(msg), since the module's
// answer failed the call, not the caller's program. Returns 0.
int raiseAllocationFailure(JNIEnv* env, const char* msg);

// The message form, with a java.lang.UnsatisfiedLinkError carrying
// `causeText` attached as the exception's cause (initCause), so a stack
// trace shows it. Where the cause cannot be made or attached, the exception
// goes without it. Always returns 0.
int raiseMessageWithCause(JNIEnv* env, const char* msg, const char* causeText);

// A failed argument check of the library itself: the PKCS#11 code a module
// would give for it, raised through PKCS11Exception(int, String) with the
// text "library check: <detail>", so a caller can tell it from the token's
// own answer. Where the class on the class path has only the code and the
// message constructors, the plain code form is raised instead and nothing of
// the failed lookup stays pending. Does nothing while an exception is
// pending. Always returns 0.
int raiseCheck(JNIEnv* env, CK_RV code, const char* detail);

// A diagnostic line on standard error, written as given and flushed at once.
void diagnostic(const char* line);

#endif

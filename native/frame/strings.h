// Java text and PKCS#11 byte strings.
#ifndef KRYVEL_FRAME_STRINGS_H
#define KRYVEL_FRAME_STRINGS_H

#include <jni.h>

#include "frame/cryptoki.h"

// Copy the string's modified UTF-8 bytes into dest, without a terminator.
// `capacity` (may be null: no check) is the room in dest; `length` (may be
// null) receives the number of bytes copied. The two may be the same
// variable. Returns 1, or 0 after raising.
int copyStringBytes(JNIEnv* env, jstring s, CK_BYTE* dest, const CK_ULONG* capacity, CK_ULONG* length);

// Copy a PIN or label given as a String or char[] (its modified UTF-8 bytes,
// a char[] giving what a String of its characters gives) or a byte[]
// (unchanged) into dest; *length holds the capacity on entry and the number
// of bytes copied on success. dest has room for the capacity and one spare
// byte, which the JVM may overwrite with a NUL. Returns 1, or 0 after
// raising.
int copyBytes(JNIEnv* env, jobject src, CK_BYTE* dest, CK_ULONG* length);

enum class StringMode { Trimmed, Whole };
// A new Java string from PKCS#11 bytes; Trimmed drops trailing blanks. The
// string ends at the first NUL. The bytes are decoded here, not by the JVM:
// modified UTF-8 as the JVM reads it, a 4-byte UTF-8 sequence (text another
// client stored) as its supplementary character, and any byte that starts
// no well-formed sequence as U+FFFD. Null with an exception pending on
// failure.
jstring makeString(JNIEnv* env, const CK_BYTE* bytes, CK_ULONG count, StringMode mode);

#endif

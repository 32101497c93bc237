// The value decoders: the bytes of a value the module gave, fetched already,
// as the Java object of its kind. Each returns a new local reference, or
// null after raising (a value of the wrong form raises the library's check,
// CKR_ATTRIBUTE_VALUE_INVALID). The rows of the value kinds name them
// beside their encoders (marshal/values.cpp).
#ifndef KRYVEL_MARSHAL_DECODERS_H
#define KRYVEL_MARSHAL_DECODERS_H

#include <jni.h>

#include "frame/cryptoki.h"

// A length reported by the module that no Java array or string can hold.
constexpr const char* valueTooLongMessage = "attribute value too long for a Java array or string";

// A new Java byte[] or int[] of n elements, or null after raising:
// valueTooLongMessage for a length no Java array holds, else the JVM's
// allocation failure.
jbyteArray newByteArrayOf(JNIEnv* env, CK_ULONG n);
jintArray newIntArrayOf(JNIEnv* env, CK_ULONG n);

// One byte; an integer of sizeof(CK_ULONG) bytes, its low 32 bits.
jobject booleanFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len);
jobject integerFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len);
jobject stringFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len);
jobject byteArrayFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len);
// Empty: null; else 8 characters.
jobject dateFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len);
// The unsigned magnitude.
jobject bigIntegerFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len);
// Whole CK_MECHANISM_TYPEs, each its low 32 bits, as an int[].
jobject mechanismsFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len);

// 00:00 UTC of the day; null (raising 0x13) when the 8 characters do not
// give three numbers.
jobject dateFromChars(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE chars[8]);

// The value of a nested template entry by its type's kind (a type in no
// row, and a template inside the nested one, as a byte[]).
jobject decodeValue(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len);

#endif

// The sizing pass: how many bytes the encoders will write for a Java value,
// a template or a mechanism. Sizing raises nothing; what cannot be sized
// counts 0, and the encoding pass then fails on the same value. A total that
// does not fit an int is -1: no block can be reserved for it, so the
// encoders' "no block" failures apply.
#ifndef KRYVEL_MARSHAL_SIZES_H
#define KRYVEL_MARSHAL_SIZES_H

#include <jni.h>

// The size of one Java value by the rows of the kinds (marshal/paramkinds.h):
// the first row whose class it is an instance of.
int encodedSize(JNIEnv* env, jobject value);

// The length of the byte-array field `field` of object, looked up in cls, or
// in the object's own class when cls is null; 0 when missing or null.
int arrayFieldSize(JNIEnv* env, jobject object, jclass cls, const char* field);

// One CK_ATTRIBUTE (24 bytes) per entry of values plus the sum of their sizes; 0 unless values
// is an Object[].
int templateSize(JNIEnv* env, jobject values);

// encodedSize(parameter) + the CK_MECHANISM (24 bytes) in front.
int mechSize(JNIEnv* env, jobject parameter);

#endif

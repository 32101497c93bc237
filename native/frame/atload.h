// What every copy of the Java classes has, looked up once when the library
// is loaded.
#ifndef KRYVEL_FRAME_ATLOAD_H
#define KRYVEL_FRAME_ATLOAD_H

#include <jni.h>

// Looks up the classes the library names and the members of them its
// calls use, and the peer walk's fields, and keeps them. Called once, by
// JNI_OnLoad, before any call (a program that calls the exports without
// loading the library through the JVM calls JNI_OnLoad itself). Never
// fails: what is missing is not kept, its error is cleared, and a use of
// it fails there as a lookup by name does.
void resolveAtLoad(JNIEnv* env);

#endif

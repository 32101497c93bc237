// The 3.0 function list of a loaded module, for the methods that call a
// function only 3.0 modules have.
#ifndef KRYVEL_FRAME_INTERFACE3_H
#define KRYVEL_FRAME_INTERFACE3_H

#include <jni.h>

#include "frame/cryptoki.h"

// The 3.0 list kept in the module's entry beside its 2.x list. A module
// that offers none (a 2.x module) has no such function to call: the
// library answers for it, raising CKR_FUNCTION_NOT_SUPPORTED with a
// "library check:" text naming `function` and the module's version, and
// returns null.
CK_FUNCTION_LIST_3_0_PTR requireInterface3(JNIEnv* env, CK_FUNCTION_LIST_PTR functionList, const char* function);

#endif

// The per-message parameter of message-based encryption and decryption.
// No mechanism names its kind: the parameter's class picks one of the rows
// copied back after message calls (paramkinds.h), and the parameter is
// encoded by that row as a mechanism's would be.
//
// Use:
//   MechanismBlock param(env, messageParamKind(env, parameter), parameter);
//   ... getParam ...
//   if (!encodeMessageParameter(env, parameter, param)) return;  // raised
//   call with param.get()->pParameter, param.get()->ulParameterLen
//   after an encryption's CKR_OK: copyBackMessage(env, parameter, param)
#ifndef KRYVEL_MARSHAL_MESSAGE_H
#define KRYVEL_MARSHAL_MESSAGE_H

#include <jni.h>

#include "marshal/mechanism.h"

// None for a null parameter (no parameter is given), the kind of the first
// message row whose class the parameter is an instance of, Unnumbered for
// any other object. Raises nothing; a class missing from an older class
// path matches nothing.
ParamKind messageParamKind(JNIEnv* env, jobject parameter);

// Encodes the parameter into its block: 1, or 0 after raising (the kind's
// checks, or CKR_MECHANISM_PARAM_INVALID for an object no row takes). The
// checks name the mechanism the parameter serves.
int encodeMessageParameter(JNIEnv* env, jobject parameter, MechanismBlock& block);

// What the module wrote into the parameter, by region, after an encryption
// call that returned CKR_OK: 1, or 0 with an exception raised.
int copyBackMessage(JNIEnv* env, jobject parameter, const MechanismBlock& block);

#endif

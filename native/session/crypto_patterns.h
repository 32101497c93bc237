// The call patterns shared by the cryptographic operation methods. Each
// takes the C_ entry of the function list as a member pointer, resolves the
// session, pins its ranges (session/buffers.h), makes one serialised call
// and releases every range before it raises the module's answer. Each is
// the first work of its method with the JVM (nothing can be pending when
// it starts), so the session walk skips getParam's opening check.
#ifndef KRYVEL_SESSION_CRYPTO_PATTERNS_H
#define KRYVEL_SESSION_CRYPTO_PATTERNS_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "frame/peers.h"
#include "marshal/mechanism.h"

using InOutEntry = CK_C_Encrypt CK_FUNCTION_LIST::*;      // (session, in, inLen, out, &outLen)
using OutEntry = CK_C_EncryptFinal CK_FUNCTION_LIST::*;   // (session, out, &outLen)
using InEntry = CK_C_DigestUpdate CK_FUNCTION_LIST::*;    // (session, in, len)
using InitEntry = CK_C_EncryptInit CK_FUNCTION_LIST::*;   // (session, mechanism, key)

// The session a pattern works on: a session peer, walked first (getParam's
// rules), or, for the fast path, the function list and the handle the walk
// in Java read (sessionFromJava's rules).
class SessionArg {
public:
    SessionArg(jobject peer) : peer_(peer) {}  // implicit: each walking caller passes its peer as it is
    SessionArg(jlong functionList, jlong session) : fromJava_(true), functionList_(functionList), session_(session) {}
    // The function list and the handle, or false after raising.
    bool resolve(JNIEnv* env, SessionHandles* at, WalkStart start = WalkStart::FirstWork) const {
        return fromJava_ ? sessionFromJava(env, functionList_, session_, at, start) != 0
                         : sessionOf(env, peer_, at, start) != 0;
    }

private:
    jobject peer_ = nullptr;
    bool fromJava_ = false;
    jlong functionList_ = 0;
    jlong session_ = 0;
};

// The module call of an input and an output range: false when it was not
// made (an exception was raised); otherwise *rv and *outLen are its answer
// and *room the output room it was offered.
bool inOutCall(JNIEnv* env, const SessionArg& from, InOutEntry fn, jbyteArray in, jint inOff, jint inLen,
               jbyteArray out, jint outOff, CK_RV* rv, CK_ULONG* outLen, CK_ULONG* room);

// CKR_OK -> the output length, never beyond the room; with
// tooSmallIsAnswer a too-small output returns the needed length, which must
// be a Java int; any other answer raises and returns 0.
jint lengthOrRaise(JNIEnv* env, const char* method, CK_RV rv, CK_ULONG outLen, CK_ULONG room, bool tooSmallIsAnswer);

// The output patterns name their Java method in the refusal of a length
// the module reported beyond its room (frame/lengths.h).
// CKR_OK -> the output length; anything else raises and returns 0.
jint InOutFunc(JNIEnv* env, const SessionArg& from, InOutEntry fn, const char* method, jbyteArray in, jint inOff,
               jint inLen, jbyteArray out, jint outOff);
// As InOutFunc, but CKR_BUFFER_TOO_SMALL returns the length the module needs.
jint InOutFunc2(JNIEnv* env, const SessionArg& from, InOutEntry fn, const char* method, jbyteArray in, jint inOff,
                jint inLen, jbyteArray out, jint outOff);
// The output-only call (a Final step) with InOutFunc's rule: the output length, or raise.
jint OutFunc(JNIEnv* env, const SessionArg& from, OutEntry fn, const char* method, jbyteArray out, jint outOff);
// As OutFunc, but CKR_BUFFER_TOO_SMALL returns the length the module needs.
jint OutFunc2(JNIEnv* env, const SessionArg& from, OutEntry fn, const char* method, jbyteArray out, jint outOff);

// The module call of one input range: false when it was not made.
bool inCall(JNIEnv* env, const SessionArg& from, InEntry fn, jbyteArray in, jint off, jint len, CK_RV* rv);
// The input-only call (an Update step): raises any answer but CKR_OK.
void InFunc(JNIEnv* env, const SessionArg& from, InEntry fn, jbyteArray in, jint off, jint len);

// The steps of an Init method after sizing: session, key handle (0 ends
// quietly), mechanism encoding into `mech`, the call. False when the module
// was not called. *rv is the moduleCall's answer: the caller looks for a
// Java exception the module left pending (answerOf, raiseFailure) before
// any further work with the JVM.
bool initCall(JNIEnv* env, jobject self, InitEntry fn, jint mechanism, jobject parameter, jobject key,
              MechanismBlock& mech, CK_RV* rv);
// The steps after the key's handle is known (0 ends quietly).
bool initCall(JNIEnv* env, const SessionHandles& at, InitEntry fn, jint mechanism, jobject parameter,
              CK_OBJECT_HANDLE key, MechanismBlock& mech, CK_RV* rv);
// A whole Init method: sizes and encodes the mechanism, calls, raises any answer but CKR_OK.
void InitFunc(JNIEnv* env, jobject self, InitEntry fn, jint mechanism, jobject parameter, jobject key);
// The same for the fast path: the function list and the handles the walk in
// Java read, in the order the walk would have checked them.
void InitFunc(JNIEnv* env, jlong functionList, jlong session, InitEntry fn, jint mechanism, jobject parameter,
              jlong key);

#endif

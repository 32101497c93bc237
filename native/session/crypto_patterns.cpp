/*
 * Turns one function-list entry, passed as a member pointer, into a whole Java-visible operation:
 * find the session, set up the array ranges, call the module, then map its CK_RV to a return value
 * or an exception. The work is layered: the call functions report by their bool whether the module
 * was reached, and the functions above them interpret rv only when it was. Ranges are locals of
 * the call functions, so they are gone before a caller raises anything. Init methods differ in
 * that the mechanism is sized before the session is resolved and encoded after it.
 */
#include "session/crypto_patterns.h"

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/lengths.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "session/buffers.h"

// With a room of 256, CKR_OK and outLen 128 gives 128. CKR_BUFFER_TOO_SMALL with outLen 512 gives
// 512 when tooSmallIsAnswer is set, and raises otherwise. A result of 0 is therefore either a true
// empty output or the filler beside a raised exception.
jint lengthOrRaise(JNIEnv* env, const char* method, CK_RV rv, CK_ULONG outLen, CK_ULONG room, bool tooSmallIsAnswer) {
    if (rv == CKR_OK) return withinRoom(env, method, outLen, room) ? low32(outLen) : 0;
    // The needed length normally exceeds the room, so it is checked against what a Java int can
    // hold and not against the room.
    if (tooSmallIsAnswer && rv == CKR_BUFFER_TOO_SMALL) return neededFitsJava(env, method, outLen) ? low32(outLen) : 0;
    raiseRv(env, rv);
    return 0;
}

namespace {

bool outCall(JNIEnv* env, const SessionArg& from, OutEntry fn, jbyteArray out, jint outOff, CK_RV* rv,
             CK_ULONG* outLen, CK_ULONG* room) {
    SessionHandles at;
    if (!from.resolve(env, &at)) return false;
    // The range stores the space it offers in *outLen. That value is copied to *room before the
    // call, because the module overwrites *outLen with its own answer.
    BufferRange output(env, out, outOff, outLen, arraysOf(at));
    if (!output) return false;
    *room = *outLen;
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    *rv = serialisedCall(env, fl, [&] { return (fl->*fn)(at.session, output.at(), outLen); });
    // finish needs both the answer and the final length, so it comes after the call and before the
    // return that destroys the range.
    output.finish(*rv, *outLen);
    return true;
}

jint inOutLength(JNIEnv* env, const SessionArg& from, InOutEntry fn, const char* method, jbyteArray in, jint inOff,
                 jint inLen, jbyteArray out, jint outOff, bool tooSmallIsAnswer) {
    CK_RV rv = CKR_OK;
    CK_ULONG outLen = 0, room = 0;
    // On false rv still holds its initial CKR_OK, so only the bool tells that there is no answer
    // to interpret.
    if (!inOutCall(env, from, fn, in, inOff, inLen, out, outOff, &rv, &outLen, &room)) return 0;
    return lengthOrRaise(env, method, rv, outLen, room, tooSmallIsAnswer);
}

jint outLength(JNIEnv* env, const SessionArg& from, OutEntry fn, const char* method, jbyteArray out, jint outOff,
               bool tooSmallIsAnswer) {
    CK_RV rv = CKR_OK;
    CK_ULONG outLen = 0, room = 0;
    if (!outCall(env, from, fn, out, outOff, &rv, &outLen, &room)) return 0;
    return lengthOrRaise(env, method, rv, outLen, room, tooSmallIsAnswer);
}

}  // namespace

bool inOutCall(JNIEnv* env, const SessionArg& from, InOutEntry fn, jbyteArray in, jint inOff, jint inLen,
               jbyteArray out, jint outOff, CK_RV* rv, CK_ULONG* outLen, CK_ULONG* room) {
    SessionHandles at;
    if (!from.resolve(env, &at)) return false;
    BufferRange input(env, in, inOff, inLen, arraysOf(at));
    if (!input) return false;
    // If this second range fails, the return destroys `input` too, so the first one needs no
    // separate cleanup.
    BufferRange output(env, out, outOff, outLen, arraysOf(at));
    if (!output) return false;
    *room = *outLen;
    const auto len = static_cast<CK_ULONG>(inLen);
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    *rv = serialisedCall(env, fl, [&] { return (fl->*fn)(at.session, input.at(), len, output.at(), outLen); });
    output.finish(*rv, *outLen);
    return true;
}

jint InOutFunc(JNIEnv* env, const SessionArg& from, InOutEntry fn, const char* method, jbyteArray in, jint inOff,
               jint inLen, jbyteArray out, jint outOff) {
    return inOutLength(env, from, fn, method, in, inOff, inLen, out, outOff, false);
}

// A caller can tell the two kinds of result apart by size: a CKR_OK length is refused beyond the
// room, so a result above the room can only be a needed length.
jint InOutFunc2(JNIEnv* env, const SessionArg& from, InOutEntry fn, const char* method, jbyteArray in, jint inOff,
                jint inLen, jbyteArray out, jint outOff) {
    return inOutLength(env, from, fn, method, in, inOff, inLen, out, outOff, true);
}

jint OutFunc(JNIEnv* env, const SessionArg& from, OutEntry fn, const char* method, jbyteArray out, jint outOff) {
    return outLength(env, from, fn, method, out, outOff, false);
}

jint OutFunc2(JNIEnv* env, const SessionArg& from, OutEntry fn, const char* method, jbyteArray out, jint outOff) {
    return outLength(env, from, fn, method, out, outOff, true);
}

bool inCall(JNIEnv* env, const SessionArg& from, InEntry fn, jbyteArray in, jint off, jint len, CK_RV* rv) {
    SessionHandles at;
    if (!from.resolve(env, &at)) return false;
    BufferRange input(env, in, off, len, arraysOf(at));
    if (!input) return false;
    const auto n = static_cast<CK_ULONG>(len);
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    *rv = serialisedCall(env, fl, [&] { return (fl->*fn)(at.session, input.at(), n); });
    return true;
}

void InFunc(JNIEnv* env, const SessionArg& from, InEntry fn, jbyteArray in, jint off, jint len) {
    CK_RV rv = CKR_OK;
    // The order of the two tests matters: rv is the module's answer only once inCall has returned
    // true.
    if (inCall(env, from, fn, in, off, len, &rv) && rv != CKR_OK) raiseRv(env, rv);
}

bool initCall(JNIEnv* env, jobject self, InitEntry fn, jint mechanism, jobject parameter, jobject key,
              MechanismBlock& mech, CK_RV* rv) {
    SessionHandles at;
    // Sizing a null parameter asks the JVM nothing: then the walk is the first work with it.
    const WalkStart start = mech.sizingAskedJvm() ? WalkStart::AfterOtherWork : WalkStart::FirstWork;
    if (!sessionOf(env, self, &at, start)) return false;
    // The key's handle is read after the session is resolved, so a bad session is reported ahead
    // of a bad key. A handle of 0 is passed on for the overload below to stop at.
    return initCall(env, at, fn, mechanism, parameter, getObjectHandle(env, key), mech, rv);
}

bool initCall(JNIEnv* env, const SessionHandles& at, InitEntry fn, jint mechanism, jobject parameter,
              CK_OBJECT_HANDLE key, MechanismBlock& mech, CK_RV* rv) {
    if (key == 0) return false;  // quietly: no key, no call
    if (!encodeMechanism(env, mechanism, parameter, mech)) return false;
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    *rv = moduleCall(env, fl, [&] { return (fl->*fn)(at.session, mech.get(), key); });
    return true;
}

void InitFunc(JNIEnv* env, jobject self, InitEntry fn, jint mechanism, jobject parameter, jobject key) {
    MechanismBlock mech(env, mechanism, parameter);  // sized before the session is resolved
    CK_RV rv = CKR_OK;
    // Called for CKR_OK as well, because the module may have left a Java exception pending even
    // when its answer is a success.
    if (initCall(env, self, fn, mechanism, parameter, key, mech, &rv)) raiseFailure(env, rv);
}

void InitFunc(JNIEnv* env, jlong functionList, jlong session, InitEntry fn, jint mechanism, jobject parameter,
              jlong key) {
    MechanismBlock mech(env, mechanism, parameter);
    // Same choice as in the peer-based initCall, made here because this form resolves the session
    // itself and enters the overload that takes resolved handles.
    const WalkStart start = mech.sizingAskedJvm() ? WalkStart::AfterOtherWork : WalkStart::FirstWork;
    SessionHandles at;
    if (!sessionFromJava(env, functionList, session, &at, start)) return;
    CK_RV rv = CKR_OK;
    if (initCall(env, at, fn, mechanism, parameter, static_cast<CK_OBJECT_HANDLE>(key), mech, &rv)) {
        raiseFailure(env, rv);
    }
}

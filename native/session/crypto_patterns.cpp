#include "session/crypto_patterns.h"

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/lengths.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "session/buffers.h"

jint lengthOrRaise(JNIEnv* env, const char* method, CK_RV rv, CK_ULONG outLen, CK_ULONG room, bool tooSmallIsAnswer) {
    if (rv == CKR_OK) return withinRoom(env, method, outLen, room) ? low32(outLen) : 0;
    if (tooSmallIsAnswer && rv == CKR_BUFFER_TOO_SMALL) return neededFitsJava(env, method, outLen) ? low32(outLen) : 0;
    raiseRv(env, rv);
    return 0;
}

namespace {

bool outCall(JNIEnv* env, jobject self, OutEntry fn, jbyteArray out, jint outOff, CK_RV* rv, CK_ULONG* outLen,
             CK_ULONG* room) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr, WalkStart::FirstWork)) return false;
    BufferRange output(env, out, outOff, outLen);
    if (!output) return false;
    *room = *outLen;
    *rv = serialisedCall(env, fl, [&] { return (fl->*fn)(session, output.at(), outLen); });
    output.finish(*rv, *outLen);
    return true;
}

}  // namespace

bool inOutCall(JNIEnv* env, jobject self, InOutEntry fn, jbyteArray in, jint inOff, jint inLen, jbyteArray out,
               jint outOff, CK_RV* rv, CK_ULONG* outLen, CK_ULONG* room) {
    SessionHandles at;
    if (!sessionOf(env, self, &at)) return false;
    return inOutCall(env, at, fn, in, inOff, inLen, out, outOff, rv, outLen, room);
}

bool inOutCall(JNIEnv* env, const SessionHandles& at, InOutEntry fn, jbyteArray in, jint inOff, jint inLen,
               jbyteArray out, jint outOff, CK_RV* rv, CK_ULONG* outLen, CK_ULONG* room) {
    BufferRange input(env, in, inOff, inLen, arraysOf(at));
    if (!input) return false;
    BufferRange output(env, out, outOff, outLen, arraysOf(at));
    if (!output) return false;
    *room = *outLen;
    const auto len = static_cast<CK_ULONG>(inLen);
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    *rv = serialisedCall(env, fl, [&] { return (fl->*fn)(at.session, input.at(), len, output.at(), outLen); });
    output.finish(*rv, *outLen);
    return true;
}

jint InOutFunc(JNIEnv* env, jobject self, InOutEntry fn, const char* method, jbyteArray in, jint inOff, jint inLen,
               jbyteArray out, jint outOff) {
    CK_RV rv = CKR_OK;
    CK_ULONG outLen = 0, room = 0;
    if (!inOutCall(env, self, fn, in, inOff, inLen, out, outOff, &rv, &outLen, &room)) return 0;
    return lengthOrRaise(env, method, rv, outLen, room, false);
}

jint InOutFunc(JNIEnv* env, const SessionHandles& at, InOutEntry fn, const char* method, jbyteArray in, jint inOff,
               jint inLen, jbyteArray out, jint outOff) {
    CK_RV rv = CKR_OK;
    CK_ULONG outLen = 0, room = 0;
    if (!inOutCall(env, at, fn, in, inOff, inLen, out, outOff, &rv, &outLen, &room)) return 0;
    return lengthOrRaise(env, method, rv, outLen, room, false);
}

jint InOutFunc(JNIEnv* env, jlong functionList, jlong session, InOutEntry fn, const char* method, jbyteArray in,
               jint inOff, jint inLen, jbyteArray out, jint outOff) {
    SessionHandles at;
    if (!sessionFromJava(env, functionList, session, &at)) return 0;
    return InOutFunc(env, at, fn, method, in, inOff, inLen, out, outOff);
}

jint InOutFunc2(JNIEnv* env, jobject self, InOutEntry fn, const char* method, jbyteArray in, jint inOff, jint inLen,
                jbyteArray out, jint outOff) {
    CK_RV rv = CKR_OK;
    CK_ULONG outLen = 0, room = 0;
    if (!inOutCall(env, self, fn, in, inOff, inLen, out, outOff, &rv, &outLen, &room)) return 0;
    return lengthOrRaise(env, method, rv, outLen, room, true);
}

jint OutFunc(JNIEnv* env, jobject self, OutEntry fn, const char* method, jbyteArray out, jint outOff) {
    CK_RV rv = CKR_OK;
    CK_ULONG outLen = 0, room = 0;
    if (!outCall(env, self, fn, out, outOff, &rv, &outLen, &room)) return 0;
    return lengthOrRaise(env, method, rv, outLen, room, false);
}

jint OutFunc2(JNIEnv* env, jobject self, OutEntry fn, const char* method, jbyteArray out, jint outOff) {
    CK_RV rv = CKR_OK;
    CK_ULONG outLen = 0, room = 0;
    if (!outCall(env, self, fn, out, outOff, &rv, &outLen, &room)) return 0;
    return lengthOrRaise(env, method, rv, outLen, room, true);
}

bool inCall(JNIEnv* env, jobject self, InEntry fn, jbyteArray in, jint off, jint len, CK_RV* rv) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr, WalkStart::FirstWork)) return false;
    BufferRange input(env, in, off, len);
    if (!input) return false;
    const auto n = static_cast<CK_ULONG>(len);
    *rv = serialisedCall(env, fl, [&] { return (fl->*fn)(session, input.at(), n); });
    return true;
}

void InFunc(JNIEnv* env, jobject self, InEntry fn, jbyteArray in, jint off, jint len) {
    CK_RV rv = CKR_OK;
    if (inCall(env, self, fn, in, off, len, &rv) && rv != CKR_OK) raiseRv(env, rv);
}

bool initCall(JNIEnv* env, jobject self, InitEntry fn, jint mechanism, jobject parameter, jobject key,
              MechanismBlock& mech, CK_RV* rv) {
    SessionHandles at;
    // Sizing a null parameter asks the JVM nothing: then the walk is the first work with it.
    const WalkStart start = mech.sizingAskedJvm() ? WalkStart::AfterOtherWork : WalkStart::FirstWork;
    if (!sessionOf(env, self, &at, start)) return false;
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
    if (initCall(env, self, fn, mechanism, parameter, key, mech, &rv)) raiseFailure(env, rv);
}

void InitFunc(JNIEnv* env, jlong functionList, jlong session, InitEntry fn, jint mechanism, jobject parameter,
              jlong key) {
    MechanismBlock mech(env, mechanism, parameter);
    const WalkStart start = mech.sizingAskedJvm() ? WalkStart::AfterOtherWork : WalkStart::FirstWork;
    SessionHandles at;
    if (!sessionFromJava(env, functionList, session, &at, start)) return;
    CK_RV rv = CKR_OK;
    if (initCall(env, at, fn, mechanism, parameter, static_cast<CK_OBJECT_HANDLE>(key), mech, &rv)) {
        raiseFailure(env, rv);
    }
}

#include "object/attrread.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/scratch.h"
#include "frame/strings.h"
#include "marshal/valtypes.h"

namespace {

// A length a Java array or string can hold.
bool fitsJava(CK_ULONG len) {
    return len <= static_cast<CK_ULONG>(INT32_MAX);
}

// A known type must be of the method's kind; a type in no row (vendor-defined
// or newer than the table) is read in the method's form.
bool kindIs(JNIEnv* env, jint type, ValueKind kind) {
    const ValueKind known = objvaltype(toCkUlong(type));
    if (known == kind || known == ValueKind::None) return true;
    raiseKindCheck(env, toCkUlong(type), kind);
    return false;
}

CK_ATTRIBUTE entry(jint type, void* value, CK_ULONG len) {
    CK_ATTRIBUTE a{};
    a.type = toCkUlong(type);
    a.pValue = value;
    a.ulValueLen = len;
    return a;
}

int callGetAttribute(JNIEnv* env, CK_FUNCTION_LIST_PTR fl, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                     CK_ATTRIBUTE* templ) {
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetAttributeValue(session, object, templ, 1); });
    if (rv != CKR_OK) return raiseRv(env, rv);
    return 1;
}

// The value of a two-step read, fetched straight into a new Java array of
// the length the size query reported; null after raising. The array keeps
// that length if the second fetch reports fewer bytes (the rest stays 0).
jbyteArray fetchIntoNewArray(JNIEnv* env, const AttributeSource& from, CK_ATTRIBUTE* templ) {
    const CK_ULONG len = templ->ulValueLen;
    LocalRef<jbyteArray> array(env, newByteArrayOf(env, len));
    if (!array) return nullptr;
    if (len == 0) return array.release();
    if (!fetchIntoArray(env, from, templ, array.get())) return nullptr;
    return array.release();
}

}  // namespace

int fetchIntoArray(JNIEnv* env, const AttributeSource& from, CK_ATTRIBUTE* templ, jbyteArray array) {
    const CK_ULONG len = templ->ulValueLen;
    RangeRoom room(RoomUse::Secret);  // the value may be a key
    if (!room.reserve(len)) return raiseMessage(env, "can't get byte[] elements");
    // Zeroed: the value of an array attribute (a nested template) is read as
    // entries whose pointers the module writes through; null ones ask it for
    // their types and lengths only.
    memset(room.get(), 0, len);
    templ->pValue = room.get();
    if (!fetchAttribute(env, from, templ)) return 0;  // nothing of a failed fetch reaches the array
    copyFetched(env, array, room.get(), len, templ->ulValueLen);
    return 1;
}

void copyFetched(JNIEnv* env, jbyteArray array, const CK_BYTE* value, CK_ULONG room, CK_ULONG reported) {
    const CK_ULONG n = reported < room ? reported : room;
    if (n > 0) env->SetByteArrayRegion(array, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(value));
}

int get1Attribute(JNIEnv* env, jobject object, CK_ATTRIBUTE* templ) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE handle = 0;
    if (!getParam(env, object, &fl, nullptr, &session, &handle)) return 0;
    return callGetAttribute(env, fl, session, handle, templ);
}

int get2Attribute(JNIEnv* env, jobject sessionPeer, jobject object, CK_ATTRIBUTE* templ) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam2(env, sessionPeer, &fl, nullptr, &session)) return 0;
    CK_OBJECT_HANDLE handle = getObjectHandle(env, object);
    if (handle == 0) return 0;  // no object: a quiet end
    return callGetAttribute(env, fl, session, handle, templ);
}

int fetchAttribute(JNIEnv* env, const AttributeSource& from, CK_ATTRIBUTE* templ) {
    if (from.fromJava) {
        SessionHandles at;
        if (!sessionFromJava(env, from.functionList, from.sessionHandle, &at, WalkStart::AfterOtherWork)) return 0;
        const auto handle = static_cast<CK_OBJECT_HANDLE>(from.objectHandle);
        if (from.viaSession && handle == 0) return 0;  // no object argument: a quiet end
        return callGetAttribute(env, at.functionList, at.session, handle, templ);
    }
    if (!from.viaSession) return get1Attribute(env, from.object, templ);
    return get2Attribute(env, from.session, from.object, templ);
}

jboolean readBoolAttribute(JNIEnv* env, const AttributeSource& from, jint type) {
    if (!kindIs(env, type, ValueKind::Boolean)) return JNI_FALSE;
    CK_BBOOL value = CK_FALSE;
    CK_ATTRIBUTE t = entry(type, &value, sizeof value);
    if (!fetchAttribute(env, from, &t)) return JNI_FALSE;
    if (t.ulValueLen != sizeof value) {
        raiseValueCheck(env, t.type, t.ulValueLen, sizeof value);
        return JNI_FALSE;
    }
    return value != CK_FALSE ? JNI_TRUE : JNI_FALSE;
}

jint readIntAttribute(JNIEnv* env, const AttributeSource& from, jint type) {
    if (!kindIs(env, type, ValueKind::Integer)) return 0;
    CK_ULONG value = 0;
    CK_ATTRIBUTE t = entry(type, &value, sizeof value);
    if (!fetchAttribute(env, from, &t)) return 0;
    if (t.ulValueLen != sizeof value) {
        raiseValueCheck(env, t.type, t.ulValueLen, sizeof value);
        return 0;
    }
    return low32(value);
}

jstring readStringAttribute(JNIEnv* env, const AttributeSource& from, jint type) {
    if (!kindIs(env, type, ValueKind::String)) return nullptr;
    CK_ATTRIBUTE t = entry(type, nullptr, 0);
    if (!fetchAttribute(env, from, &t)) return nullptr;
    const CK_ULONG len = t.ulValueLen;
    if (len == 0) return makeString(env, nullptr, 0, StringMode::Whole);
    if (!fitsJava(len)) {
        raiseMessage(env, valueTooLongMessage);
        return nullptr;
    }
    // On the stack while small, on the heap beyond: a reported length never
    // exhausts the stack.
    Scratch<CK_BYTE, 256> buffer(len);
    if (buffer.get() == nullptr) {
        raiseMessage(env, "getStringAttributeValue(): alloca() failed");
        return nullptr;
    }
    t.pValue = buffer.get();
    if (!fetchAttribute(env, from, &t)) return nullptr;
    CK_ULONG got = t.ulValueLen <= len ? t.ulValueLen : len;  // never read past the buffer
    return makeString(env, buffer.get(), got, StringMode::Whole);
}

jbyteArray readByteArrayAttribute(JNIEnv* env, const AttributeSource& from, jint type) {
    CK_ATTRIBUTE t = entry(type, nullptr, 0);
    if (!fetchAttribute(env, from, &t)) return nullptr;
    return fetchIntoNewArray(env, from, &t);
}

jobject readDateAttribute(JNIEnv* env, const AttributeSource& from, jint type) {
    if (!kindIs(env, type, ValueKind::Date)) return nullptr;
    CK_BYTE chars[8] = {};
    CK_ATTRIBUTE t = entry(type, chars, sizeof chars);
    if (!fetchAttribute(env, from, &t)) return nullptr;
    if (t.ulValueLen == 0) return nullptr;  // an empty date
    if (t.ulValueLen != sizeof chars) {
        raiseValueCheck(env, t.type, t.ulValueLen, sizeof chars);
        return nullptr;
    }
    return dateFromChars(env, t.type, chars);
}

jobject readBigIntegerAttribute(JNIEnv* env, const AttributeSource& from, jint type) {
    if (!kindIs(env, type, ValueKind::BigInteger)) return nullptr;
    CK_ATTRIBUTE t = entry(type, nullptr, 0);
    if (!fetchAttribute(env, from, &t)) return nullptr;
    if (t.ulValueLen == 0) {
        jclass cls = knownClass(env, "java/math/BigInteger");
        if (cls == nullptr) return nullptr;
        jmethodID valueOf = staticMethodOf(env, cls, "valueOf", "(J)Ljava/math/BigInteger;");
        if (valueOf == nullptr) return nullptr;
        jobject zero = env->CallStaticObjectMethod(cls, valueOf, static_cast<jlong>(0));
        return env->ExceptionCheck() ? nullptr : zero;
    }
    LocalRef<jbyteArray> magnitude(env, fetchIntoNewArray(env, from, &t));
    if (!magnitude) return nullptr;
    // Signum 1: the bytes are an unsigned magnitude, never negative.
    return newobj(env, "java/math/BigInteger", "(I[B)V", static_cast<jint>(1), magnitude.get());
}

/*
 * Turns the raw bytes of an attribute value into a Java object. Decoders that expect a fixed size
 * check the length first and raise the value check on a mismatch, so the reads that follow stay
 * inside the value. Some build on others: the big integer wraps the byte array, and the date hands
 * its characters to the parser at the end. No state is kept between calls.
 */
#include "marshal/decoders.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/peers.h"
#include "frame/strings.h"
#include "marshal/valtypes.h"

namespace {

// The bound is tested on the unsigned length, before the cast to jsize: a CK_ULONG of all one bits
// would otherwise become -1, and with 64 bits 4294967297 would become 1.
template <typename Array>
Array newArrayOf(JNIEnv* env, CK_ULONG n, Array (JNIEnv::*make)(jsize), const char* failure) {
    if (n > static_cast<CK_ULONG>(INT32_MAX)) {
        raiseMessage(env, valueTooLongMessage);
        return nullptr;
    }
    Array array = (env->*make)(static_cast<jsize>(n));
    if (array == nullptr) raiseAllocationFailure(env, failure);
    return array;
}

}  // namespace

jbyteArray newByteArrayOf(JNIEnv* env, CK_ULONG n) {
    return newArrayOf(env, n, &JNIEnv::NewByteArray, "NewByteArray() failed");
}

jintArray newIntArrayOf(JNIEnv* env, CK_ULONG n) {
    return newArrayOf(env, n, &JNIEnv::NewIntArray, "NewIntArray() failed");
}

jobject booleanFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len) {
    if (len != 1) {
        raiseValueCheck(env, type, len, 1);
        return nullptr;
    }
    return newobj(env, "java/lang/Boolean", "(Z)V", static_cast<jboolean>(bytes[0]));
}

jobject integerFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len) {
    if (len != sizeof(CK_ULONG)) {
        raiseValueCheck(env, type, len, sizeof(CK_ULONG));
        return nullptr;
    }
    CK_ULONG value = 0;
    // The bytes may be unaligned, so they are copied rather than read through a cast pointer.
    // 0xFFFFFFFF comes out as the Integer -1.
    memcpy(&value, bytes, sizeof value);
    return newobj(env, "java/lang/Integer", "(I)V", low32(value));
}

jobject stringFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE, const CK_BYTE* bytes, CK_ULONG len) {
    return makeString(env, bytes, len, StringMode::Whole);
}

jobject byteArrayFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE, const CK_BYTE* bytes, CK_ULONG len) {
    LocalRef<jbyteArray> array(env, env->NewByteArray(static_cast<jsize>(len)));
    if (!array) {
        raiseAllocationFailure(env, "NewByteArray() failed");
        return nullptr;
    }
    if (len > 0) env->SetByteArrayRegion(array.get(), 0, static_cast<jsize>(len), reinterpret_cast<const jbyte*>(bytes));
    return array.release();
}

jobject dateFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len) {
    // No exception is pending here, so a caller tells an empty date from a failure by asking the
    // JVM.
    if (len == 0) return nullptr;
    if (len != 8) {
        raiseValueCheck(env, type, len, 8);
        return nullptr;
    }
    return dateFromChars(env, type, bytes);
}

jobject bigIntegerFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len) {
    LocalRef<jobject> magnitude(env, byteArrayFromBytes(env, type, bytes, len));
    if (!magnitude) return nullptr;
    // Signum 1 keeps a high first bit from meaning a negative number: the single byte 0x80 gives
    // 128, and an empty magnitude gives 0.
    return newobj(env, "java/math/BigInteger", "(I[B)V", 1, magnitude.get());
}

jobject mechanismsFromBytes(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len) {
    if (len % sizeof(CK_MECHANISM_TYPE) != 0) {
        raiseValueCheck(env, type, len, 0);  // not whole elements: bytes of another form
        return nullptr;
    }
    const CK_ULONG n = len / sizeof(CK_MECHANISM_TYPE);
    LocalRef<jintArray> array(env, newIntArrayOf(env, n));
    if (!array) return nullptr;
    for (CK_ULONG i = 0; i < n; ++i) {
        // Hides the attribute type inside the loop. Elements are stored singly because a
        // CK_MECHANISM_TYPE can be wider than a jint; 0x80000001 arrives as a negative int.
        CK_MECHANISM_TYPE type = 0;
        memcpy(&type, bytes + i * sizeof type, sizeof type);  // may lie at any offset
        jint element = low32(type);
        env->SetIntArrayRegion(array.get(), static_cast<jsize>(i), 1, &element);
    }
    return array.release();
}

jobject dateFromChars(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE chars[8]) {
    char text[9];
    memcpy(text, chars, 8);
    text[8] = '\0';
    int year = 0, month = 0, day = 0;
    // The widths split the digits 4-2-2: 20240230 reads as 2024, 2 and 30 and ends up as 1 March
    // 2024, while 2024ab01 yields one number and raises.
    if (sscanf(text, "%04d%02d%02d", &year, &month, &day) < 3) {
        raiseValueCheck(env, type, 8, 0);
        return nullptr;
    }
    // 00:00 UTC of that day, the day a Date is written as: a date read and
    // written back stores the same day in every time zone. timegm
    // normalises days beyond the month's end.
    struct tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    time_t seconds = timegm(&utc);
    // Date counts milliseconds; widening before the multiplication keeps the product in 64 bits.
    return newobj(env, "java/util/Date", "(J)V", static_cast<jlong>(seconds) * 1000);
}

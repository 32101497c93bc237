#include "marshal/values.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "frame/checktext.h"
#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/scratch.h"
#include "marshal/decoders.h"
#include "marshal/paramkinds.h"
#include "marshal/valtypes.h"

namespace {

constexpr const char* noSpaceMessage = "no space for encoded attribute!";

// The next n bytes of the block, or null after raising: no block at all, or
// a value that grew after it was sized.
CK_BYTE* room(JNIEnv* env, Cursor& out, size_t n, const char* noBlockMessage) {
    if (out.base() == nullptr) {
        raiseMessage(env, noBlockMessage);
        return nullptr;
    }
    CK_BYTE* p = out.take(n);
    if (p == nullptr) raiseMessage(env, blockOverflowMessage);
    return p;
}

void setLength(CK_ULONG* len, CK_ULONG n) {
    if (len != nullptr) *len = n;
}

// How a value encoder that takes null as the empty value begins: true when
// value is an instance of className and the encoder goes on; false when it
// is done, *done 1 for null (length 0), or 0 after raising the site's check.
bool instanceOrEmpty(JNIEnv* env, jobject value, const char* className, const char* takes, CK_ULONG* len,
                     const CheckSite& site, int* done) {
    if (value == nullptr) {
        setLength(len, 0);
        *done = 1;
        return false;
    }
    if (instanceof(env, value, className)) return true;
    *done = raiseWrongClass(env, site, takes, value);
    return false;
}

// The method of a platform class, or null with the JVM's error pending.
jmethodID platformMethod(JNIEnv* env, const char* className, const char* name, const char* sig) {
    jclass cls = knownClass(env, className);
    if (cls == nullptr) return nullptr;
    return methodOf(env, cls, name, sig);
}

// The 8 characters of the UTC calendar day of `seconds`. Years beyond four
// digits, and instants the calendar cannot represent, are refused (false).
bool utcDay(jlong seconds, char digits[8]) {
    time_t t = static_cast<time_t>(seconds);
    struct tm day {};
    if (gmtime_r(&t, &day) == nullptr) return false;
    long long year = static_cast<long long>(day.tm_year) + 1900;
    if (year < 0 || year > 9999) return false;
    char text[32];
    int n = snprintf(text, sizeof text, "%04lld%02d%02d", year, day.tm_mon + 1, day.tm_mday);
    if (n != 8) return false;
    memcpy(digits, text, 8);
    return true;
}

// How many 0 bytes begin the array, keeping at least one byte of it.
jsize leadingZeros(JNIEnv* env, jbyteArray bytes, jsize size) {
    jsize zeros = 0;
    jbyte chunk[64];
    while (zeros < size - 1) {
        const jsize n = size - 1 - zeros < 64 ? size - 1 - zeros : 64;
        env->GetByteArrayRegion(bytes, zeros, n, chunk);
        for (jsize i = 0; i < n; ++i) {
            if (chunk[i] != 0) return zeros + i;
        }
        zeros += n;
    }
    return zeros;
}

}  // namespace

int encodeBoolean(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    if (!instanceof(env, value, "java/lang/Boolean")) return raiseWrongClass(env, site, "a Boolean", value);
    jmethodID m = platformMethod(env, "java/lang/Boolean", "booleanValue", "()Z");
    if (m == nullptr) return 0;
    CK_BYTE* p = room(env, out, 1, noSpaceMessage);
    if (p == nullptr) return 0;
    setLength(len, 1);
    *p = env->CallBooleanMethod(value, m) ? CK_TRUE : CK_FALSE;
    return env->ExceptionCheck() ? 0 : 1;
}

int encodeInteger(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    if (!instanceof(env, value, "java/lang/Integer")) return raiseWrongClass(env, site, "an Integer", value);
    jmethodID m = platformMethod(env, "java/lang/Integer", "intValue", "()I");
    if (m == nullptr) return 0;
    CK_BYTE* p = room(env, out, sizeof(CK_ULONG), noSpaceMessage);
    if (p == nullptr) return 0;
    setLength(len, sizeof(CK_ULONG));
    jint v = env->CallIntMethod(value, m);
    CK_ULONG wide = toCkUlong(v);
    memcpy(p, &wide, sizeof wide);  // may lie at an odd offset
    return env->ExceptionCheck() ? 0 : 1;
}

int encodeByteArray(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    int done = 0;
    if (!instanceOrEmpty(env, value, "[B", "a byte[]", len, site, &done)) return done;
    auto array = static_cast<jbyteArray>(value);
    const jsize n = env->GetArrayLength(array);
    CK_BYTE* p = room(env, out, static_cast<size_t>(n), noSpaceMessage);
    if (p == nullptr) return 0;
    setLength(len, static_cast<CK_ULONG>(n));
    // Straight into the block, which is wiped when it dies: a secret value
    // passes through no other copy.
    env->GetByteArrayRegion(array, 0, n, reinterpret_cast<jbyte*>(p));
    return 1;
}

// The characters of a value already known to be a String.
static int encodeStringChars(JNIEnv* env, jstring s, Cursor& out, CK_ULONG* len) {
    size_t n = static_cast<size_t>(env->GetStringUTFLength(s));
    // The characters pass through room of the call's own, wiped when it dies
    // (a string value may be a secret), rather than a copy the JVM allocates
    // and frees; GetStringUTFRegion writes a NUL after them, hence n + 1.
    RangeRoom chars(RoomUse::Secret);
    if (!chars.reserve(n + 1)) return raiseMessage(env, "GetStringUTFChars() failed");
    env->GetStringUTFRegion(s, 0, env->GetStringLength(s), reinterpret_cast<char*>(chars.get()));
    if (env->ExceptionCheck()) return 0;
    CK_BYTE* p = room(env, out, n, "copyStringBytes(): no space for encoded String!");
    if (p == nullptr) return 0;
    if (n > 0) memcpy(p, chars.get(), n);  // no terminator
    setLength(len, n);
    return 1;
}

int encodeString(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    int done = 0;
    if (!instanceOrEmpty(env, value, "java/lang/String", "a String", len, site, &done)) return done;
    return encodeStringChars(env, static_cast<jstring>(value), out, len);
}

int encodeDate(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    int done = 0;
    if (!instanceOrEmpty(env, value, "java/util/Date", "a Date", len, site, &done)) return done;
    jmethodID m = platformMethod(env, "java/util/Date", "getTime", "()J");
    if (m == nullptr) return 0;
    jlong seconds = env->CallLongMethod(value, m) / 1000;  // truncated toward zero
    if (env->ExceptionCheck()) return 0;
    char digits[8];
    if (!utcDay(seconds, digits)) {
        CheckText text(env);
        return raiseCheck(env, site, text.subject(site).put(" takes a Date of the years 0 to 9999"));
    }
    CK_BYTE* p = room(env, out, sizeof digits, noSpaceMessage);
    if (p == nullptr) return 0;
    memcpy(p, digits, sizeof digits);
    setLength(len, sizeof digits);
    return 1;
}

int encodeBigInteger(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    int done = 0;
    if (!instanceOrEmpty(env, value, "java/math/BigInteger", "a BigInteger", len, site, &done)) return done;
    jmethodID m = platformMethod(env, "java/math/BigInteger", "toByteArray", "()[B");
    if (m == nullptr) return 0;
    LocalRef<jbyteArray> bytes(env, static_cast<jbyteArray>(env->CallObjectMethod(value, m)));
    if (env->ExceptionCheck()) return 0;
    if (!bytes) return raiseMessage(env, "toByteArray() returned null");
    const jsize size = env->GetArrayLength(bytes.get());
    const jsize zeros = leadingZeros(env, bytes.get(), size);  // the sign byte of a positive number goes
    const jsize n = size - zeros;
    CK_BYTE* p = room(env, out, static_cast<size_t>(n), noSpaceMessage);
    if (p == nullptr) return 0;
    env->GetByteArrayRegion(bytes.get(), zeros, n, reinterpret_cast<jbyte*>(p));
    setLength(len, static_cast<CK_ULONG>(n));
    return 1;
}

int encodeMechanismList(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    int done = 0;
    if (!instanceOrEmpty(env, value, "[I", "an int[] of mechanism types", len, site, &done)) return done;
    auto array = static_cast<jintArray>(value);
    const jsize n = env->GetArrayLength(array);
    CK_BYTE* p = room(env, out, static_cast<size_t>(n) * sizeof(CK_MECHANISM_TYPE), noSpaceMessage);
    if (p == nullptr) return 0;
    jint chunk[64];
    for (jsize at = 0; at < n; at += 64) {
        const jsize k = n - at < 64 ? n - at : 64;
        env->GetIntArrayRegion(array, at, k, chunk);
        for (jsize i = 0; i < k; ++i) {
            CK_MECHANISM_TYPE type = toCkUlong(chunk[i]);
            memcpy(p + static_cast<size_t>(at + i) * sizeof type, &type, sizeof type);  // may lie at any offset
        }
    }
    setLength(len, static_cast<CK_ULONG>(n) * sizeof(CK_MECHANISM_TYPE));
    return 1;
}

namespace {

// The entries of a template, then their values, from the cursor's position
// on. `nested`: the template is the value of an attribute, and may not hold
// a template itself.
int encodeEntries(JNIEnv* env, jobject types, jobject values, Cursor& block, bool nested, CK_ATTRIBUTE** templ,
                  CK_ULONG* count);

// The string kind takes a String as text and anything else as bytes.
int encodeStringOrBytes(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    if (instanceof(env, value, "java/lang/String")) return encodeStringChars(env, static_cast<jstring>(value), out, len);
    return encodeByteArray(env, value, out, len, site);
}

// The big-integer kind takes a BigInteger as its magnitude and anything else
// as bytes, unchanged.
int encodeBigIntegerOrBytes(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    if (instanceof(env, value, "java/math/BigInteger")) return encodeBigInteger(env, value, out, len, site);
    return encodeByteArray(env, value, out, len, site);
}

// A PKCS11Template: its entries at the cursor's position, which the caller
// has aligned, and its values behind them; the length is that of the
// entries.
int encodeNestedTemplate(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    if (value == nullptr) {
        setLength(len, 0);
        return 1;
    }
    if (!instanceofIfPresent(env, value, jnames::pkcs11Template)) {
        if (env->ExceptionCheck()) return 0;
        return raiseWrongClass(env, site, "a PKCS11Template", value);
    }
    jclass cls = knownClass(env, jnames::pkcs11Template);
    if (cls == nullptr) return 0;
    jfieldID typesField = classField(env, cls, "types", "[I");
    if (typesField == nullptr) return 0;
    jfieldID valuesField = classField(env, cls, "values", "[Ljava/lang/Object;");
    if (valuesField == nullptr) return 0;
    LocalRef<jobject> types(env, env->GetObjectField(value, typesField));
    LocalRef<jobject> values(env, env->GetObjectField(value, valuesField));
    CK_ATTRIBUTE* entries = nullptr;
    CK_ULONG count = 0;
    if (!encodeEntries(env, types.get(), values.get(), out, true, &entries, &count)) return 0;
    setLength(len, count * sizeof(CK_ATTRIBUTE));
    return 1;
}

using Encoder = int (*)(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site);
using Decoder = jobject (*)(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len);

// One row per value kind: its name in a check's text, the class a value of
// a type in no row is matched by (tested in this order), how a template
// value of the kind is written, the values it takes (named when a value of
// another class is given), the alignment of its first byte (arrays the
// module reads as structures are aligned for them), and how the bytes of a
// nested template's value become its Java object.
struct ValueKindRow {
    ValueKind kind;
    const char* name;
    const char* javaClass;
    bool classMayBeMissing;
    Encoder encode;
    const char* takes;
    size_t align;
    Decoder decode;
};

constexpr ValueKindRow valueKindRows[] = {
    {ValueKind::Boolean, "a boolean", "java/lang/Boolean", false, encodeBoolean, "a Boolean", 1, booleanFromBytes},
    {ValueKind::Integer, "an integer", "java/lang/Integer", false, encodeInteger, "an Integer", 1, integerFromBytes},
    {ValueKind::String, "a string", "java/lang/String", false, encodeStringOrBytes, "a String or byte[]", 1,
     stringFromBytes},
    {ValueKind::ByteArray, "a byte array", "[B", false, encodeByteArray, "a byte[]", 1, byteArrayFromBytes},
    {ValueKind::BigInteger, "a big integer", "java/math/BigInteger", false, encodeBigIntegerOrBytes,
     "a BigInteger or byte[]", 1, bigIntegerFromBytes},
    {ValueKind::Date, "a date", "java/util/Date", false, encodeDate, "a Date", 1, dateFromBytes},
    {ValueKind::MechanismList, "a mechanism list", "[I", false, encodeMechanismList, "an int[] of mechanism types",
     alignof(CK_MECHANISM_TYPE), mechanismsFromBytes},
    // A template inside a nested template is not taken apart: its bytes.
    {ValueKind::Template, "a template", jnames::pkcs11Template, true, encodeNestedTemplate, "a PKCS11Template",
     alignof(CK_ATTRIBUTE), byteArrayFromBytes},
};

constexpr bool everyKindOnce() {
    for (int k = 1; k < valueKindCount; ++k) {
        int rows = 0;
        for (const ValueKindRow& row : valueKindRows) rows += static_cast<int>(row.kind) == k ? 1 : 0;
        if (rows != 1) return false;
    }
    return std::size(valueKindRows) == valueKindCount - 1;
}
static_assert(everyKindOnce(), "one row per value kind but None");

const ValueKindRow* valueKindRow(ValueKind kind) {
    for (const ValueKindRow& row : valueKindRows) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

// What a type in no row takes: one of the classes of the rows.
constexpr const char* anyValueClass =
    "a Boolean, Integer, String, byte[], BigInteger, Date, int[] or PKCS11Template";

// The kind a value of a type in no row is written as, by its Java class; a
// null value is an empty value. ValueKind::None for any other class.
ValueKind kindOfClass(JNIEnv* env, jobject value) {
    if (value == nullptr) return ValueKind::ByteArray;
    for (const ValueKindRow& row : valueKindRows) {
        jclass cls = rowClass(env, row.javaClass, row.classMayBeMissing);
        if (cls == nullptr) {
            if (!row.classMayBeMissing) return ValueKind::None;  // the JVM's error stays pending
            continue;  // an older class path: no value can be of it
        }
        if (env->IsInstanceOf(value, cls) == JNI_TRUE) return row.kind;
    }
    return ValueKind::None;
}

// Pads the cursor to the alignment; false after raising.
bool alignTo(JNIEnv* env, Cursor& out, size_t align) {
    if (align <= 1 || out.base() == nullptr) return true;
    const auto at = reinterpret_cast<uintptr_t>(out.position());
    const size_t pad = (align - at % align) % align;
    CK_BYTE* p = out.take(pad);
    if (p == nullptr) return raiseMessage(env, blockOverflowMessage) != 0;
    if (pad > 0) memset(p, 0, pad);
    return true;
}

int encodeAttributeValue(JNIEnv* env, CK_ATTRIBUTE* attr, jobject value, Cursor& out, const CheckSite& site,
                         bool nested) {
    if (env->ExceptionCheck()) return 0;
    attr->pValue = out.position();  // an empty value points here too
    attr->ulValueLen = 0;
    // A template inside a template would make sizing and encoding recurse.
    if (nested && instanceofIfPresent(env, value, jnames::pkcs11Template)) {
        CheckText text(env);
        text.attribute(attr->type).put(" lies in a nested template, which may not hold a PKCS11Template");
        return raiseCheck(env, CheckSite(site.code), text);
    }
    ValueKind kind = objvaltype(attr->type);
    const char* takes = nullptr;
    if (kind == ValueKind::None) {  // a vendor type, or one newer than the table
        kind = kindOfClass(env, value);
        takes = anyValueClass;
        if (env->ExceptionCheck()) return 0;  // its class lookups may leave an error
    }
    const ValueKindRow* row = valueKindRow(kind);
    if (row == nullptr) return raiseWrongClass(env, CheckSite::attribute(site.code, attr->type), takes, value);
    if (!alignTo(env, out, row->align)) return 0;
    attr->pValue = out.position();
    return row->encode(env, value, out, &attr->ulValueLen,
                       CheckSite::attribute(site.code, attr->type, takes != nullptr ? takes : row->takes));
}

int encodeEntries(JNIEnv* env, jobject types, jobject values, Cursor& block, bool nested, CK_ATTRIBUTE** templ,
                  CK_ULONG* count) {
    *count = 0;
    *templ = nullptr;
    if (types == nullptr || values == nullptr) return 1;
    if (!instanceof(env, types, "[I") || !instanceof(env, values, "[Ljava/lang/Object;")) {
        CheckText text(env);
        text.put("a template takes an int[] of types and an Object[] of values, got ").classOf(types);
        return raiseCheck(env, CKR_TEMPLATE_INCONSISTENT, text.put(" and ").classOf(values).c_str());
    }
    auto typeArray = static_cast<jintArray>(types);
    auto valueArray = static_cast<jobjectArray>(values);
    jsize n = env->GetArrayLength(valueArray);
    if (env->GetArrayLength(typeArray) != n) {
        CheckText text(env);
        text.put("a template takes as many types as values, got ").number(env->GetArrayLength(typeArray));
        return raiseCheck(env, CKR_TEMPLATE_INCONSISTENT, text.put(" and ").number(n).c_str());
    }
    if (block.base() == nullptr) return raiseMessage(env, "memory allocation for temporary template failed!");
    // One entry per value, skipped ones included, then the value area.
    auto* entries = reinterpret_cast<CK_ATTRIBUTE*>(block.take(sizeof(CK_ATTRIBUTE) * static_cast<size_t>(n)));
    if (entries == nullptr) return raiseMessage(env, blockOverflowMessage);
    Scratch<jint, 64> typeValues(static_cast<size_t>(n));
    if (typeValues.get() == nullptr) return raiseMessage(env, "can't access attribute types array");
    env->GetIntArrayRegion(typeArray, 0, n, typeValues.get());

    CK_ULONG filled = 0;
    for (jsize i = 0; i < n; ++i) {
        jint type = typeValues.get()[i];
        if (type == -1) continue;  // decided before the type is converted
        LocalRef<jobject> value(env, env->GetObjectArrayElement(valueArray, i));
        CK_ATTRIBUTE* entry = &entries[filled];
        entry->type = toCkUlong(type);
        if (!encodeAttributeValue(env, entry, value.get(), block, CKR_ATTRIBUTE_VALUE_INVALID, nested)) return 0;
        ++filled;
    }
    *templ = entries;
    *count = filled;
    return 1;
}

}  // namespace

jobject decodeValue(JNIEnv* env, CK_ATTRIBUTE_TYPE type, const CK_BYTE* bytes, CK_ULONG len) {
    const ValueKindRow* row = valueKindRow(objvaltype(type));
    return row != nullptr ? row->decode(env, type, bytes, len) : byteArrayFromBytes(env, type, bytes, len);
}

const char* kindName(ValueKind kind) {
    const ValueKindRow* row = valueKindRow(kind);
    return row != nullptr ? row->name : "no known kind";
}

int encodeAttribute(JNIEnv* env, CK_ATTRIBUTE* attr, jobject value, Cursor& out, const CheckSite& site) {
    return encodeAttributeValue(env, attr, value, out, site, false);
}

int encodeTemplate(JNIEnv* env, jobject types, jobject values, Cursor& block, CK_ATTRIBUTE** templ,
                   CK_ULONG* count) {
    *count = 0;
    *templ = nullptr;
    if (env->ExceptionCheck()) return 0;  // the sizing pass left a lookup error
    return encodeEntries(env, types, values, block, false, templ, count);
}

// The sizing pass over the rows of the kinds (marshal/paramkinds.h).
#include "marshal/sizes.h"

#include <climits>
#include <cstdint>

#include "frame/cryptoki.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "marshal/fields.h"
#include "marshal/kindencoders.h"
#include "marshal/paramkinds.h"
#include "marshal/params.h"

namespace {

// The fixed parts of the two block forms.
constexpr int64_t attributeEntrySize = sizeof(CK_ATTRIBUTE);
constexpr int64_t mechanismSize = sizeof(CK_MECHANISM);
static_assert(attributeEntrySize == 24 && mechanismSize == 24, "the entries of both block forms are 24 bytes");

// Sizes are added up in 64 bits: several arrays of a parameter object can
// together exceed an int. A total that does not fit is -1, a block that
// cannot be reserved, so the encoders' "no space" failures apply.
int fitInt(int64_t n) {
    return n >= 0 && n <= INT_MAX ? static_cast<int>(n) : -1;
}

// The lengths of the byte[] fields `names` (up to the first null) of value.
template <size_t N>
int64_t fields(JNIEnv* env, jobject value, jclass cls, const char* const (&names)[N]) {
    int64_t n = 0;
    for (const char* name : names) {
        if (name == nullptr) break;
        if (env->ExceptionCheck()) return n;  // a lookup failed: no JNI call over it
        n += arrayFieldSize(env, value, cls, name);
    }
    return n;
}

// The byte[] fields `names` of the object in field `name` of value, looked
// up in `nestedClass` when it is an instance of it, in its own class
// otherwise; false when the field cannot be found or is null.
bool nestedFields(JNIEnv* env, jobject value, jclass cls, const char* name, const char* sig, const char* nestedClass,
                  const char* const (&names)[2], int64_t* n) {
    jfieldID f = classField(env, cls, name, sig);
    if (f == nullptr) return false;
    LocalRef<jobject> object(env, env->GetObjectField(value, f));
    if (!object) return false;
    LocalRef<jclass> nc(env, findClass(env, nestedClass));
    if (!nc) return false;  // the JVM's error stays pending
    const bool exact = env->IsInstanceOf(object.get(), nc.get()) == JNI_TRUE;
    *n += fields(env, object.get(), exact ? nc.get() : nullptr, names);
    return true;
}

// Arrays the module reads as structures start aligned: room for the padding.
constexpr int64_t alignRoom = alignof(CK_ATTRIBUTE) - 1;
static_assert(alignof(CK_ATTRIBUTE) == alignof(CK_MECHANISM_TYPE), "one alignment for both arrays");

int64_t valueSize(JNIEnv* env, jobject value, bool nested);

}  // namespace

int64_t sizeByteArray(JNIEnv* env, jobject value, jclass) {
    return env->GetArrayLength(static_cast<jarray>(value));
}

int64_t sizeBigInteger(JNIEnv* env, jobject value, jclass cls) {
    jmethodID m = methodOf(env, cls, "bitLength", "()I");
    if (m == nullptr) return 0;
    jint bits = env->CallIntMethod(value, m);
    if (env->ExceptionCheck() || bits < 0) return 0;
    return (static_cast<int64_t>(bits) + 8) / 8;
}

int64_t sizeString(JNIEnv* env, jobject value, jclass) {
    return env->GetStringUTFLength(static_cast<jstring>(value));
}

int64_t sizeMechanismList(JNIEnv* env, jobject value, jclass) {
    return alignRoom + static_cast<int64_t>(sizeof(CK_MECHANISM_TYPE)) * env->GetArrayLength(static_cast<jarray>(value));
}

// The entries and values of a nested template. A template inside it counts
// nothing (the encoder refuses it), so sizing never recurses further.
int64_t sizeTemplate(JNIEnv* env, jobject value, jclass cls) {
    jfieldID f = classField(env, cls, "values", "[Ljava/lang/Object;");
    if (f == nullptr) return 0;
    LocalRef<jobjectArray> values(env, static_cast<jobjectArray>(env->GetObjectField(value, f)));
    if (!values) return alignRoom;
    const jsize n = env->GetArrayLength(values.get());
    int64_t total = alignRoom + attributeEntrySize * n;
    for (jsize i = 0; i < n && !env->ExceptionCheck(); ++i) {
        LocalRef<jobject> element(env, env->GetObjectArrayElement(values.get(), i));
        total += valueSize(env, element.get(), true);
    }
    return total;
}

// The structure, the randoms, and the CK_VERSION behind them.
int64_t sizeSsl3MasterKey(JNIEnv* env, jobject value, jclass cls) {
    int64_t n = sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS) + sizeof(CK_VERSION);
    if (!nestedFields(env, value, cls, "random_data", jparams::randomDataSig, jparams::randomData,
                      {"clientRandom", "serverRandom"}, &n)) {
        return 0;
    }
    return n;
}

// The structure, the randoms, the CK_SSL3_KEY_MAT_OUT and its IVs.
int64_t sizeSsl3KeyMat(JNIEnv* env, jobject value, jclass cls) {
    int64_t n = sizeof(CK_SSL3_KEY_MAT_PARAMS) + sizeof(CK_SSL3_KEY_MAT_OUT);
    if (!nestedFields(env, value, cls, "randomData", jparams::randomDataSig, jparams::randomData,
                      {"clientRandom", "serverRandom"}, &n) ||
        !nestedFields(env, value, cls, "returnedKeyMaterial", jparams::keyMatOutSig, jparams::keyMatOut,
                      {"ivClient", "ivServer"}, &n)) {
        return 0;
    }
    return n;
}

namespace {

// By the first row whose class value is an instance of. `nested`: the value
// lies inside a nested template, where a template counts 0.
int64_t valueSize(JNIEnv* env, jobject value, bool nested) {
    if (value == nullptr || env->ExceptionCheck()) return 0;
    for (const ParamKindRow* row : sizingRows()) {
        jclass cls = rowClass(env, row->javaClass, row->classMayBeMissing);
        if (cls == nullptr) {
            if (!row->classMayBeMissing) return 0;  // the JVM's error stays pending; nothing more is asked
            continue;  // an older class path: no value can be of it
        }
        if (env->IsInstanceOf(value, cls) != JNI_TRUE) continue;
        const SizeRule& size = row->size;
        if (size.count == nullptr) return size.fixed + fields(env, value, cls, size.areas);
        return nested && size.count == sizeTemplate ? 0 : size.count(env, value, cls);
    }
    return 0;
}

}  // namespace

int encodedSize(JNIEnv* env, jobject value) {
    return fitInt(valueSize(env, value, false));
}

int arrayFieldSize(JNIEnv* env, jobject object, jclass cls, const char* field) {
    if (object == nullptr) return 0;
    jfieldID f = cls != nullptr ? classField(env, cls, field, "[B") : instanceField(env, object, field, "[B");
    if (f == nullptr) return 0;
    LocalRef<jarray> array(env, static_cast<jarray>(env->GetObjectField(object, f)));
    if (!array) return 0;
    return env->GetArrayLength(array.get());
}

int templateSize(JNIEnv* env, jobject values) {
    if (!instanceof(env, values, "[Ljava/lang/Object;")) return 0;
    auto array = static_cast<jobjectArray>(values);
    jsize n = env->GetArrayLength(array);
    int64_t total = attributeEntrySize * n;
    for (jsize i = 0; i < n && !env->ExceptionCheck(); ++i) {
        LocalRef<jobject> element(env, env->GetObjectArrayElement(array, i));
        int size = encodedSize(env, element.get());
        if (size < 0) return -1;
        total += size;
    }
    return fitInt(total);
}

int mechSize(JNIEnv* env, jobject parameter) {
    int size = encodedSize(env, parameter);
    return size < 0 ? -1 : fitInt(static_cast<int64_t>(size) + mechanismSize);
}

#include "marshal/sizes.h"

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "frame/cryptoki.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "marshal/fields.h"
#include "marshal/params.h"

namespace {

// Sizes are added up in 64 bits: several arrays of a parameter object can
// together exceed an int. A total that does not fit is -1, a block that
// cannot be reserved, so the encoders' "no space" failures apply.
int fitInt(int64_t n) {
    return n >= 0 && n <= INT_MAX ? static_cast<int>(n) : -1;
}

using RowSize = int64_t (*)(JNIEnv* env, jobject value, jclass cls);

int64_t fields(JNIEnv* env, jobject value, jclass cls, std::initializer_list<const char*> names) {
    int64_t n = 0;
    for (const char* name : names) {
        if (env->ExceptionCheck()) return n;  // a lookup failed: no JNI call over it
        n += arrayFieldSize(env, value, cls, name);
    }
    return n;
}

// The object in field `name` of value and the class its byte-array fields
// are looked up in: `nestedClass` when it is an instance of it, its own
// class otherwise (null).
struct Nested {
    jobject object = nullptr;
    jclass cls = nullptr;
};

bool nested(JNIEnv* env, jobject value, jclass cls, const char* name, const char* sig,
            const char* nestedClass, Nested* out) {
    jfieldID f = classField(env, cls, name, sig);
    if (f == nullptr) return false;
    out->object = env->GetObjectField(value, f);
    if (out->object == nullptr) return false;
    jclass nc = findClass(env, nestedClass);
    if (nc == nullptr) {
        env->DeleteLocalRef(out->object);
        return false;  // the JVM's error stays pending
    }
    if (env->IsInstanceOf(out->object, nc) == JNI_TRUE) {
        out->cls = nc;
    } else {
        env->DeleteLocalRef(nc);
    }
    return true;
}

void dropNested(JNIEnv* env, Nested& n) {
    if (n.cls != nullptr) env->DeleteLocalRef(n.cls);
    if (n.object != nullptr) env->DeleteLocalRef(n.object);
}

int64_t sizeBoolean(JNIEnv*, jobject, jclass) { return sizeof(CK_BBOOL); }
int64_t sizeUlong(JNIEnv*, jobject, jclass) { return sizeof(CK_ULONG); }
int64_t sizeDate(JNIEnv*, jobject, jclass) { return sizeof(CK_DATE); }
int64_t sizeByteArray(JNIEnv* env, jobject value, jclass) {
    return env->GetArrayLength(static_cast<jarray>(value));
}
// toByteArray gives bitLength / 8 + 1 bytes, the most the encoder writes.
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
int64_t sizeRc2Cbc(JNIEnv*, jobject, jclass) { return sizeof(CK_RC2_CBC_PARAMS); }
int64_t sizeRc2Genmac(JNIEnv*, jobject, jclass) { return sizeof(CK_RC2_MAC_GENERAL_PARAMS); }
int64_t sizeRc2(JNIEnv*, jobject, jclass) { return sizeof(CK_RC2_PARAMS); }
int64_t sizeRc5Cbc(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_RC5_CBC_PARAMS) + fields(env, value, cls, {"iv"});
}
int64_t sizeRc5Genmac(JNIEnv*, jobject, jclass) { return sizeof(CK_RC5_MAC_GENERAL_PARAMS); }
int64_t sizeRc5(JNIEnv*, jobject, jclass) { return sizeof(CK_RC5_PARAMS); }
int64_t sizePbe(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_PBE_PARAMS) + fields(env, value, cls, {"iv", "password", "salt"});
}
int64_t sizeVersion(JNIEnv*, jobject, jclass) { return sizeof(CK_VERSION); }
int64_t sizeTlsPrf(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_TLS_PRF_PARAMS) + fields(env, value, cls, {"seed", "label", "output"});
}
constexpr const char* randomDataClass = "com/zemtra/pkcs11/CK_SSL3_RANDOM_DATA";
constexpr const char* randomDataSig = "Lcom/zemtra/pkcs11/CK_SSL3_RANDOM_DATA;";
constexpr const char* keyMatOutClass = "com/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT";
constexpr const char* keyMatOutSig = "Lcom/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT;";

int64_t sizeSsl3MasterKey(JNIEnv* env, jobject value, jclass cls) {
    Nested random;
    if (!nested(env, value, cls, "random_data", randomDataSig, randomDataClass, &random)) return 0;
    // The structure, the randoms, and the CK_VERSION behind them.
    int64_t n = sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS) + sizeof(CK_VERSION) +
                fields(env, random.object, random.cls, {"clientRandom", "serverRandom"});
    dropNested(env, random);
    return n;
}
int64_t sizeSsl3KeyMat(JNIEnv* env, jobject value, jclass cls) {
    Nested random;
    if (!nested(env, value, cls, "randomData", randomDataSig, randomDataClass, &random)) return 0;
    // The structure, the randoms, the CK_SSL3_KEY_MAT_OUT and its IVs.
    int64_t n = sizeof(CK_SSL3_KEY_MAT_PARAMS) + sizeof(CK_SSL3_KEY_MAT_OUT) +
                fields(env, random.object, random.cls, {"clientRandom", "serverRandom"});
    dropNested(env, random);
    Nested out;
    if (!nested(env, value, cls, "returnedKeyMaterial", keyMatOutSig, keyMatOutClass, &out)) return 0;
    n += fields(env, out.object, out.cls, {"ivClient", "ivServer"});
    dropNested(env, out);
    return n;
}
int64_t sizeEcdh1(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_ECDH1_DERIVE_PARAMS) + fields(env, value, cls, {"sharedData", "publicData"});
}
int64_t sizeEcmqv(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_ECMQV_DERIVE_PARAMS) + fields(env, value, cls, {"sharedData", "publicData", "publicData2"});
}

// The newer parameter classes.
int64_t sizeGcm(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_GCM_PARAMS) + fields(env, value, cls, {"iv", "aad"});
}
int64_t sizeCcm(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_CCM_PARAMS) + fields(env, value, cls, {"nonce", "aad"});
}
int64_t sizeAesCtr(JNIEnv*, jobject, jclass) { return sizeof(CK_AES_CTR_PARAMS); }
int64_t sizeRsaPss(JNIEnv*, jobject, jclass) { return sizeof(CK_RSA_PKCS_PSS_PARAMS); }
int64_t sizeRsaOaep(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_RSA_PKCS_OAEP_PARAMS) + fields(env, value, cls, {"sourceData"});
}
int64_t sizeStringData(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_KEY_DERIVATION_STRING_DATA) + fields(env, value, cls, {"data"});
}
int64_t sizeAesCbcData(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_AES_CBC_ENCRYPT_DATA_PARAMS) + fields(env, value, cls, {"data"});
}
int64_t sizeDesCbcData(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_DES_CBC_ENCRYPT_DATA_PARAMS) + fields(env, value, cls, {"data"});
}
// The structure, the word its ulPasswordLen points to, and the areas.
int64_t sizePbkdf2(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_PKCS5_PBKD2_PARAMS) + sizeof(CK_ULONG) +
           fields(env, value, cls, {"saltSourceData", "prfData", "password"});
}
int64_t sizeEdDsa(JNIEnv* env, jobject value, jclass cls) {
    return sizeof(CK_EDDSA_PARAMS) + fields(env, value, cls, {"contextData"});
}

// Arrays the module reads as structures start aligned: room for the padding.
constexpr int64_t alignRoom = alignof(CK_ATTRIBUTE) - 1;
static_assert(alignof(CK_ATTRIBUTE) == alignof(CK_MECHANISM_TYPE), "one alignment for both arrays");

int64_t sizeMechanismList(JNIEnv* env, jobject value, jclass) {
    return alignRoom + static_cast<int64_t>(sizeof(CK_MECHANISM_TYPE)) * env->GetArrayLength(static_cast<jarray>(value));
}

int64_t valueSize(JNIEnv* env, jobject value, bool nested);

// The entries and values of a nested template. A template inside it counts
// nothing (the encoder refuses it), so sizing never recurses further.
int64_t sizeTemplate(JNIEnv* env, jobject value, jclass cls) {
    jfieldID f = classField(env, cls, "values", "[Ljava/lang/Object;");
    if (f == nullptr) return 0;
    LocalRef<jobjectArray> values(env, static_cast<jobjectArray>(env->GetObjectField(value, f)));
    if (!values) return alignRoom;
    const jsize n = env->GetArrayLength(values.get());
    int64_t total = alignRoom + static_cast<int64_t>(sizeof(CK_ATTRIBUTE)) * n;
    for (jsize i = 0; i < n && !env->ExceptionCheck(); ++i) {
        LocalRef<jobject> element(env, env->GetObjectArrayElement(values.get(), i));
        total += valueSize(env, element.get(), true);
    }
    return total;
}

struct ClassRow {
    const char* name;
    RowSize size;
    // A class that older copies of the Java classes lack: not finding it is
    // no match, and the lookup's error is cleared.
    bool mayBeMissing = false;
};

// Tested in this order; each subclass comes before its base class. The
// encoders write at most what their row counts. String, Boolean, Integer
// and byte[] are final and share no instance with any other row, so where
// they stand changes no answer: the commonest template values come first,
// each found with as few class tests as may be.
const ClassRow classRows[] = {
    {"java/lang/String", sizeString},
    {"java/lang/Boolean", sizeBoolean},
    {"java/lang/Integer", sizeUlong},
    {"[B", sizeByteArray},
    {"java/util/Date", sizeDate},
    {"java/math/BigInteger", sizeBigInteger},
    {"[I", sizeMechanismList},
    {jnames::pkcs11Template, sizeTemplate, true},
    {"com/zemtra/pkcs11/nat/NativePKCS11Object", sizeUlong},
    {"com/zemtra/pkcs11/PKCS11MechPar_RC2_CBC", sizeRc2Cbc},
    {"com/zemtra/pkcs11/PKCS11MechPar_RC2_GENMAC", sizeRc2Genmac},
    {"com/zemtra/pkcs11/PKCS11MechPar_RC2", sizeRc2},
    {"com/zemtra/pkcs11/PKCS11MechPar_RC5_CBC", sizeRc5Cbc},
    {"com/zemtra/pkcs11/PKCS11MechPar_RC5_GENMAC", sizeRc5Genmac},
    {"com/zemtra/pkcs11/PKCS11MechPar_RC5", sizeRc5},
    {"com/zemtra/pkcs11/PKCS11MechPar_PBE", sizePbe},
    {"com/zemtra/pkcs11/CK_VERSION", sizeVersion},
    {"com/zemtra/pkcs11/CK_TLS_PRF_PARAMS", sizeTlsPrf},
    {"com/zemtra/pkcs11/CK_SSL3_MASTER_KEY_DERIVE_PARAMS", sizeSsl3MasterKey},
    {"com/zemtra/pkcs11/CK_SSL3_KEY_MAT_PARAMS", sizeSsl3KeyMat},
    {"com/zemtra/pkcs11/CK_ECDH1_DERIVE_PARAMS", sizeEcdh1},
    {"com/zemtra/pkcs11/CK_ECMQV_DERIVE_PARAMS", sizeEcmqv},
    {jparams::gcm, sizeGcm, true},
    {jparams::ccm, sizeCcm, true},
    {jparams::aesCtr, sizeAesCtr, true},
    {jparams::rsaPss, sizeRsaPss, true},
    {jparams::rsaOaep, sizeRsaOaep, true},
    {jparams::stringData, sizeStringData, true},
    {jparams::aesCbcData, sizeAesCbcData, true},
    {jparams::desCbcData, sizeDesCbcData, true},
    {jparams::pbkdf2, sizePbkdf2, true},
    {jparams::eddsa, sizeEdDsa, true},
};
static_assert(sizeof classRows / sizeof classRows[0] == 32, "thirty-two classes are sized");

// `nested`: the value lies inside a nested template, where a template counts 0.
int64_t valueSize(JNIEnv* env, jobject value, bool nested) {
    if (value == nullptr || env->ExceptionCheck()) return 0;
    for (const ClassRow& row : classRows) {
        jclass cls = knownClass(env, row.name);
        if (cls == nullptr && row.mayBeMissing) {
            env->ExceptionClear();  // an older class path: no value can be of it
            continue;
        }
        if (cls == nullptr) return 0;  // the JVM's error stays pending; nothing more is asked
        if (env->IsInstanceOf(value, cls) != JNI_TRUE) continue;
        return nested && row.size == sizeTemplate ? 0 : row.size(env, value, cls);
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
    int64_t total = 24 * static_cast<int64_t>(n);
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
    return size < 0 ? -1 : fitInt(static_cast<int64_t>(size) + 24);
}

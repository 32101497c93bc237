// The table of kinds. The structures' sizes come from their declarations
// (marshal/params.h, p11-kit), whose sizes and offsets are pinned there.
#include "marshal/paramkinds.h"

#include <array>
#include <iterator>

#include "frame/jnilookup.h"
#include "marshal/composite.h"
#include "marshal/copyback.h"
#include "marshal/fields.h"
#include "marshal/kindencoders.h"
#include "marshal/params.h"
#include "marshal/values.h"

namespace {

// Describes the handling of each parameter kind as data, in a compile-time array whose index is
// the number of the kind. paramKindRow turns a kind into a reference to its row, or to unknownKind
// when the number lies outside the array. A row points straight at its encoder when that already
// has the KindEncoder form, and otherwise at a withParamInvalid wrapper that supplies the block's
// check. A kind that cannot be encoded has a null encoder and a message instead.
constexpr const char* unknownKindMessage = "unknown mechanism parameter type!";
// For kinds that have a row but no encoder, as built by notEncoded. EcmqvDerive has no encoder
// either, but its row carries the unknown-kind message.
constexpr const char* notImplementedMessage = "parameter encoding not yet implemented!";

// The value and composite encoders take the check of a wrong value; this
// gives them the block's (CKR_MECHANISM_PARAM_INVALID, naming the mechanism)
// in the rows' form.
template <int (*encode)(JNIEnv*, jobject, Cursor&, CK_ULONG*, const CheckSite&)>
int withParamInvalid(JNIEnv* env, jobject parameter, jclass, Cursor& out, CK_ULONG* len, MechanismBlock& block) {
    // block.check() reads the mechanism number out of the encoded CK_MECHANISM, so that must be
    // written before a row's encoder runs. The wrapped function is a template argument, which
    // makes each wrapper an ordinary function that a row can point to. The class argument is
    // dropped because the wrapped encoders take none.
    return encode(env, parameter, out, len, block.check());
}

using K = ParamKind;
using After = CopyBackAfter;
using Null = NullParameter;

constexpr SizeRule fixed(int64_t n) { return {n, {nullptr, nullptr, nullptr}, nullptr}; }
constexpr SizeRule areas(int64_t n, const char* a, const char* b = nullptr, const char* c = nullptr) {
    return {n, {a, b, c}, nullptr};
}
constexpr SizeRule counted(SizeCount count) { return {0, {nullptr, nullptr, nullptr}, count}; }

// A parameter kind whose class every copy of the Java classes has: a null
// parameter is refused, nothing is copied back.
constexpr ParamKindRow param(ParamKind kind, const char* cls, SizeRule size, KindEncoder encode, size_t structSize) {
    return {kind, cls, false, size, Null::Refused, encode, nullptr, structSize, 0, After::Nothing, nullptr};
}
// The same for a class older copies lack.
constexpr ParamKindRow newer(ParamKind kind, const char* cls, SizeRule size, KindEncoder encode, size_t structSize) {
    ParamKindRow row = param(kind, cls, size, encode, structSize);
    row.classMayBeMissing = true;
    return row;
}
constexpr ParamKindRow orNull(ParamKindRow row, NullParameter ifNull) {
    row.ifNull = ifNull;
    return row;
}
// The module's results copied back after `after`, into room the module
// writes beyond what the Java object sized.
constexpr ParamKindRow copying(ParamKindRow row, CopyBackAfter after, KindCopyBack copyBack, size_t moduleRoom = 0) {
    row.copyAfter = after;
    row.copyBack = copyBack;
    row.moduleRoom = moduleRoom;
    return row;
}
// A class only attribute values take.
constexpr ParamKindRow valueClass(const char* cls, SizeRule size, bool mayBeMissing = false) {
    return {K::Unnumbered, cls, mayBeMissing, size, Null::Refused, nullptr, unknownKindMessage, 0, 0, After::Nothing,
            nullptr};
}
// A kind that is listed but not encoded.
constexpr ParamKindRow refused(ParamKind kind, const char* refusal, const char* cls = nullptr, SizeRule size = fixed(0)) {
    return {kind, cls, false, size, Null::Refused, nullptr, refusal, 0, 0, After::Nothing, nullptr};
}

// The two IVs of returned key material, ulIVSizeInBits / 8 bytes each.
constexpr size_t keyMaterialIVRoom = 2 * (maxIVSizeInBits / 8);

// The structure, the word its ulPasswordLen points to, and the areas.
constexpr SizeRule pbkdf2Size =
    areas(sizeof(CK_PKCS5_PBKD2_PARAMS) + sizeof(CK_ULONG), "saltSourceData", "prfData", "password");

// Sizing tests the classes in this order, each at its first row: each
// subclass comes before its base class. The encoders write at most what
// their class's size counts. String, Boolean, Integer and byte[] are final
// and share no instance with any other row, so where they stand changes no
// answer: the commonest template values come first, each found with as few
// class tests as may be.
constexpr ParamKindRow paramKindRows[] = {
    valueClass("java/lang/String", counted(sizeString)),
    valueClass("java/lang/Boolean", fixed(sizeof(CK_BBOOL))),
    param(K::MacLength, "java/lang/Integer", fixed(sizeof(CK_ULONG)), withParamInvalid<encodeInteger>,
          sizeof(CK_MAC_GENERAL_PARAMS)),
    param(K::ExtractBitIndex, "java/lang/Integer", fixed(sizeof(CK_ULONG)), withParamInvalid<encodeInteger>,
          sizeof(CK_EXTRACT_PARAMS)),
    orNull(param(K::InitVector, "[B", counted(sizeByteArray), withParamInvalid<encodeByteArray>, 0), Null::Encoded),
    copying(orNull(param(K::ModuleIV, "[B", counted(sizeByteArray), withParamInvalid<encodeByteArray>, 0), Null::Encoded),
            After::InitOrGenerate, copyBackModuleIV, moduleIVSize),
    // The initial value as given, or none at all: modules refuse a pointer
    // with length 0 where they expect the default value.
    orNull(param(K::KeyWrapIV, "[B", counted(sizeByteArray), withParamInvalid<encodeByteArray>, 0), Null::NoParameter),
    valueClass("java/util/Date", fixed(sizeof(CK_DATE))),
    orNull(param(K::DhPublicValue, "java/math/BigInteger", counted(sizeBigInteger), withParamInvalid<encodeBigInteger>, 0),
           Null::Encoded),
    valueClass("[I", counted(sizeMechanismList)),
    valueClass(jnames::pkcs11Template, counted(sizeTemplate), true),
    param(K::KeyHandle, jnames::nativeObject, fixed(sizeof(CK_OBJECT_HANDLE)), encodeNativePKCS11Object,
          sizeof(CK_OBJECT_HANDLE)),
    param(K::Rc2Cbc, jparams::rc2Cbc, fixed(sizeof(CK_RC2_CBC_PARAMS)), encodePKCS11MechPar_RC2_CBC,
          sizeof(CK_RC2_CBC_PARAMS)),
    param(K::Rc2MacGeneral, jparams::rc2GenMac, fixed(sizeof(CK_RC2_MAC_GENERAL_PARAMS)), encodePKCS11MechPar_RC2_GENMAC,
          sizeof(CK_RC2_MAC_GENERAL_PARAMS)),
    param(K::Rc2, jparams::rc2, fixed(sizeof(CK_RC2_PARAMS)), encodePKCS11MechPar_RC2, sizeof(CK_RC2_PARAMS)),
    param(K::Rc5Cbc, jparams::rc5Cbc, areas(sizeof(CK_RC5_CBC_PARAMS), "iv"), encodePKCS11MechPar_RC5_CBC,
          sizeof(CK_RC5_CBC_PARAMS)),
    param(K::Rc5MacGeneral, jparams::rc5GenMac, fixed(sizeof(CK_RC5_MAC_GENERAL_PARAMS)), encodePKCS11MechPar_RC5_GENMAC,
          sizeof(CK_RC5_MAC_GENERAL_PARAMS)),
    param(K::Rc5, jparams::rc5, fixed(sizeof(CK_RC5_PARAMS)), encodePKCS11MechPar_RC5, sizeof(CK_RC5_PARAMS)),
    copying(param(K::PasswordBased, jparams::pbe, areas(sizeof(CK_PBE_PARAMS), "iv", "password", "salt"),
                  withParamInvalid<encodePKCS11MechPar_PBE>, sizeof(CK_PBE_PARAMS)),
            After::InitOrGenerate, copyBackPbeIV, pbeGeneratedIVSize),
    param(K::PreMasterVersion, jparams::version, fixed(sizeof(CK_VERSION)), encodeCK_VERSION, sizeof(CK_VERSION)),
    copying(param(K::TlsPrf, jparams::tlsPrf, areas(sizeof(CK_TLS_PRF_PARAMS), "seed", "label", "output"), encodeTLS_PRF,
                  sizeof(CK_TLS_PRF_PARAMS)),
            After::Derive, copyBackTLSPrfParams),
    copying(param(K::Ssl3MasterKey, jparams::masterKey, counted(sizeSsl3MasterKey),
                  withParamInvalid<encodeSSL_MASTER_KEY_DERIVE>, sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS)),
            After::Derive, copyBackClientVersion),
    copying(param(K::TlsMasterKey, jparams::masterKey, counted(sizeSsl3MasterKey),
                  withParamInvalid<encodeSSL_MASTER_KEY_DERIVE>, sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS)),
            After::Derive, copyBackClientVersion),
    // The Diffie-Hellman master-key derivations return nothing.
    param(K::Ssl3MasterKeyDh, jparams::masterKey, counted(sizeSsl3MasterKey), withParamInvalid<encodeSSL_MASTER_KEY_DERIVE>,
          sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS)),
    param(K::TlsMasterKeyDh, jparams::masterKey, counted(sizeSsl3MasterKey), withParamInvalid<encodeSSL_MASTER_KEY_DERIVE>,
          sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS)),
    copying(param(K::Ssl3KeyMaterial, jparams::keyMat, counted(sizeSsl3KeyMat), withParamInvalid<encodeSSL_KEY_MAT>,
                  sizeof(CK_SSL3_KEY_MAT_PARAMS)),
            After::Derive, copyBackSSLKeyMatParams, keyMaterialIVRoom),
    copying(param(K::TlsKeyMaterial, jparams::keyMat, counted(sizeSsl3KeyMat), withParamInvalid<encodeSSL_KEY_MAT>,
                  sizeof(CK_SSL3_KEY_MAT_PARAMS)),
            After::Derive, copyBackSSLKeyMatParams, keyMaterialIVRoom),
    param(K::Ecdh1Derive, jparams::ecdh1, areas(sizeof(CK_ECDH1_DERIVE_PARAMS), "sharedData", "publicData"),
          withParamInvalid<encodedECDH1_DERIVE>, sizeof(CK_ECDH1_DERIVE_PARAMS)),
    // Sized, but no encoder takes it.
    refused(K::EcmqvDerive, unknownKindMessage, jparams::ecmqv,
            areas(sizeof(CK_ECMQV_DERIVE_PARAMS), "sharedData", "publicData", "publicData2")),
    newer(K::Gcm, jparams::gcm, areas(sizeof(CK_GCM_PARAMS), "iv", "aad"), encodeGcmParams, sizeof(CK_GCM_PARAMS)),
    newer(K::Ccm, jparams::ccm, areas(sizeof(CK_CCM_PARAMS), "nonce", "aad"), encodeCcmParams, sizeof(CK_CCM_PARAMS)),
    newer(K::AesCtr, jparams::aesCtr, fixed(sizeof(CK_AES_CTR_PARAMS)), encodeAesCtrParams, sizeof(CK_AES_CTR_PARAMS)),
    newer(K::RsaPss, jparams::rsaPss, fixed(sizeof(CK_RSA_PKCS_PSS_PARAMS)), encodeRsaPssParams,
          sizeof(CK_RSA_PKCS_PSS_PARAMS)),
    newer(K::RsaOaep, jparams::rsaOaep, areas(sizeof(CK_RSA_PKCS_OAEP_PARAMS), "sourceData"), encodeRsaOaepParams,
          sizeof(CK_RSA_PKCS_OAEP_PARAMS)),
    newer(K::KeyDerivationString, jparams::stringData, areas(sizeof(CK_KEY_DERIVATION_STRING_DATA), "data"),
          encodeKeyDerivationStringData, sizeof(CK_KEY_DERIVATION_STRING_DATA)),
    newer(K::AesCbcEncryptData, jparams::aesCbcData, areas(sizeof(CK_AES_CBC_ENCRYPT_DATA_PARAMS), "data"),
          encodeAesCbcEncryptData, sizeof(CK_AES_CBC_ENCRYPT_DATA_PARAMS)),
    newer(K::DesCbcEncryptData, jparams::desCbcData, areas(sizeof(CK_DES_CBC_ENCRYPT_DATA_PARAMS), "data"),
          encodeDesCbcEncryptData, sizeof(CK_DES_CBC_ENCRYPT_DATA_PARAMS)),
    newer(K::Pbkdf2, jparams::pbkdf2, pbkdf2Size, encodePbkdf2Params, sizeof(CK_PKCS5_PBKD2_PARAMS)),
    orNull(newer(K::EdDsa, jparams::eddsa, areas(sizeof(CK_EDDSA_PARAMS), "contextData"), encodeEdDsaParams,
                 sizeof(CK_EDDSA_PARAMS)),
           Null::NoParameter),
    // PKCS#11 3.0. The per-message parameters are read and written at
    // their arrays' lengths: the module writes a tag (and a generated IV or
    // nonce) into areas the Java arrays sized.
    copying(newer(K::GcmMessage, jparams::gcmMessage, areas(sizeof(CK_GCM_MESSAGE_PARAMS), "iv", "tag"),
                  encodeGcmMessageParams, sizeof(CK_GCM_MESSAGE_PARAMS)),
            After::Message, copyBackGcmMessage),
    copying(newer(K::ChaChaPolyMessage, jparams::chachaPolyMessage,
                  areas(sizeof(CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS), "nonce", "tag"),
                  encodeChaChaPolyMessageParams, sizeof(CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS)),
            After::Message, copyBackChaChaPolyMessage),
    newer(K::ChaCha20, jparams::chacha20, areas(sizeof(CK_CHACHA20_PARAMS), "blockCounter", "nonce"),
          encodeChaCha20Params, sizeof(CK_CHACHA20_PARAMS)),
    newer(K::ChaChaPoly, jparams::chachaPoly, areas(sizeof(CK_SALSA20_CHACHA20_POLY1305_PARAMS), "nonce", "aad"),
          encodeChaChaPolyParams, sizeof(CK_SALSA20_CHACHA20_POLY1305_PARAMS)),
    newer(K::Hkdf, jparams::hkdf, areas(sizeof(CK_HKDF_PARAMS), "salt", "info"), encodeHkdfParams,
          sizeof(CK_HKDF_PARAMS)),
    // Kind 0, and every mechanism the table does not list: no parameter.
    {K::None, nullptr, false, fixed(0), Null::Encoded, encodeNoParameter, nullptr, 0, 0, After::Nothing, nullptr},
    refused(K::KeaDerive, notImplementedMessage),
    refused(K::KeyWrapSetOaep, notImplementedMessage),
    refused(K::SkipjackPrivateWrap, notImplementedMessage),
    refused(K::SkipjackRelayx, notImplementedMessage),
    refused(K::Unassigned20, notImplementedMessage),
    refused(K::Unassigned27, notImplementedMessage),
};

constexpr ParamKindRow unknownKind = refused(K::None, unknownKindMessage);

constexpr bool sameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr bool sameSize(const SizeRule& a, const SizeRule& b) {
    if (a.fixed != b.fixed || a.count != b.count) return false;
    for (size_t i = 0; i < std::size(a.areas); ++i) {
        if (!sameText(a.areas[i], b.areas[i])) return false;
    }
    return true;
}

// Whether row i is the first of its class, the one sizing tests.
constexpr bool firstOfClass(size_t i) {
    if (paramKindRows[i].javaClass == nullptr) return false;
    for (size_t j = 0; j < i; ++j) {
        if (sameText(paramKindRows[j].javaClass, paramKindRows[i].javaClass)) return false;
    }
    return true;
}

constexpr size_t classCount() {
    size_t n = 0;
    for (size_t i = 0; i < std::size(paramKindRows); ++i) n += firstOfClass(i) ? 1 : 0;
    return n;
}

// Rows of one class are one class to sizing: the same size and lookup.
constexpr bool classesAgree() {
    for (size_t i = 0; i < std::size(paramKindRows); ++i) {
        for (size_t j = 0; j < i; ++j) {
            const ParamKindRow& a = paramKindRows[i];
            const ParamKindRow& b = paramKindRows[j];
            if (a.javaClass == nullptr || !sameText(a.javaClass, b.javaClass)) continue;
            if (a.classMayBeMissing != b.classMayBeMissing || !sameSize(a.size, b.size)) return false;
        }
    }
    return true;
}
static_assert(classesAgree(), "rows of one class size it alike");

constexpr std::array<const ParamKindRow*, classCount()> sizingOrder() {
    std::array<const ParamKindRow*, classCount()> order{};
    size_t n = 0;
    for (size_t i = 0; i < std::size(paramKindRows); ++i) {
        if (firstOfClass(i)) order[n++] = &paramKindRows[i];
    }
    return order;
}
constexpr std::array<const ParamKindRow*, classCount()> sizedRows = sizingOrder();

constexpr size_t messageCount() {
    size_t n = 0;
    for (const ParamKindRow& row : paramKindRows) n += row.copyAfter == After::Message ? 1 : 0;
    return n;
}

constexpr std::array<const ParamKindRow*, messageCount()> messageOrder() {
    std::array<const ParamKindRow*, messageCount()> order{};
    size_t n = 0;
    for (const ParamKindRow& row : paramKindRows) {
        if (row.copyAfter == After::Message) order[n++] = &row;
    }
    return order;
}
constexpr std::array<const ParamKindRow*, messageCount()> messageKindRows = messageOrder();

constexpr size_t kindCount = paramKindCount;

// The row of each kind number; every number has exactly one.
constexpr std::array<const ParamKindRow*, kindCount> kindIndex() {
    std::array<const ParamKindRow*, kindCount> index{};
    for (const ParamKindRow& row : paramKindRows) {
        if (row.kind != K::Unnumbered) index[static_cast<size_t>(row.kind)] = &row;
    }
    return index;
}
constexpr std::array<const ParamKindRow*, kindCount> rowOfKind = kindIndex();

constexpr bool everyKindOnce() {
    size_t numbered = 0;
    for (const ParamKindRow& row : paramKindRows) numbered += row.kind != K::Unnumbered ? 1 : 0;
    for (const ParamKindRow* row : rowOfKind) {
        if (row == nullptr) return false;
    }
    return numbered == kindCount;
}
static_assert(everyKindOnce(), "one row per kind number");

}  // namespace

const ParamKindRow& paramKindRow(ParamKind kind) {
    const auto i = static_cast<size_t>(kind);
    return i < kindCount ? *rowOfKind[i] : unknownKind;
}

SizingRows sizingRows() {
    return {sizedRows.data(), sizedRows.size()};
}

SizingRows messageRows() {
    return {messageKindRows.data(), messageKindRows.size()};
}

jclass rowClass(JNIEnv* env, const char* javaClass, bool mayBeMissing) {
    // The callers ask with nothing pending, so a failure here is this lookup's own.
    jclass cls = knownClass(env, javaClass);
    if (cls == nullptr && mayBeMissing) env->ExceptionClear();  // an older class path
    return cls;
}

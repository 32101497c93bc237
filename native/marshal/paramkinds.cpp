// One row per parameter kind. The structures' sizes come from their
// declarations (marshal/params.h, p11-kit), whose sizes and offsets are
// pinned there.
#include "marshal/paramkinds.h"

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

// A kind that is listed but not encoded.
constexpr ParamKindRow notEncoded(ParamKind kind) {
    // The null encoder together with a message is what marks the refusal. The class is null and
    // both sizes are 0, since no structure is ever laid out for such a kind.
    return {kind, nullptr, false, false, nullptr, notImplementedMessage, 0, 0, After::Nothing, nullptr};
}

// The two IVs of returned key material, ulIVSizeInBits / 8 bytes each.
constexpr size_t keyMaterialIVRoom = 2 * (maxIVSizeInBits / 8);

// A structure size of 0 means the parameter length is the number of bytes written: an InitVector
// of 16 bytes gives length 16, whereas Rc5Cbc gives 32 whatever its IV. Module room is set for
// PasswordBased (8), ModuleIV (24) and the two key material kinds (2 * 4096 / 8 = 1024).
// Placeholder rows such as Unassigned20 must stay, because removing one would shift all the rows
// behind it.
constexpr ParamKindRow paramKindRows[] = {
    // kind, class, null allowed, class may be missing, encoder, refusal, structure size, module room, copy-back
    {K::None, nullptr, true, false, encodeNoParameter, nullptr, 0, 0, After::Nothing, nullptr},
    {K::MacLength, "java/lang/Integer", false, false, withParamInvalid<encodeInteger>, nullptr, sizeof(CK_MAC_GENERAL_PARAMS), 0,
     After::Nothing, nullptr},
    {K::ExtractBitIndex, "java/lang/Integer", false, false, withParamInvalid<encodeInteger>, nullptr, sizeof(CK_EXTRACT_PARAMS),
     0, After::Nothing, nullptr},
    {K::InitVector, "[B", true, false, withParamInvalid<encodeByteArray>, nullptr, 0, 0, After::Nothing, nullptr},
    {K::KeyDerivationString, jparams::stringData, false, true, encodeKeyDerivationStringData, nullptr,
     sizeof(CK_KEY_DERIVATION_STRING_DATA), 0, After::Nothing, nullptr},
    {K::DhPublicValue, "java/math/BigInteger", true, false, withParamInvalid<encodeBigInteger>, nullptr, 0, 0, After::Nothing,
     nullptr},
    {K::KeyHandle, jnames::nativeObject, false, false, encodeNativePKCS11Object, nullptr,
     sizeof(CK_OBJECT_HANDLE), 0, After::Nothing, nullptr},
    {K::Rc2, jparams::rc2, false, false, encodePKCS11MechPar_RC2, nullptr, sizeof(CK_RC2_PARAMS), 0, After::Nothing,
     nullptr},
    {K::Rc2Cbc, jparams::rc2Cbc, false, false, encodePKCS11MechPar_RC2_CBC, nullptr, sizeof(CK_RC2_CBC_PARAMS), 0,
     After::Nothing, nullptr},
    {K::Rc2MacGeneral, jparams::rc2GenMac, false, false, encodePKCS11MechPar_RC2_GENMAC, nullptr,
     sizeof(CK_RC2_MAC_GENERAL_PARAMS), 0, After::Nothing, nullptr},
    {K::Rc5, jparams::rc5, false, false, encodePKCS11MechPar_RC5, nullptr, sizeof(CK_RC5_PARAMS), 0, After::Nothing,
     nullptr},
    {K::Rc5Cbc, jparams::rc5Cbc, false, false, encodePKCS11MechPar_RC5_CBC, nullptr, sizeof(CK_RC5_CBC_PARAMS), 0,
     After::Nothing, nullptr},
    {K::Rc5MacGeneral, jparams::rc5GenMac, false, false, encodePKCS11MechPar_RC5_GENMAC, nullptr,
     sizeof(CK_RC5_MAC_GENERAL_PARAMS), 0, After::Nothing, nullptr},
    {K::PasswordBased, jparams::pbe, false, false, withParamInvalid<encodePKCS11MechPar_PBE>, nullptr, sizeof(CK_PBE_PARAMS),
     pbeGeneratedIVSize, After::InitOrGenerate, copyBackPbeIV},
    {K::ModuleIV, "[B", true, false, withParamInvalid<encodeByteArray>, nullptr, 0, moduleIVSize, After::InitOrGenerate,
     copyBackModuleIV},
    notEncoded(K::KeaDerive),
    notEncoded(K::KeyWrapSetOaep),
    {K::PreMasterVersion, jparams::version, false, false, encodeCK_VERSION, nullptr, sizeof(CK_VERSION), 0,
     After::Nothing, nullptr},
    notEncoded(K::SkipjackPrivateWrap),
    notEncoded(K::SkipjackRelayx),
    notEncoded(K::Unassigned20),
    {K::Ssl3MasterKey, jparams::masterKey, false, false, withParamInvalid<encodeSSL_MASTER_KEY_DERIVE>, nullptr,
     sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS), 0, After::Derive, copyBackClientVersion},
    {K::TlsMasterKey, jparams::masterKey, false, false, withParamInvalid<encodeSSL_MASTER_KEY_DERIVE>, nullptr,
     sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS), 0, After::Derive, copyBackClientVersion},
    // The Diffie-Hellman master-key derivations return nothing.
    {K::Ssl3MasterKeyDh, jparams::masterKey, false, false, withParamInvalid<encodeSSL_MASTER_KEY_DERIVE>, nullptr,
     sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS), 0, After::Nothing, nullptr},
    {K::TlsMasterKeyDh, jparams::masterKey, false, false, withParamInvalid<encodeSSL_MASTER_KEY_DERIVE>, nullptr,
     sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS), 0, After::Nothing, nullptr},
    {K::Ssl3KeyMaterial, jparams::keyMat, false, false, withParamInvalid<encodeSSL_KEY_MAT>, nullptr, sizeof(CK_SSL3_KEY_MAT_PARAMS),
     keyMaterialIVRoom, After::Derive, copyBackSSLKeyMatParams},
    {K::TlsKeyMaterial, jparams::keyMat, false, false, withParamInvalid<encodeSSL_KEY_MAT>, nullptr, sizeof(CK_SSL3_KEY_MAT_PARAMS),
     keyMaterialIVRoom, After::Derive, copyBackSSLKeyMatParams},
    notEncoded(K::Unassigned27),
    {K::TlsPrf, jparams::tlsPrf, false, false, encodeTLS_PRF, nullptr, sizeof(CK_TLS_PRF_PARAMS), 0, After::Derive,
     copyBackTLSPrfParams},
    {K::Ecdh1Derive, jparams::ecdh1, false, false, withParamInvalid<encodedECDH1_DERIVE>, nullptr, sizeof(CK_ECDH1_DERIVE_PARAMS), 0,
     After::Nothing, nullptr},
    {K::EcmqvDerive, nullptr, false, false, nullptr, unknownKindMessage, 0, 0, After::Nothing, nullptr},
    {K::RsaOaep, jparams::rsaOaep, false, true, encodeRsaOaepParams, nullptr, sizeof(CK_RSA_PKCS_OAEP_PARAMS), 0,
     After::Nothing, nullptr},
    {K::Pbkdf2, jparams::pbkdf2, false, true, encodePbkdf2Params, nullptr, sizeof(CK_PKCS5_PBKD2_PARAMS), 0,
     After::Nothing, nullptr},
    {K::Gcm, jparams::gcm, false, true, encodeGcmParams, nullptr, sizeof(CK_GCM_PARAMS), 0, After::Nothing, nullptr},
    {K::Ccm, jparams::ccm, false, true, encodeCcmParams, nullptr, sizeof(CK_CCM_PARAMS), 0, After::Nothing, nullptr},
    {K::AesCtr, jparams::aesCtr, false, true, encodeAesCtrParams, nullptr, sizeof(CK_AES_CTR_PARAMS), 0,
     After::Nothing, nullptr},
    {K::RsaPss, jparams::rsaPss, false, true, encodeRsaPssParams, nullptr, sizeof(CK_RSA_PKCS_PSS_PARAMS), 0,
     After::Nothing, nullptr},
    {K::AesCbcEncryptData, jparams::aesCbcData, false, true, encodeAesCbcEncryptData, nullptr,
     sizeof(CK_AES_CBC_ENCRYPT_DATA_PARAMS), 0, After::Nothing, nullptr},
    {K::DesCbcEncryptData, jparams::desCbcData, false, true, encodeDesCbcEncryptData, nullptr,
     sizeof(CK_DES_CBC_ENCRYPT_DATA_PARAMS), 0, After::Nothing, nullptr},
    // Null is no parameter: pParameter null, length 0.
    {K::EdDsa, jparams::eddsa, true, true, encodeEdDsaParams, nullptr, sizeof(CK_EDDSA_PARAMS), 0, After::Nothing,
     nullptr},
    {K::KeyWrapIV, "[B", true, false, encodeKeyWrapIV, nullptr, 0, 0, After::Nothing, nullptr},
};

// Its kind reads None although it refuses, so code must tell it from the real None row by the null
// encoder and not by the kind field.
constexpr ParamKindRow unknownKind = {K::None, nullptr, false, false, nullptr, unknownKindMessage, 0, 0,
                                      After::Nothing, nullptr};

// Row i is kind i.
constexpr bool rowsInKindOrder() {
    // Runs in the compiler, through the static_assert below, and costs nothing at run time.
    for (size_t i = 0; i < std::size(paramKindRows); ++i) {
        // If the rows of Rc2 (7) and Rc2Cbc (8) were swapped, index 7 would hold kind 8 and the
        // result would be false.
        if (static_cast<size_t>(paramKindRows[i].kind) != i) return false;
    }
    // True means only that the rows present are in order. A kind added at the end of the enum
    // without a row passes this test and is given unknownKind at run time.
    return true;
}
// paramKindRow indexes without comparing the kind. Were a row out of place, a mechanism would
// silently be encoded with another kind's structure, so the build stops instead.
static_assert(rowsInKindOrder(), "row i is kind i");

}  // namespace

// Does not fail for any value. The reference is to static storage, so a MechanismBlock can keep a
// pointer to the row for as long as it likes.
const ParamKindRow& paramKindRow(ParamKind kind) {
    // The cast makes a negative number very large, so the one comparison below covers both ends of
    // the range.
    const auto i = static_cast<size_t>(kind);
    // With 41 rows, KeyWrapIV (40) is the last index that finds a row; 41 gets unknownKind.
    return i < std::size(paramKindRows) ? paramKindRows[i] : unknownKind;
}

// The parameter kind of every mechanism the library knows. The kind decides
// which structure encodeMechanism builds and what is copied back after the
// module call, so encoding and copy-back cannot drift apart.
#include "marshal/mechtable.h"

#include <algorithm>
#include <iterator>

#include "frame/convert.h"

namespace {

// One row ties a mechanism number to the kind whose row in paramKindRows holds the encoder, the
// sizing rule and the copy-back. Mechanisms that share a kind therefore share all three, and
// changing a kind here changes the structure the module receives. The members have no
// initialisers, so SortedRows can declare an array of rows and fill it afterwards.
struct MechParType {
    // Unsigned, and compared as such both in the sort and in the lookup, so the order the binary
    // search relies on is the unsigned one.
    CK_MECHANISM_TYPE mechanism;
    // A listed kind may still be one that cannot be encoded: EcmqvDerive and KeaDerive have rows
    // without an encoder, and encodeMechanism then raises the row's refusal text.
    ParamKind kind;
};

using K = ParamKind;

// Grouped by kind. The CAST5 mechanisms stand here a second time under
// their CAST128 names (the same numbers, the same kind).
const MechParType mechpartypes[] = {
    {CKM_RSA_PKCS_KEY_PAIR_GEN, K::None},
    {CKM_RSA_PKCS, K::None},
    {CKM_RSA_9796, K::None},
    {CKM_RSA_X_509, K::None},
    {CKM_MD2_RSA_PKCS, K::None},
    {CKM_MD5_RSA_PKCS, K::None},
    {CKM_SHA1_RSA_PKCS, K::None},
    {CKM_RIPEMD128_RSA_PKCS, K::None},
    {CKM_RIPEMD160_RSA_PKCS, K::None},
    {CKM_DSA_KEY_PAIR_GEN, K::None},
    {CKM_DSA, K::None},
    {CKM_DSA_SHA1, K::None},
    {CKM_FORTEZZA_TIMESTAMP, K::None},
    {CKM_EC_KEY_PAIR_GEN, K::None},
    {CKM_ECDSA, K::None},
    {CKM_ECDSA_SHA1, K::None},
    {CKM_DH_PKCS_KEY_PAIR_GEN, K::None},
    {CKM_KEA_KEY_PAIR_GEN, K::None},
    {CKM_GENERIC_SECRET_KEY_GEN, K::None},
    {CKM_RC2_KEY_GEN, K::None},
    {CKM_RC4_KEY_GEN, K::None},
    {CKM_RC4, K::None},
    {CKM_RC5_KEY_GEN, K::None},
    {CKM_DES_KEY_GEN, K::None},
    {CKM_DES2_KEY_GEN, K::None},
    {CKM_DES3_KEY_GEN, K::None},
    {CKM_CAST_KEY_GEN, K::None},
    {CKM_CAST3_KEY_GEN, K::None},
    {CKM_CAST5_KEY_GEN, K::None},
    {CKM_CAST128_KEY_GEN, K::None},
    {CKM_IDEA_KEY_GEN, K::None},
    {CKM_CDMF_KEY_GEN, K::None},
    {CKM_AES_KEY_GEN, K::None},
    {CKM_DES_ECB, K::None},
    {CKM_DES3_ECB, K::None},
    {CKM_CAST_ECB, K::None},
    {CKM_CAST3_ECB, K::None},
    {CKM_CAST5_ECB, K::None},
    {CKM_CAST128_ECB, K::None},
    {CKM_IDEA_ECB, K::None},
    {CKM_CDMF_ECB, K::None},
    {CKM_AES_ECB, K::None},
    {CKM_DES_MAC, K::None},
    {CKM_DES3_MAC, K::None},
    {CKM_CAST_MAC, K::None},
    {CKM_CAST3_MAC, K::None},
    {CKM_CAST5_MAC, K::None},
    {CKM_CAST128_MAC, K::None},
    {CKM_IDEA_MAC, K::None},
    {CKM_CDMF_MAC, K::None},
    {CKM_AES_MAC, K::None},
    {CKM_SKIPJACK_KEY_GEN, K::None},
    {CKM_SKIPJACK_WRAP, K::None},
    {CKM_BATON_KEY_GEN, K::None},
    {CKM_BATON_WRAP, K::None},
    {CKM_JUNIPER_KEY_GEN, K::None},
    {CKM_JUNIPER_WRAP, K::None},
    {CKM_MD2, K::None},
    {CKM_MD2_HMAC, K::None},
    {CKM_MD2_KEY_DERIVATION, K::None},
    {CKM_MD5, K::None},
    {CKM_MD5_HMAC, K::None},
    {CKM_MD5_KEY_DERIVATION, K::None},
    {CKM_SHA_1, K::None},
    {CKM_SHA_1_HMAC, K::None},
    {CKM_SHA1_KEY_DERIVATION, K::None},
    {CKM_FASTHASH, K::None},
    {CKM_KEY_WRAP_LYNKS, K::None},
    {CKM_RIPEMD128, K::None},
    {CKM_RIPEMD128_HMAC, K::None},
    {CKM_RIPEMD160, K::None},
    {CKM_RIPEMD160_HMAC, K::None},
    {CKM_DES_MAC_GENERAL, K::MacLength},
    {CKM_DES3_MAC_GENERAL, K::MacLength},
    {CKM_CAST_MAC_GENERAL, K::MacLength},
    {CKM_CAST3_MAC_GENERAL, K::MacLength},
    {CKM_CAST5_MAC_GENERAL, K::MacLength},
    {CKM_CAST128_MAC_GENERAL, K::MacLength},
    {CKM_IDEA_MAC_GENERAL, K::MacLength},
    {CKM_CDMF_MAC_GENERAL, K::MacLength},
    {CKM_AES_MAC_GENERAL, K::MacLength},
    {CKM_MD2_HMAC_GENERAL, K::MacLength},
    {CKM_MD5_HMAC_GENERAL, K::MacLength},
    {CKM_SHA_1_HMAC_GENERAL, K::MacLength},
    {CKM_SSL3_MD5_MAC, K::MacLength},
    {CKM_SSL3_SHA1_MAC, K::MacLength},
    {CKM_RIPEMD128_HMAC_GENERAL, K::MacLength},
    {CKM_RIPEMD160_HMAC_GENERAL, K::MacLength},
    {CKM_EXTRACT_KEY_FROM_KEY, K::ExtractBitIndex},
    {CKM_DES_CBC, K::InitVector},
    {CKM_DES3_CBC, K::InitVector},
    {CKM_CAST_CBC, K::InitVector},
    {CKM_CAST3_CBC, K::InitVector},
    {CKM_CAST5_CBC, K::InitVector},
    {CKM_CAST128_CBC, K::InitVector},
    {CKM_IDEA_CBC, K::InitVector},
    {CKM_CDMF_CBC, K::InitVector},
    {CKM_AES_CBC, K::InitVector},
    {CKM_BLOWFISH_CBC, K::InitVector},
    {CKM_TWOFISH_CBC, K::InitVector},
    {CKM_DES_CBC_PAD, K::InitVector},
    {CKM_DES3_CBC_PAD, K::InitVector},
    {CKM_CAST_CBC_PAD, K::InitVector},
    {CKM_CAST3_CBC_PAD, K::InitVector},
    {CKM_CAST5_CBC_PAD, K::InitVector},
    {CKM_CAST128_CBC_PAD, K::InitVector},
    {CKM_IDEA_CBC_PAD, K::InitVector},
    {CKM_CDMF_CBC_PAD, K::InitVector},
    {CKM_AES_CBC_PAD, K::InitVector},
    {CKM_CONCATENATE_BASE_AND_DATA, K::KeyDerivationString},
    {CKM_CONCATENATE_DATA_AND_BASE, K::KeyDerivationString},
    {CKM_XOR_BASE_AND_DATA, K::KeyDerivationString},
    {CKM_DH_PKCS_DERIVE, K::DhPublicValue},
    {CKM_CONCATENATE_BASE_AND_KEY, K::KeyHandle},
    {CKM_RC2_ECB, K::Rc2},
    {CKM_RC2_MAC, K::Rc2},
    {CKM_RC2_CBC, K::Rc2Cbc},
    {CKM_RC2_CBC_PAD, K::Rc2Cbc},
    {CKM_RC2_MAC_GENERAL, K::Rc2MacGeneral},
    {CKM_RC5_ECB, K::Rc5},
    {CKM_RC5_MAC, K::Rc5},
    {CKM_RC5_CBC, K::Rc5Cbc},
    {CKM_RC5_CBC_PAD, K::Rc5Cbc},
    {CKM_RC5_MAC_GENERAL, K::Rc5MacGeneral},
    {CKM_PBE_MD2_DES_CBC, K::PasswordBased},
    {CKM_PBE_MD5_DES_CBC, K::PasswordBased},
    {CKM_PBE_MD5_CAST_CBC, K::PasswordBased},
    {CKM_PBE_MD5_CAST3_CBC, K::PasswordBased},
    {CKM_PBE_MD5_CAST5_CBC, K::PasswordBased},
    {CKM_PBE_MD5_CAST128_CBC, K::PasswordBased},
    {CKM_PBE_SHA1_CAST5_CBC, K::PasswordBased},
    {CKM_PBE_SHA1_CAST128_CBC, K::PasswordBased},
    {CKM_PBE_SHA1_RC4_128, K::PasswordBased},
    {CKM_PBE_SHA1_RC4_40, K::PasswordBased},
    {CKM_PBE_SHA1_DES3_EDE_CBC, K::PasswordBased},
    {CKM_PBE_SHA1_DES2_EDE_CBC, K::PasswordBased},
    {CKM_PBE_SHA1_RC2_128_CBC, K::PasswordBased},
    {CKM_PBE_SHA1_RC2_40_CBC, K::PasswordBased},
    {CKM_PBA_SHA1_WITH_SHA1_HMAC, K::PasswordBased},
    {CKM_SKIPJACK_ECB64, K::ModuleIV},
    {CKM_SKIPJACK_CBC64, K::ModuleIV},
    {CKM_SKIPJACK_OFB64, K::ModuleIV},
    {CKM_SKIPJACK_CFB64, K::ModuleIV},
    {CKM_SKIPJACK_CFB32, K::ModuleIV},
    {CKM_SKIPJACK_CFB16, K::ModuleIV},
    {CKM_SKIPJACK_CFB8, K::ModuleIV},
    {CKM_BATON_ECB128, K::ModuleIV},
    {CKM_BATON_ECB96, K::ModuleIV},
    {CKM_BATON_CBC128, K::ModuleIV},
    {CKM_BATON_COUNTER, K::ModuleIV},
    {CKM_BATON_SHUFFLE, K::ModuleIV},
    {CKM_JUNIPER_ECB128, K::ModuleIV},
    {CKM_JUNIPER_CBC128, K::ModuleIV},
    {CKM_JUNIPER_COUNTER, K::ModuleIV},
    {CKM_JUNIPER_SHUFFLE, K::ModuleIV},
    {CKM_KEA_KEY_DERIVE, K::KeaDerive},
    {CKM_KEY_WRAP_SET_OAEP, K::KeyWrapSetOaep},
    {CKM_SSL3_PRE_MASTER_KEY_GEN, K::PreMasterVersion},
    {CKM_TLS_PRE_MASTER_KEY_GEN, K::PreMasterVersion},
    {CKM_SKIPJACK_PRIVATE_WRAP, K::SkipjackPrivateWrap},
    {CKM_SKIPJACK_RELAYX, K::SkipjackRelayx},
    {CKM_SSL3_MASTER_KEY_DERIVE, K::Ssl3MasterKey},
    {CKM_TLS_MASTER_KEY_DERIVE, K::TlsMasterKey},
    {CKM_SSL3_MASTER_KEY_DERIVE_DH, K::Ssl3MasterKeyDh},
    {CKM_TLS_MASTER_KEY_DERIVE_DH, K::TlsMasterKeyDh},
    {CKM_SSL3_KEY_AND_MAC_DERIVE, K::Ssl3KeyMaterial},
    {CKM_TLS_KEY_AND_MAC_DERIVE, K::TlsKeyMaterial},
    {CKM_TLS_PRF, K::TlsPrf},
    {CKM_ECDH1_DERIVE, K::Ecdh1Derive},
    {CKM_ECDH1_COFACTOR_DERIVE, K::Ecdh1Derive},
    {CKM_ECMQV_DERIVE, K::EcmqvDerive},
    {CKM_RSA_PKCS_OAEP, K::RsaOaep},
    {CKM_PKCS5_PBKD2, K::Pbkdf2},
    // The newer mechanisms, after the rows above (the first match wins).
    {CKM_AES_GCM, K::Gcm},
    {CKM_AES_CCM, K::Ccm},
    {CKM_AES_CTR, K::AesCtr},
    {CKM_RSA_PKCS_PSS, K::RsaPss},
    {CKM_SHA1_RSA_PKCS_PSS, K::RsaPss},
    {CKM_SHA224_RSA_PKCS_PSS, K::RsaPss},
    {CKM_SHA256_RSA_PKCS_PSS, K::RsaPss},
    {CKM_SHA384_RSA_PKCS_PSS, K::RsaPss},
    {CKM_SHA512_RSA_PKCS_PSS, K::RsaPss},
    {CKM_AES_ECB_ENCRYPT_DATA, K::KeyDerivationString},
    {CKM_DES_ECB_ENCRYPT_DATA, K::KeyDerivationString},
    {CKM_DES3_ECB_ENCRYPT_DATA, K::KeyDerivationString},
    {CKM_AES_CBC_ENCRYPT_DATA, K::AesCbcEncryptData},
    {CKM_DES_CBC_ENCRYPT_DATA, K::DesCbcEncryptData},
    {CKM_DES3_CBC_ENCRYPT_DATA, K::DesCbcEncryptData},
    {CKM_EDDSA, K::EdDsa},
    {CKM_SHA224_HMAC_GENERAL, K::MacLength},
    {CKM_SHA256_HMAC_GENERAL, K::MacLength},
    {CKM_SHA384_HMAC_GENERAL, K::MacLength},
    {CKM_SHA512_HMAC_GENERAL, K::MacLength},
    {CKM_AES_CMAC_GENERAL, K::MacLength},
    {CKM_AES_KEY_WRAP, K::KeyWrapIV},
    {CKM_AES_KEY_WRAP_PAD, K::KeyWrapIV},
    // PKCS#11 3.0.
    {CKM_CHACHA20, K::ChaCha20},
    {CKM_CHACHA20_POLY1305, K::ChaChaPoly},
    {CKM_SALSA20_POLY1305, K::ChaChaPoly},
    {CKM_HKDF_DERIVE, K::Hkdf},
    {CKM_HKDF_DATA, K::Hkdf},
};

// Counts rows only: 173 + 23 + 5 = 201, with repeated mechanisms counted each time they appear. A
// row added or dropped by accident stops the build, and an intended change has to adjust the
// number of its group. A wrong kind or a mistaken mechanism passes unnoticed here, as the sum says
// nothing about the content of the rows.
static_assert(std::size(mechpartypes) == 173 + 23 + 5, "mechpartypes has 173 rows, 23 newer ones and 5 of 3.0");

}  // namespace

namespace {

// The rows ordered by mechanism, each mechanism once with the kind of its
// first row, so a lookup is a binary search that gives the first match.
struct SortedRows {
    // Has room for the whole table, repeats included, since the repeats are removed only after
    // copying. Just the first `count` entries are meaningful once sortRows is done; std::unique
    // leaves the ones behind them with unspecified values, so no search may run to the end of the
    // array.
    MechParType rows[std::size(mechpartypes)];
    // The number of distinct mechanisms. It is kept as a count and not as an end pointer, so it
    // stays right when the struct is returned by value and its array lies at another address.
    size_t count = 0;
};

// Builds the lookup array from a copy, leaving mechpartypes in its readable grouping by kind. The
// order of the steps matters: std::unique removes only neighbouring repeats, so equal mechanisms
// must first be brought together by the sort.
SortedRows sortRows() {
    SortedRows s;
    std::copy(std::begin(mechpartypes), std::end(mechpartypes), s.rows);
    auto byType = [](const MechParType& a, const MechParType& b) { return a.mechanism < b.mechanism; };
    // The sort has to be stable: rows of the same mechanism then keep their table order, which is
    // what lets the earliest one survive the next step. With std::sort a later row could come out
    // in front, and its kind would win whenever the two rows differ.
    std::stable_sort(std::begin(s.rows), std::end(s.rows), byType);
    auto sameType = [](const MechParType& a, const MechParType& b) { return a.mechanism == b.mechanism; };
    // std::unique keeps the first row of each run of equal mechanisms and returns the end of the
    // kept part; subtracting the array's start gives the count. For sorted mechanisms 5, 5, 7 it
    // keeps the first 5 and the 7, so count is 2 and the third slot is no longer used.
    s.count = static_cast<size_t>(std::unique(std::begin(s.rows), std::end(s.rows), sameType) - s.rows);
    return s;
}

}  // namespace

// None is the answer both for a mechanism listed without a parameter and for one that is not
// listed, and a caller cannot tell them apart. Either way encodeNoParameter is chosen, which
// accepts a null parameter and raises for any object. A forgotten row thus shows up as a refused
// parameter, not as an unknown mechanism.
ParamKind mechpartype(jint mechanism) {
    static const SortedRows sorted = sortRows();  // made once; read without a lock after that
    // encodeMechanism stores the same conversion in the CK_MECHANISM, so the kind is looked up for
    // exactly the number the module will see. A negative jint becomes a very large unsigned value:
    // where CK_ULONG has 64 bits, -1 turns into 0xFFFFFFFFFFFFFFFF.
    const CK_MECHANISM_TYPE type = toCkUlong(mechanism);
    const MechParType* end = sorted.rows + sorted.count;
    // Finds the first row whose mechanism is not below `type`, in at most eight comparisons for a
    // table of this size. The result is `end` when every row is smaller.
    const MechParType* row = std::lower_bound(sorted.rows, end, type,
                                              [](const MechParType& r, CK_MECHANISM_TYPE t) { return r.mechanism < t; });
    // A search that misses still lands on the next larger row: with rows 5 and 7, looking for 6
    // stops at 7. The equality test keeps that neighbour's kind from being returned, and the test
    // against `end` must come first because there is no valid row to read there.
    return row != end && row->mechanism == type ? row->kind : ParamKind::None;
}

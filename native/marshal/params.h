// The v2.20 mechanism parameter structures the reference header lacks, laid
// out as modules expect them (8-byte CK_ULONG and pointers).
#ifndef KRYVEL_MARSHAL_PARAMS_H
#define KRYVEL_MARSHAL_PARAMS_H

#include <cstddef>

#include "frame/cryptoki.h"

// The IV bytes a module generates into the parameter of a password-based
// mechanism (at pInitVector) and of a Skipjack, Baton or Juniper mechanism
// (at pParameter): the block keeps room for them, the copy-back reads them.
constexpr int pbeGeneratedIVSize = 8;
// The module room of the ModuleIV kind. It is kept in addition to the area the Java array sized,
// so a module can write all 24 bytes even when that array is shorter or null.
constexpr int moduleIVSize = 24;

// These three parameters are a bare number with no structure around it. The aliases are one and
// the same C++ type, so the compiler cannot catch one used for another; only the ParamKind keeps
// them apart.
typedef CK_ULONG CK_MAC_GENERAL_PARAMS;
typedef CK_ULONG CK_EXTRACT_PARAMS;
// Holds the effective key bits, the value that the two larger RC2 structures below carry as their
// first field.
typedef CK_ULONG CK_RC2_PARAMS;

struct CK_RC2_CBC_PARAMS {
    CK_ULONG ulEffectiveBits;
    // Stored inside the structure and without a length field, as RC2 has a fixed block of 8 bytes.
    // The RC5 form below needs a pointer and a length instead.
    CK_BYTE iv[8];
};

struct CK_RC2_MAC_GENERAL_PARAMS {
    CK_ULONG ulEffectiveBits;
    // Counted in bytes, unlike ulEffectiveBits beside it.
    CK_ULONG ulMacLength;
};

struct CK_RC5_PARAMS {
    // Counted in bytes, not bits: 4 stands for RC5 with 32-bit words.
    CK_ULONG ulWordsize;
    CK_ULONG ulRounds;
};

struct CK_RC5_CBC_PARAMS {
    CK_ULONG ulWordsize;
    CK_ULONG ulRounds;
    // Points to an IV outside the structure, because the RC5 block is two words long and so
    // varies: word size 4 needs 8 bytes, word size 8 needs 16. The IV must stay alive until the
    // module call returns.
    CK_BYTE_PTR pIv;
    CK_ULONG ulIvLen;
};

struct CK_RC5_MAC_GENERAL_PARAMS {
    CK_ULONG ulWordsize;
    CK_ULONG ulRounds;
    CK_ULONG ulMacLength;
};

struct CK_PBE_PARAMS {
    // An output: the module writes its generated IV here. No length field goes with it, so the
    // area must hold pbeGeneratedIVSize bytes, which are reserved through the row's module room.
    CK_BYTE_PTR pInitVector;
    CK_BYTE_PTR pPassword;
    CK_ULONG ulPasswordLen;
    CK_BYTE_PTR pSalt;
    CK_ULONG ulSaltLen;
    CK_ULONG ulIteration;
};

// Embedded by value in the two SSL structures below, so a change of its 32 bytes would move every
// field behind it there.
struct CK_SSL3_RANDOM_DATA {
    CK_BYTE_PTR pClientRandom;
    CK_ULONG ulClientRandomLen;
    CK_BYTE_PTR pServerRandom;
    CK_ULONG ulServerRandomLen;
};

struct CK_SSL3_MASTER_KEY_DERIVE_PARAMS {
    CK_SSL3_RANDOM_DATA RandomInfo;
    // Points to the version that copy-back returns to Java for the Ssl3MasterKey and TlsMasterKey
    // kinds. The Diffie-Hellman kinds share the structure but have no copy-back.
    CK_VERSION* pVersion;
};

// Filled in by the module: it stores four new key handles and writes the IVs through the two
// pointers, which the caller must have set beforehand.
struct CK_SSL3_KEY_MAT_OUT {
    CK_OBJECT_HANDLE hClientMacSecret;
    CK_OBJECT_HANDLE hServerMacSecret;
    CK_OBJECT_HANDLE hClientKey;
    CK_OBJECT_HANDLE hServerKey;
    // Each IV takes ulIVSizeInBits / 8 bytes, so 128 bits need 16 bytes here and 16 more at
    // pIVServer. At the limit of 4096 bits each needs 512.
    CK_BYTE_PTR pIVClient;
    CK_BYTE_PTR pIVServer;
};

// The largest ulIVSizeInBits accepted: the room the block keeps for the two
// IVs the module writes is sized from it.
constexpr int maxIVSizeInBits = 4096;

struct CK_SSL3_KEY_MAT_PARAMS {
    // The three sizes at the front are in bits, while the lengths inside RandomInfo are in bytes.
    CK_ULONG ulMacSizeInBits;
    CK_ULONG ulKeySizeInBits;
    CK_ULONG ulIVSizeInBits;
    // A single byte followed by seven of padding, since RandomInfo has to start on an 8-byte
    // boundary.
    CK_BBOOL bIsExport;
    CK_SSL3_RANDOM_DATA RandomInfo;
    // Only a pointer to the results, so the structure it names must outlive the call and stay
    // until copy-back has read it.
    CK_SSL3_KEY_MAT_OUT* pReturnedKeyMaterial;
};

struct CK_TLS_PRF_PARAMS {
    CK_BYTE_PTR pSeed;
    CK_ULONG ulSeedLen;
    CK_BYTE_PTR pLabel;
    CK_ULONG ulLabelLen;
    CK_BYTE_PTR pOutput;
    // Used in both directions: on entry the room at pOutput, on return the number of bytes the
    // module produced. That is why it is a pointer while the two lengths above are plain values.
    CK_ULONG* pulOutputLen;
};

// The EcmqvDerive row has no encoder, so this layout is declared and its size pinned, but no row
// fills it in.
struct CK_ECMQV_DERIVE_PARAMS {
    CK_ULONG kdf;
    CK_ULONG ulSharedDataLen;
    CK_BYTE_PTR pSharedData;
    CK_ULONG ulPublicDataLen;
    CK_BYTE_PTR pPublicData;
    CK_ULONG ulPrivateDataLen;
    CK_OBJECT_HANDLE hPrivateData;
    CK_ULONG ulPublicDataLen2;
    CK_BYTE_PTR pPublicData2;
    CK_OBJECT_HANDLE publicKey;
};

// The structures of the newer mechanisms that the reference header lacks.
struct CK_CCM_PARAMS {
    // CCM authenticates the message length in its first block, so the module must know the length
    // before any data arrives.
    CK_ULONG ulDataLen;
    CK_BYTE_PTR pNonce;
    CK_ULONG ulNonceLen;
    CK_BYTE_PTR pAAD;
    CK_ULONG ulAADLen;
    // Counted in bytes, whereas the tag length of CK_GCM_PARAMS is in bits: a 16-byte tag is 16
    // here and 128 there.
    CK_ULONG ulMACLen;
};

// The form modules of the 2.20 era expect: ulPasswordLen is a pointer, to a
// word that lives in the block until the call returns.
struct CK_PKCS5_PBKD2_PARAMS {
    CK_ULONG saltSource;
    CK_BYTE_PTR pSaltSourceData;
    CK_ULONG ulSaltSourceDataLen;
    CK_ULONG iterations;
    CK_ULONG prf;
    CK_BYTE_PTR pPrfData;
    CK_ULONG ulPrfDataLen;
    CK_BYTE_PTR pPassword;
    // The module follows this pointer. If the length itself were stored here, a 12-byte password
    // would make it read from address 12.
    CK_ULONG* ulPasswordLen;
};

struct CK_EDDSA_PARAMS {
    // One byte, with seven of padding before ulContextDataLen.
    CK_BBOOL phFlag;
    CK_ULONG ulContextDataLen;
    CK_BYTE_PTR pContextData;
};

// The sizes and offsets the encoders and their sizing are built from.
static_assert(sizeof(CK_MAC_GENERAL_PARAMS) == 8 && sizeof(CK_EXTRACT_PARAMS) == 8, "one CK_ULONG");
// Holds only where CK_ULONG has eight bytes. On a platform where it has four, the build stops here
// instead of producing parameters laid out wrongly.
static_assert(sizeof(CK_RC2_PARAMS) == 8, "CK_RC2_PARAMS");
static_assert(sizeof(CK_RC2_CBC_PARAMS) == 16 && offsetof(CK_RC2_CBC_PARAMS, iv) == 8, "CK_RC2_CBC_PARAMS");
static_assert(sizeof(CK_RC2_MAC_GENERAL_PARAMS) == 16 && offsetof(CK_RC2_MAC_GENERAL_PARAMS, ulMacLength) == 8,
              "CK_RC2_MAC_GENERAL_PARAMS");
static_assert(sizeof(CK_RC5_PARAMS) == 16 && offsetof(CK_RC5_PARAMS, ulRounds) == 8, "CK_RC5_PARAMS");
static_assert(sizeof(CK_RC5_CBC_PARAMS) == 32 && offsetof(CK_RC5_CBC_PARAMS, pIv) == 16 &&
                  offsetof(CK_RC5_CBC_PARAMS, ulIvLen) == 24,
              "CK_RC5_CBC_PARAMS");
static_assert(sizeof(CK_RC5_MAC_GENERAL_PARAMS) == 24 && offsetof(CK_RC5_MAC_GENERAL_PARAMS, ulMacLength) == 16,
              "CK_RC5_MAC_GENERAL_PARAMS");
static_assert(sizeof(CK_PBE_PARAMS) == 48 && offsetof(CK_PBE_PARAMS, pPassword) == 8 &&
                  offsetof(CK_PBE_PARAMS, ulPasswordLen) == 16 && offsetof(CK_PBE_PARAMS, pSalt) == 24 &&
                  offsetof(CK_PBE_PARAMS, ulSaltLen) == 32 && offsetof(CK_PBE_PARAMS, ulIteration) == 40,
              "CK_PBE_PARAMS");
static_assert(sizeof(CK_SSL3_RANDOM_DATA) == 32 && offsetof(CK_SSL3_RANDOM_DATA, pServerRandom) == 16,
              "CK_SSL3_RANDOM_DATA");
static_assert(sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS) == 40 &&
                  offsetof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS, pVersion) == 32,
              "CK_SSL3_MASTER_KEY_DERIVE_PARAMS");
static_assert(sizeof(CK_SSL3_KEY_MAT_OUT) == 48 && offsetof(CK_SSL3_KEY_MAT_OUT, pIVClient) == 32 &&
                  offsetof(CK_SSL3_KEY_MAT_OUT, pIVServer) == 40,
              "CK_SSL3_KEY_MAT_OUT");
// The sum is three words (24), the flag with its padding (8), RandomInfo (32) and one pointer (8),
// which makes 72. A packed build would put RandomInfo at 25 and fail here.
static_assert(sizeof(CK_SSL3_KEY_MAT_PARAMS) == 72 && offsetof(CK_SSL3_KEY_MAT_PARAMS, bIsExport) == 24 &&
                  offsetof(CK_SSL3_KEY_MAT_PARAMS, RandomInfo) == 32 &&
                  offsetof(CK_SSL3_KEY_MAT_PARAMS, pReturnedKeyMaterial) == 64,
              "CK_SSL3_KEY_MAT_PARAMS");
static_assert(sizeof(CK_TLS_PRF_PARAMS) == 48 && offsetof(CK_TLS_PRF_PARAMS, pLabel) == 16 &&
                  offsetof(CK_TLS_PRF_PARAMS, pOutput) == 32 && offsetof(CK_TLS_PRF_PARAMS, pulOutputLen) == 40,
              "CK_TLS_PRF_PARAMS");
// Declared by the reference header and not above, so this is what notices if that header's layout
// changes.
static_assert(sizeof(CK_ECDH1_DERIVE_PARAMS) == 40 && offsetof(CK_ECDH1_DERIVE_PARAMS, ulSharedDataLen) == 8 &&
                  offsetof(CK_ECDH1_DERIVE_PARAMS, pSharedData) == 16 &&
                  offsetof(CK_ECDH1_DERIVE_PARAMS, ulPublicDataLen) == 24 &&
                  offsetof(CK_ECDH1_DERIVE_PARAMS, pPublicData) == 32,
              "CK_ECDH1_DERIVE_PARAMS");
// Ten fields of eight bytes. The size alone is checked, as no encoder depends on the offsets.
static_assert(sizeof(CK_ECMQV_DERIVE_PARAMS) == 80, "CK_ECMQV_DERIVE_PARAMS");
// The 48-byte form, ulIvBits at 16: modules refuse the older 40-byte one.
static_assert(sizeof(CK_GCM_PARAMS) == 48 && offsetof(CK_GCM_PARAMS, ulIvLen) == 8 &&
                  offsetof(CK_GCM_PARAMS, ulIvBits) == 16 && offsetof(CK_GCM_PARAMS, pAAD) == 24 &&
                  offsetof(CK_GCM_PARAMS, ulAADLen) == 32 && offsetof(CK_GCM_PARAMS, ulTagBits) == 40,
              "CK_GCM_PARAMS");
static_assert(sizeof(CK_CCM_PARAMS) == 48 && offsetof(CK_CCM_PARAMS, pNonce) == 8 &&
                  offsetof(CK_CCM_PARAMS, ulNonceLen) == 16 && offsetof(CK_CCM_PARAMS, pAAD) == 24 &&
                  offsetof(CK_CCM_PARAMS, ulAADLen) == 32 && offsetof(CK_CCM_PARAMS, ulMACLen) == 40,
              "CK_CCM_PARAMS");
static_assert(sizeof(CK_AES_CTR_PARAMS) == 24 && offsetof(CK_AES_CTR_PARAMS, cb) == 8 &&
                  sizeof(CK_AES_CTR_PARAMS::cb) == 16,
              "CK_AES_CTR_PARAMS");
static_assert(sizeof(CK_RSA_PKCS_PSS_PARAMS) == 24 && offsetof(CK_RSA_PKCS_PSS_PARAMS, mgf) == 8 &&
                  offsetof(CK_RSA_PKCS_PSS_PARAMS, sLen) == 16,
              "CK_RSA_PKCS_PSS_PARAMS");
static_assert(sizeof(CK_RSA_PKCS_OAEP_PARAMS) == 40 && offsetof(CK_RSA_PKCS_OAEP_PARAMS, mgf) == 8 &&
                  offsetof(CK_RSA_PKCS_OAEP_PARAMS, source) == 16 &&
                  offsetof(CK_RSA_PKCS_OAEP_PARAMS, pSourceData) == 24 &&
                  offsetof(CK_RSA_PKCS_OAEP_PARAMS, ulSourceDataLen) == 32,
              "CK_RSA_PKCS_OAEP_PARAMS");
static_assert(sizeof(CK_KEY_DERIVATION_STRING_DATA) == 16 && offsetof(CK_KEY_DERIVATION_STRING_DATA, ulLen) == 8,
              "CK_KEY_DERIVATION_STRING_DATA");
// The IV stands first and inline, so its length sets where pData lies: 16 here, but 8 in the DES
// form below.
static_assert(sizeof(CK_AES_CBC_ENCRYPT_DATA_PARAMS) == 32 && sizeof(CK_AES_CBC_ENCRYPT_DATA_PARAMS::iv) == 16 &&
                  offsetof(CK_AES_CBC_ENCRYPT_DATA_PARAMS, pData) == 16 &&
                  offsetof(CK_AES_CBC_ENCRYPT_DATA_PARAMS, length) == 24,
              "CK_AES_CBC_ENCRYPT_DATA_PARAMS");
static_assert(sizeof(CK_DES_CBC_ENCRYPT_DATA_PARAMS) == 24 && sizeof(CK_DES_CBC_ENCRYPT_DATA_PARAMS::iv) == 8 &&
                  offsetof(CK_DES_CBC_ENCRYPT_DATA_PARAMS, pData) == 8 &&
                  offsetof(CK_DES_CBC_ENCRYPT_DATA_PARAMS, length) == 16,
              "CK_DES_CBC_ENCRYPT_DATA_PARAMS");
// Nine fields of eight bytes. This cannot tell a pointer from a number in ulPasswordLen, because
// both take eight bytes at offset 64; only the declared type does.
static_assert(sizeof(CK_PKCS5_PBKD2_PARAMS) == 72 && offsetof(CK_PKCS5_PBKD2_PARAMS, pSaltSourceData) == 8 &&
                  offsetof(CK_PKCS5_PBKD2_PARAMS, ulSaltSourceDataLen) == 16 &&
                  offsetof(CK_PKCS5_PBKD2_PARAMS, iterations) == 24 && offsetof(CK_PKCS5_PBKD2_PARAMS, prf) == 32 &&
                  offsetof(CK_PKCS5_PBKD2_PARAMS, pPrfData) == 40 &&
                  offsetof(CK_PKCS5_PBKD2_PARAMS, ulPrfDataLen) == 48 &&
                  offsetof(CK_PKCS5_PBKD2_PARAMS, pPassword) == 56 &&
                  offsetof(CK_PKCS5_PBKD2_PARAMS, ulPasswordLen) == 64,
              "CK_PKCS5_PBKD2_PARAMS");
static_assert(sizeof(CK_EDDSA_PARAMS) == 24 && offsetof(CK_EDDSA_PARAMS, ulContextDataLen) == 8 &&
                  offsetof(CK_EDDSA_PARAMS, pContextData) == 16,
              "CK_EDDSA_PARAMS");

#endif

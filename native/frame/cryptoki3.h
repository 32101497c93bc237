// The types, functions and constants of PKCS#11 3.0 that the reference
// header (p11-kit 0.24, a 2.40 header) lacks: interfaces, the 3.0 function
// list, message-based encryption, ChaCha20 and HKDF. Written from the
// standard's definitions in the reference header's 64-bit layout and pinned
// by the asserts at the end, as the 2.40 structures are in marshal/params.h.
// Included by frame/cryptoki.h; include that.
#ifndef KRYVEL_FRAME_CRYPTOKI3_H
#define KRYVEL_FRAME_CRYPTOKI3_H

#include <cstddef>

// --- interfaces

struct CK_INTERFACE {
    // The module's own string, ended by a zero byte. Compare its text with pkcs11InterfaceName,
    // not the pointer.
    CK_CHAR_PTR pInterfaceName;
    // Untyped, because the name decides what it points to. Under "PKCS 11" the list begins with a
    // CK_VERSION; read that before using it as a CK_FUNCTION_LIST_3_0, since a 2.x list ends after
    // C_WaitForSlotEvent.
    CK_VOID_PTR pFunctionList;
    CK_FLAGS flags;
};
typedef CK_INTERFACE* CK_INTERFACE_PTR;
// The out parameter of C_GetInterface, which hands back a pointer to a structure of the module's;
// C_GetInterfaceList fills an array of the caller's instead.
typedef CK_INTERFACE_PTR* CK_INTERFACE_PTR_PTR;

// Shares its value with CKF_END_OF_MESSAGE and CKF_HKDF_SALT_NULL. The three belong to different
// fields and arguments, so a flag has meaning only together with the place it is used in.
#define CKF_INTERFACE_FORK_SAFE (0x1UL)

// The interface every 3.0 module offers under this name.
constexpr const char* pkcs11InterfaceName = "PKCS 11";

// --- the functions 3.0 adds, in list order

typedef CK_RV (*CK_C_GetInterfaceList)(CK_INTERFACE_PTR pInterfacesList, CK_ULONG_PTR pulCount);
// A null name asks for the module's default interface and a null version leaves the version open.
// Bits set in flags must be offered by the interface returned.
typedef CK_RV (*CK_C_GetInterface)(CK_UTF8CHAR_PTR pInterfaceName, CK_VERSION_PTR pVersion,
                                   CK_INTERFACE_PTR_PTR ppInterface, CK_FLAGS flags);
// The PIN and the user name are counted, not zero-terminated, so each length must go with its own
// pointer.
typedef CK_RV (*CK_C_LoginUser)(CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin,
                                CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pUsername, CK_ULONG ulUsernameLen);
// The flags say which kinds of operation to cancel, such as CKF_MESSAGE_ENCRYPT or
// CKF_FIND_OBJECTS, and may be combined.
typedef CK_RV (*CK_C_SessionCancel)(CK_SESSION_HANDLE hSession, CK_FLAGS flags);

// Sets the mechanism and key once for many messages. Each message is then either one
// C_EncryptMessage, or a C_EncryptMessageBegin followed by C_EncryptMessageNext calls;
// C_MessageEncryptFinal ends the whole series.
typedef CK_RV (*CK_C_MessageEncryptInit)(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                                         CK_OBJECT_HANDLE hKey);
// pParameter belongs to this one message, for example a CK_GCM_MESSAGE_PARAMS. The tag comes back
// through that structure, so the ciphertext length does not include it.
typedef CK_RV (*CK_C_EncryptMessage)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,
                                     CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen,
                                     CK_BYTE_PTR pPlaintext, CK_ULONG ulPlaintextLen, CK_BYTE_PTR pCiphertext,
                                     CK_ULONG_PTR pulCiphertextLen);
// The associated data has to be given whole at this point: C_EncryptMessageNext has no argument
// for it.
typedef CK_RV (*CK_C_EncryptMessageBegin)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter,
                                          CK_ULONG ulParameterLen, CK_BYTE_PTR pAssociatedData,
                                          CK_ULONG ulAssociatedDataLen);
// The last part is marked by CKF_END_OF_MESSAGE in flags, and other parts pass 0. That flag is
// what finishes a message, as there is no separate call for it.
typedef CK_RV (*CK_C_EncryptMessageNext)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter,
                                         CK_ULONG ulParameterLen, CK_BYTE_PTR pPlaintextPart,
                                         CK_ULONG ulPlaintextPartLen, CK_BYTE_PTR pCiphertextPart,
                                         CK_ULONG_PTR pulCiphertextPartLen, CK_FLAGS flags);
// Ends the operation begun by C_MessageEncryptInit, not a single message.
typedef CK_RV (*CK_C_MessageEncryptFinal)(CK_SESSION_HANDLE hSession);

typedef CK_RV (*CK_C_MessageDecryptInit)(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                                         CK_OBJECT_HANDLE hKey);
// Has the same parameter types as CK_C_EncryptMessage with ciphertext and plaintext changed about,
// so the compiler accepts one in place of the other. The tag to check is an input here, read
// through pParameter.
typedef CK_RV (*CK_C_DecryptMessage)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,
                                     CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen,
                                     CK_BYTE_PTR pCiphertext, CK_ULONG ulCiphertextLen, CK_BYTE_PTR pPlaintext,
                                     CK_ULONG_PTR pulPlaintextLen);
typedef CK_RV (*CK_C_DecryptMessageBegin)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter,
                                          CK_ULONG ulParameterLen, CK_BYTE_PTR pAssociatedData,
                                          CK_ULONG ulAssociatedDataLen);
// Plaintext may come out before the tag has been checked. Treat it as unverified until the part
// flagged CKF_END_OF_MESSAGE has returned CKR_OK.
typedef CK_RV (*CK_C_DecryptMessageNext)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter,
                                         CK_ULONG ulParameterLen, CK_BYTE_PTR pCiphertextPart,
                                         CK_ULONG ulCiphertextPartLen, CK_BYTE_PTR pPlaintextPart,
                                         CK_ULONG_PTR pulPlaintextPartLen, CK_FLAGS flags);
typedef CK_RV (*CK_C_MessageDecryptFinal)(CK_SESSION_HANDLE hSession);

typedef CK_RV (*CK_C_MessageSignInit)(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                                      CK_OBJECT_HANDLE hKey);
// pulSignatureLen goes in as the room at pSignature and comes back as the length of the signature.
typedef CK_RV (*CK_C_SignMessage)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,
                                  CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                                  CK_ULONG_PTR pulSignatureLen);
// Takes no associated data, unlike the Begin calls of encryption and decryption.
typedef CK_RV (*CK_C_SignMessageBegin)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen);
// There is no flags argument: a null pulSignatureLen says that more data follows, and a non-null
// one marks the last part and receives the signature's length.
typedef CK_RV (*CK_C_SignMessageNext)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,
                                      CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                                      CK_ULONG_PTR pulSignatureLen);
typedef CK_RV (*CK_C_MessageSignFinal)(CK_SESSION_HANDLE hSession);

typedef CK_RV (*CK_C_MessageVerifyInit)(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                                        CK_OBJECT_HANDLE hKey);
// The signature is an input, so its length is passed by value and not through a pointer as in
// C_SignMessage.
typedef CK_RV (*CK_C_VerifyMessage)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,
                                    CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                                    CK_ULONG ulSignatureLen);
typedef CK_RV (*CK_C_VerifyMessageBegin)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter,
                                         CK_ULONG ulParameterLen);
// A null pSignature says that more data follows; the signature itself comes with the last part.
// The parameter types equal those of CK_C_VerifyMessage, so a mix-up of the two compiles.
typedef CK_RV (*CK_C_VerifyMessageNext)(CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen,
                                        CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                                        CK_ULONG ulSignatureLen);
typedef CK_RV (*CK_C_MessageVerifyFinal)(CK_SESSION_HANDLE hSession);

// The 3.0 list: the 2.x list member for member, then the 3.0 functions.
struct CK_FUNCTION_LIST_3_0 {
    // Two bytes followed by six of padding, because the pointers after it are aligned to 8. This
    // is the 8 that the asserts at the end add to each offset.
    CK_VERSION version;
    CK_C_Initialize C_Initialize;
    CK_C_Finalize C_Finalize;
    CK_C_GetInfo C_GetInfo;
    // Its type hands out a CK_FUNCTION_LIST; a 3.0 list is asked for through C_GetInterface.
    CK_C_GetFunctionList C_GetFunctionList;
    CK_C_GetSlotList C_GetSlotList;
    CK_C_GetSlotInfo C_GetSlotInfo;
    CK_C_GetTokenInfo C_GetTokenInfo;
    CK_C_GetMechanismList C_GetMechanismList;
    CK_C_GetMechanismInfo C_GetMechanismInfo;
    CK_C_InitToken C_InitToken;
    CK_C_InitPIN C_InitPIN;
    CK_C_SetPIN C_SetPIN;
    CK_C_OpenSession C_OpenSession;
    CK_C_CloseSession C_CloseSession;
    CK_C_CloseAllSessions C_CloseAllSessions;
    CK_C_GetSessionInfo C_GetSessionInfo;
    CK_C_GetOperationState C_GetOperationState;
    CK_C_SetOperationState C_SetOperationState;
    CK_C_Login C_Login;
    CK_C_Logout C_Logout;
    CK_C_CreateObject C_CreateObject;
    CK_C_CopyObject C_CopyObject;
    CK_C_DestroyObject C_DestroyObject;
    CK_C_GetObjectSize C_GetObjectSize;
    CK_C_GetAttributeValue C_GetAttributeValue;
    CK_C_SetAttributeValue C_SetAttributeValue;
    CK_C_FindObjectsInit C_FindObjectsInit;
    CK_C_FindObjects C_FindObjects;
    CK_C_FindObjectsFinal C_FindObjectsFinal;
    // Calls go by position, not by name. Exchanging this member with C_DecryptInit would leave the
    // asserts at the end true and make each call run the other function.
    CK_C_EncryptInit C_EncryptInit;
    CK_C_Encrypt C_Encrypt;
    CK_C_EncryptUpdate C_EncryptUpdate;
    CK_C_EncryptFinal C_EncryptFinal;
    CK_C_DecryptInit C_DecryptInit;
    CK_C_Decrypt C_Decrypt;
    CK_C_DecryptUpdate C_DecryptUpdate;
    CK_C_DecryptFinal C_DecryptFinal;
    CK_C_DigestInit C_DigestInit;
    CK_C_Digest C_Digest;
    CK_C_DigestUpdate C_DigestUpdate;
    CK_C_DigestKey C_DigestKey;
    CK_C_DigestFinal C_DigestFinal;
    CK_C_SignInit C_SignInit;
    CK_C_Sign C_Sign;
    CK_C_SignUpdate C_SignUpdate;
    CK_C_SignFinal C_SignFinal;
    CK_C_SignRecoverInit C_SignRecoverInit;
    CK_C_SignRecover C_SignRecover;
    CK_C_VerifyInit C_VerifyInit;
    CK_C_Verify C_Verify;
    CK_C_VerifyUpdate C_VerifyUpdate;
    CK_C_VerifyFinal C_VerifyFinal;
    CK_C_VerifyRecoverInit C_VerifyRecoverInit;
    CK_C_VerifyRecover C_VerifyRecover;
    CK_C_DigestEncryptUpdate C_DigestEncryptUpdate;
    CK_C_DecryptDigestUpdate C_DecryptDigestUpdate;
    CK_C_SignEncryptUpdate C_SignEncryptUpdate;
    CK_C_DecryptVerifyUpdate C_DecryptVerifyUpdate;
    CK_C_GenerateKey C_GenerateKey;
    CK_C_GenerateKeyPair C_GenerateKeyPair;
    CK_C_WrapKey C_WrapKey;
    CK_C_UnwrapKey C_UnwrapKey;
    CK_C_DeriveKey C_DeriveKey;
    CK_C_SeedRandom C_SeedRandom;
    CK_C_GenerateRandom C_GenerateRandom;
    // This member and the next must keep their places even if nobody calls them: without the two,
    // C_WaitForSlotEvent would move from index 67 to 65 and each later function with it.
    CK_C_GetFunctionStatus C_GetFunctionStatus;
    CK_C_CancelFunction C_CancelFunction;
    CK_C_WaitForSlotEvent C_WaitForSlotEvent;
    // Index 68, at offset 8 + 68 * 8 = 552, just past the end of a 2.x list. From here on a member
    // may be read only if version says 3.0 or later.
    CK_C_GetInterfaceList C_GetInterfaceList;
    CK_C_GetInterface C_GetInterface;
    CK_C_LoginUser C_LoginUser;
    CK_C_SessionCancel C_SessionCancel;
    // Four groups of five begin here, at indices 72 (encrypt), 77 (decrypt), 82 (sign) and 87
    // (verify), each in the order Init, whole message, Begin, Next, Final.
    CK_C_MessageEncryptInit C_MessageEncryptInit;
    CK_C_EncryptMessage C_EncryptMessage;
    CK_C_EncryptMessageBegin C_EncryptMessageBegin;
    CK_C_EncryptMessageNext C_EncryptMessageNext;
    CK_C_MessageEncryptFinal C_MessageEncryptFinal;
    CK_C_MessageDecryptInit C_MessageDecryptInit;
    CK_C_DecryptMessage C_DecryptMessage;
    CK_C_DecryptMessageBegin C_DecryptMessageBegin;
    CK_C_DecryptMessageNext C_DecryptMessageNext;
    CK_C_MessageDecryptFinal C_MessageDecryptFinal;
    CK_C_MessageSignInit C_MessageSignInit;
    CK_C_SignMessage C_SignMessage;
    CK_C_SignMessageBegin C_SignMessageBegin;
    CK_C_SignMessageNext C_SignMessageNext;
    CK_C_MessageSignFinal C_MessageSignFinal;
    CK_C_MessageVerifyInit C_MessageVerifyInit;
    CK_C_VerifyMessage C_VerifyMessage;
    CK_C_VerifyMessageBegin C_VerifyMessageBegin;
    CK_C_VerifyMessageNext C_VerifyMessageNext;
    CK_C_MessageVerifyFinal C_MessageVerifyFinal;
};
typedef CK_FUNCTION_LIST_3_0* CK_FUNCTION_LIST_3_0_PTR;

// --- parameters

typedef CK_ULONG CK_GENERATOR_FUNCTION;
// The caller supplies the complete IV, and the module generates no part of it.
#define CKG_NO_GENERATE (0x0UL)
#define CKG_GENERATE (0x1UL)
#define CKG_GENERATE_COUNTER (0x2UL)
// These are values to compare, not bits to combine: 0x3 means random and not CKG_GENERATE together
// with CKG_GENERATE_COUNTER.
#define CKG_GENERATE_RANDOM (0x3UL)
#define CKG_GENERATE_COUNTER_XOR (0x4UL)

// The per-message parameter of message-based AES-GCM.
struct CK_GCM_MESSAGE_PARAMS {
    // Input under CKG_NO_GENERATE. With the other generators the module writes the IV it made
    // here, so the buffer must be writable and the caller has to read it back to send it along.
    CK_BYTE_PTR pIv;
    CK_ULONG ulIvLen;
    // Counted in bits, while ulIvLen is in bytes. A 12-byte IV whose first 4 bytes are fixed has
    // ulIvLen 12 and ulIvFixedBits 32, which leaves 64 bits to the generator.
    CK_ULONG ulIvFixedBits;
    CK_GENERATOR_FUNCTION ivGenerator;
    // Written on encryption and read on decryption.
    CK_BYTE_PTR pTag;
    // In bits: a 16-byte tag is 128.
    CK_ULONG ulTagBits;
};

struct CK_CHACHA20_PARAMS {
    // Points to the counter's bytes; blockCounterBits gives their width, 32 or 64.
    CK_BYTE_PTR pBlockCounter;
    CK_ULONG blockCounterBits;
    CK_BYTE_PTR pNonce;
    // In bits, so a 12-byte nonce is 96 here but 12 in the ulNonceLen of the Poly1305 structures
    // below.
    CK_ULONG ulNonceBits;
};

// For the calls that are not message-based. It has no tag member because the tag follows the
// ciphertext: 100 bytes of plaintext give 116 bytes of output.
struct CK_SALSA20_CHACHA20_POLY1305_PARAMS {
    CK_BYTE_PTR pNonce;
    CK_ULONG ulNonceLen;
    CK_BYTE_PTR pAAD;
    CK_ULONG ulAADLen;
};

// The per-message parameter of message-based ChaCha20-Poly1305; the tag is
// always 16 bytes.
struct CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS {
    CK_BYTE_PTR pNonce;
    CK_ULONG ulNonceLen;
    // Has no length beside it: the buffer must hold poly1305TagSize bytes, written on encryption
    // and read on decryption.
    CK_BYTE_PTR pTag;
};
constexpr int poly1305TagSize = 16;

struct CK_HKDF_PARAMS {
    // The two stages are chosen separately. Both flags are single bytes, at offsets 0 and 1, and
    // padding fills the space up to prfHashMechanism at 8.
    CK_BBOOL bExtract;
    CK_BBOOL bExpand;
    CK_MECHANISM_TYPE prfHashMechanism;
    // One of the CKF_HKDF_SALT_ values, which decides where the salt is taken from: nowhere, pSalt
    // with ulSaltLen, or the key hSaltKey.
    CK_ULONG ulSaltType;
    CK_BYTE_PTR pSalt;
    CK_ULONG ulSaltLen;
    CK_OBJECT_HANDLE hSaltKey;
    // Input of the expand stage.
    CK_BYTE_PTR pInfo;
    CK_ULONG ulInfoLen;
};

// --- constants

// Mechanism flags and the flag of the last part of a message.
#define CKF_MESSAGE_ENCRYPT (0x2UL)
#define CKF_MESSAGE_DECRYPT (0x4UL)
#define CKF_MESSAGE_SIGN (0x8UL)
#define CKF_MESSAGE_VERIFY (0x10UL)
// Goes with one of the four CKF_MESSAGE_ flags and says that the mechanism also takes messages in
// parts, through the Begin and Next calls.
#define CKF_MULTI_MESSAGE (0x20UL)
#define CKF_FIND_OBJECTS (0x40UL)
// An argument of the Next calls of encryption and decryption, not a mechanism flag like those
// above.
#define CKF_END_OF_MESSAGE (0x1UL)

#define CKF_HKDF_SALT_NULL (0x1UL)
#define CKF_HKDF_SALT_DATA (0x2UL)
#define CKF_HKDF_SALT_KEY (0x4UL)

// The answer when the tag does not match on decryption.
#define CKR_AEAD_DECRYPT_FAILED (0x35UL)
#define CKR_TOKEN_RESOURCE_EXCEEDED (0x201UL)
#define CKR_OPERATION_CANCEL_FAILED (0x202UL)
#define CKR_KEY_EXHAUSTED (0x203UL)

#define CKO_PROFILE (0x9UL)
#define CKA_UNIQUE_ID (0x4UL)
// Read on objects of class CKO_PROFILE.
#define CKA_PROFILE_ID (0x601UL)

#define CKK_CHACHA20 (0x33UL)
#define CKK_POLY1305 (0x34UL)
#define CKK_AES_XTS (0x35UL)
#define CKK_SHA3_224_HMAC (0x36UL)
#define CKK_SHA3_256_HMAC (0x37UL)
#define CKK_SHA3_384_HMAC (0x38UL)
#define CKK_SHA3_512_HMAC (0x39UL)
#define CKK_SALSA20 (0x3eUL)
#define CKK_EC_MONTGOMERY (0x41UL)
#define CKK_HKDF (0x42UL)

#define CKM_SHA3_256_RSA_PKCS (0x60UL)
#define CKM_SHA3_384_RSA_PKCS (0x61UL)
#define CKM_SHA3_512_RSA_PKCS (0x62UL)
#define CKM_SHA3_256_RSA_PKCS_PSS (0x63UL)
#define CKM_SHA3_384_RSA_PKCS_PSS (0x64UL)
#define CKM_SHA3_512_RSA_PKCS_PSS (0x65UL)
// The SHA3-224 pair comes after the SHA3-512 ones, so these codes cannot be computed from the
// digest size.
#define CKM_SHA3_224_RSA_PKCS (0x66UL)
#define CKM_SHA3_224_RSA_PKCS_PSS (0x67UL)
// Each SHA-3 size has four codes in a row: digest, HMAC, HMAC of a chosen length, key generation.
// The sizes are not evenly spaced: 256 begins at 0x2b0, 224 at 0x2b5, 384 at 0x2c0 and 512 at
// 0x2d0.
#define CKM_SHA3_256 (0x2b0UL)
#define CKM_SHA3_256_HMAC (0x2b1UL)
#define CKM_SHA3_256_HMAC_GENERAL (0x2b2UL)
#define CKM_SHA3_256_KEY_GEN (0x2b3UL)
#define CKM_SHA3_224 (0x2b5UL)
#define CKM_SHA3_224_HMAC (0x2b6UL)
#define CKM_SHA3_224_HMAC_GENERAL (0x2b7UL)
#define CKM_SHA3_224_KEY_GEN (0x2b8UL)
#define CKM_SHA3_384 (0x2c0UL)
#define CKM_SHA3_384_HMAC (0x2c1UL)
#define CKM_SHA3_384_HMAC_GENERAL (0x2c2UL)
#define CKM_SHA3_384_KEY_GEN (0x2c3UL)
#define CKM_SHA3_512 (0x2d0UL)
#define CKM_SHA3_512_HMAC (0x2d1UL)
#define CKM_SHA3_512_HMAC_GENERAL (0x2d2UL)
#define CKM_SHA3_512_KEY_GEN (0x2d3UL)
#define CKM_ECDSA_SHA3_224 (0x1047UL)
#define CKM_ECDSA_SHA3_256 (0x1048UL)
#define CKM_ECDSA_SHA3_384 (0x1049UL)
#define CKM_ECDSA_SHA3_512 (0x104aUL)
#define CKM_AES_XTS (0x1071UL)
#define CKM_AES_XTS_KEY_GEN (0x1072UL)
#define CKM_CHACHA20_KEY_GEN (0x1225UL)
// Takes a CK_CHACHA20_PARAMS; CKM_CHACHA20_POLY1305 takes one of the two Poly1305 structures,
// depending on whether it is used through the message calls.
#define CKM_CHACHA20 (0x1226UL)
#define CKM_POLY1305_KEY_GEN (0x1227UL)
#define CKM_POLY1305 (0x1228UL)
#define CKM_SALSA20 (0x4020UL)
#define CKM_CHACHA20_POLY1305 (0x4021UL)
#define CKM_SALSA20_POLY1305 (0x4022UL)
#define CKM_XEDDSA (0x4029UL)
#define CKM_HKDF_DERIVE (0x402aUL)
// Takes the same CK_HKDF_PARAMS as CKM_HKDF_DERIVE but yields a data object instead of a key.
#define CKM_HKDF_DATA (0x402bUL)
#define CKM_HKDF_KEY_GEN (0x402cUL)
#define CKM_SALSA20_KEY_GEN (0x402dUL)

// --- sizes and offsets

static_assert(sizeof(CK_INTERFACE) == 24 && offsetof(CK_INTERFACE, pFunctionList) == 8 &&
                  offsetof(CK_INTERFACE, flags) == 16,
              "CK_INTERFACE");
// The 2.x part lies where it lies in CK_FUNCTION_LIST: a 3.0 list is a 2.x list to every 2.x call.
static_assert(offsetof(CK_FUNCTION_LIST_3_0, C_WaitForSlotEvent) == offsetof(CK_FUNCTION_LIST, C_WaitForSlotEvent) &&
                  offsetof(CK_FUNCTION_LIST_3_0, C_GetInterfaceList) == sizeof(CK_FUNCTION_LIST),
              "CK_FUNCTION_LIST_3_0 begins with the 2.x list");
// 8 + 92 * 8 = 744 bytes. The offsets at the group borders catch a function added to one group and
// dropped from another, which the total size would miss.
static_assert(sizeof(CK_FUNCTION_LIST_3_0) == 8 + (68 + 24) * sizeof(void*) &&
                  offsetof(CK_FUNCTION_LIST_3_0, C_SessionCancel) == 8 + 71 * sizeof(void*) &&
                  offsetof(CK_FUNCTION_LIST_3_0, C_MessageEncryptInit) == 8 + 72 * sizeof(void*) &&
                  offsetof(CK_FUNCTION_LIST_3_0, C_MessageDecryptInit) == 8 + 77 * sizeof(void*) &&
                  offsetof(CK_FUNCTION_LIST_3_0, C_MessageVerifyFinal) == 8 + 91 * sizeof(void*),
              "CK_FUNCTION_LIST_3_0: 68 functions of 2.x and 24 of 3.0");
// Six members of 8 bytes each. The size alone would stay 48 if two were exchanged, so the offsets
// are checked too.
static_assert(sizeof(CK_GCM_MESSAGE_PARAMS) == 48 && offsetof(CK_GCM_MESSAGE_PARAMS, ulIvLen) == 8 &&
                  offsetof(CK_GCM_MESSAGE_PARAMS, ulIvFixedBits) == 16 &&
                  offsetof(CK_GCM_MESSAGE_PARAMS, ivGenerator) == 24 && offsetof(CK_GCM_MESSAGE_PARAMS, pTag) == 32 &&
                  offsetof(CK_GCM_MESSAGE_PARAMS, ulTagBits) == 40,
              "CK_GCM_MESSAGE_PARAMS");
static_assert(sizeof(CK_CHACHA20_PARAMS) == 32 && offsetof(CK_CHACHA20_PARAMS, blockCounterBits) == 8 &&
                  offsetof(CK_CHACHA20_PARAMS, pNonce) == 16 && offsetof(CK_CHACHA20_PARAMS, ulNonceBits) == 24,
              "CK_CHACHA20_PARAMS");
static_assert(sizeof(CK_SALSA20_CHACHA20_POLY1305_PARAMS) == 32 &&
                  offsetof(CK_SALSA20_CHACHA20_POLY1305_PARAMS, ulNonceLen) == 8 &&
                  offsetof(CK_SALSA20_CHACHA20_POLY1305_PARAMS, pAAD) == 16 &&
                  offsetof(CK_SALSA20_CHACHA20_POLY1305_PARAMS, ulAADLen) == 24,
              "CK_SALSA20_CHACHA20_POLY1305_PARAMS");
// Three members where the structure above has four: pTag lies at 16, where the other has pAAD, so
// passing the wrong one makes the module use an unrelated pointer.
static_assert(sizeof(CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS) == 24 &&
                  offsetof(CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS, ulNonceLen) == 8 &&
                  offsetof(CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS, pTag) == 16,
              "CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS");
// The two one-byte flags share the first 8 bytes and seven 8-byte members follow: 8 + 7 * 8 = 64.
static_assert(sizeof(CK_HKDF_PARAMS) == 64 && offsetof(CK_HKDF_PARAMS, bExpand) == 1 &&
                  offsetof(CK_HKDF_PARAMS, prfHashMechanism) == 8 && offsetof(CK_HKDF_PARAMS, ulSaltType) == 16 &&
                  offsetof(CK_HKDF_PARAMS, pSalt) == 24 && offsetof(CK_HKDF_PARAMS, ulSaltLen) == 32 &&
                  offsetof(CK_HKDF_PARAMS, hSaltKey) == 40 && offsetof(CK_HKDF_PARAMS, pInfo) == 48 &&
                  offsetof(CK_HKDF_PARAMS, ulInfoLen) == 56,
              "CK_HKDF_PARAMS");

#endif

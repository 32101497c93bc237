// The functions of the v2.40 CK_FUNCTION_LIST, in the list's order, with
// their parameters: the one list from which the test modules (the fake and
// the fuzz module) build their function lists and the fake checks the names
// of its script. A function is added here once, and to a module only when
// it is `own` or of a new shape; a newer list (3.0's) is a second macro of
// rows after these, checked against its own structure as these are.
//
// X(name, shape, (parameters)). The functions of one shape have the same
// arguments, and a module answers them with one template of the shape's
// name over the member's name (p11names::C_Encrypt); an `own` function a
// module answers with a function named as the member.
//   initWithKey  (session, mechanism, key)          the operation inits that take a key
//   inOut        (session, in, inLen, out, outLen)  one input, one byte output
//   outOnly      (session, out, outLen)             one byte output
//   inOnly       (session, in, inLen)               one input, nothing out
//   handleOnly   (handle)                           a handle, nothing else
//   legacy       (session)                          kept by the standard for old callers
//   message      (session, param, paramLen, aad, aadLen, in, inLen, out, outLen)
//                                                   a whole message of message-based encryption
//   messageBegin (session, param, paramLen, aad, aadLen)
//                                                   the start of a message in parts
//   messageNext  (session, param, paramLen, in, inLen, out, outLen, flags)
//                                                   a part of a message
//   unsupported  (session, ...)                     not called by the library: CKR_FUNCTION_NOT_SUPPORTED
#ifndef KRYVEL_TESTS_COMMON_P11_FUNCTIONS_H
#define KRYVEL_TESTS_COMMON_P11_FUNCTIONS_H

#include "frame/cryptoki.h"

#include <cstddef>
#include <type_traits>

// clang-format off
#define KRYVEL_P11_FUNCTIONS(X) \
    X(C_Initialize, own, (CK_VOID_PTR pInitArgs)) \
    X(C_Finalize, own, (CK_VOID_PTR pReserved)) \
    X(C_GetInfo, own, (CK_INFO_PTR pInfo)) \
    X(C_GetFunctionList, own, (CK_FUNCTION_LIST_PTR_PTR ppFunctionList)) \
    X(C_GetSlotList, own, (CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount)) \
    X(C_GetSlotInfo, own, (CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo)) \
    X(C_GetTokenInfo, own, (CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo)) \
    X(C_GetMechanismList, own, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount)) \
    X(C_GetMechanismInfo, own, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo)) \
    X(C_InitToken, own, (CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel)) \
    X(C_InitPIN, own, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen)) \
    X(C_SetPIN, own, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen, \
                      CK_UTF8CHAR_PTR pNewPin, CK_ULONG ulNewLen)) \
    X(C_OpenSession, own, (CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY notify, \
                           CK_SESSION_HANDLE_PTR phSession)) \
    X(C_CloseSession, handleOnly, (CK_SESSION_HANDLE hSession)) \
    X(C_CloseAllSessions, handleOnly, (CK_SLOT_ID slotID)) \
    X(C_GetSessionInfo, own, (CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo)) \
    X(C_GetOperationState, outOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, \
                                     CK_ULONG_PTR pulOperationStateLen)) \
    X(C_SetOperationState, own, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, \
                                 CK_ULONG ulOperationStateLen, CK_OBJECT_HANDLE hEncryptionKey, \
                                 CK_OBJECT_HANDLE hAuthenticationKey)) \
    X(C_Login, own, (CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen)) \
    X(C_Logout, handleOnly, (CK_SESSION_HANDLE hSession)) \
    X(C_CreateObject, own, (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, \
                            CK_OBJECT_HANDLE_PTR phObject)) \
    X(C_CopyObject, own, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, \
                          CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phNewObject)) \
    X(C_DestroyObject, own, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject)) \
    X(C_GetObjectSize, own, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize)) \
    X(C_GetAttributeValue, own, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, \
                                 CK_ULONG ulCount)) \
    X(C_SetAttributeValue, own, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, \
                                 CK_ULONG ulCount)) \
    X(C_FindObjectsInit, own, (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount)) \
    X(C_FindObjects, own, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount, \
                           CK_ULONG_PTR pulObjectCount)) \
    X(C_FindObjectsFinal, handleOnly, (CK_SESSION_HANDLE hSession)) \
    X(C_EncryptInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)) \
    X(C_Encrypt, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, \
                         CK_BYTE_PTR pEncryptedData, CK_ULONG_PTR pulEncryptedDataLen)) \
    X(C_EncryptUpdate, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen, \
                               CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen)) \
    X(C_EncryptFinal, outOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastEncryptedPart, \
                                CK_ULONG_PTR pulLastEncryptedPartLen)) \
    X(C_DecryptInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)) \
    X(C_Decrypt, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen, \
                         CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen)) \
    X(C_DecryptUpdate, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen, \
                               CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen)) \
    X(C_DecryptFinal, outOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastPart, CK_ULONG_PTR pulLastPartLen)) \
    X(C_DigestInit, own, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism)) \
    X(C_Digest, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest, \
                        CK_ULONG_PTR pulDigestLen)) \
    X(C_DigestUpdate, inOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen)) \
    X(C_DigestKey, own, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey)) \
    X(C_DigestFinal, outOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen)) \
    X(C_SignInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)) \
    X(C_Sign, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, \
                      CK_ULONG_PTR pulSignatureLen)) \
    X(C_SignUpdate, inOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen)) \
    X(C_SignFinal, outOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen)) \
    X(C_SignRecoverInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, \
                                       CK_OBJECT_HANDLE hKey)) \
    X(C_SignRecover, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, \
                             CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen)) \
    X(C_VerifyInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)) \
    X(C_Verify, own, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, \
                      CK_ULONG ulSignatureLen)) \
    X(C_VerifyUpdate, inOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen)) \
    X(C_VerifyFinal, inOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen)) \
    X(C_VerifyRecoverInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, \
                                         CK_OBJECT_HANDLE hKey)) \
    X(C_VerifyRecover, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen, \
                               CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen)) \
    X(C_DigestEncryptUpdate, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen, \
                                     CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen)) \
    X(C_DecryptDigestUpdate, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, \
                                     CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen)) \
    X(C_SignEncryptUpdate, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen, \
                                   CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen)) \
    X(C_DecryptVerifyUpdate, inOut, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, \
                                     CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen)) \
    X(C_GenerateKey, own, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pTemplate, \
                           CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phKey)) \
    X(C_GenerateKeyPair, own, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, \
                               CK_ATTRIBUTE_PTR pPublicKeyTemplate, CK_ULONG ulPublicKeyAttributeCount, \
                               CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount, \
                               CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey)) \
    X(C_WrapKey, own, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hWrappingKey, \
                       CK_OBJECT_HANDLE hKey, CK_BYTE_PTR pWrappedKey, CK_ULONG_PTR pulWrappedKeyLen)) \
    X(C_UnwrapKey, own, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hUnwrappingKey, \
                         CK_BYTE_PTR pWrappedKey, CK_ULONG ulWrappedKeyLen, CK_ATTRIBUTE_PTR pTemplate, \
                         CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey)) \
    X(C_DeriveKey, own, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hBaseKey, \
                         CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey)) \
    X(C_SeedRandom, inOnly, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen)) \
    X(C_GenerateRandom, own, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pRandomData, CK_ULONG ulRandomLen)) \
    X(C_GetFunctionStatus, legacy, (CK_SESSION_HANDLE hSession)) \
    X(C_CancelFunction, legacy, (CK_SESSION_HANDLE hSession)) \
    X(C_WaitForSlotEvent, own, (CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved))

// The functions 3.0 adds after them in CK_FUNCTION_LIST_3_0 (frame/cryptoki3.h).
#define KRYVEL_P11_FUNCTIONS_3_0(X) \
    X(C_GetInterfaceList, own, (CK_INTERFACE_PTR pInterfacesList, CK_ULONG_PTR pulCount)) \
    X(C_GetInterface, own, (CK_UTF8CHAR_PTR pInterfaceName, CK_VERSION_PTR pVersion, \
                            CK_INTERFACE_PTR_PTR ppInterface, CK_FLAGS flags)) \
    X(C_LoginUser, own, (CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, \
                         CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pUsername, CK_ULONG ulUsernameLen)) \
    X(C_SessionCancel, own, (CK_SESSION_HANDLE hSession, CK_FLAGS flags)) \
    X(C_MessageEncryptInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, \
                                          CK_OBJECT_HANDLE hKey)) \
    X(C_EncryptMessage, message, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen, \
                                  CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen, CK_BYTE_PTR pPlaintext, \
                                  CK_ULONG ulPlaintextLen, CK_BYTE_PTR pCiphertext, CK_ULONG_PTR pulCiphertextLen)) \
    X(C_EncryptMessageBegin, messageBegin, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, \
                                            CK_ULONG ulParameterLen, CK_BYTE_PTR pAssociatedData, \
                                            CK_ULONG ulAssociatedDataLen)) \
    X(C_EncryptMessageNext, messageNext, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, \
                                          CK_ULONG ulParameterLen, CK_BYTE_PTR pPlaintextPart, \
                                          CK_ULONG ulPlaintextPartLen, CK_BYTE_PTR pCiphertextPart, \
                                          CK_ULONG_PTR pulCiphertextPartLen, CK_FLAGS flags)) \
    X(C_MessageEncryptFinal, handleOnly, (CK_SESSION_HANDLE hSession)) \
    X(C_MessageDecryptInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, \
                                          CK_OBJECT_HANDLE hKey)) \
    X(C_DecryptMessage, message, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen, \
                                  CK_BYTE_PTR pAssociatedData, CK_ULONG ulAssociatedDataLen, CK_BYTE_PTR pCiphertext, \
                                  CK_ULONG ulCiphertextLen, CK_BYTE_PTR pPlaintext, CK_ULONG_PTR pulPlaintextLen)) \
    X(C_DecryptMessageBegin, messageBegin, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, \
                                            CK_ULONG ulParameterLen, CK_BYTE_PTR pAssociatedData, \
                                            CK_ULONG ulAssociatedDataLen)) \
    X(C_DecryptMessageNext, messageNext, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, \
                                          CK_ULONG ulParameterLen, CK_BYTE_PTR pCiphertextPart, \
                                          CK_ULONG ulCiphertextPartLen, CK_BYTE_PTR pPlaintextPart, \
                                          CK_ULONG_PTR pulPlaintextPartLen, CK_FLAGS flags)) \
    X(C_MessageDecryptFinal, handleOnly, (CK_SESSION_HANDLE hSession)) \
    X(C_MessageSignInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, \
                                       CK_OBJECT_HANDLE hKey)) \
    X(C_SignMessage, unsupported, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen, \
                                   CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, \
                                   CK_ULONG_PTR pulSignatureLen)) \
    X(C_SignMessageBegin, unsupported, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, \
                                        CK_ULONG ulParameterLen)) \
    X(C_SignMessageNext, unsupported, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen, \
                                       CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, \
                                       CK_ULONG_PTR pulSignatureLen)) \
    X(C_MessageSignFinal, handleOnly, (CK_SESSION_HANDLE hSession)) \
    X(C_MessageVerifyInit, initWithKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, \
                                         CK_OBJECT_HANDLE hKey)) \
    X(C_VerifyMessage, unsupported, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, CK_ULONG ulParameterLen, \
                                     CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, \
                                     CK_ULONG ulSignatureLen)) \
    X(C_VerifyMessageBegin, unsupported, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, \
                                          CK_ULONG ulParameterLen)) \
    X(C_VerifyMessageNext, unsupported, (CK_SESSION_HANDLE hSession, CK_VOID_PTR pParameter, \
                                         CK_ULONG ulParameterLen, CK_BYTE_PTR pData, CK_ULONG ulDataLen, \
                                         CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen)) \
    X(C_MessageVerifyFinal, handleOnly, (CK_SESSION_HANDLE hSession))
// clang-format on

// The members' names: as strings with linkage, the template arguments of
// the shapes, and all of them in list order.
namespace p11names {

// The # makes the row's name the text of an array of that name: C_Encrypt[] holds "C_Encrypt". A
// string literal cannot be a template argument, but such an array can, and inline gives it one
// address in the whole program, so the argument is the same in whatever source file it is written.
// A row's parameter list stands in parentheses, so its commas do not split it into more macro
// arguments.
#define KRYVEL_P11_NAME(name, shape, params) inline constexpr char name[] = #name;
// Both tables define their names in this one namespace, so a member may have one row in one table
// only: a second row for it, in either, is a redefinition and does not compile.
KRYVEL_P11_FUNCTIONS(KRYVEL_P11_NAME)
KRYVEL_P11_FUNCTIONS_3_0(KRYVEL_P11_NAME)
#undef KRYVEL_P11_NAME

// The 2.x members, and the members 3.0 adds.
#define KRYVEL_P11_NAME(name, shape, params) name,
inline constexpr const char* all[] = {KRYVEL_P11_FUNCTIONS(KRYVEL_P11_NAME)};
// The entries point at the arrays above, not at copies, so an entry and the template argument of
// the same member are the same pointer. There is no null at the end; the length comes from the
// array. The index is the row's place: all has 68 entries, C_Initialize at 0 to C_WaitForSlotEvent
// at 67, and all3 has 24.
inline constexpr const char* all3[] = {KRYVEL_P11_FUNCTIONS_3_0(KRYVEL_P11_NAME)};
#undef KRYVEL_P11_NAME

// Each row has its member's type, and the rows are the members in order,
// none missing.
#define KRYVEL_P11_CHECK(name, shape, params)                                             \
    static_assert(std::is_same_v<decltype(CK_FUNCTION_LIST::name), CK_RV(*) params>, \
                  #name ": the parameters of its member");
// For C_CloseSession this compares the member's type with CK_RV(*)(CK_SESSION_HANDLE hSession).
// Parameter names are no part of a function type, but a missing parameter, or a CK_ULONG where the
// member has a CK_ULONG_PTR, stops the build with the member's name in the message. Order is not
// seen here: C_Encrypt and C_EncryptUpdate have the same type, so exchanging their rows passes
// this check and is left to inListOrder.
KRYVEL_P11_FUNCTIONS(KRYVEL_P11_CHECK)
#undef KRYVEL_P11_CHECK

#define KRYVEL_P11_OFFSET(name, shape, params) offsetof(CK_FUNCTION_LIST, name),
inline constexpr size_t offsets[] = {KRYVEL_P11_FUNCTIONS(KRYVEL_P11_OFFSET)};
#undef KRYVEL_P11_OFFSET
// Row i must lie i pointers after C_Initialize. Where a pointer has 8 bytes and C_Initialize is at
// 8, C_Finalize must be at 16 and C_GetInfo at 24. Were the C_GetInfo row left out,
// C_GetFunctionList would come at i = 2 with its offset of 32 against the expected 24, and the
// answer would be false.
constexpr bool inListOrder() {
    for (size_t i = 0; i < sizeof offsets / sizeof offsets[0]; ++i) {
        // Measured from C_Initialize and not from the start of the structure, because the version
        // comes first and the padding after it depends on the packing: C_Initialize may be at 8
        // or, packed to one byte, at 2.
        if (offsets[i] != offsetof(CK_FUNCTION_LIST, C_Initialize) + i * sizeof(void*)) return false;
    }
    return true;
}
// Both halves are needed. The loop finds a row that is exchanged or missing in the middle, but not
// one missing at the end: without C_WaitForSlotEvent the other 67 would still be in their places.
// The second half compares the row count with the pointers that fit from C_Initialize to the
// structure's end: with 8-byte pointers and C_Initialize at 8, (552 - 8) / 8 = 68.
static_assert(inListOrder() && sizeof offsets / sizeof offsets[0] ==
                                   (sizeof(CK_FUNCTION_LIST) - offsetof(CK_FUNCTION_LIST, C_Initialize)) /
                                       sizeof(void*),
              "the table lists every CK_FUNCTION_LIST member in its order");

#define KRYVEL_P11_CHECK3(name, shape, params)                                                \
    static_assert(std::is_same_v<decltype(CK_FUNCTION_LIST_3_0::name), CK_RV(*) params>, \
                  #name ": the parameters of its member");
// The 2.x rows go through a second time because KRYVEL_P11_FUNCTION_LIST_3_0 assigns the same
// entries to the 3.0 structure, a separate type whose members must fit them too. One function can
// then be the entry in both lists.
KRYVEL_P11_FUNCTIONS(KRYVEL_P11_CHECK3)
KRYVEL_P11_FUNCTIONS_3_0(KRYVEL_P11_CHECK3)
#undef KRYVEL_P11_CHECK3

#define KRYVEL_P11_OFFSET3(name, shape, params) offsetof(CK_FUNCTION_LIST_3_0, name),
inline constexpr size_t offsets3[] = {KRYVEL_P11_FUNCTIONS_3_0(KRYVEL_P11_OFFSET3)};
#undef KRYVEL_P11_OFFSET3
// The 3.0 members must start where the 2.x structure ends and follow one another without a gap.
// With 8-byte pointers and a CK_FUNCTION_LIST of 552 bytes, C_GetInterfaceList must be at 552,
// C_GetInterface at 560, and so on to C_MessageVerifyFinal at 552 + 23 * 8 = 736.
constexpr bool inListOrder3() {
    for (size_t i = 0; i < sizeof offsets3 / sizeof offsets3[0]; ++i) {
        // The base is the size of the older structure, which ties the two layouts together: were a
        // member or padding to come between the 2.x part and the 3.0 part, row 0 would already
        // fail.
        if (offsets3[i] != sizeof(CK_FUNCTION_LIST) + i * sizeof(void*)) return false;
    }
    return true;
}
// The second half finds rows missing at the end, which the loop cannot see. sizeof offsets3 counts
// 24 entries of size_t, which is also the size of 24 function pointers where the two have the same
// width: 552 + 24 * 8 = 744. One more member in the structure would make it 752 and stop the build
// until its row is added.
static_assert(inListOrder3() && sizeof(CK_FUNCTION_LIST) + sizeof offsets3 == sizeof(CK_FUNCTION_LIST_3_0),
              "the 3.0 rows list every member CK_FUNCTION_LIST_3_0 adds, in its order");

}  // namespace p11names

// The entry a module gives a function of each shape.
#define KRYVEL_P11_ENTRY_own(name) name
// An init belongs here only if its arguments are session, mechanism and key. C_DigestInit takes no
// key, so its row is own: a function of three parameters could not be assigned to its member.
#define KRYVEL_P11_ENTRY_initWithKey(name) initWithKey<p11names::name>
// The output length goes through a pointer, and that sets the shape. C_Verify takes two buffers as
// well, but both are input and the second length is a plain CK_ULONG, so it is own. The name
// argument lets one body tell which member was called.
#define KRYVEL_P11_ENTRY_inOut(name) inOut<p11names::name>
// A caller may come twice: getOperationState() in native/session/state.cpp first passes a null
// buffer to learn the length, then a buffer for the bytes. The length is therefore a pointer, read
// and written through the same argument.
#define KRYVEL_P11_ENTRY_outOnly(name) outOnly<p11names::name>
// The type alone does not decide this shape. C_GenerateRandom has the argument types of
// C_SeedRandom and would compile here too, but its buffer is written, not read, so its row is own.
// C_VerifyFinal does belong here, since the signature it takes is input.
#define KRYVEL_P11_ENTRY_inOnly(name) inOnly<p11names::name>
// The handle need not be a session: C_CloseAllSessions passes a slot ID. CK_SLOT_ID and
// CK_SESSION_HANDLE are both CK_ULONG, so one function type fits both, and a body that looks its
// argument up as a session has to tell this member by its name.
#define KRYVEL_P11_ENTRY_handleOnly(name) handleOnly<p11names::name>
// These two have the type of a handleOnly function and would compile as one. The separate shape
// lets a module answer them differently: getFunctionStatus() in native/session/state.cpp takes
// CKR_FUNCTION_NOT_PARALLEL as a plain false and raises other failures.
#define KRYVEL_P11_ENTRY_legacy(name) legacy<p11names::name>
// For C_EncryptMessage and C_DecryptMessage, with nine arguments. C_SignMessage has no associated
// data and only seven, so it cannot share the shape.
#define KRYVEL_P11_ENTRY_message(name) message<p11names::name>
// The associated data is given here, which is why messageNext has no argument for it.
// C_SignMessageBegin ends after the parameter's length and so does not fit.
#define KRYVEL_P11_ENTRY_messageBegin(name) messageBegin<p11names::name>
// The flags come last and by value. They tell the last part of a message from the others, as the
// table has no call that ends a single message: C_MessageEncryptFinal takes the session alone and
// ends the whole operation.
#define KRYVEL_P11_ENTRY_messageNext(name) messageNext<p11names::name>
// Its six rows do not share one argument list: the two Begin rows have three parameters, the other
// four have seven, the last a pointer for signing and a plain length for verifying. Only the name
// is given here, so the rest must follow from the type of the member the instance is assigned to.
#define KRYVEL_P11_ENTRY_unsupported(name) unsupported<p11names::name>
// The paste picks the entry macro by the row's shape. For C_Encrypt it makes
// KRYVEL_P11_ENTRY_inOut(C_Encrypt), and the whole becomes list.C_Encrypt =
// inOut<p11names::C_Encrypt>; for C_Login, an own row, it is list.C_Login = C_Login. The place of
// use must have a variable called list and see the templates and functions by these names. A new
// shape needs its own KRYVEL_P11_ENTRY_ macro above, or the pasted name stays undefined and the
// build stops.
#define KRYVEL_P11_SET_ENTRY(name, shape, params) list.name = KRYVEL_P11_ENTRY_##shape(name);

// A declaration of every function under its member's name, for a module
// whose `own` functions lie in several files.
#define KRYVEL_P11_DECLARE(name, shape, params) CK_RV name params;

// The function list of the module in whose namespace it is expanded: the
// shape templates and own functions found there.
#define KRYVEL_P11_FUNCTION_LIST()                   \
    [] {                                             \
        CK_FUNCTION_LIST list{};                     \
        list.version = {2, 20};                      \
        KRYVEL_P11_FUNCTIONS(KRYVEL_P11_SET_ENTRY)   \
        return list;                                 \
    }()

// The same module's 3.0 list: every 2.x entry as above, then the 3.0 ones.
#define KRYVEL_P11_FUNCTION_LIST_3_0()                 \
    [] {                                               \
        CK_FUNCTION_LIST_3_0 list{};                   \
        list.version = {3, 0};                         \
        KRYVEL_P11_FUNCTIONS(KRYVEL_P11_SET_ENTRY)     \
        KRYVEL_P11_FUNCTIONS_3_0(KRYVEL_P11_SET_ENTRY) \
        return list;                                   \
    }()

#endif

// The scripted fake PKCS#11 module: its function list, built from the
// function table it shares with the fuzz module, and its two exported
// symbols, C_GetFunctionList and fake_state (see fake_module.h).
//
// Every call but C_GetFunctionList is logged before anything else happens;
// then a one-shot code (front of oneShotRv[fn]) or else a sticky code
// (stickyRv[fn]) is returned without the toy behaviour; otherwise the toy
// behaviour runs. Parameter writes are applied whenever a function with a
// mechanism returns CKR_OK, scripted or not.
//
// What a call records ("out" = outNull/outCapacity, "mech" = the mechanism
// fields and the parameter peeks, "tmpl" = one entry of
// templates/templateNull, with bytes unless marked "as given"):
//
//   C_Initialize          initArgsNull, initFlags, initMutexesNull, initReservedNull,
//                         initReserved
//   C_Finalize            -
//   C_GetInfo             outNull (pInfo)
//   C_GetSlotList         args {tokenPresent}; out (list, *pulCount)
//   C_GetSlotInfo         args {slot}; outNull (pInfo)
//   C_GetTokenInfo        args {slot}; outNull (pInfo)
//   C_GetMechanismList    args {slot}; out (list, *pulCount)
//   C_GetMechanismInfo    args {slot, type}; outNull (pInfo)
//   C_InitToken           args {slot, pinLen}; in {pin, label (32 bytes)}
//   C_InitPIN             args {session, pinLen}; in {pin}
//   C_SetPIN              args {session, oldLen, newLen}; in {old, new}
//   C_OpenSession         args {slot, flags}; outNull (phSession)
//   C_CloseSession        args {session}
//   C_CloseAllSessions    args {slot}
//   C_GetSessionInfo      args {session}; outNull (pInfo)
//   C_GetOperationState   args {session}; out
//   C_SetOperationState   args {session, len, encKey, authKey}; in {state}
//   C_Login               args {session, userType, pinLen}; in {pin}
//   C_Logout              args {session}
//   C_CreateObject        args {session, count}; tmpl; outNull (phObject)
//   C_CopyObject          args {session, object, count}; tmpl; outNull (phNewObject)
//   C_DestroyObject       args {session, object}
//   C_GetObjectSize       args {session, object}; outNull (pulSize)
//   C_GetAttributeValue   args {session, object, count}; tmpl as given (no bytes)
//   C_SetAttributeValue   args {session, object, count}; tmpl
//   C_FindObjectsInit     args {session, count}; tmpl
//   C_FindObjects         args {session, maxCount}; outNull (phObject), outCapacity = maxCount
//   C_FindObjectsFinal    args {session}
//   C_EncryptInit, C_DecryptInit, C_SignInit, C_SignRecoverInit,
//   C_VerifyInit, C_VerifyRecoverInit
//                         args {session, key}; mech
//   C_DigestInit          args {session}; mech
//   C_Encrypt, C_EncryptUpdate, C_Decrypt, C_DecryptUpdate, C_Digest, C_Sign,
//   C_SignRecover, C_VerifyRecover, C_DigestEncryptUpdate,
//   C_DecryptDigestUpdate, C_SignEncryptUpdate, C_DecryptVerifyUpdate
//                         args {session, inLen}; in {input}; out
//   C_EncryptFinal, C_DecryptFinal, C_DigestFinal, C_SignFinal
//                         args {session}; out
//   C_DigestUpdate, C_SignUpdate, C_VerifyUpdate
//                         args {session, len}; in {part}
//   C_DigestKey           args {session, key}
//   C_Verify              args {session, dataLen, sigLen}; in {data, signature}
//   C_VerifyFinal         args {session, sigLen}; in {signature}
//   C_GenerateKey         args {session, count}; mech; tmpl; outNull (phKey)
//   C_GenerateKeyPair     args {session, pubCount, privCount}; mech; tmpl public,
//                         tmpl private; outNull (either handle pointer null)
//   C_WrapKey             args {session, wrappingKey, key}; mech; out
//   C_UnwrapKey           args {session, unwrappingKey, wrappedLen, count}; mech;
//                         in {wrapped}; tmpl; outNull (phKey)
//   C_DeriveKey           args {session, baseKey, count}; mech; tmpl; outNull (phKey)
//   C_SeedRandom          args {session, seedLen}; in {seed}
//   C_GenerateRandom      args {session, randomLen}; outNull (pRandom), outCapacity = randomLen
//   C_GetFunctionStatus   args {session}
//   C_CancelFunction      args {session}
//   C_WaitForSlotEvent    args {flags}; outNull (pSlot)
//   C_LoginUser           args {session, userType, pinLen, nameLen}; in {pin, name}
//   C_SessionCancel       args {session, flags}
//   C_MessageEncryptInit, C_MessageDecryptInit, C_MessageSignInit, C_MessageVerifyInit
//                         args {session, key}; mech
//   C_EncryptMessage, C_DecryptMessage
//                         args {session, paramLen, aadLen, inLen}; the parameter as a
//                         mechanism of type 0 ("msg"); in {aad, input}; out
//   C_EncryptMessageBegin, C_DecryptMessageBegin
//                         args {session, paramLen, aadLen}; msg; in {aad}
//   C_EncryptMessageNext, C_DecryptMessageNext
//                         args {session, paramLen, inLen, flags}; msg; in {input}; out
//   C_MessageEncryptFinal, C_MessageDecryptFinal, C_MessageSignFinal, C_MessageVerifyFinal
//                         args {session}
//   C_SignMessage ... C_VerifyMessageNext (not called by the library)
//                         args {session}; answer CKR_FUNCTION_NOT_SUPPORTED
//
// Toy behaviour beyond the header: handles and slot IDs are never checked
// (an unknown object has no attributes); C_OpenSession wants
// CKF_SERIAL_SESSION (else CKR_SESSION_PARALLEL_NOT_SUPPORTED); C_Login
// refuses unknown user types; C_GetFunctionStatus and C_CancelFunction
// answer CKR_FUNCTION_NOT_PARALLEL as the standard has them; C_DeriveKey
// with CKM_SSL3_KEY_AND_MAC_DERIVE or CKM_TLS_KEY_AND_MAC_DERIVE stores no
// handle; C_InitToken copies the label into tokenInfo; null pointers that
// the standard requires give CKR_ARGUMENTS_BAD; unscripted, a search finds
// the stored objects that match its template; the open sessions are counted
// (State::openSessions), but a closed one stays usable unless it was closed
// under its user; no operation or login state is kept, and C_Initialize may
// be called any number of times.
#include "fake_internal.h"
#include "fake_shapes.h"

#include <algorithm>
#include <string>

namespace fake::impl {

State& state() {
    static State s;
    static const bool ready = (s.reset(), true);
    (void)ready;
    return s;
}

namespace {

// Reset as soon as the library is loaded.
[[maybe_unused]] State& loaded = state();

CK_FUNCTION_LIST functionList = KRYVEL_P11_FUNCTION_LIST();

// One 3.0 list per interface offered, each with its version field.
constexpr size_t maxInterfaces = 4;
CK_FUNCTION_LIST_3_0 functionLists3[maxInterfaces] = {
    KRYVEL_P11_FUNCTION_LIST_3_0(), KRYVEL_P11_FUNCTION_LIST_3_0(), KRYVEL_P11_FUNCTION_LIST_3_0(),
    KRYVEL_P11_FUNCTION_LIST_3_0()};
CK_CHAR interfaceName[] = "PKCS 11";
CK_INTERFACE interfaces[maxInterfaces];

// The interfaces offered now, filled in under the state's lock; written only
// where a test changed them, since callers read them unlocked.
size_t offerInterfaces() {
    const std::vector<CK_VERSION>& versions = state().interfaceVersions;
    const size_t n = std::min(versions.size(), maxInterfaces);
    for (size_t i = 0; i < n; ++i) {
        CK_VERSION& v = functionLists3[i].version;
        if (v.major != versions[i].major || v.minor != versions[i].minor) v = versions[i];
        if (interfaces[i].pFunctionList != &functionLists3[i]) interfaces[i] = {interfaceName, &functionLists3[i], 0};
    }
    return n;
}

}  // namespace

CK_RV C_GetInterfaceList(CK_INTERFACE_PTR list, CK_ULONG_PTR count) {
    std::lock_guard<std::recursive_mutex> g(state().mutex);
    if (count == nullptr) return CKR_ARGUMENTS_BAD;
    const size_t n = offerInterfaces();
    if (list == nullptr) {
        *count = n;
        return CKR_OK;
    }
    if (*count < n) {
        *count = n;
        return CKR_BUFFER_TOO_SMALL;
    }
    std::copy(interfaces, interfaces + n, list);
    *count = n;
    return CKR_OK;
}

CK_RV C_GetInterface(CK_UTF8CHAR_PTR name, CK_VERSION_PTR version, CK_INTERFACE_PTR_PTR found, CK_FLAGS flags) {
    std::lock_guard<std::recursive_mutex> g(state().mutex);
    state().interfaceRequests.push_back(version != nullptr ? *version : CK_VERSION{0xFF, 0xFF});
    if (found == nullptr || flags != 0) return CKR_ARGUMENTS_BAD;
    if (name != nullptr && std::string(reinterpret_cast<const char*>(name)) != "PKCS 11") return CKR_ARGUMENTS_BAD;
    const size_t n = offerInterfaces();
    for (size_t i = 0; i < n; ++i) {
        const CK_VERSION& v = functionLists3[i].version;
        if (version == nullptr || (version->major == v.major && version->minor == v.minor)) {
            *found = &interfaces[i];
            return CKR_OK;
        }
    }
    return CKR_ARGUMENTS_BAD;
}

CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    std::lock_guard<std::recursive_mutex> g(state().mutex);
    if (state().getFunctionListRv != CKR_OK) return state().getFunctionListRv;
    if (list == nullptr) return CKR_ARGUMENTS_BAD;
    if (state().getFunctionListNull) {
        *list = nullptr;
        return CKR_OK;
    }
    // Written only when a test changed it: callers read the list unlocked.
    CK_VERSION& v = functionList.version;
    if (v.major != state().listVersion.major || v.minor != state().listVersion.minor) {
        v = state().listVersion;
    }
    *list = &functionList;
    return CKR_OK;
}

}  // namespace fake::impl

extern "C" CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    return fake::impl::C_GetFunctionList(list);
}

extern "C" CK_RV C_GetInterfaceList(CK_INTERFACE_PTR list, CK_ULONG_PTR count) {
    return fake::impl::C_GetInterfaceList(list, count);
}

extern "C" CK_RV C_GetInterface(CK_UTF8CHAR_PTR name, CK_VERSION_PTR version, CK_INTERFACE_PTR_PTR found,
                                CK_FLAGS flags) {
    return fake::impl::C_GetInterface(name, version, found, flags);
}

extern "C" fake::State* fake_state() {
    return &fake::impl::state();
}

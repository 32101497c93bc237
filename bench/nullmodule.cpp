// A PKCS#11 module that does nothing and answers at once: every nanosecond
// a call through it costs above a direct C call is the caller's own. It
// records nothing and shares nothing between threads, so calls from many
// threads scale as far as the caller lets them. Only the functions the
// benchmark uses are in its list; the others are null.
#include <p11-kit/pkcs11.h>

#include <cstring>

namespace {

// The length of a 2048-bit RSA signature (2048 / 8). The module does not look at the mechanism, so
// an EC signature is reported with the same length.
constexpr CK_ULONG signatureLen = 256;
constexpr CK_ULONG digestLen = 32;
constexpr CK_ULONG attributeLen = 8;  // every variable-length value is 8 bytes

// PKCS#11 text fields have a fixed width, are filled with spaces and carry no terminating zero.
// "null" in the 32-byte label becomes 4 letters and 28 spaces; a text longer than the field is cut
// by strnlen.
void blankPad(CK_UTF8CHAR* field, size_t n, const char* text) {
    memset(field, ' ', n);
    memcpy(field, text, strnlen(text, n));
}

CK_RV initialize(CK_VOID_PTR) { return CKR_OK; }
CK_RV finalize(CK_VOID_PTR) { return CKR_OK; }

CK_RV getInfo(CK_INFO_PTR info) {
    memset(info, 0, sizeof *info);
    info->cryptokiVersion = {2, 20};
    blankPad(info->manufacturerID, sizeof info->manufacturerID, "kryvel bench");
    blankPad(info->libraryDescription, sizeof info->libraryDescription, "null module");
    return CKR_OK;
}

CK_RV getSlotList(CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
    if (list != nullptr) {
        // There is one slot, with ID 1. A list with no room gets the needed count together with
        // the error, so the caller can retry.
        if (*count < 1) {
            *count = 1;
            return CKR_BUFFER_TOO_SMALL;
        }
        list[0] = 1;
    }
    *count = 1;
    return CKR_OK;
}

CK_RV getTokenInfo(CK_SLOT_ID, CK_TOKEN_INFO_PTR info) {
    memset(info, 0, sizeof *info);
    blankPad(info->label, sizeof info->label, "null");
    blankPad(info->manufacturerID, sizeof info->manufacturerID, "kryvel bench");
    blankPad(info->model, sizeof info->model, "null");
    blankPad(info->serialNumber, sizeof info->serialNumber, "1");
    // The flag cbench looks for when it picks a slot; without it the run would stop with "no
    // initialised token".
    info->flags = CKF_TOKEN_INITIALIZED;
    return CKR_OK;
}

// Every session gets handle 1. That works because no function here keeps anything per session, so
// threads with the same handle do not meet.
CK_RV openSession(CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR session) {
    *session = 1;
    return CKR_OK;
}
CK_RV closeSession(CK_SESSION_HANDLE) { return CKR_OK; }
CK_RV login(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR_PTR, CK_ULONG) { return CKR_OK; }

CK_RV generateRandom(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG) { return CKR_OK; }
// Entered in the list as both C_SignInit and C_EncryptInit, which have the same signature.
CK_RV mechanismInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE) { return CKR_OK; }
CK_RV digestInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR) { return CKR_OK; }

// An output of `n` bytes: its length when asked, nothing written.
CK_RV output(CK_BYTE_PTR out, CK_ULONG_PTR outLen, CK_ULONG n) {
    // Has to be worked out before outLen is overwritten, since it holds the caller's capacity
    // until then. With a buffer of 100 and n = 256 the caller gets CKR_BUFFER_TOO_SMALL and the
    // length 256.
    const bool fits = out == nullptr || *outLen >= n;
    *outLen = n;
    return fits ? CKR_OK : CKR_BUFFER_TOO_SMALL;
}
CK_RV digest(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR out, CK_ULONG_PTR outLen) {
    return output(out, outLen, digestLen);
}
CK_RV sign(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR out, CK_ULONG_PTR outLen) {
    return output(out, outLen, signatureLen);
}
// Reports as many bytes as came in, which matches CBC without padding: 1 MiB in, 1 MiB out.
CK_RV encrypt(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG inLen, CK_BYTE_PTR out, CK_ULONG_PTR outLen) {
    return output(out, outLen, inLen);
}

CK_RV getAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR templ, CK_ULONG count) {
    for (CK_ULONG i = 0; i < count; ++i) {
        // Only a length query is answered. When a buffer is given, its length stays as the caller
        // set it and the buffer is not written, so getattr8 sees 8 after both of its calls.
        if (templ[i].pValue == nullptr) templ[i].ulValueLen = attributeLen;
    }
    return CKR_OK;
}

CK_RV findObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG) { return CKR_OK; }
// Keeps no search position: each call with room for a handle reports object 2 again. The benchmark
// asks once per search, for one handle.
CK_RV findObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR found, CK_ULONG max, CK_ULONG_PTR count) {
    if (max > 0) found[0] = 2;
    *count = max > 0 ? 1 : 0;
    return CKR_OK;
}
CK_RV findObjectsFinal(CK_SESSION_HANDLE) { return CKR_OK; }

// The handles given out are fixed numbers, different for each kind of object (2 to 6), and
// destroying one changes nothing, so create and destroy can repeat without end.
CK_RV createObject(CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR object) {
    *object = 3;
    return CKR_OK;
}
CK_RV destroyObject(CK_SESSION_HANDLE, CK_OBJECT_HANDLE) { return CKR_OK; }
CK_RV generateKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR key) {
    *key = 4;
    return CKR_OK;
}
CK_RV generateKeyPair(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_ATTRIBUTE_PTR, CK_ULONG, CK_ATTRIBUTE_PTR, CK_ULONG,
                      CK_OBJECT_HANDLE_PTR pub, CK_OBJECT_HANDLE_PTR priv) {
    *pub = 5;
    *priv = 6;
    return CKR_OK;
}

CK_FUNCTION_LIST makeList() {
    CK_FUNCTION_LIST l;
    // Must come before the assignments: it is what makes the entries not set below null.
    memset(&l, 0, sizeof l);
    l.version = {2, 20};
    l.C_Initialize = initialize;
    l.C_Finalize = finalize;
    l.C_GetInfo = getInfo;
    l.C_GetSlotList = getSlotList;
    l.C_GetTokenInfo = getTokenInfo;
    l.C_OpenSession = openSession;
    l.C_CloseSession = closeSession;
    l.C_Login = login;
    l.C_GenerateRandom = generateRandom;
    l.C_DigestInit = digestInit;
    l.C_Digest = digest;
    l.C_SignInit = mechanismInit;
    l.C_Sign = sign;
    l.C_EncryptInit = mechanismInit;
    l.C_Encrypt = encrypt;
    l.C_GetAttributeValue = getAttributeValue;
    l.C_FindObjectsInit = findObjectsInit;
    l.C_FindObjects = findObjects;
    l.C_FindObjectsFinal = findObjectsFinal;
    l.C_CreateObject = createObject;
    l.C_DestroyObject = destroyObject;
    l.C_GenerateKey = generateKey;
    l.C_GenerateKeyPair = generateKeyPair;
    return l;
}

// Built while the module is being loaded, so it is complete before dlopen returns and
// C_GetFunctionList can be called.
CK_FUNCTION_LIST functionList = makeList();

}  // namespace

// The one symbol a caller looks up by name, hence C linkage and default visibility. The caller
// gets a pointer to static storage, valid as long as the module stays loaded, and must not free
// it.
extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (list == nullptr) return CKR_ARGUMENTS_BAD;
    *list = &functionList;
    return CKR_OK;
}

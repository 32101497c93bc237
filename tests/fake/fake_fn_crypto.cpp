// Cryptographic operation and random-number functions of the fake. They
// keep no operation state: a test scripts the return codes it wants, and
// the byte results come from `outputs`.
#include "fake_internal.h"

#include <cstring>

namespace fake::impl {

void scribble(Frame& f, CK_BYTE_PTR in, CK_ULONG len) {
    if (in != nullptr && f.st().scribbleOnInput.count(f.fn()) > 0) std::memset(in, 0xFF, len);
}

CK_RV C_DigestInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism) {
    Frame f("C_DigestInit");
    f.args({session});
    f.mech(mechanism);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return f.done(mechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_OK);
}

CK_RV C_DigestKey(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key) {
    Frame f("C_DigestKey");
    f.args({session, key});
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return CKR_OK;
}

CK_RV C_Verify(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLen, CK_BYTE_PTR signature,
               CK_ULONG signatureLen) {
    Frame f("C_Verify");
    f.args({session, dataLen, signatureLen});
    f.in(data, dataLen);
    f.in(signature, signatureLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if ((data == nullptr && dataLen > 0) || (signature == nullptr && signatureLen > 0)) {
        return CKR_ARGUMENTS_BAD;
    }
    scribble(f, data, dataLen);
    scribble(f, signature, signatureLen);
    return CKR_OK;
}

// Exactly `len` bytes: the scripted bytes repeated or cut, or, unscripted,
// the pattern 0xA5 ^ index, so that a test sees every byte change.
CK_RV C_GenerateRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG len) {
    Frame f("C_GenerateRandom");
    f.args({session, len});
    f.call().outNull = out == nullptr;
    f.call().outCapacity = len;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (out == nullptr && len > 0) return CKR_ARGUMENTS_BAD;
    auto it = f.st().outputs.find(f.fn());
    const Bytes* source = it != f.st().outputs.end() && !it->second.bytes.empty() ? &it->second.bytes
                                                                                  : nullptr;
    for (CK_ULONG i = 0; i < len; ++i) {
        out[i] = source != nullptr ? (*source)[i % source->size()] : static_cast<CK_BYTE>(0xA5 ^ i);
    }
    return CKR_OK;
}

}  // namespace fake::impl

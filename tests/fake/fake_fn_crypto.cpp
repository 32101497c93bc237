// Cryptographic operation and random-number functions of the fake. They
// keep no operation state: a test scripts the return codes it wants, and
// the byte results come from `outputs`.
#include "fake_internal.h"

#include <cstring>

namespace fake::impl {

namespace {

// C_EncryptInit, C_DecryptInit, C_SignInit, C_SignRecoverInit,
// C_VerifyInit, C_VerifyRecoverInit.
template <const char* Name>
CK_RV initWithKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key) {
    Frame f(Name);
    f.args({session, key});
    f.mech(mechanism);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return f.done(mechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_OK);
}

CK_RV digestInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism) {
    Frame f("C_DigestInit");
    f.args({session});
    f.mech(mechanism);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return f.done(mechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_OK);
}

// A misbehaving module writes into its input (see scribbleOnInput).
void scribble(Frame& f, CK_BYTE_PTR in, CK_ULONG len) {
    if (in != nullptr && f.st().scribbleOnInput.count(f.fn()) > 0) std::memset(in, 0xFF, len);
}

// One input, one scripted output: the single-part calls, the updates that
// produce bytes, the recover calls and the dual-function updates.
template <const char* Name>
CK_RV inOut(CK_SESSION_HANDLE session, CK_BYTE_PTR in, CK_ULONG inLen, CK_BYTE_PTR out,
            CK_ULONG_PTR outLen) {
    Frame f(Name);
    f.args({session, inLen});
    f.in(in, inLen);
    f.out(out, outLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (in == nullptr && inLen > 0) return CKR_ARGUMENTS_BAD;
    scribble(f, in, inLen);
    return produce(f, out, outLen);
}

// The final calls that produce bytes.
template <const char* Name>
CK_RV outOnly(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG_PTR outLen) {
    Frame f(Name);
    f.args({session});
    f.out(out, outLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return produce(f, out, outLen);
}

// The updates without output, C_VerifyFinal and C_SeedRandom.
template <const char* Name>
CK_RV inOnly(CK_SESSION_HANDLE session, CK_BYTE_PTR in, CK_ULONG len) {
    Frame f(Name);
    f.args({session, len});
    f.in(in, len);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (in == nullptr && len > 0) return CKR_ARGUMENTS_BAD;
    scribble(f, in, len);
    return CKR_OK;
}

CK_RV digestKey(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key) {
    Frame f("C_DigestKey");
    f.args({session, key});
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return CKR_OK;
}

CK_RV verify(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLen, CK_BYTE_PTR signature,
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
CK_RV generateRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG len) {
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

constexpr char kEncryptInit[] = "C_EncryptInit";
constexpr char kEncrypt[] = "C_Encrypt";
constexpr char kEncryptUpdate[] = "C_EncryptUpdate";
constexpr char kEncryptFinal[] = "C_EncryptFinal";
constexpr char kDecryptInit[] = "C_DecryptInit";
constexpr char kDecrypt[] = "C_Decrypt";
constexpr char kDecryptUpdate[] = "C_DecryptUpdate";
constexpr char kDecryptFinal[] = "C_DecryptFinal";
constexpr char kDigest[] = "C_Digest";
constexpr char kDigestUpdate[] = "C_DigestUpdate";
constexpr char kDigestFinal[] = "C_DigestFinal";
constexpr char kSignInit[] = "C_SignInit";
constexpr char kSign[] = "C_Sign";
constexpr char kSignUpdate[] = "C_SignUpdate";
constexpr char kSignFinal[] = "C_SignFinal";
constexpr char kSignRecoverInit[] = "C_SignRecoverInit";
constexpr char kSignRecover[] = "C_SignRecover";
constexpr char kVerifyInit[] = "C_VerifyInit";
constexpr char kVerifyUpdate[] = "C_VerifyUpdate";
constexpr char kVerifyFinal[] = "C_VerifyFinal";
constexpr char kVerifyRecoverInit[] = "C_VerifyRecoverInit";
constexpr char kVerifyRecover[] = "C_VerifyRecover";
constexpr char kDigestEncryptUpdate[] = "C_DigestEncryptUpdate";
constexpr char kDecryptDigestUpdate[] = "C_DecryptDigestUpdate";
constexpr char kSignEncryptUpdate[] = "C_SignEncryptUpdate";
constexpr char kDecryptVerifyUpdate[] = "C_DecryptVerifyUpdate";
constexpr char kSeedRandom[] = "C_SeedRandom";

}  // namespace

void fillCrypto(CK_FUNCTION_LIST& l) {
    l.C_EncryptInit = initWithKey<kEncryptInit>;
    l.C_Encrypt = inOut<kEncrypt>;
    l.C_EncryptUpdate = inOut<kEncryptUpdate>;
    l.C_EncryptFinal = outOnly<kEncryptFinal>;
    l.C_DecryptInit = initWithKey<kDecryptInit>;
    l.C_Decrypt = inOut<kDecrypt>;
    l.C_DecryptUpdate = inOut<kDecryptUpdate>;
    l.C_DecryptFinal = outOnly<kDecryptFinal>;
    l.C_DigestInit = digestInit;
    l.C_Digest = inOut<kDigest>;
    l.C_DigestUpdate = inOnly<kDigestUpdate>;
    l.C_DigestKey = digestKey;
    l.C_DigestFinal = outOnly<kDigestFinal>;
    l.C_SignInit = initWithKey<kSignInit>;
    l.C_Sign = inOut<kSign>;
    l.C_SignUpdate = inOnly<kSignUpdate>;
    l.C_SignFinal = outOnly<kSignFinal>;
    l.C_SignRecoverInit = initWithKey<kSignRecoverInit>;
    l.C_SignRecover = inOut<kSignRecover>;
    l.C_VerifyInit = initWithKey<kVerifyInit>;
    l.C_Verify = verify;
    l.C_VerifyUpdate = inOnly<kVerifyUpdate>;
    l.C_VerifyFinal = inOnly<kVerifyFinal>;
    l.C_VerifyRecoverInit = initWithKey<kVerifyRecoverInit>;
    l.C_VerifyRecover = inOut<kVerifyRecover>;
    l.C_DigestEncryptUpdate = inOut<kDigestEncryptUpdate>;
    l.C_DecryptDigestUpdate = inOut<kDecryptDigestUpdate>;
    l.C_SignEncryptUpdate = inOut<kSignEncryptUpdate>;
    l.C_DecryptVerifyUpdate = inOut<kDecryptVerifyUpdate>;
    l.C_SeedRandom = inOnly<kSeedRandom>;
    l.C_GenerateRandom = generateRandom;
}

}  // namespace fake::impl

// The fake's answers to the functions that share a shape of the function
// table (tests/common/p11_functions.h), one template each over the
// function's name. Included where the function list is built.
#ifndef KRYVEL_TESTS_FAKE_SHAPES_H
#define KRYVEL_TESTS_FAKE_SHAPES_H

#include "fake_internal.h"

namespace fake::impl {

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

// The final calls that produce bytes, and C_GetOperationState.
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

// Functions whose only argument is a handle and that do nothing else but
// end sessions (C_CloseSession, C_CloseAllSessions).
template <const char* Name, CK_RV Answer = CKR_OK>
CK_RV handleOnly(CK_ULONG handle) {
    Frame f(Name);
    f.args({handle});
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    ended(f, handle);
    return Answer;
}

// Legacy functions: the standard has them answer CKR_FUNCTION_NOT_PARALLEL.
template <const char* Name>
CK_RV legacy(CK_SESSION_HANDLE session) {
    return handleOnly<Name, CKR_FUNCTION_NOT_PARALLEL>(session);
}

// A whole message of message-based encryption or decryption: C_EncryptMessage, C_DecryptMessage.
template <const char* Name>
CK_RV message(CK_SESSION_HANDLE session, CK_VOID_PTR parameter, CK_ULONG parameterLen, CK_BYTE_PTR aad,
              CK_ULONG aadLen, CK_BYTE_PTR in, CK_ULONG inLen, CK_BYTE_PTR out, CK_ULONG_PTR outLen) {
    Frame f(Name);
    f.args({session, parameterLen, aadLen, inLen});
    f.messageParameter(parameter, parameterLen);
    f.in(aad, aadLen);
    f.in(in, inLen);
    f.out(out, outLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if ((in == nullptr && inLen > 0) || (aad == nullptr && aadLen > 0)) return CKR_ARGUMENTS_BAD;
    scribble(f, in, inLen);
    return f.done(produce(f, out, outLen));
}

// The start of a message in parts: C_EncryptMessageBegin, C_DecryptMessageBegin.
template <const char* Name>
CK_RV messageBegin(CK_SESSION_HANDLE session, CK_VOID_PTR parameter, CK_ULONG parameterLen, CK_BYTE_PTR aad,
                   CK_ULONG aadLen) {
    Frame f(Name);
    f.args({session, parameterLen, aadLen});
    f.messageParameter(parameter, parameterLen);
    f.in(aad, aadLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return f.done(aad == nullptr && aadLen > 0 ? CKR_ARGUMENTS_BAD : CKR_OK);
}

// A part of a message: C_EncryptMessageNext, C_DecryptMessageNext.
template <const char* Name>
CK_RV messageNext(CK_SESSION_HANDLE session, CK_VOID_PTR parameter, CK_ULONG parameterLen, CK_BYTE_PTR in,
                  CK_ULONG inLen, CK_BYTE_PTR out, CK_ULONG_PTR outLen, CK_FLAGS flags) {
    Frame f(Name);
    f.args({session, parameterLen, inLen, flags});
    f.messageParameter(parameter, parameterLen);
    f.in(in, inLen);
    f.out(out, outLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (in == nullptr && inLen > 0) return CKR_ARGUMENTS_BAD;
    return f.done(produce(f, out, outLen));
}

// The message-based signatures, which the library does not call.
template <const char* Name, typename... Rest>
CK_RV unsupported(CK_SESSION_HANDLE session, Rest...) {
    Frame f(Name);
    f.args({session});
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return CKR_FUNCTION_NOT_SUPPORTED;
}

}  // namespace fake::impl

#endif

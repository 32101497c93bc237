// Session management, login, PIN and operation-state functions of the fake.
#include "fake_internal.h"

#include <algorithm>

namespace fake::impl {

CK_RV C_OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR application, CK_NOTIFY notify,
                    CK_SESSION_HANDLE_PTR session) {
    (void)application;
    (void)notify;
    // `application` and `notify` aren't recorded, so tests can't see them in the Call.
    Frame f("C_OpenSession");
    f.args({slot, flags});
    f.call().outNull = session == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (session == nullptr) return CKR_ARGUMENTS_BAD;
    // Required by the standard for backward compatibility.
    if (!(flags & CKF_SERIAL_SESSION)) return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
    // A token whose info says write-protected takes read-only sessions only, as a real one.
    if ((flags & CKF_RW_SESSION) && (f.st().tokenInfo.flags & CKF_WRITE_PROTECTED)) {
        return CKR_TOKEN_WRITE_PROTECTED;
    }
    // Reached only when the call succeeds, so refused or scripted calls use up no handle and don't
    // count as open.
    State& s = f.st();
    *session = s.nextSession++;
    s.openSessions.insert(*session);
    // Must follow the insert, so that the new session counts towards the peak. Closing sessions
    // later doesn't lower it.
    s.peakSessions = std::max(s.peakSessions, s.openCount());
    return CKR_OK;
}

// Takes closed sessions out of the books, going by the name of the function the frame belongs to;
// other names change nothing. `handle` matters only for C_CloseSession, and one that isn't open is
// ignored. C_CloseAllSessions empties the whole set, whichever slot was named.
void ended(Frame& f, CK_ULONG handle) {
    if (f.fn().str() == "C_CloseSession") {
        f.st().openSessions.erase(handle);
    } else if (f.fn().str() == "C_CloseAllSessions") {
        f.st().openSessions.clear();
    }
}

CK_RV C_GetSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info) {
    // There is one `sessionInfo` for all handles, and the login functions below don't update it. A
    // test that expects a logged-in state must set it there.
    return giveRecord("C_GetSessionInfo", {session}, info, &State::sessionInfo);
}

CK_RV C_SetOperationState(CK_SESSION_HANDLE session, CK_BYTE_PTR state, CK_ULONG len,
                          CK_OBJECT_HANDLE encryptionKey, CK_OBJECT_HANDLE authenticationKey) {
    Frame f("C_SetOperationState");
    f.args({session, len, encryptionKey, authenticationKey});
    f.in(state, len);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    // A null state with length 0 is accepted. The key handles are recorded but not checked.
    return state == nullptr && len > 0 ? CKR_ARGUMENTS_BAD : CKR_OK;
}

CK_RV C_Login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen) {
    Frame f("C_Login");
    f.args({session, userType, pinLen});
    // The PIN is recorded, not compared, so a wrong PIN has to be scripted. A null PIN isn't
    // refused either; callers pass one when the token has its own PIN entry.
    f.in(pin, pinLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return userType == CKU_SO || userType == CKU_USER || userType == CKU_CONTEXT_SPECIFIC
               ? CKR_OK
               : CKR_USER_TYPE_INVALID;
}

CK_RV C_LoginUser(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen,
                  CK_UTF8CHAR_PTR userName, CK_ULONG userNameLen) {
    Frame f("C_LoginUser");
    f.args({session, userType, pinLen, userNameLen});
    f.in(pin, pinLen);
    f.in(userName, userNameLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    // Only the user name gets this check; a null PIN is accepted as in C_Login.
    if (userName == nullptr && userNameLen > 0) return CKR_ARGUMENTS_BAD;
    return userType == CKU_SO || userType == CKU_USER || userType == CKU_CONTEXT_SPECIFIC
               ? CKR_OK
               : CKR_USER_TYPE_INVALID;
}

CK_RV C_SessionCancel(CK_SESSION_HANDLE session, CK_FLAGS flags) {
    Frame f("C_SessionCancel");
    f.args({session, flags});
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    // The fake keeps no operation to cancel, so the recorded flags are the only trace of the call.
    return CKR_OK;
}

CK_RV C_InitPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen) {
    Frame f("C_InitPIN");
    f.args({session, pinLen});
    f.in(pin, pinLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return CKR_OK;
}

CK_RV C_SetPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen,
               CK_UTF8CHAR_PTR newPin, CK_ULONG newLen) {
    Frame f("C_SetPIN");
    f.args({session, oldLen, newLen});
    // Old PIN first, then new: tests tell the two apart by this order among the recorded inputs.
    f.in(oldPin, oldLen);
    f.in(newPin, newLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return CKR_OK;
}

}  // namespace fake::impl

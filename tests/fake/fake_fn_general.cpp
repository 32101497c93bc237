// General-purpose, slot, token and mechanism functions of the fake.
#include "fake_internal.h"

#include <cstring>

namespace fake::impl {

namespace {

// The size-query rules for lists of slot IDs and mechanism types.
template <class T>
CK_RV giveList(const std::vector<T>& items, T* out, CK_ULONG_PTR count, CK_ULONG reported) {
    // A null `count` leaves nowhere to report a length, so it is refused before anything is read
    // or written.
    if (count == nullptr) return CKR_ARGUMENTS_BAD;
    // The caller's capacity is read before `*count` is overwritten with the length. With three
    // items and `*count` at 2, the caller gets 3 back with CKR_BUFFER_TOO_SMALL and no item is
    // written.
    const CK_ULONG capacity = *count;
    *count = reported != 0 ? reported : items.size();
    if (out == nullptr) return CKR_OK;
    // The test uses the real number of items, not `reported`, so a scripted count changes only
    // what the caller is told. Three items with `reported` at 5 still need room for three, and
    // three are copied.
    if (capacity < items.size()) return CKR_BUFFER_TOO_SMALL;
    std::copy(items.begin(), items.end(), out);
    return CKR_OK;
}

}  // namespace

CK_RV C_Initialize(CK_VOID_PTR initArgs) {
    Frame f("C_Initialize");
    captureInitArgs(f.call(), initArgs);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    // A scripted return above leaves `finalized` as it was. From here on it is cleared, even if
    // the arguments are then refused.
    f.st().finalized = false;
    const Call& c = f.call();
    if (!c.initArgsNull) {
        const auto* a = static_cast<const CK_C_INITIALIZE_ARGS*>(initArgs);
        const bool allNull = c.initMutexesNull;
        const bool allSet = a->CreateMutex && a->DestroyMutex && a->LockMutex && a->UnlockMutex;
        // The four callbacks come all together or not at all.
        if (!allNull && !allSet) return CKR_ARGUMENTS_BAD;
        // By default a non-null `pReserved` is refused; a test sets `reservedTaken` to play a
        // module that accepts it.
        if (a->pReserved != nullptr && !f.st().reservedTaken) return CKR_ARGUMENTS_BAD;
    }
    switch (f.st().initMode) {
    case InitMode::AcceptOsLocking:
        return CKR_OK;
    case InitMode::CantLockThenOk:
        // The answer depends on the flag, not on how often the call was made: it is refused as
        // long as CKF_OS_LOCKING_OK is set, and a retry without the flag, or with null arguments,
        // succeeds.
        return !c.initArgsNull && (c.initFlags & CKF_OS_LOCKING_OK) ? CKR_CANT_LOCK : CKR_OK;
    case InitMode::Fail:
        return f.st().initRv;
    }
    return CKR_OK;
}

CK_RV C_Finalize(CK_VOID_PTR reserved) {
    Frame f("C_Finalize");
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    // The predicate of a blocked C_WaitForSlotEvent reads this flag, so finalizing can end that
    // wait.
    f.st().finalized = true;
    return reserved != nullptr ? CKR_ARGUMENTS_BAD : CKR_OK;
}

CK_RV C_GetInfo(CK_INFO_PTR info) {
    return giveRecord("C_GetInfo", {}, info, &State::info);
}

CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
    Frame f("C_GetSlotList");
    f.args({tokenPresent});
    f.out(list, count);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return giveList(tokenPresent ? f.st().slotsWithToken : f.st().slots, list, count, f.st().reportedListCount);
}

CK_RV C_GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info) {
    return giveRecord("C_GetSlotInfo", {slot}, info, &State::slotInfo);
}

CK_RV C_GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
    return giveRecord("C_GetTokenInfo", {slot}, info, &State::tokenInfo);
}

CK_RV C_GetMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count) {
    Frame f("C_GetMechanismList");
    f.args({slot});
    f.out(list, count);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    return giveList(f.st().mechanisms, list, count, f.st().reportedListCount);
}

CK_RV C_GetMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info) {
    Frame f("C_GetMechanismInfo");
    f.args({slot, type});
    f.call().outNull = info == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (info == nullptr) return CKR_ARGUMENTS_BAD;
    // This lookup is independent of `mechanisms`: a type that C_GetMechanismList reports still
    // gives CKR_MECHANISM_INVALID here unless it has its own entry in `mechanismInfo`.
    auto it = f.st().mechanismInfo.find(type);
    if (it == f.st().mechanismInfo.end()) return CKR_MECHANISM_INVALID;
    *info = it->second;
    return CKR_OK;
}

CK_RV C_InitToken(CK_SLOT_ID slot, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen, CK_UTF8CHAR_PTR label) {
    // The function takes no label length because the standard fixes it, so the size comes from the
    // field that receives the label. The caller must supply that many bytes; no NUL is looked for.
    constexpr CK_ULONG labelLen = sizeof(CK_TOKEN_INFO{}.label);
    Frame f("C_InitToken");
    f.args({slot, pinLen});
    f.in(pin, pinLen);
    f.in(label, labelLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (label == nullptr) return CKR_ARGUMENTS_BAD;
    // The token takes the new label, as a real one would.
    std::memcpy(f.st().tokenInfo.label, label, labelLen);
    return CKR_OK;
}

CK_RV C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved) {
    Frame f("C_WaitForSlotEvent");
    f.args({flags});
    f.call().outNull = slot == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (slot == nullptr || reserved != nullptr) return CKR_ARGUMENTS_BAD;
    // `eventPending` is only read in this function, so repeated calls keep reporting the same
    // event until something else clears it.
    if ((flags & CKF_DONT_BLOCK) && !f.st().eventPending) return CKR_NO_EVENT;
    if (!(flags & CKF_DONT_BLOCK) && f.st().blockingWaitBlocks) {
        // The time limit turns a wait that nothing ends into CKR_FUNCTION_FAILED after three
        // seconds instead of a hanging test.
        const bool ended = f.waitUnlocked([](State& s) { return s.eventPending || s.finalized; },
                                          std::chrono::seconds(3));
        if (!ended) return CKR_FUNCTION_FAILED;
        // Checked before the slot is written, so finalization wins when an event is pending as
        // well.
        if (f.st().finalized) return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    // Otherwise a blocking wait without an event reports the event slot at
    // once rather than block the test for ever.
    *slot = f.st().eventSlot;
    return CKR_OK;
}

}  // namespace fake::impl

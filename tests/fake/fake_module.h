// Control surface of the scripted fake PKCS#11 module.
//
// The fake is a shared library that implements every function of the v2.20
// CK_FUNCTION_LIST, and the 3.0 interface (CK_FUNCTION_LIST_3_0) beside it. Tests reach its state through the one C symbol
// `fake_state` (dlopen the same file the library under test loads, then
// dlsym), script its answers by setting fields, and read back `calls`, the
// log of every call with deep copies of what the module was given.
// Each copy of the file (under another name) has a state of its own.
// State's member functions (reset, callsOf, countOf) are not exported by
// the fake: a test binary links the static library `fakecontrol` for them.
// fake_module.cpp lists, per function, what a call records.
#ifndef KRYVEL_TESTS_FAKE_MODULE_H
#define KRYVEL_TESTS_FAKE_MODULE_H

#include "frame/cryptoki.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fake {

using Bytes = std::vector<uint8_t>;

// The name of a CK_FUNCTION_LIST member ("C_Login"), the key of every
// per-function entry of the script. Made from any other string it throws
// std::invalid_argument, so a misspelt key fails the test that wrote it
// instead of never firing.
class FnName {
public:
    FnName(const char* name);  // NOLINT: converts, so keys are written as string literals
    FnName(const std::string& name) : FnName(name.c_str()) {}  // NOLINT

    const std::string& str() const { return name_; }
    bool operator<(const FnName& other) const { return name_ < other.name_; }
    bool operator==(const FnName& other) const { return name_ == other.name_; }

private:
    std::string name_;
};

// One template entry as the module saw it.
struct Attr {
    CK_ULONG type = 0;
    bool valueNull = true;   // pValue was null
    CK_ULONG len = 0;        // ulValueLen as given
    Bytes bytes;             // the ulValueLen bytes at pValue (empty when null)
    // pValue - (CK_BYTE*)pTemplate, so tests can check where a value lies
    // in the template's block; -1 when pValue is null.
    long long valueOffset = -1;
    // The entries of a nested template (CKA_WRAP_TEMPLATE and the other
    // CKF_ARRAY_ATTRIBUTE types but CKA_ALLOWED_MECHANISMS), their
    // valueOffset counted from the outer pTemplate too.
    std::vector<Attr> nested;
};

// Whether a type's value is a nested CK_ATTRIBUTE array.
inline bool isNestedTemplateType(CK_ATTRIBUTE_TYPE type) {
    return (type & CKF_ARRAY_ATTRIBUTE) != 0 && type != CKA_ALLOWED_MECHANISMS;
}

// One recorded call.
struct Call {
    std::string fn;                  // "C_Login"
    bool monitorHeld = false;        // Thread.holdsLock(NativePKCS11.class)
    bool monitorKnown = false;       // false when the JVM could not be asked

    // Scalar arguments in argument order: handles, slot IDs, flags,
    // user types, counts, lengths given as values (not through pointers).
    std::vector<CK_ULONG> args;

    // Input byte strings in argument order (PIN, data, signature, label,
    // state, seed, wrapped key ...). `inNull` tells, per entry, whether the
    // pointer was null.
    std::vector<Bytes> in;
    std::vector<bool> inNull;
    // Where each input lay, so a test can look at a library buffer after the
    // call (a PIN buffer must then be wiped).
    std::vector<const void*> inAddress;

    // Output buffer offered: whether its pointer was null and the capacity
    // in *pulLen on entry (for functions with a CK_ULONG_PTR length).
    bool outNull = true;
    CK_ULONG outCapacity = 0;

    // Templates in argument order (C_GenerateKeyPair has two).
    std::vector<std::vector<Attr>> templates;
    std::vector<bool> templateNull;  // pTemplate was null

    // Mechanism, when the function takes one.
    bool hasMechanism = false;
    bool mechanismNull = false;
    CK_MECHANISM_TYPE mechanism = 0;
    bool parameterNull = true;
    CK_ULONG parameterLen = 0;
    // pParameter - (CK_BYTE*)pMechanism: 24 for the library's encoding.
    long long parameterOffset = 0;
    const void* parameterAddress = nullptr;  // where pParameter lay, to look at it after the call
    // The bytes from pParameter on, `max(parameterLen, captureExtent)` of
    // them, with every 8-byte word of the first parameterLen bytes (at
    // offsets 0, 8, 16, ... from pParameter) that holds an address inside
    // [pParameter, pParameter + captureExtent] replaced by its offset from
    // pParameter (the end included: an empty area at the very end points
    // there; nothing is replaced when captureExtent is 0). Null pointers
    // stay 0.
    Bytes parameter;
    // What State::parameterPeeks asked for, one entry per peek in order,
    // read as the call came in (before any parameter write).
    struct Peek {
        bool reached = false;  // false when a null pointer ended the walk
        // Where the read began, as an offset from pParameter: a place
        // outside the parameter block gives a negative or large offset.
        long long at = 0;
        Bytes bytes;           // the `length` bytes read there
    };
    std::vector<Peek> peeks;

    // C_Initialize: whether pInitArgs was null, and its flags / whether all
    // four mutex callbacks were null; whether pReserved was null, and the
    // string there with its terminating NUL.
    bool initArgsNull = true;
    CK_FLAGS initFlags = 0;
    bool initMutexesNull = true;
    bool initReservedNull = true;
    Bytes initReserved;
};

enum class InitMode {
    AcceptOsLocking,   // CKR_OK for any argument
    CantLockThenOk,    // CKR_CANT_LOCK when CKF_OS_LOCKING_OK is asked, CKR_OK for null args
    Fail,              // returns initRv for every call
};

// Scripted per-function answer for byte-producing functions (C_Encrypt,
// C_Sign, C_GetOperationState, C_WrapKey, C_GenerateRandom ...).
struct Output {
    Bytes bytes;               // written into the buffer when it fits
    // Length reported: -1 = bytes.size(); any other value is reported as its
    // CK_ULONG bits (LLONG_MIN as 2^63).
    long long reportedLen = -1;
    // When not CKR_OK: the bytes are written as far as they fit, then this
    // code is returned (a module that fails after writing its output).
    CK_RV failAfterWrite = CKR_OK;
    // CKR_OK with the reported length even when it exceeds the room (a
    // module that breaks its contract); the bytes are written as far as
    // they fit.
    bool okBeyondRoom = false;
    // Length reported by a size query (null buffer); -1 = as reportedLen.
    long long sizeQueryLen = -1;
};

struct State {
    std::recursive_mutex mutex;  // held by the fake around every access it makes

    // The call log.
    std::vector<Call> calls;

    // --- C_GetFunctionList and the list itself
    CK_RV getFunctionListRv = CKR_OK;
    bool getFunctionListNull = false;   // return CKR_OK with a null list
    CK_VERSION listVersion = {2, 20};   // version field of the function list

    // --- the interfaces of 3.0 (C_GetInterfaceList, C_GetInterface)
    // The versions of the "PKCS 11" interfaces offered, the default first,
    // each with a 3.0 list of that version field (at most four). A fresh
    // script offers none, as a 2.x module that exported the functions
    // would (C_GetInterface then answers CKR_ARGUMENTS_BAD): a test that
    // wants a 3.0 module sets them before the fake is loaded. Like
    // C_GetFunctionList, these two are not logged: what C_GetInterface was
    // asked for is kept in interfaceRequests, the requested version or
    // {0xFF, 0xFF} for a null one.
    std::vector<CK_VERSION> interfaceVersions;
    std::vector<CK_VERSION> interfaceRequests;

    // --- return codes
    // One-shot codes: the front of the queue of a function is popped and
    // returned by its next call (before the toy behaviour runs, so outputs
    // are not produced). Sticky codes are returned by every call while set.
    std::map<FnName, std::vector<CK_RV>> oneShotRv;
    std::map<FnName, CK_RV> stickyRv;

    // --- C_Initialize / C_Finalize
    InitMode initMode = InitMode::AcceptOsLocking;
    CK_RV initRv = CKR_OK;
    // A non-null pReserved is taken (as by a module configured through it)
    // rather than refused with CKR_ARGUMENTS_BAD as the standard has it.
    bool reservedTaken = false;

    // --- module, slot, token, session, mechanism information
    CK_INFO info{};                 // filled with a default in reset()
    std::vector<CK_SLOT_ID> slots{1};
    std::vector<CK_SLOT_ID> slotsWithToken{1};
    // When non-zero, C_GetSlotList and C_GetMechanismList report this count
    // instead of the list's size (writing the list where it fits), as a
    // module claiming more entries than it has would.
    CK_ULONG reportedListCount = 0;
    CK_SLOT_INFO slotInfo{};
    // With CKF_WRITE_PROTECTED in its flags, C_OpenSession refuses read-write
    // sessions (CKR_TOKEN_WRITE_PROTECTED), as a write-protected token does.
    CK_TOKEN_INFO tokenInfo{};
    std::vector<CK_MECHANISM_TYPE> mechanisms;
    std::map<CK_MECHANISM_TYPE, CK_MECHANISM_INFO> mechanismInfo;
    CK_SESSION_INFO sessionInfo{};
    CK_SESSION_HANDLE nextSession = 0x100;   // handle given by C_OpenSession
    // Sessions from 0x100 up to this one (excluded) were closed under their user, as by another user's
    // C_CloseAllSessions: every call naming one answers CKR_SESSION_HANDLE_INVALID.
    CK_SESSION_HANDLE closedBelow = 0;
    // Single sessions closed under their user, as by another user's C_CloseSession: every call naming one
    // answers CKR_SESSION_HANDLE_INVALID too.
    std::set<CK_SESSION_HANDLE> closedSessions;
    // The token's own count: the sessions C_OpenSession gave out and nothing closed since (C_CloseSession,
    // C_CloseAllSessions, closedBelow, closedSessions), and the most of them open at once.
    std::set<CK_SESSION_HANDLE> openSessions;
    size_t peakSessions = 0;
    CK_SLOT_ID eventSlot = 1;                // C_WaitForSlotEvent result
    bool eventPending = false;               // false: CKR_NO_EVENT with CKF_DONT_BLOCK
    // A wait with flags 0 blocks, as a real one does, until an event is
    // pending or C_Finalize is called (then CKR_CRYPTOKI_NOT_INITIALIZED);
    // after 3 s it gives up with CKR_FUNCTION_FAILED. Off: it reports the
    // event slot at once.
    bool blockingWaitBlocks = false;
    bool finalized = false;                  // C_Finalize was called since the last C_Initialize

    // --- byte outputs, per function name
    std::map<FnName, Output> outputs;

    // --- objects
    // Attribute values per object handle. C_GetAttributeValue follows the
    // standard: size query with null pValue, CKR_BUFFER_TOO_SMALL per
    // entry, CK_UNAVAILABLE_INFORMATION and CKR_ATTRIBUTE_TYPE_INVALID for
    // unknown types, CKR_ATTRIBUTE_SENSITIVE for types in `sensitive`.
    std::map<CK_OBJECT_HANDLE, std::map<CK_ATTRIBUTE_TYPE, Bytes>> objects;
    std::map<CK_OBJECT_HANDLE, std::vector<CK_ATTRIBUTE_TYPE>> sensitive;
    // Nested templates per object and type (stored by a template that sets
    // one, or scripted). C_GetAttributeValue answers them in three steps: a
    // size query gives 24 bytes an entry; an array of entries with null
    // pValue gets their types and lengths; then their values.
    std::map<CK_OBJECT_HANDLE, std::map<CK_ATTRIBUTE_TYPE, std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>>>
        nestedTemplates;
    // C_CreateObject of a template whose CKA_CLASS is listed answers the
    // code (recorded, nothing stored), as a module that takes some classes
    // of object and not others; the other classes are stored as ever.
    std::map<CK_OBJECT_CLASS, CK_RV> createRefused;
    CK_OBJECT_HANDLE nextObject = 0x1000;     // C_CreateObject, C_CopyObject, C_GenerateKey, C_UnwrapKey, C_DeriveKey
    CK_OBJECT_HANDLE nextPublicKey = 0x2000;  // C_GenerateKeyPair
    CK_OBJECT_HANDLE nextPrivateKey = 0x2001;
    // C_GetAttributeValue: a size query (pValue null) for a listed type
    // reports this length instead of the stored value's, as a module whose
    // value changes between the two steps of a read would.
    std::map<CK_ATTRIBUTE_TYPE, CK_ULONG> sizeQueryLen;
    CK_ULONG objectSize = 64;                 // C_GetObjectSize
    // Handed out by C_FindObjects in order. While it is empty, a search
    // finds the objects of `objects` that hold every attribute of the
    // C_FindObjectsInit template with the same bytes, in handle order, as
    // a token would (kept in `matches`).
    std::vector<CK_OBJECT_HANDLE> findResults;
    std::vector<CK_OBJECT_HANDLE> matches;
    size_t findPos = 0;

    // --- mechanism parameter outputs: bytes the module writes through
    // pointers inside the parameter on success (generated IVs, client
    // version, key material, PRF output). Keyed by function name; applied
    // by offset into the parameter block (offset from pParameter).
    struct ParamWrite {
        // Start at pParameter; for each entry, read the pointer stored at
        // that offset of the current structure and follow it; then write
        // `bytes` at `offset` of where the walk ended. A null pointer on the
        // way skips the write.
        std::vector<size_t> path;
        size_t offset = 0;
        Bytes bytes;
    };
    std::map<FnName, std::vector<ParamWrite>> parameterWrites;
    // Places the module reads when it is called, keyed by function name,
    // recorded in Call::peeks: the walk of a ParamWrite, then `length`
    // bytes at `offset` of where it ended (0 records only the place). A
    // test sees where pointers inside the parameter lead and what the
    // library left there for the module (a length it offers, say).
    struct ParamPeek {
        std::vector<size_t> path;
        size_t offset = 0;
        size_t length = 0;
    };
    std::map<FnName, std::vector<ParamPeek>> parameterPeeks;

    // --- recording
    // How many bytes from pParameter to capture (the parameter block with
    // its byte areas); 0 captures only ulParameterLen bytes.
    size_t captureExtent = 0;

    // --- concurrency probes
    // A call of a listed function sleeps this long inside the module; the
    // fake counts how many calls are inside it at once.
    std::map<FnName, unsigned> delayMicros;
    int inside = 0;
    int maxInside = 0;

    // --- faults on the JVM side, per function name (no effect without a JVM)
    // The call leaves the monitor of the NativePKCS11 class once itself
    // (MonitorExit), so the caller's own MonitorExit afterwards fails.
    std::set<FnName> releaseMonitorIn;
    // The call returns with a java.lang.IllegalStateException("thrown by
    // the module") pending, thrown after the monitor check.
    std::set<FnName> throwIn;

    // --- misbehaving modules, per function name
    // The call overwrites its input bytes with 0xFF after recording them,
    // so a test sees whether input arrays are given back without copy-back.
    std::set<FnName> scribbleOnInput;

    // Bring everything back to the defaults above (a fresh script, an empty log).
    void reset();
    // Another user of the module closes sessions under their user: every one open (as its
    // C_CloseAllSessions would), or one of them.
    void closeAllUnder();
    void closeUnder(CK_SESSION_HANDLE session);
    // The sessions open now (openSessions without those closed under their user since).
    size_t openCount();
    // The log entries of one function.
    std::vector<Call> callsOf(const FnName& fn);
    size_t countOf(const FnName& fn);
};

}  // namespace fake

extern "C" fake::State* fake_state();

#endif

// The members of fake::State: the default script and the log queries.
// Compiled into the fake and into the `fakecontrol` library of the tests,
// which call them on the State they get through `fake_state`.
#include "fake_module.h"
#include "p11_functions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace fake {

namespace {

// PKCS#11 text fields are blank-padded and not terminated.
template <size_t N>
void blankPad(unsigned char (&field)[N], const char* text) {
    // The field is blanked first and the text laid over it, so no terminator is ever written.
    // "Fake Slot" in the 64-byte slotDescription gives 9 characters and 55 blanks; a text longer
    // than N is cut at N.
    std::memset(field, ' ', N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

CK_INFO defaultInfo() {
    CK_INFO i{};
    i.cryptokiVersion = {2, 20};
    blankPad(i.manufacturerID, "Fake Maker");
    i.flags = 0;
    blankPad(i.libraryDescription, "Fake Module");
    i.libraryVersion = {1, 0};
    return i;
}

CK_SLOT_INFO defaultSlotInfo() {
    CK_SLOT_INFO s{};
    blankPad(s.slotDescription, "Fake Slot");
    blankPad(s.manufacturerID, "Fake Maker");
    s.flags = CKF_TOKEN_PRESENT;
    s.hardwareVersion = {3, 1};
    s.firmwareVersion = {1, 5};
    return s;
}

// Distinct numbers, so that a value passed in the wrong position shows.
CK_TOKEN_INFO defaultTokenInfo() {
    CK_TOKEN_INFO t{};
    blankPad(t.label, "Fake Token");
    blankPad(t.manufacturerID, "Fake Maker");
    blankPad(t.model, "Fake Model");
    blankPad(t.serialNumber, "0001");
    t.flags = CKF_TOKEN_INITIALIZED | CKF_LOGIN_REQUIRED;
    t.ulMaxSessionCount = 16;
    t.ulSessionCount = 1;
    t.ulMaxRwSessionCount = 8;
    t.ulRwSessionCount = 2;
    t.ulMaxPinLen = 50;
    t.ulMinPinLen = 4;
    t.ulTotalPublicMemory = 32768;
    t.ulFreePublicMemory = 16384;
    t.ulTotalPrivateMemory = 65536;
    t.ulFreePrivateMemory = 8192;
    t.hardwareVersion = {2, 3};
    t.firmwareVersion = {4, 5};
    // Sixteen characters fill this field exactly, so no blanks are left: the digits of date and
    // time, then two zeros that PKCS#11 reserves.
    blankPad(t.utcTime, "2024010112000000");
    return t;
}

CK_SESSION_INFO defaultSessionInfo() {
    CK_SESSION_INFO s{};
    s.slotID = 1;
    s.state = CKS_RW_USER_FUNCTIONS;
    s.flags = CKF_SERIAL_SESSION | CKF_RW_SESSION;
    s.ulDeviceError = 7;
    return s;
}

}  // namespace

// Looks the name up in both member lists and throws when neither has it, so a misspelled name in a
// test fails loudly instead of matching no calls in callsOf or countOf. Null becomes an empty
// string first, since a std::string must not be built from a null pointer.
FnName::FnName(const char* name) : name_(name != nullptr ? name : "") {
    for (const char* member : p11names::all) {
        if (name_ == member) return;
    }
    for (const char* member : p11names::all3) {
        if (name_ == member) return;
    }
    throw std::invalid_argument("the fake has no function \"" + name_ + "\": no CK_FUNCTION_LIST or CK_FUNCTION_LIST_3_0 member has that name");
}

// Holds the mutex to the end, so a thread that takes the same mutex meets the old script or the
// new one, not a mixture.
void State::reset() {
    std::lock_guard<std::recursive_mutex> g(mutex);
    calls.clear();

    getFunctionListRv = CKR_OK;
    getFunctionListNull = false;
    listVersion = {2, 20};
    interfaceVersions.clear();
    interfaceRequests.clear();

    oneShotRv.clear();
    stickyRv.clear();

    initMode = InitMode::AcceptOsLocking;
    initRv = CKR_OK;
    reservedTaken = false;

    info = defaultInfo();
    // Slot 1 is the only slot and holds the token; eventSlot and the slotID of defaultSessionInfo
    // name the same number, so change them together.
    slots = {1};
    slotsWithToken = {1};
    reportedListCount = 0;
    slotInfo = defaultSlotInfo();
    tokenInfo = defaultTokenInfo();
    // The types listed here are the keys of mechanismInfo below; a type added to one of them alone
    // would leave the two answers in disagreement.
    mechanisms = {CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_RSA_PKCS, CKM_SHA_1, CKM_AES_CBC};
    mechanismInfo = {
        {CKM_RSA_PKCS_KEY_PAIR_GEN, {512, 4096, CKF_HW | CKF_GENERATE_KEY_PAIR}},
        {CKM_RSA_PKCS, {512, 4096, CKF_ENCRYPT | CKF_DECRYPT | CKF_SIGN | CKF_VERIFY}},
        {CKM_SHA_1, {0, 0, CKF_DIGEST}},
        {CKM_AES_CBC, {16, 32, CKF_ENCRYPT | CKF_DECRYPT | CKF_WRAP | CKF_UNWRAP}},
    };
    sessionInfo = defaultSessionInfo();
    nextSession = 0x100;
    // No handle is below 0, so nothing counts as closed until closeAllUnder moves this limit up.
    closedBelow = 0;
    closedSessions.clear();
    openSessions.clear();
    peakSessions = 0;
    eventSlot = 1;
    eventPending = false;
    blockingWaitBlocks = false;
    finalized = false;

    outputs.clear();

    objects.clear();
    sensitive.clear();
    nestedTemplates.clear();
    sizeQueryLen.clear();
    scribbleOnInput.clear();
    createRefused.clear();
    nextObject = 0x1000;
    nextPublicKey = 0x2000;
    nextPrivateKey = 0x2001;
    objectSize = 64;
    findResults.clear();
    matches.clear();
    findPos = 0;

    parameterWrites.clear();
    parameterPeeks.clear();
    captureExtent = 0;

    delayMicros.clear();
    inside = 0;
    maxInside = 0;

    releaseMonitorIn.clear();
    throwIn.clear();
}

// Closes by moving the limit instead of listing handles: with nextSession at 0x103, the handles
// 0x100 to 0x102 fall below it, while 0x103, the next one, does not.
void State::closeAllUnder() {
    std::lock_guard<std::recursive_mutex> g(mutex);
    closedBelow = nextSession;
    openSessions.clear();
}

// Only a handle that was open moves to closedSessions; an unknown one, or a second close, changes
// nothing.
void State::closeUnder(CK_SESSION_HANDLE session) {
    std::lock_guard<std::recursive_mutex> g(mutex);
    if (openSessions.erase(session) > 0) closedSessions.insert(session);
}

// Not a pure query: it first drops the handles below closedBelow, which works because openSessions
// is ordered. With 0x100, 0x101 and 0x102 open and the limit at 0x102, one remains.
size_t State::openCount() {
    std::lock_guard<std::recursive_mutex> g(mutex);
    // a test may raise closedBelow itself
    openSessions.erase(openSessions.begin(), openSessions.lower_bound(closedBelow));
    return openSessions.size();
}

// Returns copies in log order, so the result stays usable after later calls or a reset().
std::vector<Call> State::callsOf(const FnName& fn) {
    std::lock_guard<std::recursive_mutex> g(mutex);
    std::vector<Call> out;
    for (const Call& c : calls) {
        if (c.fn == fn.str()) out.push_back(c);
    }
    return out;
}

size_t State::countOf(const FnName& fn) {
    std::lock_guard<std::recursive_mutex> g(mutex);
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.fn == fn.str(); }));
}

}  // namespace fake

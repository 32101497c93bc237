// Self-test of the fake module, without a JVM: loads the built library the
// way the binding does and checks the behaviour the binding's tests rely on.
#include "fake_module.h"
#include "p11_functions.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// Loads the built module with dlopen and drives it through its PKCS #11 function list, while a
// second exported symbol gives access to its internal state. A test writes scripts into that state
// (return codes, outputs, delays, stored objects), makes calls through the list, then checks both
// what the caller received and what the state logged. The module is loaded once and shared by the
// tests of the fixture, so the state is reset before each test body runs. Where the log is
// examined, position counts: a call that was refused still takes its place in it.
struct Module {
    CK_FUNCTION_LIST_PTR list = nullptr;
    fake::State* state = nullptr;
};

// Never closed, like the binding's modules.
Module load(const std::string& path, int mode) {
    Module m;
    // A failed load returns a Module with both pointers null, and a missing symbol leaves its own
    // pointer null. Nothing is reported here, so the caller has to check both members.
    void* h = dlopen(path.c_str(), mode);
    if (h == nullptr) return m;
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList"));
    auto getState = reinterpret_cast<fake::State* (*)()>(dlsym(h, "fake_state"));
    if (getList != nullptr) getList(&m.list);
    if (getState != nullptr) m.state = getState();
    return m;
}

// Fixture that gives each test the function list and the state of one shared module. A fatal
// failure in SetUp makes googletest skip the test body, so tests can use f() and st() without null
// checks.
class Fake : public ::testing::Test {
protected:
    static Module& module() {
        // The function-local static loads the module on first use and keeps the result, even a
        // failed one, for the rest of the process.
        static Module m = load(FAKE_MODULE_PATH, RTLD_NOW);
        return m;
    }
    void SetUp() override {
        ASSERT_NE(module().list, nullptr) << dlerror();
        ASSERT_NE(module().state, nullptr);
        // The state outlives a single test, so without this reset scripts and logged calls of an
        // earlier test would leak into the next.
        st().reset();
    }
    CK_FUNCTION_LIST& f() { return *module().list; }
    fake::State& st() { return *module().state; }
};

TEST_F(Fake, ListIsCompleteAndScripted) {
    // The list starts with a version and padding before its first pointer, so counting starts at
    // C_Initialize. With 8-byte pointers that is (552 - 8) / 8 = 68 entries.
    constexpr size_t first = offsetof(CK_FUNCTION_LIST, C_Initialize);
    constexpr size_t count = (sizeof(CK_FUNCTION_LIST) - first) / sizeof(void*);
    ASSERT_EQ(count, 68u);
    const auto* entries = reinterpret_cast<const unsigned char*>(&f()) + first;
    for (size_t i = 0; i < count; ++i) {
        void* p = nullptr;
        // Copying the bytes reads any entry as a plain pointer without naming the member or its
        // function type.
        std::memcpy(&p, entries + i * sizeof p, sizeof p);
        EXPECT_NE(p, nullptr) << "entry " << i;
    }

    CK_FUNCTION_LIST_PTR l = nullptr;
    // The list was already fetched when the module was loaded, so the version set here must show
    // up through a later call.
    st().listVersion = {3, 0};
    ASSERT_EQ(f().C_GetFunctionList(&l), CKR_OK);
    EXPECT_EQ(l->version.major, 3);
    // CKR_OK together with a null list is a case of its own: a caller cannot take the return code
    // alone as proof that it has a list.
    st().getFunctionListNull = true;
    EXPECT_EQ(f().C_GetFunctionList(&l), CKR_OK);
    EXPECT_EQ(l, nullptr);
    st().getFunctionListRv = CKR_HOST_MEMORY;
    EXPECT_EQ(f().C_GetFunctionList(&l), CKR_HOST_MEMORY);
    // None of the C_GetFunctionList calls above may appear in the log, which keeps call positions
    // in other tests independent of how the list was fetched.
    EXPECT_TRUE(st().calls.empty());

    // A second library that loads but lacks the entry point, so a missing symbol can be told apart
    // from a failed load.
    void* nogfl = dlopen(NOGFL_PATH, RTLD_NOW);
    ASSERT_NE(nogfl, nullptr) << dlerror();
    EXPECT_EQ(dlsym(nogfl, "C_GetFunctionList"), nullptr);
}

// Calls an entry with every argument zero: null pointers, zero lengths.
template <class... Args>
CK_RV callWithZeros(CK_RV (*entry)(Args...)) {
    // Args is deduced from the entry's own signature, so one helper fits functions of differing
    // parameter lists. Args{} gives null for a pointer and 0 for an integer.
    return entry(Args{}...);
}

// Each entry of the list is scripted and logged under its member's name,
// so a fault set for one function fires in that function alone.
TEST_F(Fake, EveryEntryAnswersUnderItsMembersName) {
    // With a sticky error on each name, the scripted code must come back before a function gets to
    // judge its null arguments.
    for (const char* name : p11names::all) st().stickyRv[name] = CKR_DEVICE_ERROR;
    const auto check = [&](const std::string& name, auto entry) {
        if (name == "C_GetFunctionList") return;  // not logged, not scripted by stickyRv
        SCOPED_TRACE(name);
        const size_t before = st().calls.size();
        EXPECT_EQ(callWithZeros(entry), CKR_DEVICE_ERROR);
        // Fatal, because back() on an empty log would be undefined. Inside the lambda it leaves
        // only this check, not the whole test.
        ASSERT_EQ(st().calls.size(), before + 1);
        EXPECT_EQ(st().calls.back().fn, name);
    };
// The same token yields both the string and the member, so the expected name cannot drift from the
// entry that is called.
#define FAKE_CHECK_ENTRY(name, shape, params) check(#name, f().name);
    // The total checked afterwards is one less than the number of names, because C_GetFunctionList
    // is not logged.
    KRYVEL_P11_FUNCTIONS(FAKE_CHECK_ENTRY)
#undef FAKE_CHECK_ENTRY
    EXPECT_EQ(st().calls.size(), std::size(p11names::all) - 1);
}

using OutputCall = std::function<CK_RV(CK_FUNCTION_LIST&, CK_BYTE_PTR, CK_ULONG_PTR)>;

TEST_F(Fake, OutputsFollowTheSizeQueryRules) {
    // Static, so that the captureless lambdas below can use these objects without capturing them.
    static CK_BYTE input[2] = {9, 9};
    static CK_MECHANISM wrap = {CKM_AES_KEY_WRAP, nullptr, 0};
    const std::pair<const char*, OutputCall> cases[] = {
        {"C_Encrypt", [](auto& f, auto o, auto n) { return f.C_Encrypt(1, input, 2, o, n); }},
        {"C_DecryptFinal", [](auto& f, auto o, auto n) { return f.C_DecryptFinal(1, o, n); }},
        {"C_Sign", [](auto& f, auto o, auto n) { return f.C_Sign(1, input, 2, o, n); }},
        {"C_VerifyRecover", [](auto& f, auto o, auto n) { return f.C_VerifyRecover(1, input, 2, o, n); }},
        {"C_SignEncryptUpdate",
         [](auto& f, auto o, auto n) { return f.C_SignEncryptUpdate(1, input, 2, o, n); }},
        {"C_GetOperationState", [](auto& f, auto o, auto n) { return f.C_GetOperationState(1, o, n); }},
        {"C_WrapKey", [](auto& f, auto o, auto n) { return f.C_WrapKey(1, &wrap, 2, 3, o, n); }},
    };
    for (const auto& [fn, call] : cases) {
        SCOPED_TRACE(fn);
        // Each case starts from an empty log, which the fixed positions 0 to 3 checked at the end
        // of the loop depend on.
        st().reset();
        st().outputs[fn] = {{1, 2, 3}};
        CK_BYTE buf[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

        // A null buffer asks for the size: the call succeeds and len becomes 3. The scripted
        // output is not used up by this, so the next two calls see the same three bytes.
        CK_ULONG len = 0;
        EXPECT_EQ(call(f(), nullptr, &len), CKR_OK);
        EXPECT_EQ(len, 3u);
        // Two bytes of room for three: the call fails, still reports the needed 3, and must leave
        // the buffer as it was.
        len = 2;
        EXPECT_EQ(call(f(), buf, &len), CKR_BUFFER_TOO_SMALL);
        EXPECT_EQ(len, 3u);
        EXPECT_EQ(buf[0], 0xEE);
        // With room for five, three bytes are written and len drops from 5 to 3. The two 0xEE
        // bytes behind them show that nothing past the output is touched.
        len = 5;
        EXPECT_EQ(call(f(), buf, &len), CKR_OK);
        EXPECT_EQ(len, 3u);
        EXPECT_EQ(fake::Bytes(buf, buf + 5), (fake::Bytes{1, 2, 3, 0xEE, 0xEE}));

        // Without a script the output is empty, yet the call succeeds. len still holds 3 from the
        // previous call, which is why the fourth logged capacity is 3.
        st().outputs.clear();
        EXPECT_EQ(call(f(), buf, &len), CKR_OK);
        EXPECT_EQ(len, 0u);

        // The log holds the capacity as it was on entry, not the length the function wrote back.
        // The four calls therefore show 0, 2, 5 and 3.
        const auto calls = st().callsOf(fn);
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_TRUE(calls[0].outNull);
        EXPECT_EQ(calls[0].outCapacity, 0u);
        EXPECT_FALSE(calls[1].outNull);
        EXPECT_EQ(calls[1].outCapacity, 2u);
        EXPECT_EQ(calls[2].outCapacity, 5u);
        EXPECT_EQ(calls[3].outCapacity, 3u);
    }
}

TEST_F(Fake, GenerateRandomFillsExactlyTheLength) {
    CK_BYTE buf[6] = {};
    // A script shorter than the request is repeated: 1, 2 asked for five bytes gives 1, 2, 1, 2,
    // 1. The sixth byte stays 0 because it lies outside the request.
    st().outputs["C_GenerateRandom"] = {{1, 2}};
    ASSERT_EQ(f().C_GenerateRandom(1, buf, 5), CKR_OK);
    EXPECT_EQ(fake::Bytes(buf, buf + 6), (fake::Bytes{1, 2, 1, 2, 1, 0}));

    st().outputs.clear();
    ASSERT_EQ(f().C_GenerateRandom(1, buf, 3), CKR_OK);
    // Unscripted bytes follow a fixed pattern, here 0xA5 xor the index: 0xA5, 0xA4, 0xA7. The
    // trailing 2 is left over from the first call and shows that only three bytes were written.
    EXPECT_EQ(fake::Bytes(buf, buf + 4), (fake::Bytes{0xA5, 0xA4, 0xA7, 2}));
    EXPECT_EQ(st().calls.back().args, (std::vector<CK_ULONG>{1, 3}));
}

// A key that names no function of the list would never fire: it is refused
// where the test writes it, for every kind of per-function entry.
TEST_F(Fake, ScriptKeysMustNameAFunctionOfTheList) {
    // Each entry pairs a name for the failure message with one way of using a key. countOf is
    // among them because a misspelt name there would otherwise just count zero and let a test
    // pass.
    const std::vector<std::pair<const char*, std::function<void(const char*)>>> entries = {
        {"oneShotRv", [&](const char* k) { st().oneShotRv[k] = {CKR_DEVICE_ERROR}; }},
        {"stickyRv", [&](const char* k) { st().stickyRv[k] = CKR_DEVICE_ERROR; }},
        {"outputs", [&](const char* k) { st().outputs[k] = {{1}}; }},
        {"parameterWrites", [&](const char* k) { st().parameterWrites[k].push_back({}); }},
        {"parameterPeeks", [&](const char* k) { st().parameterPeeks[k].push_back({}); }},
        {"delayMicros", [&](const char* k) { st().delayMicros[k] = 1; }},
        {"releaseMonitorIn", [&](const char* k) { st().releaseMonitorIn.insert(k); }},
        {"throwIn", [&](const char* k) { st().throwIn.insert(k); }},
        {"scribbleOnInput", [&](const char* k) { st().scribbleOnInput.insert(k); }},
        {"countOf", [&](const char* k) { st().countOf(k); }},
    };
    for (const auto& [what, use] : entries) {
        // The near misses cover a dropped letter, wrong case, a trailing space, a missing prefix
        // and a valid name with a suffix, so matching has to be exact.
        for (const char* misspelt : {"C_Logn", "c_login", "C_Login ", "Login", "", "C_GetFunctionListEx"}) {
            EXPECT_THROW(use(misspelt), std::invalid_argument) << what << "[\"" << misspelt << "\"]";
        }
        // C_GetFunctionList is accepted as a key although stickyRv does not act on it, since the
        // check is about membership in the list.
        for (const char* member : {"C_Initialize", "C_GetFunctionList", "C_Login", "C_WaitForSlotEvent"}) {
            EXPECT_NO_THROW(use(member)) << what << "[\"" << member << "\"]";
        }
    }
    try {
        // The exception must quote the offending key, so that the author of a test can find the
        // typo from the message.
        st().stickyRv["C_Logn"] = CKR_DEVICE_ERROR;
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("\"C_Logn\""), std::string::npos) << e.what();
    }
    st().reset();
}

TEST_F(Fake, OneShotCodesComeFirstThenTheStickyCode) {
    // The queue is consumed in order, one code per call, and the sticky code answers once it is
    // empty. Four calls give the two one-shot codes and then CKR_SESSION_COUNT twice.
    st().oneShotRv["C_OpenSession"] = {CKR_TOKEN_NOT_PRESENT, CKR_DEVICE_ERROR};
    st().stickyRv["C_OpenSession"] = CKR_SESSION_COUNT;
    const CK_RV expected[] = {CKR_TOKEN_NOT_PRESENT, CKR_DEVICE_ERROR, CKR_SESSION_COUNT,
                              CKR_SESSION_COUNT};
    CK_SESSION_HANDLE h = 0;
    for (CK_RV rv : expected) EXPECT_EQ(f().C_OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, &h), rv);
    EXPECT_EQ(h, 0u);  // scripted answers skip the toy behaviour

    // Clearing the sticky code is enough here, because the one-shot codes were used up by the
    // loop.
    st().stickyRv.clear();
    EXPECT_EQ(f().C_OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
    // The first successful open gets 0x100, so the four refused calls used up no handle. They do
    // count as calls, hence 5 below.
    EXPECT_EQ(h, 0x100u);
    EXPECT_EQ(st().countOf("C_OpenSession"), 5u);
    EXPECT_EQ(st().calls.back().args, (std::vector<CK_ULONG>{1, CKF_SERIAL_SESSION}));
}

TEST_F(Fake, WithoutJvmTheMonitorIsUnknown) {
    f().C_Logout(1);
    ASSERT_EQ(st().calls.size(), 1u);
    // monitorKnown tells whether monitorHeld means anything: without a JVM both are false, and a
    // false monitorHeld alone would be ambiguous.
    EXPECT_FALSE(st().calls[0].monitorKnown);
    EXPECT_FALSE(st().calls[0].monitorHeld);
}

TEST_F(Fake, InitializeFollowsItsMode) {
    auto mutex = [](CK_VOID_PTR_PTR) -> CK_RV { return CKR_OK; };
    CK_C_INITIALIZE_ARGS osLocking{nullptr, nullptr, nullptr, nullptr, CKF_OS_LOCKING_OK, nullptr};
    // PKCS #11 wants the four mutex callbacks supplied either all together or not at all, so
    // giving one of them is answered with CKR_ARGUMENTS_BAD.
    CK_C_INITIALIZE_ARGS oneMutex{mutex, nullptr, nullptr, nullptr, 0, nullptr};
    struct Case {
        fake::InitMode mode;
        CK_C_INITIALIZE_ARGS* args;
        CK_RV rv;
    } cases[] = {
        {fake::InitMode::AcceptOsLocking, &osLocking, CKR_OK},
        {fake::InitMode::CantLockThenOk, &osLocking, CKR_CANT_LOCK},
        {fake::InitMode::CantLockThenOk, nullptr, CKR_OK},
        {fake::InitMode::Fail, nullptr, CKR_GENERAL_ERROR},
        {fake::InitMode::AcceptOsLocking, &oneMutex, CKR_ARGUMENTS_BAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // The reset also separates the two CantLockThenOk cases: each is the first call on a fresh
        // state, so the answer depends on whether arguments are passed and not on how many
        // attempts came before.
        st().reset();
        st().initMode = c.mode;
        // Set in each case, but expected back only under InitMode::Fail. The other modes have to
        // ignore it.
        st().initRv = CKR_GENERAL_ERROR;
        EXPECT_EQ(f().C_Initialize(c.args), c.rv);
        const fake::Call& call = st().calls.at(0);
        EXPECT_EQ(call.initArgsNull, c.args == nullptr);
        EXPECT_EQ(call.initFlags, c.args ? c.args->flags : 0);
        // True for null arguments too, and false as soon as a single callback is given.
        EXPECT_EQ(call.initMutexesNull, c.args != &oneMutex);
    }
}

// A mechanism laid out as the binding lays it out: the CK_MECHANISM, then
// at +24 a 48-byte structure, then an 8-byte area its first word points to.
TEST_F(Fake, MechanismParameterIsCapturedWithOffsetsAndWrittenBack) {
    alignas(16) CK_BYTE block[24 + 48 + 8] = {};
    CK_BYTE* param = block + 24;
    CK_ULONG outside = 0;
    // Six 8-byte words fill the 48-byte structure. Counted from param, the area starts at 48 and
    // ends at 56, which is also the end of the block.
    const uintptr_t words[6] = {
        reinterpret_cast<uintptr_t>(param + 48),  // the area
        8,                                        // a length
        0,                                        // a null pointer
        reinterpret_cast<uintptr_t>(param + 56),  // an empty area at the end
        5,
        reinterpret_cast<uintptr_t>(&outside),    // not in the block: kept
    };
    std::memcpy(param, words, sizeof words);
    std::memset(param + 48, 0x11, 8);
    CK_MECHANISM mech{CKM_PBE_SHA1_DES3_EDE_CBC, param, 48};
    // The CK_MECHANISM goes to the start of the block, so its parameter pointer leads to a place
    // 24 bytes further on in the same memory.
    std::memcpy(block, &mech, sizeof mech);
    auto* m = reinterpret_cast<CK_MECHANISM*>(block);

    // Extends the capture past the declared parameter length of 48 to take in the 8-byte area as
    // well, which gives the 56 bytes checked below.
    st().captureExtent = 56;
    // Each write is a path, an offset and the bytes. A path lists the offsets of pointers to
    // follow, and an empty path stays in the structure. Offset 32 there falls in the word holding
    // the length 5, so no pointer is overwritten.
    st().parameterWrites["C_EncryptInit"] = {
        {{0}, 0, fake::Bytes(8, 0xAA)},  // through the first word
        {{16}, 0, {0xBB}},               // through the null word: skipped
        {{}, 32, {0xCC}},                // into the structure itself
    };
    // The first call is refused and must write nothing. The writes stay scripted, so the second
    // call carries them out.
    st().oneShotRv["C_EncryptInit"] = {CKR_KEY_HANDLE_INVALID};
    ASSERT_EQ(f().C_EncryptInit(1, m, 2), CKR_KEY_HANDLE_INVALID);
    EXPECT_EQ(param[48], 0x11);  // nothing written on failure
    ASSERT_EQ(f().C_EncryptInit(1, m, 2), CKR_OK);
    EXPECT_EQ(fake::Bytes(param + 48, param + 56), fake::Bytes(8, 0xAA));
    EXPECT_EQ(param[32], 0xCC);

    // This is the refused call, whose capture still shows the area filled with 0x11. The bytes
    // written by the second call cannot appear in it.
    const fake::Call& c = st().calls.at(0);
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{1, 2}));
    EXPECT_TRUE(c.hasMechanism);
    EXPECT_EQ(c.mechanism, CKM_PBE_SHA1_DES3_EDE_CBC);
    EXPECT_EQ(c.parameterLen, 48u);
    // The distance from the CK_MECHANISM to its parameter, here the 24 bytes between the start of
    // the block and param.
    EXPECT_EQ(c.parameterOffset, 24);
    ASSERT_EQ(c.parameter.size(), 56u);
    uintptr_t seen[6];
    std::memcpy(seen, c.parameter.data(), sizeof seen);
    // Pointers into the block are logged as offsets from the parameter, so param + 48 becomes 48.
    // One that points exactly at the end, param + 56, still counts as inside and becomes 56.
    // Lengths, null and the outside pointer keep their values.
    EXPECT_EQ(seen[0], 48u);
    EXPECT_EQ(seen[1], 8u);
    EXPECT_EQ(seen[2], 0u);
    EXPECT_EQ(seen[3], 56u);
    EXPECT_EQ(seen[4], 5u);
    EXPECT_EQ(seen[5], words[5]);
    EXPECT_EQ(fake::Bytes(c.parameter.begin() + 48, c.parameter.end()), fake::Bytes(8, 0x11));
}

// Peeks follow the same walk and read before the parameter writes.
TEST_F(Fake, MechanismParameterPeeksReadWhereThePointersLead) {
    alignas(16) CK_BYTE block[24 + 24 + 8] = {};
    CK_BYTE* param = block + 24;
    CK_ULONG outside = 77;
    const uintptr_t words[3] = {
        reinterpret_cast<uintptr_t>(param + 24),  // the area
        0,                                        // a null pointer
        reinterpret_cast<uintptr_t>(&outside),    // not in the block
    };
    std::memcpy(param, words, sizeof words);
    std::memset(param + 24, 0x11, 8);
    CK_MECHANISM mech{CKM_TLS_PRF, param, 24};
    std::memcpy(block, &mech, sizeof mech);

    // Aimed at the same area as the first peek, so the order of reading and writing becomes
    // visible.
    st().parameterWrites["C_DeriveKey"] = {{{0}, 0, fake::Bytes(8, 0xAA)}};
    // Each peek is a path, an offset and a number of bytes. The first follows the word at 0 to the
    // area at 24, skips 2 and so reads three bytes at 26.
    st().parameterPeeks["C_DeriveKey"] = {
        {{0}, 2, 3},                              // inside the area, before the write
        {{8}, 0, 4},                              // through the null word: not reached
        {{16}, 0, sizeof(CK_ULONG)},              // outside the block
        {{}, 16, 0},                              // the place only
    };
    CK_OBJECT_HANDLE key = 0;
    ASSERT_EQ(f().C_DeriveKey(1, reinterpret_cast<CK_MECHANISM*>(block), 2, nullptr, 0, &key), CKR_OK);
    // The write did reach byte 26, so the 0x11 seen by the first peek below can only have been
    // read before it.
    EXPECT_EQ(param[26], 0xAA);

    const std::vector<fake::Call::Peek>& peeks = st().calls.at(0).peeks;
    ASSERT_EQ(peeks.size(), 4u);
    EXPECT_TRUE(peeks[0].reached);
    EXPECT_EQ(peeks[0].at, 26);
    EXPECT_EQ(peeks[0].bytes, fake::Bytes(3, 0x11));
    // A null pointer on the path ends the walk: the peek keeps its place in the results but is
    // marked as not reached.
    EXPECT_FALSE(peeks[1].reached);
    EXPECT_TRUE(peeks[1].bytes.empty());
    EXPECT_TRUE(peeks[2].reached);
    // Positions are relative to the parameter even when the pointer leaves the block, so this one
    // may be negative or large.
    EXPECT_EQ(peeks[2].at, reinterpret_cast<CK_BYTE*>(&outside) - param);
    CK_ULONG read = 0;
    ASSERT_EQ(peeks[2].bytes.size(), sizeof read);
    std::memcpy(&read, peeks[2].bytes.data(), sizeof read);
    EXPECT_EQ(read, 77u);
    // A peek of zero bytes still reports its position, which lets a test ask where a path leads
    // without reading anything.
    EXPECT_TRUE(peeks[3].reached);
    EXPECT_EQ(peeks[3].at, 16);
    EXPECT_TRUE(peeks[3].bytes.empty());

    // Without peeks listed a call records none.
    st().parameterPeeks.clear();
    ASSERT_EQ(f().C_DeriveKey(1, reinterpret_cast<CK_MECHANISM*>(block), 2, nullptr, 0, &key), CKR_OK);
    EXPECT_TRUE(st().calls.at(1).peeks.empty());
}

TEST_F(Fake, GetAttributeValueAnswersEveryEntry) {
    constexpr CK_ULONG kNone = CK_UNAVAILABLE_INFORMATION;
    // Negative, so that it cannot be confused with a real buffer of capacity 0.
    constexpr long kNull = -1;  // capacity meaning "pValue null"
    st().objects[7] = {{CKA_LABEL, {'a', 'b', 'c'}}, {CKA_VALUE, {1, 2, 3, 4}},
                       {CKA_PRIVATE_EXPONENT, {5}}};
    st().sensitive[7] = {CKA_PRIVATE_EXPONENT};
    struct Entry {
        CK_ATTRIBUTE_TYPE type;
        long capacity;
        CK_ULONG len;  // expected afterwards
    };
    // A bad entry gets the length kNone while the others are still answered: in "too small" the
    // label arrives although the value, 4 bytes for a capacity of 2, does not. Where a template
    // holds two kinds of fault, the expected code is that of the entry listed first.
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        CK_RV rv;
    } cases[] = {
        {"size query", {{CKA_LABEL, kNull, 3}, {CKA_VALUE, kNull, 4}}, CKR_OK},
        {"fetch", {{CKA_LABEL, 3, 3}, {CKA_VALUE, 8, 4}}, CKR_OK},
        {"too small", {{CKA_LABEL, 8, 3}, {CKA_VALUE, 2, kNone}}, CKR_BUFFER_TOO_SMALL},
        {"unknown", {{CKA_MODULUS, kNull, kNone}, {CKA_VALUE, 2, kNone}}, CKR_ATTRIBUTE_TYPE_INVALID},
        {"sensitive",
         {{CKA_PRIVATE_EXPONENT, kNull, kNone}, {CKA_MODULUS, kNull, kNone}, {CKA_LABEL, kNull, 3}},
         CKR_ATTRIBUTE_SENSITIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears only the log. A full reset would also drop the stored object that the cases
        // share.
        st().calls.clear();
        std::vector<std::vector<CK_BYTE>> buffers;
        std::vector<CK_ATTRIBUTE> t;
        // The buffers are all created before the template takes their addresses, and they have to
        // outlive the call because the attributes merely point into them.
        for (const Entry& e : c.entries) buffers.emplace_back(e.capacity > 0 ? e.capacity : 0, 0xEE);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const Entry& e = c.entries[i];
            t.push_back({e.type, e.capacity == kNull ? nullptr : buffers[i].data(),
                         e.capacity == kNull ? 0 : static_cast<CK_ULONG>(e.capacity)});
        }
        EXPECT_EQ(f().C_GetAttributeValue(1, 7, t.data(), t.size()), c.rv);
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i].ulValueLen, c.entries[i].len) << "entry " << i;
            // A length of kNone would send the range far past the buffer, and a size query has no
            // bytes to compare, so both are left out.
            if (t[i].pValue != nullptr && t[i].ulValueLen != kNone) {
                EXPECT_EQ(fake::Bytes(buffers[i].begin(), buffers[i].begin() + t[i].ulValueLen),
                          st().objects[7][t[i].type]);
            }
        }
        // Recorded as given, without value bytes.
        const fake::Call& call = st().calls.at(0);
        ASSERT_EQ(call.templates.size(), 1u);
        ASSERT_EQ(call.templates[0].size(), c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(call.templates[0][i].valueNull, c.entries[i].capacity == kNull);
            // Compared with the capacity from the case, since the call has by now overwritten
            // ulValueLen in the template.
            EXPECT_EQ(call.templates[0][i].len, c.entries[i].capacity == kNull ? 0u : CK_ULONG(c.entries[i].capacity));
            EXPECT_TRUE(call.templates[0][i].bytes.empty());
        }
    }
}

TEST_F(Fake, FindObjectsHandsOutChunks) {
    st().findResults = {0x10, 0x11, 0x12};
    ASSERT_EQ(f().C_FindObjectsInit(1, nullptr, 0), CKR_OK);
    CK_OBJECT_HANDLE found[2] = {};
    // Starts at 99 so that a call which fails to store its count is noticed, above all in the last
    // round, where 0 is expected.
    CK_ULONG n = 99;
    // Three results handed out two at a time: a full chunk, the remaining one, then an empty chunk
    // that marks the end.
    const std::vector<CK_OBJECT_HANDLE> expected[] = {{0x10, 0x11}, {0x12}, {}};
    for (const auto& chunk : expected) {
        ASSERT_EQ(f().C_FindObjects(1, found, 2, &n), CKR_OK);
        EXPECT_EQ(std::vector<CK_OBJECT_HANDLE>(found, found + n), chunk);
    }
    EXPECT_TRUE(st().calls.at(0).templateNull.at(0));
}

// Unscripted, a search finds the stored objects that hold every attribute of
// its template with the same bytes; a scripted list still wins.
TEST_F(Fake, UnscriptedSearchFindsStoredObjectsByTheirAttributes) {
    CK_OBJECT_CLASS data = CKO_DATA, key = CKO_SECRET_KEY;
    char a[] = "a", b[] = "b", ab[] = "ab";
    auto object = [&](CK_OBJECT_CLASS& cls, char* label, CK_ULONG len) {
        CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_LABEL, label, len}};
        CK_OBJECT_HANDLE h = 0;
        // EXPECT instead of ASSERT, because googletest's fatal assertions return without a value
        // and this lambda returns a handle.
        EXPECT_EQ(f().C_CreateObject(1, t, 2, &h), CKR_OK);
        return h;
    };
    const CK_OBJECT_HANDLE dataA = object(data, a, 1), dataB = object(data, b, 1), keyA = object(key, a, 1),
                           dataAb = object(data, ab, 2);
    auto search = [&](CK_ATTRIBUTE* t, CK_ULONG n) {
        EXPECT_EQ(f().C_FindObjectsInit(1, t, n), CKR_OK);
        std::vector<CK_OBJECT_HANDLE> all;
        CK_OBJECT_HANDLE found[1] = {};
        CK_ULONG count = 0;
        // Fetches one handle per call until the count is 0. The limit of 10 stops the loop if the
        // module should never report an end.
        do {
            EXPECT_EQ(f().C_FindObjects(1, found, 1, &count), CKR_OK);
            all.insert(all.end(), found, found + count);
        } while (count > 0 && all.size() < 10);
        EXPECT_EQ(f().C_FindObjectsFinal(1), CKR_OK);
        return all;
    };
    CK_ATTRIBUTE byClass[] = {{CKA_CLASS, &data, sizeof data}};
    CK_ATTRIBUTE byLabel[] = {{CKA_LABEL, a, 1}};
    CK_ATTRIBUTE byBoth[] = {{CKA_LABEL, a, 1}, {CKA_CLASS, &data, sizeof data}};
    CK_ATTRIBUTE byPrefix[] = {{CKA_LABEL, ab, 1}};  // "a": the label "ab" is no match
    CK_ATTRIBUTE byMissing[] = {{CKA_VALUE, a, 1}};
    EXPECT_EQ(search(byClass, 1), (std::vector<CK_OBJECT_HANDLE>{dataA, dataB, dataAb}));
    EXPECT_EQ(search(byLabel, 1), (std::vector<CK_OBJECT_HANDLE>{dataA, keyA}));
    EXPECT_EQ(search(byBoth, 2), (std::vector<CK_OBJECT_HANDLE>{dataA}));
    EXPECT_EQ(search(byPrefix, 1), (std::vector<CK_OBJECT_HANDLE>{dataA, keyA}));
    EXPECT_EQ(search(byMissing, 1), (std::vector<CK_OBJECT_HANDLE>{}));
    // An empty template sets no condition, so each stored object matches. The results come in
    // order of creation.
    EXPECT_EQ(search(nullptr, 0), (std::vector<CK_OBJECT_HANDLE>{dataA, dataB, keyA, dataAb}));

    ASSERT_EQ(f().C_DestroyObject(1, dataA), CKR_OK);
    EXPECT_EQ(search(byBoth, 2), (std::vector<CK_OBJECT_HANDLE>{}));
    // The scripted handle belongs to no stored object, which shows that the list is returned
    // without comparing it with the template.
    st().findResults = {0x77};
    EXPECT_EQ(search(byClass, 1), (std::vector<CK_OBJECT_HANDLE>{0x77}));
}

TEST_F(Fake, CountsItsOpenSessionsAndClosesThemUnderTheirUser) {
    auto open = [&] {
        CK_SESSION_HANDLE h = 0;
        EXPECT_EQ(f().C_OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
        return h;
    };
    CK_SESSION_INFO info;
    const CK_SESSION_HANDLE a = open(), b = open(), c = open();
    EXPECT_EQ(st().openCount(), 3u);
    ASSERT_EQ(f().C_CloseSession(b), CKR_OK);
    EXPECT_EQ(st().openCount(), 2u);
    EXPECT_EQ(f().C_GetSessionInfo(b, &info), CKR_OK) << "closed by its user, the handle is not checked";

    // another user closes one: it answers no more, the others do
    st().closeUnder(a);
    EXPECT_EQ(st().openCount(), 1u);
    EXPECT_EQ(f().C_GetSessionInfo(a, &info), CKR_SESSION_HANDLE_INVALID);
    // A session closed by another user is already gone from the count, so closing it again fails
    // and the count stays at 1.
    EXPECT_EQ(f().C_CloseSession(a), CKR_SESSION_HANDLE_INVALID);
    EXPECT_EQ(f().C_GetSessionInfo(c, &info), CKR_OK);
    EXPECT_EQ(st().openCount(), 1u);

    // then all: those opened after still count
    st().closeAllUnder();
    EXPECT_EQ(f().C_DigestInit(c, nullptr), CKR_SESSION_HANDLE_INVALID);
    const CK_SESSION_HANDLE d = open(), e = open();
    EXPECT_EQ(st().openCount(), 2u);
    // Handles rise with each open, so those below e count as closed. That ends d and leaves e as
    // the single open session.
    st().closedBelow = e;  // as a test may set it
    EXPECT_EQ(st().openCount(), 1u);
    EXPECT_EQ(f().C_GetSessionInfo(d, &info), CKR_SESSION_HANDLE_INVALID);
    ASSERT_EQ(f().C_CloseAllSessions(1), CKR_OK);
    EXPECT_EQ(st().openCount(), 0u);
    // The peak stays at 3 from a, b and c. The later opens never brought more than two sessions
    // together at once.
    EXPECT_EQ(st().peakSessions, 3u);
    st().stickyRv["C_CloseSession"] = CKR_DEVICE_ERROR;
    const CK_SESSION_HANDLE g = open();
    EXPECT_EQ(f().C_CloseSession(g), CKR_DEVICE_ERROR);
    EXPECT_EQ(st().openCount(), 1u) << "a failed close ends nothing";
}

TEST_F(Fake, CallsReachTheModuleInParallel) {
    // Each call stays inside the module for 0.2 seconds, long enough for the two threads to
    // overlap. If calls were serialised somewhere, maxInside would remain 1.
    st().delayMicros["C_Logout"] = 200000;
    std::thread a([&] { f().C_Logout(1); });
    std::thread b([&] { f().C_Logout(2); });
    a.join();
    b.join();
    EXPECT_EQ(st().maxInside, 2);
    // Back at 0, so each entry into the module was matched by a leave.
    EXPECT_EQ(st().inside, 0);
    EXPECT_EQ(st().countOf("C_Logout"), 2u);
}

TEST_F(Fake, CopiesUnderOtherNamesHaveStatesOfTheirOwn) {
    namespace fs = std::filesystem;
    auto loadCopy = [](const char* tag, int mode) {
        // The process id keeps test runs at the same time from overwriting each other's copy. A
        // real copy is needed because dlopen returns the existing handle for a file that is
        // already loaded.
        const fs::path copy = fs::temp_directory_path() /
                              ("libfakep11-" + std::string(tag) + "-" + std::to_string(getpid()) + ".so");
        fs::copy_file(FAKE_MODULE_PATH, copy, fs::copy_options::overwrite_existing);
        Module m = load(copy.string(), mode);
        // The file can go as soon as it is loaded: the mapping stays valid after its name is
        // removed.
        fs::remove(copy);
        return m;
    };
    // Were the fake's symbols to leak, the second copy would bind to the
    // first one, loaded into the global scope.
    Module global = loadCopy("global", RTLD_NOW | RTLD_GLOBAL);
    Module local = loadCopy("local", RTLD_NOW);
    ASSERT_NE(global.state, nullptr);
    ASSERT_NE(local.state, nullptr);
    EXPECT_NE(local.list, global.list);
    EXPECT_NE(local.state, global.state);
    global.state->reset();
    local.state->reset();
    local.list->C_Logout(1);
    EXPECT_EQ(local.state->countOf("C_Logout"), 1u);
    EXPECT_EQ(global.state->countOf("C_Logout"), 0u);
    // The fixture's own module is a third instance, and the call made through the local copy must
    // not show up there either.
    EXPECT_EQ(st().countOf("C_Logout"), 0u);
}

}  // namespace

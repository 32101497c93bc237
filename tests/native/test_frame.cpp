// Call serialisation, exceptions, initialisation and finalisation.
#include <atomic>
#include <climits>
#include <thread>

#include "harness.h"

namespace {

jobject getInfo(jobject peer, JNIEnv* env = jenv()) {
    return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInfo>(env, peer);
}

void libInitialize(jobject peer) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libInitialize>(jenv(), peer); }
void libFinalize(jobject peer) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize>(jenv(), peer); }

// Whether the last recorded call of fn ran inside the monitor.
bool lastHeldMonitor(const std::string& fn) {
    auto calls = fakeState().callsOf(fn);
    EXPECT_FALSE(calls.empty()) << fn << " was not called";
    if (calls.empty()) return false;
    EXPECT_TRUE(calls.back().monitorKnown);
    return calls.back().monitorHeld;
}

}  // namespace

using Serialisation = FakeTest;

TEST_F(Serialisation, FollowsTheModulesLocking) {
    {
        ModulePeer m(fakePath());  // loaded, not initialised
        getInfo(m.peer());
        expectNoException();
        EXPECT_TRUE(lastHeldMonitor("C_GetInfo"));

        libInitialize(m.peer());  // accepts OS locking
        expectNoException();
        EXPECT_TRUE(lastHeldMonitor("C_Initialize"));
        getInfo(m.peer());
        expectNoException();
        EXPECT_FALSE(lastHeldMonitor("C_GetInfo"));
    }
    fake().reset();
    fake().initMode = fake::InitMode::CantLockThenOk;
    {
        ModulePeer m(fakePath(), true);
        getInfo(m.peer());
        expectNoException();
        EXPECT_TRUE(lastHeldMonitor("C_GetInfo"));
    }
}

TEST_F(Serialisation, ModuleMissingFromTheTableIsSerialised) {
    // A peer holding a function list that was never loaded through the library.
    jlong list = 0;
    {
        ModulePeer m(fakePath(), true);
        list = m.handle();
    }
    jobject peer = modulePeer(list);
    getInfo(peer);
    expectNoException();
    EXPECT_TRUE(lastHeldMonitor("C_GetInfo"));
}

// C_Finalize runs while libFinalize holds the monitor: the serialised call
// inside it enters the monitor again without deadlocking.
TEST_F(Serialisation, MonitorIsReentrant) {
    fake().initMode = fake::InitMode::CantLockThenOk;
    ModulePeer m(fakePath(), true);
    libFinalize(m.peer());
    expectNoException();
    EXPECT_EQ(fake().countOf("C_Finalize"), 1u);
    EXPECT_TRUE(lastHeldMonitor("C_Finalize"));
}

// Two threads calling a self-locking module are inside it at once; calls
// into a serialised module never overlap.
TEST_F(Serialisation, SelfLockingModulesAreCalledInParallel) {
    for (bool selfLocking : {true, false}) {
        fake().reset();
        fake().initMode = selfLocking ? fake::InitMode::AcceptOsLocking : fake::InitMode::CantLockThenOk;
        fake().delayMicros["C_GetInfo"] = 100000;
        ModulePeer m(fakePath(), true);
        std::atomic<int> failures{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < 3; t++) {
            pool.emplace_back([&] {
                AttachedThread attached;
                for (int i = 0; i < 2; i++) {
                    jobject info = getInfo(m.peer(), attached.env());
                    if (info == nullptr || takePending(attached.env()).any) failures++;
                    attached.env()->DeleteLocalRef(info);
                }
            });
        }
        for (auto& th : pool) th.join();
        EXPECT_EQ(failures.load(), 0);
        if (selfLocking) {
            EXPECT_GE(fake().maxInside, 2) << "self-locking module was serialised";
        } else {
            EXPECT_EQ(fake().maxInside, 1) << "serialised module was entered twice at once";
        }
    }
}

TEST_F(Serialisation, FailingMonitorExitOnlyWritesItsLine) {
    // The fake leaves the monitor itself inside C_Initialize, so the
    // library's own MonitorExit fails.
    fake().releaseMonitorIn.insert("C_Initialize");
    ModulePeer m(fakePath());
    CaptureStderr err;
    libInitialize(m.peer());
    std::string text = err.text();
    EXPECT_NE(text.find("unlock: error - MonitorExit returned rc=-1\n"), std::string::npos) << text;
    expectNoException();

    // The call's CKR_OK was used all the same: the module is now self-locking.
    fake().releaseMonitorIn.clear();
    getInfo(m.peer());
    expectNoException();
    EXPECT_FALSE(lastHeldMonitor("C_GetInfo"));
}

using Exceptions = FakeTest;

// The code Java sees is the low 32 bits of the CK_RV.
TEST_F(Exceptions, CodeFormCarriesTheLow32Bits) {
    struct Case {
        CK_RV rv;
        int code;
    } cases[] = {
        {CKR_PIN_INCORRECT, 160},
        {CKR_CRYPTOKI_ALREADY_INITIALIZED, 0x191},
        {CKR_VENDOR_DEFINED + 1, -2147483647},
        {CKR_VENDOR_DEFINED, INT_MIN},
        {0xFFFFFFFFul, -1},
        {0x1000000A0ul, 160},
    };
    for (const Case& c : cases) {
        fake().reset();
        fake().initMode = fake::InitMode::Fail;
        fake().initRv = c.rv;
        ModulePeer m(fakePath());
        libInitialize(m.peer());
        expectCode(c.code);
    }
}

TEST_F(Exceptions, CodeFormMessageNamesTheCode) {
    fake().initMode = fake::InitMode::Fail;
    fake().initRv = CKR_PIN_INCORRECT;
    ModulePeer m(fakePath());
    libInitialize(m.peer());
    Pending p = takePending();
    EXPECT_EQ(p.code, 0xA0);
    EXPECT_NE(p.message.find("CKR_PIN_INCORRECT"), std::string::npos) << p.message;
}

// The first failure of a path wins: an exception already raised inside the
// module call stays, and the module's code raised after it is dropped.
TEST_F(Exceptions, FirstFailureWins) {
    fake().throwIn.insert("C_GetInfo");
    fake().stickyRv["C_GetInfo"] = CKR_PIN_INCORRECT;
    ModulePeer m(fakePath(), true);
    EXPECT_EQ(getInfo(m.peer()), nullptr);
    Pending p = takePending();
    EXPECT_EQ(p.className, "java.lang.IllegalStateException");
    EXPECT_EQ(p.message, "thrown by the module");
}

// Runs only in the process whose class path lacks PKCS11Exception.
TEST(NoExceptionClass, DiagnosticAndTheJvmsError) {
    if (getenv("KRYVEL_NO_EXCEPTION_CLASS") == nullptr) GTEST_SKIP() << "needs its own JVM";
    CaptureStderr err;
    EXPECT_EQ(loadModule("/nonexistent/tokmod"), 0);
    std::string text = err.text();
    EXPECT_EQ(text, "kryvel.dll: can't find class PKCS11Exception");
    Pending p = takePending();
    EXPECT_EQ(p.className, "java.lang.NoClassDefFoundError");
}

using InitFinal = FakeTest;

TEST_F(InitFinal, InitializeAsksForOsLocking) {
    ModulePeer m(fakePath(), true);
    auto calls = fake().callsOf("C_Initialize");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].initArgsNull);
    EXPECT_EQ(calls[0].initFlags, CKF_OS_LOCKING_OK);
    EXPECT_TRUE(calls[0].initMutexesNull);
}

TEST_F(InitFinal, CantLockFallsBackToNullArguments) {
    fake().initMode = fake::InitMode::CantLockThenOk;
    ModulePeer m(fakePath(), true);
    auto calls = fake().callsOf("C_Initialize");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].initArgsNull);
    EXPECT_TRUE(calls[1].initArgsNull);
    EXPECT_TRUE(calls[1].monitorHeld);
}

TEST_F(InitFinal, CantLockThenFailureRaisesTheSecondCode) {
    fake().initMode = fake::InitMode::CantLockThenOk;
    fake().oneShotRv["C_Initialize"] = {CKR_CANT_LOCK, CKR_HOST_MEMORY};
    ModulePeer m(fakePath());
    libInitialize(m.peer());
    expectCode(CKR_HOST_MEMORY);
    // Not initialised: the next attempt calls the module again.
    libInitialize(m.peer());
    expectNoException();
    EXPECT_EQ(fake().countOf("C_Initialize"), 4u);
}

TEST_F(InitFinal, InitializeOnlyOncePerModule) {
    ModulePeer a(fakePath(), true);
    libInitialize(a.peer());
    expectNoException();
    ModulePeer b(fakePath(), true);
    expectNoException();
    EXPECT_EQ(fake().countOf("C_Initialize"), 1u);
}

TEST_F(InitFinal, FailedInitializeLeavesTheModuleUninitialised) {
    fake().oneShotRv["C_Initialize"] = {CKR_CRYPTOKI_ALREADY_INITIALIZED};
    ModulePeer m(fakePath());
    libInitialize(m.peer());
    expectCode(0x191);
    getInfo(m.peer());
    expectNoException();
    EXPECT_TRUE(lastHeldMonitor("C_GetInfo"));
    libInitialize(m.peer());
    expectNoException();
    EXPECT_EQ(fake().countOf("C_Initialize"), 2u);
}

// A module that leaves an exception pending from C_Initialize or C_Finalize:
// the table follows its answer all the same (initialised with its own
// locking after CKR_OK, removed after the last finalisation).
TEST_F(InitFinal, TableFollowsAModuleThatLeavesAnException) {
    fake().throwIn = {"C_Initialize"};
    ModulePeer m(fakePath());
    libInitialize(m.peer());
    EXPECT_EQ(takePending().className, "java.lang.IllegalStateException");
    fake().throwIn.clear();
    getInfo(m.peer());
    expectNoException();
    EXPECT_FALSE(lastHeldMonitor("C_GetInfo"));
    libInitialize(m.peer());
    expectNoException();
    EXPECT_EQ(fake().countOf("C_Initialize"), 1u);

    fake().throwIn = {"C_Finalize"};
    libFinalize(m.peer());
    EXPECT_EQ(takePending().className, "java.lang.IllegalStateException");
    fake().throwIn.clear();
    ModulePeer again(fakePath(), true);  // a fresh entry, initialised anew
    EXPECT_EQ(fake().countOf("C_Initialize"), 2u);
}

TEST_F(InitFinal, InitializeOfUnknownModule) {
    jlong list = 0;
    {
        ModulePeer m(fakePath());
        list = m.handle();
    }
    jobject peer = modulePeer(list);
    libInitialize(peer);
    expectMessage("functionlist dll not found");
    EXPECT_EQ(fake().countOf("C_Initialize"), 0u);
}

TEST_F(InitFinal, LastFinalizeFinalisesAndRemoves) {
    ModulePeer a(fakePath(), true);
    ModulePeer b(fakePath());
    libFinalize(a.peer());
    expectNoException();
    EXPECT_EQ(longField(a.peer(), "functionList"), 0);
    EXPECT_EQ(fake().countOf("C_Finalize"), 0u);
    getInfo(b.peer());
    expectNoException();
    EXPECT_FALSE(lastHeldMonitor("C_GetInfo"));

    libFinalize(b.peer());
    expectNoException();
    EXPECT_EQ(fake().countOf("C_Finalize"), 1u);

    // Removed: a new load makes a fresh, uninitialised entry.
    ModulePeer c(fakePath(), true);
    EXPECT_EQ(fake().countOf("C_Initialize"), 2u);
}

TEST_F(InitFinal, FinalizeTwiceFailsOnTheCleared) {
    ModulePeer other(fakePath());
    ModulePeer m(fakePath());
    libFinalize(m.peer());
    expectNoException();
    libFinalize(m.peer());
    expectMessage("functionList is null");
    // The table was not touched: the other peer's reference is still there.
    libFinalize(other.peer());
    expectNoException();
    libInitialize(modulePeer(other.handle()));
    expectMessage("functionlist dll not found");
}

TEST_F(InitFinal, FinalizeOfUnknownModule) {
    jlong list = 0;
    {
        ModulePeer m(fakePath());
        list = m.handle();
    }
    jobject peer = modulePeer(list);
    libFinalize(peer);
    expectMessage("attempt to finalize invalid DLL");
    EXPECT_EQ(longField(peer, "functionList"), 0);
}

TEST_F(InitFinal, FailingFinalizeStillRemovesTheEntry) {
    fake().stickyRv["C_Finalize"] = CKR_GENERAL_ERROR;
    ModulePeer m(fakePath(), true);
    libFinalize(m.peer());
    expectCode(CKR_GENERAL_ERROR);
    libInitialize(modulePeer(m.handle()));
    expectMessage("functionlist dll not found");
}

TEST_F(InitFinal, NeverInitialisedModuleIsNotFinalised) {
    ModulePeer m(fakePath());
    libFinalize(m.peer());
    expectNoException();
    EXPECT_EQ(fake().countOf("C_Finalize"), 0u);
}

// Removing an entry from the middle moves the last one into its place;
// every remaining module is still found with its own flags.
TEST_F(InitFinal, RemovalFromTheMiddleKeepsLookupsWorking) {
    TempDir dir;
    std::string paths[3] = {dir.copyOfFake("liba.so"), dir.copyOfFake("libb.so"), dir.copyOfFake("libc.so")};
    for (auto& p : paths) fakeAt(p).reset();
    fakeAt(paths[2]).initMode = fake::InitMode::CantLockThenOk;
    ModulePeer a(paths[0], true), b(paths[1], true), c(paths[2], true);
    libFinalize(a.peer());
    expectNoException();
    for (int i : {1, 2}) {
        jobject peer = i == 1 ? b.peer() : c.peer();
        getInfo(peer);
        expectNoException();
        auto calls = fakeAt(paths[i]).callsOf("C_GetInfo");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].monitorHeld, i == 2) << paths[i];
    }
}

// libInitialize's flag update and libFinalize's moves of entries run at
// once from many threads; every module ends with its own state.
TEST_F(InitFinal, ConcurrentInitializeAndFinalize) {
    TempDir dir;
    constexpr int threads = 6, rounds = 30;
    std::vector<std::string> paths;
    for (int t = 0; t < threads; t++) {
        paths.push_back(dir.copyOfFake("libif" + std::to_string(t) + ".so"));
        fakeAt(paths.back()).reset();
        if (t % 2) fakeAt(paths.back()).initMode = fake::InitMode::CantLockThenOk;
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([&, t] {
            AttachedThread attached;
            JNIEnv* env = attached.env();
            jclass cls = env->FindClass("com/zemtra/pkcs11/nat/NativePKCS11");
            for (int r = 0; r < rounds; r++) {
                jstring name = env->NewStringUTF(paths[t].c_str());
                jlong h = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_loadPKCS11Library>(env, cls, name);
                jobject peer = modulePeer(h, env);
                framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libInitialize>(env, peer);
                jobject info = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInfo>(env, peer);
                if (info == nullptr) failures++;
                framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize>(env, peer);
                if (takePending(env).any) failures++;
                env->DeleteLocalRef(info);
                env->DeleteLocalRef(peer);
                env->DeleteLocalRef(name);
            }
            env->DeleteLocalRef(cls);
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < threads; t++) {
        fake::State& s = fakeAt(paths[t]);
        EXPECT_EQ(s.countOf("C_Finalize"), static_cast<size_t>(rounds)) << paths[t];
        size_t perRound = t % 2 ? 2 : 1;
        EXPECT_EQ(s.countOf("C_Initialize"), rounds * perRound) << paths[t];
        for (const auto& call : s.callsOf("C_GetInfo")) {
            EXPECT_EQ(call.monitorHeld, t % 2 == 1) << paths[t];
        }
    }
}

// A blocking waitForSlotEvent on a module that cannot lock for itself,
// against a fake whose blocking wait really blocks: the wait never holds
// the monitor, and ends on an event, on finalisation or on interrupt.
#include <chrono>
#include <future>
#include <thread>

#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;

jobject getInfo(jobject module) { return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInfo>(jenv(), module); }

// What the waiting thread got back.
struct WaitResult {
    bool gotSlot = false;
    jlong slotID = 0;
    Pending pending;
    bool interruptFlag = false;  // the thread's interrupt flag afterwards
};

class SerialisedWait : public FakeTest {
protected:
    void SetUp() override {
        FakeTest::SetUp();
        fake().initMode = fake::InitMode::CantLockThenOk;
        fake().blockingWaitBlocks = true;
        module = std::make_unique<ModulePeer>(fakePath(), true);
    }
    void TearDown() override { module.reset(); }

    // Starts a blocking wait on another thread; `thread` receives that
    // thread's java.lang.Thread (a global reference) once it is running.
    std::future<WaitResult> startWait(std::promise<jobject>* thread = nullptr) {
        jobject peer = module->peer();
        return std::async(std::launch::async, [peer, thread] {
            AttachedThread attached;
            JNIEnv* e = attached.env();
            jclass threadClass = e->FindClass("java/lang/Thread");
            jmethodID current = e->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
            jobject self = e->CallStaticObjectMethod(threadClass, current);
            EXPECT_FALSE(takePending(e).any);
            if (thread != nullptr) thread->set_value(e->NewGlobalRef(self));
            WaitResult r;
            jobject slot = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_waitForSlotEvent>(e, peer, JNI_TRUE);
            r.pending = takePending(e);
            if (slot != nullptr) {
                r.gotSlot = true;
                r.slotID = longField(slot, "slotID64", e);
            }
            jmethodID isInterrupted = e->GetMethodID(threadClass, "isInterrupted", "()Z");
            r.interruptFlag = e->CallBooleanMethod(self, isInterrupted) == JNI_TRUE;
            EXPECT_FALSE(takePending(e).any);
            return r;
        });
    }
    // Lets the waiting thread get into its wait: its first poll is made.
    void settle() {
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (fake().countOf("C_WaitForSlotEvent") == 0 && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    void raiseEvent(CK_SLOT_ID slot) {
        std::lock_guard<std::recursive_mutex> g(fake().mutex);
        fake().eventSlot = slot;
        fake().eventPending = true;
    }
    static double secondsSince(Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    }

    std::unique_ptr<ModulePeer> module;
};

}  // namespace

// While one thread waits, another thread's serialised call goes through; the
// module sees only CKF_DONT_BLOCK polls, each under the monitor; the event's
// slot comes back.
TEST_F(SerialisedWait, PollsWithoutHoldingTheMonitorUntilAnEvent) {
    auto waiting = startWait();
    settle();
    const auto before = Clock::now();
    EXPECT_NE(getInfo(module->peer()), nullptr);
    expectNoException();
    EXPECT_LT(secondsSince(before), 1.0) << "a serialised call waited for the blocking wait";
    raiseEvent(0x42);
    WaitResult r = waiting.get();
    EXPECT_FALSE(r.pending.any) << r.pending.className << ": " << r.pending.message;
    EXPECT_TRUE(r.gotSlot);
    EXPECT_EQ(r.slotID, 0x42);
    const auto polls = fake().callsOf("C_WaitForSlotEvent");
    EXPECT_GE(polls.size(), 2u);
    for (const fake::Call& c : polls) {
        EXPECT_EQ(c.args[0], CKF_DONT_BLOCK);
        EXPECT_TRUE(c.monitorHeld);
    }
}

// libFinalize gets in while a thread waits, and the wait then ends as a
// blocking wait ends on a finalised module.
TEST_F(SerialisedWait, FinalisationEndsTheWait) {
    auto waiting = startWait();
    settle();
    const auto before = Clock::now();
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize>(env, module->peer());
    expectNoException();
    EXPECT_LT(secondsSince(before), 1.0) << "libFinalize waited for the blocking wait";
    EXPECT_EQ(fake().countOf("C_Finalize"), 1u);
    WaitResult r = waiting.get();
    EXPECT_FALSE(r.gotSlot);
    EXPECT_TRUE(r.pending.isPKCS11()) << r.pending.className << ": " << r.pending.message;
    EXPECT_EQ(r.pending.code, static_cast<int>(CKR_CRYPTOKI_NOT_INITIALIZED));
}

// An interrupt ends the wait with null and nothing raised; the thread's
// interrupt flag stays set for its own code to see.
TEST_F(SerialisedWait, InterruptEndsTheWaitQuietly) {
    std::promise<jobject> thread;
    std::future<jobject> threadObject = thread.get_future();
    auto waiting = startWait(&thread);
    jobject waiter = threadObject.get();
    settle();
    jclass threadClass = jclassOf("java/lang/Thread");
    jmethodID interrupt = env->GetMethodID(threadClass, "interrupt", "()V");
    env->CallVoidMethod(waiter, interrupt);
    expectNoException();
    const auto before = Clock::now();
    WaitResult r = waiting.get();
    EXPECT_LT(secondsSince(before), 1.5);
    EXPECT_FALSE(r.gotSlot);
    EXPECT_FALSE(r.pending.any) << r.pending.className << ": " << r.pending.message;
    EXPECT_TRUE(r.interruptFlag);
    env->DeleteGlobalRef(waiter);
}

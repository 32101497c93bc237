// Classes, fields and methods are looked up once and then kept; the answers
// must stay those of a lookup by name on each call.
#include <atomic>
#include <thread>
#include <vector>

#include "opensession.h"

namespace {

using Lookups = OpenSessionTest;

void generateRandom(JNIEnv* env, jobject session, jbyteArray out) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom>(env, session, out, 0, 1);
}

}  // namespace

// The field read is the runtime class's own, whichever class was seen first.
TEST_F(Lookups, SubclassesAndShadowingFieldsReadTheirOwnField) {
    jobject slot = slotPeer(module->peer(), 1);
    jobject sub = newObject("com/zemtra/pkcs11/testhooks/SubclassedSession",
                            "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V", slot, jlong{0x200});
    jobject shadowing = newObject("com/zemtra/pkcs11/testhooks/ShadowingSession",
                                  "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;JJ)V", slot, jlong{0x301}, jlong{0x302});
    const struct {
        jobject peer;
        CK_ULONG handle;
    } calls[] = {{session, 0x100}, {shadowing, 0x302}, {sub, 0x200}, {session, 0x100}, {shadowing, 0x302}};
    jbyteArray out = jbytes(std::vector<unsigned char>(1));
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        generateRandom(env, calls[i].peer, out);
        expectNoException();
        EXPECT_EQ(fake().callsOf("C_GenerateRandom").at(i).args[0], calls[i].handle) << "call " << i;
    }
}

// A missing field leaves the JVM's error pending every time, also after the
// same method succeeded on a peer that has it.
TEST_F(Lookups, MissingMembersFailEveryTime) {
    jobject wrong = slotPeer(module->peer(), 1);  // no sessionID64, no slot
    jbyteArray out = jbytes(std::vector<unsigned char>(1));
    for (jobject peer : {wrong, session, wrong, session, wrong}) {
        generateRandom(env, peer, out);
        if (peer == wrong) {
            EXPECT_EQ(takePending().className, "java.lang.NoSuchFieldError");
        } else {
            expectNoException();
        }
    }
    EXPECT_EQ(fake().countOf("C_GenerateRandom"), 2u);
}

// Many threads making their first lookups at once all get the right answers.
TEST_F(Lookups, FirstUseFromManyThreads) {
    jobject slot = env->NewGlobalRef(slotPeer(module->peer(), 1));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            AttachedThread attached;
            JNIEnv* e = attached.env();
            const char* cls = t % 2 == 0 ? "com/zemtra/pkcs11/testhooks/ShadowingSession"
                                         : "com/zemtra/pkcs11/testhooks/SubclassedSession";
            for (int i = 0; i < 200; ++i) {
                e->PushLocalFrame(16);
                jclass c = e->FindClass(cls);
                jobject peer = t % 2 == 0
                    ? e->NewObject(c, e->GetMethodID(c, "<init>", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;JJ)V"),
                                   slot, jlong{1}, jlong{0x400})
                    : e->NewObject(c, e->GetMethodID(c, "<init>", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V"),
                                   slot, jlong{0x400});
                jbyteArray out = e->NewByteArray(1);
                framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom>(e, peer, out, 0, 1);
                if (e->ExceptionCheck()) {
                    e->ExceptionClear();
                    failures++;
                }
                e->PopLocalFrame(nullptr);
            }
        });
    }
    for (auto& th : threads) th.join();
    env->DeleteGlobalRef(slot);
    EXPECT_EQ(failures.load(), 0);
    for (const auto& call : fake().callsOf("C_GenerateRandom")) EXPECT_EQ(call.args[0], 0x400u);
}

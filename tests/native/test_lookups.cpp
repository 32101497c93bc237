// Classes, fields and methods are looked up once and then kept; the answers
// must stay those of a lookup by name on each call.
#include <atomic>
#include <cstdlib>
#include <utility>
#include <thread>
#include <vector>

#include "opensession.h"

namespace {

using Lookups = OpenSessionTest;

void generateRandom(JNIEnv* env, jobject session, jbyteArray out) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom>(env, session, out, 0, 1);
}

constexpr const char* moduleCls = "com/zemtra/pkcs11/nat/NativePKCS11";
constexpr const char* slotCls = "com/zemtra/pkcs11/nat/NativePKCS11Slot";
constexpr const char* sessionCls = "com/zemtra/pkcs11/nat/NativePKCS11Session";
constexpr const char* objectCls = "com/zemtra/pkcs11/nat/NativePKCS11Object";

// A module peer made by its constructor (the harness's are not), holding `functionList`.
jobject constructedModule(JNIEnv* env, jlong functionList) {
    jobject peer = newObject(moduleCls, "()V");
    env->SetLongField(peer, env->GetFieldID(env->FindClass(moduleCls), "functionList", "J"), functionList);
    return peer;
}

// A peer of `cls` made without running a constructor, its fields set from here.
jobject unconstructed(JNIEnv* env, const char* cls, const char* upName, const char* upSig, jobject up,
                      const char* idName, jlong id) {
    jclass c = env->FindClass(cls);
    jobject peer = env->AllocObject(c);
    if (upName != nullptr) env->SetObjectField(peer, env->GetFieldID(c, upName, upSig), up);
    env->SetLongField(peer, env->GetFieldID(c, idName, "J"), id);
    return peer;
}

// The exact-class flag of a peer of the library's classes; false, with
// nothing pending, when this copy of the classes lacks the field.
bool exactFlag(JNIEnv* env, const char* cls, jobject peer) {
    jfieldID f = env->GetFieldID(env->FindClass(cls), "exactClass", "Z");
    if (f == nullptr) {
        env->ExceptionClear();
        return false;
    }
    return env->GetBooleanField(peer, f) == JNI_TRUE;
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

// Each level of the walk, and a key argument, read the field of the peer's
// runtime class: the library's own class, a subclass that declares a field
// of the same name, and the library's class again, in turns.
TEST_F(Lookups, EveryLevelReadsTheRuntimeClassesOwnField) {
    jobject mod = constructedModule(env, module->handle());
    jobject slot = slotPeer(mod, 1);
    jobject shadowingSlot = newObject("com/zemtra/pkcs11/testhooks/ShadowingSlot",
                                      "(Lcom/zemtra/pkcs11/nat/NativePKCS11;JJ)V", mod, jlong{7}, jlong{8});
    session = sessionPeer(slot, 0x100);
    jobject object = objectPeer(session, 0x55);
    jobject shadowingObject =
        newObject("com/zemtra/pkcs11/testhooks/ShadowingObject", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;JJ)V",
                  session, jlong{0x66}, jlong{0x77});
    for (int round = 0; round < 2; ++round) {
        for (const auto& [peer, id] : {std::pair{slot, 1}, {shadowingSlot, 8}}) {
            framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getInfo>(env, peer);
            expectNoException();
            EXPECT_EQ(fake().callsOf("C_GetSlotInfo").back().args.at(0), static_cast<CK_ULONG>(id));
        }
        for (const auto& [peer, id] : {std::pair{object, 0x55}, {shadowingObject, 0x77}}) {
            framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestKey>(env, session, peer);
            expectNoException();
            EXPECT_EQ(fake().callsOf("C_DigestKey").back().args, (std::vector<CK_ULONG>{0x100, CK_ULONG(id)}));
            framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_destroy>(env, peer);
            expectNoException();
            EXPECT_EQ(fake().callsOf("C_DestroyObject").back().args, (std::vector<CK_ULONG>{0x100, CK_ULONG(id)}));
        }
        // The module peer's own functionList is 0: its runtime class's field is the one read.
        jobject shadowingModule = newObject("com/zemtra/pkcs11/testhooks/ShadowingModule", "(J)V", module->handle());
        jobject overShadowing = sessionPeer(slotPeer(shadowingModule, 1), 0x100);
        jbyteArray out = jbytes(std::vector<unsigned char>(1));
        generateRandom(env, overShadowing, out);
        expectMessage("functionList is null");
        generateRandom(env, session, out);
        expectNoException();
    }
}

// The flag is set by the constructors for exactly the library's class only;
// an object made without a constructor (flag false) and a subclass go the
// way of any other runtime class, with the same results.
TEST_F(Lookups, OnlyConstructedPeersOfTheExactClassAreFlagged) {
    jobject slot = slotPeer(module->peer(), 1);
    jobject sub = newObject("com/zemtra/pkcs11/testhooks/SubclassedSession",
                            "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V", slot, jlong{0x200});
    const bool flagged = getenv("KRYVEL_NO_EXACT_FLAG") == nullptr;
    EXPECT_EQ(exactFlag(env, moduleCls, constructedModule(env, 0)), flagged);
    EXPECT_EQ(exactFlag(env, slotCls, slot), flagged);
    EXPECT_EQ(exactFlag(env, sessionCls, session), flagged);
    EXPECT_EQ(exactFlag(env, objectCls, objectPeer(session, 1)), flagged);
    EXPECT_FALSE(exactFlag(env, sessionCls, sub));

    jobject rawModule = unconstructed(env, moduleCls, nullptr, nullptr, nullptr, "functionList", module->handle());
    jobject rawSlot = unconstructed(env, slotCls, "pkcs11", "Lcom/zemtra/pkcs11/nat/NativePKCS11;", rawModule,
                                    "slotID64", 3);
    jobject rawSession = unconstructed(env, sessionCls, "slot", "Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;", rawSlot,
                                       "sessionID64", 0x300);
    jobject rawObject = unconstructed(env, objectCls, "session", "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;",
                                      rawSession, "objectID64", 0x301);
    for (auto [cls, peer] : {std::pair{moduleCls, rawModule}, {slotCls, rawSlot}, {sessionCls, rawSession},
                             {objectCls, rawObject}}) {
        EXPECT_FALSE(exactFlag(env, cls, peer)) << cls;
    }
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getInfo>(env, rawSlot);
    expectNoException();
    EXPECT_EQ(fake().callsOf("C_GetSlotInfo").back().args.at(0), 3u);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_destroy>(env, rawObject);
    expectNoException();
    EXPECT_EQ(fake().callsOf("C_DestroyObject").back().args, (std::vector<CK_ULONG>{0x300, 0x301}));
    // A session of the library's class over the unconstructed slot and module.
    jbyteArray out = jbytes(std::vector<unsigned char>(1));
    generateRandom(env, sessionPeer(rawSlot, 0x302), out);
    expectNoException();
    generateRandom(env, sub, out);
    expectNoException();
    EXPECT_EQ(fake().callsOf("C_GenerateRandom").at(0).args.at(0), 0x302u);
    EXPECT_EQ(fake().callsOf("C_GenerateRandom").at(1).args.at(0), 0x200u);
}

// An object of another class as the starting peer or a key is looked up by
// its runtime class, as before: the fields of a session peer found by name
// work, and no ID of the library's classes is used on it.
TEST_F(Lookups, OtherClassesAreLookedUpByName) {
    jobject lookalike = newObject("com/zemtra/pkcs11/testhooks/LookalikeSession",
                                  "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V", slotPeer(module->peer(), 1),
                                  jlong{0x400});
    jbyteArray out = jbytes(std::vector<unsigned char>(1));
    generateRandom(env, lookalike, out);
    expectNoException();
    EXPECT_EQ(fake().callsOf("C_GenerateRandom").back().args.at(0), 0x400u);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestKey>(env, session, lookalike);
    EXPECT_EQ(takePending().className, "java.lang.NoSuchFieldError");
    EXPECT_EQ(fake().countOf("C_DigestKey"), 0u);
}

// Run in a JVM of its own whose copies of the peer classes lack the flag
// field: the walk then compares runtime classes, with the same results.
TEST_F(Lookups, ClassCopiesWithoutTheFlag) {
    if (getenv("KRYVEL_NO_EXACT_FLAG") == nullptr) GTEST_SKIP() << "needs its own JVM";
    for (const char* cls : {moduleCls, slotCls, sessionCls, objectCls}) {
        EXPECT_EQ(env->GetFieldID(env->FindClass(cls), "exactClass", "Z"), nullptr) << cls;
        env->ExceptionClear();
    }
    jbyteArray out = jbytes(std::vector<unsigned char>(4));
    for (int i = 0; i < 3; ++i) {
        generateRandom(env, session, out);
        expectNoException();
    }
    EXPECT_EQ(fake().countOf("C_GenerateRandom"), 3u);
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

// Initialisation with a configuration text in pReserved.
#include "harness.h"

namespace {

using Bytes = std::vector<unsigned char>;

void initWith(jobject peer, const Bytes* text) {
    JNIEnv* env = jenv();
    jbyteArray array = text != nullptr ? jbytes(*text) : nullptr;
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libInitializeReserved>(env, peer, array);
    if (array != nullptr) env->DeleteLocalRef(array);
}

Bytes withNul(Bytes b) {
    b.push_back(0);
    return b;
}

Bytes textOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

using ReservedText = FakeTest;

// Each C_Initialize carries the text and its NUL: the one asking for OS
// locking, and the fallback after CKR_CANT_LOCK, which keeps the text and
// drops the flags (a null argument would lose the module's configuration).
TEST_F(ReservedText, ReachesEveryInitializeCall) {
    const Bytes nss = textOf("configdir='sql:/tmp/db' certPrefix='' keyPrefix='' secmod='secmod.db' flags=readOnly");
    const Bytes utf8 = {'d', 'i', 'r', '=', 0xC3, 0xA9, 0xF0, 0x9F, 0x94, 0x91};
    const Bytes empty;
    struct Case {
        const Bytes* text;
        fake::InitMode mode;
    } cases[] = {
        {&nss, fake::InitMode::AcceptOsLocking},
        {&nss, fake::InitMode::CantLockThenOk},
        {&utf8, fake::InitMode::CantLockThenOk},
        {&empty, fake::InitMode::AcceptOsLocking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        fake().reset();
        fake().reservedTaken = true;
        fake().initMode = c.mode;
        ModulePeer m(fakePath());
        initWith(m.peer(), c.text);
        expectNoException();
        auto calls = fake().callsOf("C_Initialize");
        const bool fallback = c.mode == fake::InitMode::CantLockThenOk;
        ASSERT_EQ(calls.size(), fallback ? 2u : 1u);
        EXPECT_EQ(calls[0].initFlags, CKF_OS_LOCKING_OK);
        for (const fake::Call& call : calls) {
            EXPECT_FALSE(call.initArgsNull);
            EXPECT_TRUE(call.initMutexesNull);
            EXPECT_FALSE(call.initReservedNull);
            EXPECT_EQ(call.initReserved, withNul(*c.text));
            EXPECT_TRUE(call.monitorHeld);
        }
        if (fallback) {
            EXPECT_EQ(calls[1].initFlags, 0u);
        }

        // Initialised, with the locking the module answered; a second
        // initialisation calls nothing.
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInfo>(jenv(), m.peer());
        expectNoException();
        EXPECT_EQ(fake().callsOf("C_GetInfo").back().monitorHeld, fallback);
        initWith(m.peer(), c.text);
        expectNoException();
        EXPECT_EQ(fake().countOf("C_Initialize"), calls.size());
    }
}

// Without a text the form is libInitialize() itself: null pReserved, and a
// null argument for the fallback.
TEST_F(ReservedText, NullIsTheFormWithoutText) {
    fake().initMode = fake::InitMode::CantLockThenOk;
    ModulePeer m(fakePath());
    initWith(m.peer(), nullptr);
    expectNoException();
    auto calls = fake().callsOf("C_Initialize");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].initArgsNull);
    EXPECT_TRUE(calls[0].initReservedNull);
    EXPECT_TRUE(calls[1].initArgsNull);
}

// A NUL would cut the text short where the module reads it: refused before
// the module is called, and the module stays loaded for a good text.
TEST_F(ReservedText, NulByteIsRefusedByTheLibrary) {
    fake().reservedTaken = true;
    ModulePeer m(fakePath());
    const Bytes cut = {'a', '=', '1', 0, 'f', 'l', 'a', 'g', 's', '=', 'x'};
    initWith(m.peer(), &cut);
    Pending p = takePending();
    EXPECT_EQ(p.code, static_cast<int>(CKR_ARGUMENTS_BAD));
    EXPECT_NE(p.message.find("library check: the reserved text holds a NUL byte at 3"), std::string::npos)
        << p.message;
    EXPECT_EQ(fake().countOf("C_Initialize"), 0u);

    const Bytes good = textOf("a=1");
    initWith(m.peer(), &good);
    expectNoException();
    EXPECT_EQ(fake().callsOf("C_Initialize").at(0).initReserved, withNul(good));
}

// Refusals keep the rules of libInitialize(): the code is raised and the
// module stays uninitialised, so a later call tries again.
TEST_F(ReservedText, RefusalsLeaveTheModuleUninitialised) {
    const Bytes text = textOf("configdir='sql:/nowhere'");
    struct Case {
        bool taken;
        std::vector<CK_RV> answers;  // one-shot codes of C_Initialize
        CK_RV raised;
        size_t calls;
    } cases[] = {
        {false, {}, CKR_ARGUMENTS_BAD, 1},  // a module that takes no text there
        {true, {CKR_CRYPTOKI_ALREADY_INITIALIZED}, 0x191, 1},
        {true, {CKR_CANT_LOCK, CKR_ARGUMENTS_BAD}, CKR_ARGUMENTS_BAD, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        fake().reset();
        fake().reservedTaken = c.taken;
        fake().oneShotRv["C_Initialize"] = c.answers;
        ModulePeer m(fakePath());
        initWith(m.peer(), &text);
        expectCode(static_cast<int>(c.raised));
        EXPECT_EQ(fake().countOf("C_Initialize"), c.calls);
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInfo>(jenv(), m.peer());
        expectNoException();
        EXPECT_TRUE(fake().callsOf("C_GetInfo").back().monitorHeld);

        fake().reservedTaken = true;
        initWith(m.peer(), &text);
        expectNoException();
        EXPECT_EQ(fake().countOf("C_Initialize"), c.calls + 1);
    }
}

// The String form gives the module standard UTF-8 (a character beyond the
// BMP as four bytes, not as the JVM's modified UTF-8 pairs of three). The
// Java method calls the library the JVM loaded, with a table of its own, so
// the peer is made, initialised and closed through Java.
TEST_F(ReservedText, StringFormGivesUtf8) {
    fake().reservedTaken = true;
    JNIEnv* e = jenv();
    // Loaded by a class of the application's loader, so its classes bind to it.
    jclass hooks = jclassOf("com/zemtra/pkcs11/provider/FakeScenarios");
    jstring library = jstr(KRYVEL_LIBRARY_PATH);
    jmethodID load = e->GetStaticMethodID(hooks, "loadLibrary", "(Ljava/lang/String;)Ljava/lang/String;");
    auto loaded = static_cast<jstring>(e->CallStaticObjectMethod(hooks, load, library));
    expectNoException();
    ASSERT_EQ(stringOf(loaded), "ok");
    jstring path = jstr(fakePath());
    jobject peer = newObject("com/zemtra/pkcs11/nat/NativePKCS11", "(Ljava/lang/String;)V", path);
    expectNoException();
    ASSERT_NE(peer, nullptr);
    jclass cls = e->GetObjectClass(peer);
    const jchar chars[] = {'d', '=', 0xE9, 0xD83D, 0xDD11};  // "d=é🔑"
    jstring text = e->NewString(chars, 5);
    e->CallVoidMethod(peer, e->GetMethodID(cls, "libInitialize", "(Ljava/lang/String;)V"), text);
    expectNoException();
    e->CallVoidMethod(peer, e->GetMethodID(cls, "close", "()V"));
    expectNoException();
    for (jobject ref : {static_cast<jobject>(hooks), static_cast<jobject>(library), static_cast<jobject>(loaded), static_cast<jobject>(path), peer,
                        static_cast<jobject>(cls), static_cast<jobject>(text)}) {
        e->DeleteLocalRef(ref);
    }
    EXPECT_EQ(fake().callsOf("C_Initialize").at(0).initReserved,
              (Bytes{'d', '=', 0xC3, 0xA9, 0xF0, 0x9F, 0x94, 0x91, 0}));
    EXPECT_EQ(fake().countOf("C_Finalize"), 1u);
}

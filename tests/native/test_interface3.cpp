// Modules with the interfaces of PKCS#11 3.0, seen from the fake: which
// interface loading takes, the methods that call the 3.0 functions (their
// arguments, per-message parameters and what is copied back into them), the
// refusal of every such method on a module without the interface, and the
// parameter structures of the 3.0 mechanisms.
#include <dlfcn.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "crypto_support.h"

namespace {

// The arguments must stand in the order of the descriptor string, since JNI's variable arguments
// are not checked by the compiler. No IV length is passed: the structure's ulIvLen is expected to
// come from the array.
jobject gcmMessage(jbyteArray iv, int ivFixedBits, int generator, jbyteArray tag, int tagBits) {
    return newObject("com/zemtra/pkcs11/CK_GCM_MESSAGE_PARAMS", "([BII[BI)V", iv, ivFixedBits, generator, tag,
                     tagBits);
}
// The parameter of a single message, so it holds the tag as well as the nonce. chachaPoly below
// makes the mechanism's parameter, with AAD in the tag's place; each is also used as the wrong
// type for the other's methods.
jobject chachaMessage(jbyteArray nonce, jbyteArray tag) {
    return newObject("com/zemtra/pkcs11/CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS", "([B[B)V", nonce, tag);
}
// The widths are given in bits and apart from the arrays, so a test can make them disagree, such
// as 64 counter bits over a 4-byte counter.
jobject chacha20(jbyteArray counter, int counterBits, jbyteArray nonce, int nonceBits) {
    return newObject("com/zemtra/pkcs11/CK_CHACHA20_PARAMS", "([BI[BI)V", counter, counterBits, nonce, nonceBits);
}
jobject chachaPoly(jbyteArray nonce, jbyteArray aad) {
    return newObject("com/zemtra/pkcs11/CK_SALSA20_CHACHA20_POLY1305_PARAMS", "([B[B)V", nonce, aad);
}
// The constructor has no argument for the salt key. A test of CKF_HKDF_SALT_KEY has to set the
// field saltKey on the object afterwards.
jobject hkdf(bool extract, bool expand, int prf, int saltType, jbyteArray salt, jbyteArray info) {
    return newObject("com/zemtra/pkcs11/CK_HKDF_PARAMS", "(ZZII[B[B)V", extract ? JNI_TRUE : JNI_FALSE,
                     expand ? JNI_TRUE : JNI_FALSE, prf, saltType, salt, info);
}

// Fetches the array from the object at each call, so a test sees what the field holds after the
// native method, whether the old array was filled or another was put in its place.
ByteVec arrayField(jobject obj, const char* name) {
    return bytesOf(static_cast<jbyteArray>(objectField(obj, name, "[B")));
}

// Takes a version that is not null. The mask undoes the sign of jbyte, and the minor number is
// written without padding: {3, 0} gives "3.0" and {2, 20} gives "2.20".
std::string versionText(jobject version) {
    JNIEnv* env = jenv();
    jclass cls = env->GetObjectClass(version);
    const int major = env->GetByteField(version, env->GetFieldID(cls, "major", "B")) & 0xFF;
    const int minor = env->GetByteField(version, env->GetFieldID(cls, "minor", "B")) & 0xFF;
    return std::to_string(major) + "." + std::to_string(minor);
}

// The list the fake's C_GetFunctionList gives.
CK_FUNCTION_LIST_PTR gflList() {
    // RTLD_NOLOAD finds the copy that is already in the process and loads none, so the pointer can
    // be compared with the module's own. dlclose gives back just the reference taken here; the
    // list stays valid while the module keeps the library loaded.
    void* lib = dlopen(fakePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto gfl = lib != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(lib, "C_GetFunctionList")) : nullptr;
    CK_FUNCTION_LIST_PTR list = nullptr;
    if (gfl != nullptr) gfl(&list);
    if (lib != nullptr) dlclose(lib);
    return list;
}

// A session on the fake offering the 3.0 interface.
class Interface3 : public SessionTest {
protected:
    // Calls FakeTest's SetUp by name and leaves the opening to offer, because the fake must know
    // its interfaces before the module is loaded.
    void SetUp() override {
        FakeTest::SetUp();
        offer({{3, 0}});
    }
    // The module loaded anew offering these interfaces.
    void offer(std::vector<CK_VERSION> versions) {
        // The old module goes first, then the fake is changed, then the new one is opened: the
        // interface is chosen while loading, so a later change would not be seen. Clearing the
        // requests makes entry 0 the first one of this loading.
        module.reset();
        fake().interfaceVersions = std::move(versions);
        fake().interfaceRequests.clear();
        open(fake::InitMode::AcceptOsLocking);
    }
    // A null version object is turned into "none", so a missing version shows up as a failed
    // comparison and not as a crash in versionText.
    std::string interfaceVersion() {
        jobject v = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInterfaceVersion>(env, module->peer());
        expectNoException();
        return v != nullptr ? versionText(v) : "none";
    }
    // Passes the whole input and the whole output from offset 0 and returns the method's length.
    // An exception is left pending for the caller to check; aad may be null, but in may not, as
    // its length is read here.
    jint encryptMessage(jobject parameter, jbyteArray aad, jbyteArray in, jbyteArray out) {
        return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptMessage>(
            env, session, parameter, aad, in, 0, env->GetArrayLength(in), out, 0);
    }
    // The counterpart of encryptMessage with the same argument order, where in is the ciphertext
    // and the tag travels in the parameter.
    jint decryptMessage(jobject parameter, jbyteArray aad, jbyteArray in, jbyteArray out) {
        return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptMessage>(
            env, session, parameter, aad, in, 0, env->GetArrayLength(in), out, 0);
    }
    // A refusal of the library: the code, "library check:", and no module call at all.
    void refusedBeforeTheModule(const std::function<void()>& call, CK_RV code, const std::string& what) {
        // Cleared just before the call, so that whatever is recorded afterwards was caused by it.
        // The pending exception is taken as well, which lets callers run this in a loop.
        fake().calls.clear();
        call();
        Pending p = takePending();
        EXPECT_TRUE(p.isPKCS11()) << what << ": " << p.className;
        // The Java exception holds its code as an int, hence the narrowing of CK_RV for the
        // comparison.
        EXPECT_EQ(p.code, static_cast<int>(code)) << what;
        EXPECT_NE(p.message.find("library check:"), std::string::npos) << what << ": " << p.message;
        EXPECT_TRUE(fake().calls.empty()) << what << ": " << (fake().calls.empty() ? "" : fake().calls[0].fn);
    }
};

}  // namespace

// Loads the module once for each set of offered interfaces and checks two things apart: the
// version reported for the interface, and the function list that the module goes on using.
TEST_F(Interface3, LoadingTakesThe30InterfaceAndKeepsThe2xList) {
    const struct {
        std::vector<CK_VERSION> offered;
        std::string taken;
    } cases[] = {
        {{{3, 0}}, "3.0"},
        {{{3, 1}, {3, 0}}, "3.0"},  // asked for by version, not the default
        {{{3, 2}}, "3.2"},          // the default interface of a later 3.x
        {{}, "2.20"},               // none offered: the C_GetFunctionList list's version
        {{{2, 40}}, "2.20"},        // not a 3.x list
        {{{4, 0}}, "2.20"},
    };
    for (const auto& c : cases) {
        offer(c.offered);
        EXPECT_EQ(interfaceVersion(), c.taken) << c.offered.size();
        // An ASSERT, as the next lines index the first request. That request must be for exactly
        // 3.0 in each case, even where 3.2 is taken in the end or nothing fits.
        ASSERT_FALSE(fake().interfaceRequests.empty());
        EXPECT_EQ(fake().interfaceRequests[0].major, 3);
        EXPECT_EQ(fake().interfaceRequests[0].minor, 0);
        // The handle is still the 2.x list, which callers and peers see as before.
        EXPECT_EQ(module->functionList()->version.major, 2);
        // 2.20 is the version in the fake's own list, and so also what the cases without a usable
        // 3.x interface report. An offered 2.40 therefore must not show up anywhere.
        EXPECT_EQ(module->functionList()->version.minor, 20);
        // Compares the pointers and not just the versions: a copy of the list with the same
        // numbers would fail here.
        EXPECT_EQ(module->functionList(), gflList());
    }
}

TEST_F(Interface3, A2xModuleRefusesEvery30MethodWithoutCallingIt) {
    // Replaces the module that SetUp opened with 3.0 by one that offers no interface.
    offer({});
    jbyteArray data = jbytes(run(16, 1));
    // A well-formed parameter: 12 bytes of IV and a 16-byte tag for 128 bits. The refusal then has
    // to come from the missing interface and not from CKR_MECHANISM_PARAM_INVALID.
    jobject param = gcmMessage(jbytes(run(12, 0)), 0, 0, jbytes(ByteVec(16)), 128);
    // The calls are wrapped in functions so that each runs inside refusedBeforeTheModule, after
    // the record is cleared. They capture the locals by reference and must not outlive this test.
    // A further method of the 3.0 interface needs its own row here.
    const std::vector<std::pair<std::string, std::function<void()>>> methods = {
        {"loginUser", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUser>(env, session, 1, jstr("1234"), jstr("alice")); }},
        {"sessionCancel", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_sessionCancel>(env, session, static_cast<jint>(CKF_ENCRYPT)); }},
        {"messageEncryptInit", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageEncryptInit>(env, session, static_cast<jint>(CKM_AES_GCM), nullptr, key); }},
        {"encryptMessage", [&] { encryptMessage(param, nullptr, data, jbytes(ByteVec(16))); }},
        {"encryptMessageBegin", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptMessageBegin>(env, session, param, data); }},
        {"encryptMessageNext", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptMessageNext>(env, session, param, data, 0, 16, jbytes(ByteVec(16)), 0, 1); }},
        {"messageEncryptFinal", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageEncryptFinal>(env, session); }},
        {"messageDecryptInit", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageDecryptInit>(env, session, static_cast<jint>(CKM_AES_GCM), nullptr, key); }},
        {"decryptMessage", [&] { decryptMessage(param, nullptr, data, jbytes(ByteVec(16))); }},
        {"decryptMessageBegin", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptMessageBegin>(env, session, param, nullptr); }},
        {"decryptMessageNext", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptMessageNext>(env, session, param, data, 0, 16, jbytes(ByteVec(16)), 0, 0); }},
        {"messageDecryptFinal", [&] { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageDecryptFinal>(env, session); }},
    };
    for (const auto& m : methods) refusedBeforeTheModule(m.second, CKR_FUNCTION_NOT_SUPPORTED, m.first);
}

TEST_F(Interface3, LoginUserAndSessionCancel) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUser>(env, session, static_cast<jint>(CKU_USER),
                                                                      jstr("1234"), jstr("alice"));
    expectNoException();
    fake::Call c = callOf("C_LoginUser");
    // The session handle, the user type, then the lengths of the PIN (4) and the name (5). The
    // Java method takes the PIN before the name, and the recorded inputs keep that order.
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, CKU_USER, 4, 5}));
    ASSERT_EQ(c.in.size(), 2u);
    EXPECT_EQ(c.in[0], toBytes(ByteVec{'1', '2', '3', '4'}));
    EXPECT_EQ(c.in[1], toBytes(ByteVec{'a', 'l', 'i', 'c', 'e'}));

    // No name, no PIN: null pointers of length 0 (the protected path).
    fake().calls.clear();
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUser>(env, session, static_cast<jint>(CKU_SO), nullptr,
                                                                      nullptr);
    expectNoException();
    c = callOf("C_LoginUser");
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, CKU_SO, 0, 0}));
    // Length 0 alone would also fit a pointer to an empty buffer, so the null pointers are checked
    // separately.
    EXPECT_TRUE(c.inNull[0] && c.inNull[1]);

    // The fake's answer for the next call: the module's own code must reach Java as the
    // exception's code.
    fake().oneShotRv["C_LoginUser"] = {CKR_PIN_INCORRECT};
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUser>(env, session, 1, jstr("0000"), jstr("alice"));
    expectCode(CKR_PIN_INCORRECT);

    // A name longer than a PIN may be is refused as a PIN is, before the module.
    fake().calls.clear();
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUser>(env, session, 1, jstr("1234"),
                                                                      jstr(std::string(1025, 'n')));
    // Any exception will do here; what counts is that the overlong name did not reach C_LoginUser.
    EXPECT_TRUE(takePending().any);
    EXPECT_EQ(fake().countOf("C_LoginUser"), 0u);

    // The flags as the CK_FLAGS they are, the high bit not widened with the sign.
    for (jint flags : {static_cast<jint>(CKF_ENCRYPT | CKF_DECRYPT), static_cast<jint>(CKF_MESSAGE_ENCRYPT),
                       static_cast<jint>(0x80000000u)}) {
        fake().calls.clear();
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_sessionCancel>(env, session, flags);
        expectNoException();
        // The step through uint32_t matters for 0x80000000: as a jint it is negative, and widened
        // directly to a 64-bit CK_ULONG it would become 0xFFFFFFFF80000000.
        EXPECT_EQ(callOf("C_SessionCancel").args,
                  (std::vector<CK_ULONG>{0x100, static_cast<CK_ULONG>(static_cast<uint32_t>(flags))}));
    }
    // Flags of 0 are still passed on: the code can come back only if the module was called.
    fake().oneShotRv["C_SessionCancel"] = {CKR_OPERATION_CANCEL_FAILED};
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_sessionCancel>(env, session, 0);
    expectCode(CKR_OPERATION_CANCEL_FAILED);
}

TEST_F(Interface3, MessageInitTakesNoParameterOrTheMechanismsOwn) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageEncryptInit>(env, session,
                                                                               static_cast<jint>(CKM_AES_GCM), nullptr,
                                                                               key);
    expectNoException();
    fake::Call c = callOf("C_MessageEncryptInit");
    // The session handle and the handle of key, 0x55. The mechanism is recorded apart from the
    // arguments.
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, 0x55}));
    EXPECT_EQ(c.mechanism, CKM_AES_GCM);
    EXPECT_TRUE(c.parameterNull);
    EXPECT_EQ(c.parameterLen, 0u);

    // 44 bytes are the 32-byte structure and the 12-byte nonce, which lie in one block. The fake
    // records this many bytes from the start of the parameter.
    fake().captureExtent = 44;
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageDecryptInit>(
        env, session, static_cast<jint>(CKM_CHACHA20_POLY1305), chachaPoly(jbytes(run(12, 0x40)), nullptr), key);
    expectNoException();
    c = callOf("C_MessageDecryptInit");
    EXPECT_EQ(c.parameterLen, 32u);
    // Pointers in the recorded parameter are read as offsets from its start, so 32 means directly
    // behind the four 8-byte words of the structure.
    EXPECT_EQ(wordAt(c.parameter, 0), 32u);  // pNonce
    EXPECT_EQ(wordAt(c.parameter, 8), 12u);
    EXPECT_EQ(slice(c.parameter, 32, 12), toBytes(run(12, 0x40)));

    // No key: a quiet end without a call.
    fake().calls.clear();
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageEncryptInit>(env, session,
                                                                               static_cast<jint>(CKM_AES_GCM), nullptr,
                                                                               nullptr);
    expectNoException();
    EXPECT_TRUE(fake().calls.empty());

    fake().oneShotRv["C_MessageEncryptInit"] = {CKR_MECHANISM_INVALID};
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageEncryptInit>(env, session,
                                                                               static_cast<jint>(CKM_AES_GCM), nullptr,
                                                                               key);
    expectCode(CKR_MECHANISM_INVALID);
}

TEST_F(Interface3, GcmMessageLayoutAndCopyBackByRegion) {
    // The six 8-byte words of the GCM structure, then the IV, then the whole tag array: 76 bytes.
    fake().captureExtent = 48 + 12 + 16;
    fake().outputs["C_EncryptMessage"].bytes = toBytes(run(5, 0xC0));
    // A generated IV over pIv, and 16 bytes at pTag where the tag has 96 bits.
    fake().parameterWrites["C_EncryptMessage"] = {{{0}, 0, toBytes(run(12, 0x70))}, {{32}, 0, toBytes(run(16, 0xE0))}};
    // The filler 0x11 appears in none of the module's bytes, so tag bytes that were left alone can
    // be told from copied ones.
    ByteVec tagRoom(16, 0x11);
    jobject param = gcmMessage(jbytes(ByteVec(12, 0)), 32, CKG_GENERATE_RANDOM, jbytes(tagRoom), 96);
    // Three bytes more than the 5 that the module returns; their 0x55 must survive.
    jbyteArray out = jbytes(ByteVec(8, 0x55));
    EXPECT_EQ(encryptMessage(param, jbytes(run(3, 0xA0)), jbytes(run(5, 1)), out), 5);
    expectNoException();

    fake::Call c = callOf("C_EncryptMessage");
    // The session, the parameter's length, the AAD's length and the data's length. The output's
    // room is not among them.
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, 48, 3, 5}));
    EXPECT_EQ(c.parameterLen, 48u);
    EXPECT_EQ(wordAt(c.parameter, 0), 48u);   // pIv
    EXPECT_EQ(wordAt(c.parameter, 8), 12u);   // ulIvLen, from the array
    EXPECT_EQ(wordAt(c.parameter, 16), 32u);  // ulIvFixedBits
    EXPECT_EQ(wordAt(c.parameter, 24), CKG_GENERATE_RANDOM);
    // 48 for the structure and 12 for the IV put the tag at 60. All 16 bytes of its array are
    // sent, though ulTagBits covers just 12 of them.
    EXPECT_EQ(wordAt(c.parameter, 32), 60u);  // pTag
    EXPECT_EQ(wordAt(c.parameter, 40), 96u);  // ulTagBits
    EXPECT_EQ(slice(c.parameter, 60, 16), toBytes(tagRoom));
    ASSERT_EQ(c.in.size(), 2u);
    EXPECT_EQ(c.in[0], toBytes(run(3, 0xA0)));
    EXPECT_EQ(c.in[1], toBytes(run(5, 1)));
    EXPECT_EQ(bytesOf(out), concat(run(5, 0xC0), ByteVec(3, 0x55)));

    // The generated IV whole, the tag's 12 bytes and not the 4 behind them.
    EXPECT_EQ(arrayField(param, "iv"), run(12, 0x70));
    // 96 bits are 12 bytes: E0 to EB come from the module, and the last four keep the filler
    // although the module wrote all 16.
    EXPECT_EQ(arrayField(param, "tag"), concat(run(12, 0xE0), ByteVec(4, 0x11)));

    // An IV given (CKG_NO_GENERATE) is never overwritten, whatever the module wrote.
    param = gcmMessage(jbytes(run(12, 0x30)), 0, CKG_NO_GENERATE, jbytes(ByteVec(16)), 128);
    // The writes set up for C_EncryptMessage were not withdrawn, so the generator alone makes the
    // difference to the first message.
    encryptMessage(param, nullptr, jbytes(run(5, 1)), jbytes(ByteVec(8)));
    expectNoException();
    EXPECT_EQ(arrayField(param, "iv"), run(12, 0x30));
    // Two calls of C_EncryptMessage are recorded by now, and -1 picks the latest.
    EXPECT_EQ(callOf("C_EncryptMessage", -1).inNull[0], true);  // no AAD: a null pointer

    // Decryption reads the parameter and writes nothing into it.
    fake().parameterWrites["C_DecryptMessage"] = fake().parameterWrites["C_EncryptMessage"];
    fake().outputs["C_DecryptMessage"].bytes = toBytes(run(5, 1));
    ByteVec tag = run(16, 0x90);
    // The generator is one that would let an encryption copy the IV back, so the unchanged IV
    // below is due to the direction and not to CKG_NO_GENERATE.
    param = gcmMessage(jbytes(run(12, 0x30)), 0, CKG_GENERATE, jbytes(tag), 128);
    EXPECT_EQ(decryptMessage(param, nullptr, jbytes(run(5, 0xC0)), jbytes(ByteVec(8))), 5);
    expectNoException();
    EXPECT_EQ(slice(callOf("C_DecryptMessage").parameter, 60, 16), toBytes(tag));
    EXPECT_EQ(arrayField(param, "iv"), run(12, 0x30));
    EXPECT_EQ(arrayField(param, "tag"), tag);

    // Too small an output: the length needed, and nothing copied back.
    param = gcmMessage(jbytes(ByteVec(12, 0)), 0, CKG_GENERATE, jbytes(ByteVec(16)), 128);
    // Room for 2 bytes where 5 are needed gives 5 as the result and no exception. IV and tag must
    // stay as they were, since no message was produced and the caller will come again with a
    // larger array.
    EXPECT_EQ(encryptMessage(param, nullptr, jbytes(run(5, 1)), jbytes(ByteVec(2))), 5);
    expectNoException();
    EXPECT_EQ(arrayField(param, "iv"), ByteVec(12, 0));
    EXPECT_EQ(arrayField(param, "tag"), ByteVec(16, 0));

    // A failed tag check is the module's code.
    fake().oneShotRv["C_DecryptMessage"] = {CKR_ENCRYPTED_DATA_INVALID};
    decryptMessage(param, nullptr, jbytes(run(5, 0xC0)), jbytes(ByteVec(8)));
    expectCode(CKR_ENCRYPTED_DATA_INVALID);
}

// Each parameter is wrong in one respect and must be refused with the same code before
// C_EncryptMessage is reached.
TEST_F(Interface3, PerMessageParametersRefusedBeforeTheModule) {
    jbyteArray in = jbytes(run(4, 0));
    // The limits are tested one by one: 136 bits fit a 32-byte tag but pass 128, while 128 bits
    // pass a 12-byte tag, which has 96. An IV of 12 bytes also has 96 bits, so 97 fixed bits are
    // one too many. The last two rows are objects of the wrong class.
    const struct {
        const char* what;
        std::function<jobject()> param;
    } cases[] = {
        {"tagBits past 128", [] { return gcmMessage(jbytes(ByteVec(12)), 0, 0, jbytes(ByteVec(32)), 136); }},
        {"tagBits past the tag", [] { return gcmMessage(jbytes(ByteVec(12)), 0, 0, jbytes(ByteVec(12)), 128); }},
        {"negative tagBits", [] { return gcmMessage(jbytes(ByteVec(12)), 0, 0, jbytes(ByteVec(16)), -8); }},
        {"ivFixedBits past the IV", [] { return gcmMessage(jbytes(ByteVec(12)), 97, 1, jbytes(ByteVec(16)), 128); }},
        {"ivFixedBits negative", [] { return gcmMessage(jbytes(ByteVec(12)), INT_MIN, 1, jbytes(ByteVec(16)), 128); }},
        {"no IV", [] { return gcmMessage(nullptr, 0, 0, jbytes(ByteVec(16)), 128); }},
        {"no tag", [] { return gcmMessage(jbytes(ByteVec(12)), 0, 0, nullptr, 128); }},
        {"a 15-byte Poly1305 tag", [] { return chachaMessage(jbytes(ByteVec(12)), jbytes(ByteVec(15))); }},
        {"a 17-byte Poly1305 tag", [] { return chachaMessage(jbytes(ByteVec(12)), jbytes(ByteVec(17))); }},
        {"no nonce", [] { return chachaMessage(nullptr, jbytes(ByteVec(16))); }},
        {"a mechanism's parameter", [] { return chachaPoly(jbytes(ByteVec(12)), nullptr); }},
        {"a byte[]", [] { return static_cast<jobject>(jbytes(ByteVec(12))); }},
    };
    for (const auto& c : cases) {
        // The parameter is built inside the call. The output of 16 bytes is ample for 4 bytes of
        // input, so its size cannot be the reason for the refusal.
        refusedBeforeTheModule([&] { encryptMessage(c.param(), nullptr, in, jbytes(ByteVec(16))); },
                               CKR_MECHANISM_PARAM_INVALID, c.what);
    }
}

TEST_F(Interface3, ChaChaPolyMessageCopiesNonceAndTagBack) {
    // Three words, the nonce and the tag. The structure has no word for the tag's length, which is
    // why the refusals above insist on exactly 16 bytes.
    fake().captureExtent = 24 + 12 + 16;
    fake().outputs["C_EncryptMessage"].bytes = toBytes(run(4, 0xC0));
    // Each write names the word that holds the pointer to follow: 0 for the nonce and 16 for the
    // tag.
    fake().parameterWrites["C_EncryptMessage"] = {{{0}, 0, toBytes(run(12, 0x20))}, {{16}, 0, toBytes(run(16, 0xB0))}};
    jobject param = chachaMessage(jbytes(ByteVec(12)), jbytes(ByteVec(16)));
    EXPECT_EQ(encryptMessage(param, jbytes(run(2, 9)), jbytes(run(4, 1)), jbytes(ByteVec(4))), 4);
    expectNoException();
    fake::Call c = callOf("C_EncryptMessage");
    EXPECT_EQ(c.parameterLen, 24u);
    EXPECT_EQ(wordAt(c.parameter, 0), 24u);  // pNonce
    EXPECT_EQ(wordAt(c.parameter, 8), 12u);
    EXPECT_EQ(wordAt(c.parameter, 16), 36u);  // pTag
    // This parameter has no generator to say who made the nonce, so the nonce is copied back
    // without such a condition, unlike the GCM IV.
    EXPECT_EQ(arrayField(param, "nonce"), run(12, 0x20));
    EXPECT_EQ(arrayField(param, "tag"), run(16, 0xB0));
}

TEST_F(Interface3, MessagesInParts) {
    fake().captureExtent = 48 + 12 + 16;
    // One object serves the whole message: Begin fills in its IV, and the last Next its tag.
    jobject param = gcmMessage(jbytes(ByteVec(12)), 0, CKG_GENERATE_COUNTER, jbytes(ByteVec(16)), 128);
    // The IV is made at Begin, the tag at the last part.
    fake().parameterWrites["C_EncryptMessageBegin"] = {{{0}, 0, toBytes(run(12, 0x40))}};
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptMessageBegin>(env, session, param,
                                                                                jbytes(run(7, 0xA0)));
    expectNoException();
    fake::Call c = callOf("C_EncryptMessageBegin");
    // Begin takes the AAD but no data, so the third number is the AAD's length.
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, 48, 7}));
    EXPECT_EQ(c.in[0], toBytes(run(7, 0xA0)));
    EXPECT_EQ(arrayField(param, "iv"), run(12, 0x40));

    fake().outputs["C_EncryptMessageNext"].bytes = toBytes(run(3, 0xD0));
    fake().parameterWrites["C_EncryptMessageNext"] = {{{32}, 0, toBytes(run(16, 0xF0))}};
    jbyteArray out = jbytes(ByteVec(6, 0x55));
    // Input from offset 2 with length 3 and output from offset 1, so that a mix-up of offsets and
    // lengths shows.
    EXPECT_EQ((framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptMessageNext>(
                  env, session, param, jbytes(run(9, 0)), 2, 3, out, 1, static_cast<jint>(CKF_END_OF_MESSAGE))),
              3);
    expectNoException();
    c = callOf("C_EncryptMessageNext");
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, 48, 3, CKF_END_OF_MESSAGE}));
    EXPECT_EQ(c.in[0], toBytes(run(3, 2)));
    // The room left behind the offset, 6 - 1, and not the array's full length.
    EXPECT_EQ(c.outCapacity, 5u);
    // The byte before the offset and the two behind the result keep their filler.
    EXPECT_EQ(bytesOf(out), concat(ByteVec{0x55}, concat(run(3, 0xD0), ByteVec(2, 0x55))));
    EXPECT_EQ(arrayField(param, "tag"), run(16, 0xF0));

    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageEncryptFinal>(env, session);
    expectNoException();
    EXPECT_EQ(callOf("C_MessageEncryptFinal").args, (std::vector<CK_ULONG>{0x100}));

    // The decryption's parts: a null parameter stays a null pointer, the flags as given.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptMessageBegin>(env, session, nullptr, nullptr);
    expectNoException();
    EXPECT_TRUE(callOf("C_DecryptMessageBegin").parameterNull);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptMessageNext>(env, session, nullptr, jbytes(run(4, 0)),
                                                                               0, 4, jbytes(ByteVec(4)), 0, 0);
    expectNoException();
    // A parameter length of 0 goes with the null pointer; then come 4 bytes of data and flags of
    // 0, which mark a part that is not the last.
    EXPECT_EQ(callOf("C_DecryptMessageNext").args, (std::vector<CK_ULONG>{0x100, 0, 4, 0}));
    fake().oneShotRv["C_MessageDecryptFinal"] = {CKR_OPERATION_NOT_INITIALIZED};
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageDecryptFinal>(env, session);
    expectCode(CKR_OPERATION_NOT_INITIALIZED);
}

TEST_F(Interface3, MechanismParametersOf30) {
    // Sends any mechanism through encryptInit, even the HKDF ones, because just the encoding of
    // the parameter is of interest. extent is the size of the structure plus the arrays behind it.
    auto encoded = [&](CK_MECHANISM_TYPE mechanism, jobject parameter, size_t extent) {
        fake().calls.clear();
        fake().captureExtent = extent;
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(env, session, static_cast<jint>(mechanism),
                                                                           parameter, key);
        expectNoException();
        return callOf("C_EncryptInit");
    };
    fake::Call c = encoded(CKM_CHACHA20, chacha20(jbytes(run(4, 0x10)), 32, jbytes(run(12, 0x20)), 96), 48);
    EXPECT_EQ(c.parameterLen, 32u);
    EXPECT_EQ(wordAt(c.parameter, 0), 32u);  // pBlockCounter
    EXPECT_EQ(wordAt(c.parameter, 8), 32u);  // blockCounterBits
    // The nonce follows the 4-byte counter without a gap: 32 + 4.
    EXPECT_EQ(wordAt(c.parameter, 16), 36u);  // pNonce
    EXPECT_EQ(wordAt(c.parameter, 24), 96u);
    EXPECT_EQ(slice(c.parameter, 32, 16), toBytes(concat(run(4, 0x10), run(12, 0x20))));

    for (CK_MECHANISM_TYPE m : {CKM_CHACHA20_POLY1305, CKM_SALSA20_POLY1305}) {
        c = encoded(m, chachaPoly(jbytes(run(12, 0x30)), jbytes(run(5, 0x50))), 49);
        EXPECT_EQ(c.parameterLen, 32u);
        EXPECT_EQ(wordAt(c.parameter, 0), 32u);
        EXPECT_EQ(wordAt(c.parameter, 8), 12u);
        // 32 for the structure and 12 for the nonce; the AAD's 5 bytes end the block at 49.
        EXPECT_EQ(wordAt(c.parameter, 16), 44u);  // pAAD
        EXPECT_EQ(wordAt(c.parameter, 24), 5u);
        EXPECT_EQ(slice(c.parameter, 32, 17), toBytes(concat(run(12, 0x30), run(5, 0x50))));
    }
    c = encoded(CKM_CHACHA20_POLY1305, chachaPoly(jbytes(run(12, 0)), nullptr), 44);
    EXPECT_EQ(wordAt(c.parameter, 16), 0u);  // no AAD: null, length 0
    EXPECT_EQ(wordAt(c.parameter, 24), 0u);

    for (CK_MECHANISM_TYPE m : {CKM_HKDF_DERIVE, CKM_HKDF_DATA}) {
        jobject p = hkdf(true, false, CKM_SHA256, CKF_HKDF_SALT_DATA, jbytes(run(13, 0x60)), jbytes(run(10, 0x80)));
        // 64 for the structure, 13 for the salt and 10 for the info.
        c = encoded(m, p, 64 + 23);
        EXPECT_EQ(c.parameterLen, 64u);
        // The two flags are single bytes side by side; the next member is a word and so starts at
        // offset 8.
        EXPECT_EQ(c.parameter[0], CK_TRUE);  // bExtract
        EXPECT_EQ(c.parameter[1], CK_FALSE);  // bExpand
        EXPECT_EQ(wordAt(c.parameter, 8), CKM_SHA256);
        EXPECT_EQ(wordAt(c.parameter, 16), CKF_HKDF_SALT_DATA);
        EXPECT_EQ(wordAt(c.parameter, 24), 64u);  // pSalt
        EXPECT_EQ(wordAt(c.parameter, 32), 13u);
        EXPECT_EQ(wordAt(c.parameter, 40), 0u);   // hSaltKey
        // The info lies behind the salt: 64 + 13.
        EXPECT_EQ(wordAt(c.parameter, 48), 77u);  // pInfo
        EXPECT_EQ(wordAt(c.parameter, 56), 10u);
        EXPECT_EQ(slice(c.parameter, 64, 23), toBytes(concat(run(13, 0x60), run(10, 0x80))));
    }
    // A salt key by its handle; no salt and no info are null pointers.
    jobject p = hkdf(true, true, CKM_SHA384, CKF_HKDF_SALT_KEY, nullptr, nullptr);
    JNIEnv* e = env;
    // The object 0x77 stands for the salt key. Its handle must appear in hSaltKey, which was 0 for
    // the salt given as data.
    e->SetObjectField(p, e->GetFieldID(e->GetObjectClass(p), "saltKey", "Lcom/zemtra/pkcs11/PKCS11Object;"),
                      objectPeer(session, 0x77));
    c = encoded(CKM_HKDF_DERIVE, p, 64);
    EXPECT_EQ(c.parameter[1], CK_TRUE);
    EXPECT_EQ(wordAt(c.parameter, 24), 0u);
    EXPECT_EQ(wordAt(c.parameter, 32), 0u);
    EXPECT_EQ(wordAt(c.parameter, 40), 0x77u);
    EXPECT_EQ(wordAt(c.parameter, 48), 0u);

    // As with the messages, each case must end before the module. 64 counter bits need 8 bytes
    // where 4 are given, and 96 nonce bits need 12 where 8 are given. HKDF cannot do without its
    // parameter, so null is refused too.
    const struct {
        const char* what;
        CK_MECHANISM_TYPE mechanism;
        std::function<jobject()> param;
    } refusals[] = {
        {"counter bits past the counter", CKM_CHACHA20, [] { return chacha20(jbytes(ByteVec(4)), 64, jbytes(ByteVec(12)), 96); }},
        {"nonce bits past the nonce", CKM_CHACHA20, [] { return chacha20(jbytes(ByteVec(8)), 64, jbytes(ByteVec(8)), 96); }},
        {"no counter", CKM_CHACHA20, [] { return chacha20(nullptr, 32, jbytes(ByteVec(12)), 96); }},
        {"no nonce", CKM_CHACHA20_POLY1305, [] { return chachaPoly(nullptr, nullptr); }},
        {"a per-message parameter", CKM_CHACHA20_POLY1305, [] { return chachaMessage(jbytes(ByteVec(12)), jbytes(ByteVec(16))); }},
        {"no HKDF parameter", CKM_HKDF_DERIVE, [] { return static_cast<jobject>(nullptr); }},
    };
    for (const auto& r : refusals) {
        refusedBeforeTheModule(
            [&] {
                framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(
                    env, session, static_cast<jint>(r.mechanism), r.param(), key);
            },
            CKR_MECHANISM_PARAM_INVALID, r.what);
    }
}

// A module of 3.0 may give its 3.0 version in C_GetFunctionList's list too:
// loaded where it offers the 3.0 interface, refused as ever where it does not.
TEST(Interface3Loading, A30VersionInTheFunctionListNeedsThe30Interface) {
    // The list says 3.0 in all three cases, so the offered interfaces alone decide. The message
    // writes the minor number with two digits, unlike versionText.
    const struct {
        std::vector<CK_VERSION> offered;
        const char* message;  // null: loaded
    } cases[] = {
        {{{3, 0}}, nullptr},
        {{}, "wrong Cryptoki version (3.00)"},
        {{{2, 40}}, "wrong Cryptoki version (3.00)"},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        // A file name of its own for each case gives each its own loaded library and its own fake
        // state; the same path could bring back an instance that is still loaded.
        std::string path = dir.copyOfFake("lib30list" + std::to_string(n++) + ".so");
        // The fake is set up before loadModule, as its list and interfaces are looked at during
        // loading.
        fakeAt(path).reset();
        fakeAt(path).listVersion = {3, 0};
        fakeAt(path).interfaceVersions = c.offered;
        jlong h = loadModule(path);
        if (c.message != nullptr) {
            // A refused loading gives the handle 0 and leaves the exception pending, which
            // expectMessage checks. There is no module to finalize, so the loop goes on.
            EXPECT_EQ(h, 0);
            expectMessage(c.message);
            continue;
        }
        ASSERT_NE(h, 0);
        expectNoException();
        jobject peer = modulePeer(h);
        jobject v = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInterfaceVersion>(jenv(), peer);
        expectNoException();
        EXPECT_EQ(versionText(v), "3.0");
        // Ends the module that was loaded, before the next case starts and before the directory
        // with its file goes away.
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize>(jenv(), peer);
        expectNoException();
    }
}

// The JCA provider against the scripted fake, for what SoftHSM2 cannot show:
// OAEP with SHA-256 and a label, AES key wrap in encryption mode, a module
// another user of the process initialised, a token that leaves its slot
// and comes back in another, and every refusal a token can give at init. The Java steps are FakeScenarios (test hooks).
#include <cstring>

#include "harness.h"

namespace {

class ProviderOnFake : public FakeTest {
protected:
    void SetUp() override {
        FakeTest::SetUp();
        scenarios = jclassOf("com/zemtra/pkcs11/provider/FakeScenarios");
        ASSERT_NE(scenarios, nullptr);
        ASSERT_EQ(step("loadLibrary", {KRYVEL_LIBRARY_PATH}), "ok");
    }

    // A static String method of FakeScenarios with String arguments.
    std::string step(const char* name, std::vector<std::string> args = {}) {
        std::string sig = "(";
        for (size_t i = 0; i < args.size(); i++) sig += "Ljava/lang/String;";
        sig += ")Ljava/lang/String;";
        jmethodID m = env->GetStaticMethodID(scenarios, name, sig.c_str());
        if (m == nullptr) {
            takePending();
            return std::string("no method ") + name;
        }
        std::vector<jvalue> values(args.size());
        for (size_t i = 0; i < args.size(); i++) values[i].l = jstr(args[i]);
        auto result = static_cast<jstring>(env->CallStaticObjectMethodA(scenarios, m, values.data()));
        Pending p = takePending();
        if (p.any) return "thrown " + p.className + ": " + p.message;
        return stringOf(result);
    }

    void mechanism(CK_MECHANISM_TYPE type, CK_ULONG min, CK_ULONG max, CK_FLAGS flags) {
        fake().mechanisms.push_back(type);
        fake().mechanismInfo[type] = {min, max, flags};
    }

    jclass scenarios = nullptr;
};

uint64_t word(const fake::Bytes& b, size_t i) {
    uint64_t v = 0;
    if (b.size() >= 8 * (i + 1)) memcpy(&v, b.data() + 8 * i, 8);
    return v;
}

}  // namespace

TEST_F(ProviderOnFake, OaepWithSha256AndALabelReachesTheModule) {
    mechanism(CKM_RSA_PKCS_OAEP, 512, 4096, CKF_ENCRYPT | CKF_DECRYPT);
    fake().outputs["C_Encrypt"].bytes = fake::Bytes(128, 0x5a);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    ASSERT_EQ(step("oaepSha256WithLabel"), "ok");
    auto inits = fake().callsOf("C_EncryptInit");
    ASSERT_EQ(inits.size(), 1u);
    const fake::Call& c = inits[0];
    EXPECT_EQ(c.mechanism, CKM_RSA_PKCS_OAEP);
    ASSERT_EQ(c.parameterLen, 40u);
    EXPECT_EQ(word(c.parameter, 0), CKM_SHA256);
    EXPECT_EQ(word(c.parameter, 1), static_cast<uint64_t>(CKG_MGF1_SHA256));
    EXPECT_EQ(word(c.parameter, 2), static_cast<uint64_t>(CKZ_DATA_SPECIFIED));
    EXPECT_EQ(word(c.parameter, 4), 3u) << "the label's length";
    EXPECT_EQ(step("close"), "ok");
}

TEST_F(ProviderOnFake, KeyWrapEncryptsWhereTheTokenOffersIt) {
    // only for wrapping: encryption is refused at init, saying so
    mechanism(CKM_AES_KEY_WRAP, 16, 32, CKF_WRAP | CKF_UNWRAP);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    std::string refused = step("keyWrapEncryption");
    EXPECT_NE(refused.find("InvalidKeyException"), std::string::npos) << refused;
    EXPECT_NE(refused.find("only for wrapping"), std::string::npos) << refused;
    EXPECT_EQ(step("close"), "ok");

    fake().reset();
    mechanism(CKM_AES_KEY_WRAP, 16, 32, CKF_ENCRYPT | CKF_DECRYPT | CKF_WRAP | CKF_UNWRAP);
    fake().outputs["C_Encrypt"].bytes = fake::Bytes(24, 0x33);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("keyWrapEncryption"), "ok");
    auto inits = fake().callsOf("C_EncryptInit");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].mechanism, CKM_AES_KEY_WRAP);
    EXPECT_TRUE(inits[0].parameterNull);
    EXPECT_EQ(fake().callsOf("C_Encrypt").size(), 1u);
    EXPECT_EQ(step("close"), "ok");
}

TEST_F(ProviderOnFake, AModuleInitialisedByAnotherUserIsSharedAndNeverFinalised) {
    fake().oneShotRv["C_Initialize"] = {0x191};  // CKR_CRYPTOKI_ALREADY_INITIALIZED
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("initialisedBy"), "shared");
    EXPECT_EQ(step("digest"), "ok");
    EXPECT_EQ(step("close"), "ok");
    EXPECT_EQ(fake().countOf("C_Finalize"), 0u);
}

TEST_F(ProviderOnFake, ATokenRemovedAndPutBackInAnotherSlotIsFoundByItsLabel) {
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    ASSERT_EQ(step("configure", {fakePath(), "tokenLabel = Fake Token"}), "ok");
    EXPECT_EQ(step("digest"), "ok");

    // removed: the sessions are gone and no slot holds the token
    fake().slotsWithToken = {};
    fake().stickyRv["C_DigestInit"] = CKR_SESSION_HANDLE_INVALID;
    fake().stickyRv["C_OpenSession"] = CKR_TOKEN_NOT_PRESENT;
    std::string removed = step("digest");
    EXPECT_NE(removed.find("ProviderException"), std::string::npos) << removed;

    // back, in slot 2
    fake().slots = {1, 2};
    fake().slotsWithToken = {2};
    fake().stickyRv.clear();
    fake().calls.clear();
    EXPECT_EQ(step("digest"), "ok");
    auto opens = fake().callsOf("C_OpenSession");
    ASSERT_FALSE(opens.empty()) << "a fresh session, on the slot that holds the token now";
    EXPECT_EQ(opens.back().args.at(0), 2u);
    EXPECT_EQ(step("close"), "ok");
}

TEST_F(ProviderOnFake, AWrongPinFailsTheKeyStoreAfterOneLogin) {
    fake().stickyRv["C_Login"] = CKR_PIN_INCORRECT;
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    std::string failed = step("loadKeyStore", {"0000"});
    EXPECT_NE(failed.find("IOException"), std::string::npos) << failed;
    EXPECT_NE(failed.find("CKR_PIN_INCORRECT"), std::string::npos) << failed;
    EXPECT_EQ(fake().countOf("C_Login"), 1u);
    EXPECT_EQ(step("close"), "ok");
}

TEST_F(ProviderOnFake, TheTokensRefusalAtInitIsTheJcaExceptionOfInit) {
    mechanism(CKM_SHA256_RSA_PKCS, 512, 4096, CKF_VERIFY);
    mechanism(CKM_SHA256_HMAC, 16, 64, CKF_SIGN);
    mechanism(CKM_AES_CBC, 16, 32, CKF_ENCRYPT | CKF_DECRYPT);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    struct Row {
        const char* service;
        const char* init;
        CK_RV code;
        const char* chain;
    };
    // Signature.initVerify and Mac.init(key) may throw only InvalidKeyException: a parameter
    // refusal is its cause
    const Row rows[] = {
        {"verify", "C_VerifyInit", CKR_ARGUMENTS_BAD, "InvalidKeyException<-InvalidAlgorithmParameterException<-PKCS11Exception"},
        {"verify", "C_VerifyInit", CKR_KEY_TYPE_INCONSISTENT, "InvalidKeyException<-PKCS11Exception"},
        {"verify", "C_VerifyInit", CKR_DEVICE_ERROR, "ProviderException<-PKCS11Exception"},
        {"mac", "C_SignInit", CKR_MECHANISM_PARAM_INVALID, "InvalidKeyException<-InvalidAlgorithmParameterException<-PKCS11Exception"},
        {"mac", "C_SignInit", CKR_KEY_SIZE_RANGE, "InvalidKeyException<-PKCS11Exception"},
        {"mac", "C_SignInit", CKR_KEY_FUNCTION_NOT_PERMITTED, "InvalidKeyException<-PKCS11Exception"},
        {"cipher", "C_EncryptInit", CKR_ARGUMENTS_BAD, "InvalidAlgorithmParameterException<-PKCS11Exception"},
        {"cipher", "C_EncryptInit", CKR_MECHANISM_PARAM_INVALID, "InvalidAlgorithmParameterException<-PKCS11Exception"},
        {"cipher", "C_EncryptInit", CKR_KEY_FUNCTION_NOT_PERMITTED, "InvalidKeyException<-PKCS11Exception"},
        {"cipher", "C_EncryptInit", CKR_DEVICE_ERROR, "ProviderException<-PKCS11Exception"},
    };
    for (const Row& r : rows) {
        fake().stickyRv[r.init] = r.code;
        EXPECT_EQ(step("initOnly", {r.service}), r.chain) << r.service << " " << r.code;
        EXPECT_EQ(step("sessionsInUse"), "0") << "the refused init kept no session";
        fake().stickyRv.clear();
    }
    EXPECT_EQ(step("initOnly", {"cipher"}), "ok");
    EXPECT_EQ(step("close"), "ok");
}

TEST_F(ProviderOnFake, AnOperationLeftRunningIsEndedAndItsSessionKeptOpen) {
    // closing the session would destroy the session objects it made
    mechanism(CKM_AES_CBC, 16, 32, CKF_ENCRYPT | CKF_DECRYPT);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    fake().oneShotRv["C_EncryptInit"] = {CKR_OPERATION_ACTIVE};
    EXPECT_EQ(step("initOnly", {"cipher"}), "ok");
    EXPECT_EQ(fake().countOf("C_CloseSession"), 0u);
    EXPECT_EQ(fake().countOf("C_EncryptInit"), 2u);
    EXPECT_EQ(step("close"), "ok");
}

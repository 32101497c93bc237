// The JCA provider on a module of PKCS#11 3.0, seen from the fake: AES/GCM
// and ChaCha20-Poly1305 by the message-based calls (one init per key and
// direction, the sessions they keep within maxSessions), the classic calls
// where the module or the token has no message-based ones, and
// C_SessionCancel ending an abandoned operation. The Java steps are
// FakeScenarios (test hooks).
#include <cstring>

#include "scenarios.h"

namespace {

class ProviderOn30 : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // 16 bytes of data give 16 bytes, and the classic calls' 16-byte tag.
        fake().outputs["C_EncryptMessage"].bytes = fake::Bytes(16, 0xC1);
        fake().outputs["C_Encrypt"].bytes = fake::Bytes(32, 0xC1);
        fake().outputs["C_EncryptFinal"].bytes = fake::Bytes(16, 0xC3);
        fake().outputs["C_EncryptUpdate"].bytes = fake::Bytes(16, 0xC2);
        fake().outputs["C_DecryptMessage"].bytes = fake::Bytes(16, 0xD1);
    }
    void TearDown() override { EXPECT_EQ(step("close"), "ok"); }

    void mechanism(CK_MECHANISM_TYPE type, CK_FLAGS flags) {
        fake().mechanisms.push_back(type);
        fake().mechanismInfo[type] = {16, 32, flags};
    }
    void configure(bool v3, const std::string& extra = "") {
        if (v3) fake().interfaceVersions = {{3, 0}};
        ASSERT_EQ(step("configure", {fakePath(), extra}), "ok");
    }
};

constexpr CK_FLAGS classic = CKF_ENCRYPT | CKF_DECRYPT;
constexpr CK_FLAGS messages = CKF_ENCRYPT | CKF_DECRYPT | CKF_MESSAGE_ENCRYPT | CKF_MESSAGE_DECRYPT;

CK_ULONG word(const fake::Bytes& b, size_t at) {
    CK_ULONG v = 0;
    if (at + 8 <= b.size()) memcpy(&v, b.data() + at, 8);
    return v;
}

}  // namespace

TEST_F(ProviderOn30, GcmMessagesTakeOneInitPerKeyAndDirection) {
    mechanism(CKM_AES_GCM, messages);
    configure(true);
    fake().captureExtent = 48 + 12 + 16;
    fake().parameterWrites["C_EncryptMessage"] = {{{32}, 0, fake::Bytes(16, 0x7A)}};  // the tag
    ASSERT_EQ(step("aeadMessages", {"AES/GCM/NoPadding", "1", "5", "16"}), "ok");
    EXPECT_EQ(fake().countOf("C_MessageEncryptInit"), 1u);
    EXPECT_EQ(fake().countOf("C_EncryptInit"), 0u);
    auto calls = fake().callsOf("C_EncryptMessage");
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 0; i < calls.size(); i++) {
        const fake::Call& c = calls[i];
        EXPECT_EQ(c.args, (std::vector<CK_ULONG>{c.args[0], 48, 3, 16})) << i;  // the AAD, 16 bytes of data
        EXPECT_EQ(word(c.parameter, 8), 12u) << i;                              // the IV given
        EXPECT_EQ(word(c.parameter, 24), CKG_NO_GENERATE) << i;
        EXPECT_EQ(word(c.parameter, 40), 128u) << i;
        EXPECT_EQ(c.parameter[48], static_cast<uint8_t>(i)) << "each message its own IV";
    }
    // A decryption is the other direction: an init of its own, the tag given from the input's end.
    ASSERT_EQ(step("gcmDecryption"), "ok");
    EXPECT_EQ(fake().countOf("C_MessageDecryptInit"), 1u);
    auto d = fake().callsOf("C_DecryptMessage");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].args[3], 16u);
    EXPECT_EQ(step("close"), "ok");
    EXPECT_EQ(fake().countOf("C_MessageEncryptFinal"), 1u);
    EXPECT_EQ(fake().countOf("C_MessageDecryptFinal"), 1u);
    fake().calls.clear();
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");  // for TearDown
}

TEST_F(ProviderOn30, TheClassicCallsWhereThereAreNoMessageBasedOnes) {
    const struct {
        const char* what;
        bool v3;
        CK_RV messageInit;  // the token's answer to C_MessageEncryptInit
        const char* extra;
    } cases[] = {
        {"a 2.x module", false, CKR_OK, ""},
        {"a 3.0 token that refuses the message init", true, CKR_MECHANISM_INVALID, ""},
        {"messageCalls = false", true, CKR_OK, "messageCalls = false"},
    };
    for (const auto& c : cases) {
        fake().reset();
        SetUp();
        mechanism(CKM_AES_GCM, c.v3 ? messages : classic);
        if (c.messageInit != CKR_OK) fake().stickyRv["C_MessageEncryptInit"] = c.messageInit;
        configure(c.v3, c.extra);
        ASSERT_EQ(step("aeadMessages", {"AES/GCM/NoPadding", "1", "3", "16"}), "ok") << c.what;
        size_t withAad = 0;
        for (const fake::Call& init : fake().callsOf("C_EncryptInit")) withAad += word(init.parameter, 32) == 3 ? 1 : 0;
        EXPECT_EQ(withAad, 3u) << c.what << ": one classic operation a message, its AAD in the init";
        EXPECT_EQ(fake().countOf("C_EncryptMessage"), 0u) << c.what;
        EXPECT_LE(fake().countOf("C_MessageEncryptInit"), 1u) << c.what << ": asked once";
        EXPECT_EQ(step("close"), "ok");
    }
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
}

TEST_F(ProviderOn30, KeptMessageSessionsStayWithinMaxSessions) {
    mechanism(CKM_AES_GCM, messages);
    configure(true, "maxSessions = 1\nsessionTimeout = 1000");
    // Four keys in turn on one session: the kept one is taken back each time another key needs it, and so
    // for another service.
    ASSERT_EQ(step("aeadMessages", {"AES/GCM/NoPadding", "4", "3", "16"}), "ok");
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    ASSERT_EQ(step("digest"), "ok");
    EXPECT_EQ(step("peakSessions"), "1");
    EXPECT_EQ(fake().countOf("C_EncryptMessage"), 12u);
    EXPECT_EQ(fake().countOf("C_MessageEncryptInit"), 12u) << "one session for four keys: an init each message";
    EXPECT_EQ(fake().countOf("C_MessageEncryptFinal"), 12u) << "the digest took the last kept session back";
}

TEST_F(ProviderOn30, ChaCha20Poly1305ByMessagesOrOneCall) {
    mechanism(CKM_CHACHA20_POLY1305, messages);
    configure(true);
    fake().captureExtent = 24 + 12 + 16;
    ASSERT_EQ(step("aeadMessages", {"ChaCha20-Poly1305", "1", "2", "32"}), "ok");
    EXPECT_EQ(fake().countOf("C_MessageEncryptInit"), 1u);
    auto calls = fake().callsOf("C_EncryptMessage");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].parameterLen, 24u);
    EXPECT_EQ(word(calls[0].parameter, 8), 12u);  // the nonce
    EXPECT_EQ(word(calls[0].parameter, 16), 36u);  // the 16-byte tag's room behind it
    EXPECT_EQ(step("close"), "ok");

    // A 2.x module: one init with the nonce and the AAD, and one single-part call.
    fake().reset();
    SetUp();
    mechanism(CKM_CHACHA20_POLY1305, classic);
    configure(false);
    fake().captureExtent = 32 + 12 + 3;
    ASSERT_EQ(step("aeadMessages", {"ChaCha20-Poly1305", "1", "1", "32"}), "ok");
    // The init that carries the AAD taken after Cipher.init, as for AES/GCM.
    fake::Call init = fake().callsOf("C_EncryptInit").back();
    EXPECT_EQ(init.mechanism, CKM_CHACHA20_POLY1305);
    EXPECT_EQ(init.parameterLen, 32u);
    EXPECT_EQ(word(init.parameter, 8), 12u);
    EXPECT_EQ(word(init.parameter, 24), 3u);  // the AAD
    EXPECT_EQ(fake().countOf("C_Encrypt"), 1u);
    EXPECT_EQ(fake().countOf("C_EncryptUpdate"), 0u);
    // The JDK's rule: a key must be ChaCha20's 256 bits.
    EXPECT_NE(step("aeadMessages", {"ChaCha20-Poly1305", "1", "1", "16"}).find("InvalidKeyException"),
              std::string::npos);
}

TEST_F(ProviderOn30, AnAbandonedOperationEndsByOneSessionCancel) {
    mechanism(CKM_AES_CBC, classic);
    for (bool v3 : {true, false}) {
        fake().reset();
        SetUp();
        mechanism(CKM_AES_CBC, classic);
        configure(v3);
        ASSERT_EQ(step("abandonCbc"), "ok");
        if (v3) {
            auto cancels = fake().callsOf("C_SessionCancel");
            ASSERT_EQ(cancels.size(), 1u);
            EXPECT_EQ(cancels[0].args[1], CKF_ENCRYPT);
            EXPECT_EQ(fake().countOf("C_EncryptFinal"), 0u);
        } else {
            EXPECT_EQ(fake().countOf("C_SessionCancel"), 0u);
            EXPECT_GE(fake().countOf("C_EncryptFinal"), 1u);
        }
        EXPECT_EQ(step("close"), "ok");
    }
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
}

// A token whose AEAD is single-part only (NSS) answers the first update of
// an AES/GCM operation it began CKR_OPERATION_NOT_INITIALIZED: the input
// then goes in one C_Encrypt, and so for the messages after it.
TEST_F(ProviderOn30, SinglePartOnlyAeadGoesInOneCall) {
    mechanism(CKM_AES_GCM, classic);
    fake().stickyRv["C_EncryptUpdate"] = CKR_OPERATION_NOT_INITIALIZED;
    fake().stickyRv["C_EncryptFinal"] = CKR_OPERATION_NOT_INITIALIZED;
    configure(false);
    ASSERT_EQ(step("aeadMessages", {"AES/GCM/NoPadding", "1", "3", "16"}), "ok");
    size_t messages = 0;
    for (const fake::Call& c : fake().callsOf("C_Encrypt")) messages += c.args[1] == 16 ? 1 : 0;
    EXPECT_EQ(messages, 3u) << "each message in one call";
    EXPECT_EQ(fake().countOf("C_EncryptUpdate"), 1u) << "asked once";
}

// The JCA provider against the scripted fake, for what SoftHSM2 cannot show:
// OAEP with SHA-256 and a label, AES key wrap in encryption mode, a module
// another user of the process initialised, a token that leaves its slot
// and comes back in another, and every refusal a token can give at init. The Java steps are FakeScenarios (test hooks).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <thread>

#include "opensession.h"
#include "scenarios.h"

namespace {

// Runs the Java provider in named steps against a scripted PKCS#11 module in the same process, and
// checks both the text a step returns and the calls the module recorded. A test scripts the shared
// fake() first (mechanisms, outputs, objects, return codes), then runs the configure step, then
// the operation, then reads the call log. A code in oneShotRv is used up by a call, so a retry
// succeeds; one in stickyRv stays until it is erased, so a retry fails too. Tests with several
// rounds reset or clear that state between them, since the log and the scripted codes otherwise
// carry over.
class ProviderOnFake : public ScenarioTest {
protected:
    // Fills both the mechanism list and the info map, so a test can later change a mechanism's
    // bounds through mechanismInfo alone. The list is appended to without a check: a second call
    // for the same type would list it twice. Call it before the configure step.
    void mechanism(CK_MECHANISM_TYPE type, CK_ULONG min, CK_ULONG max, CK_FLAGS flags) {
        fake().mechanisms.push_back(type);
        fake().mechanismInfo[type] = {min, max, flags};
    }
};

// Reads the i-th 8-byte word of a recorded value in the machine's own byte order. A value that is
// too short gives 0, the same as a word that holds 0, so a test that expects 0 has to check the
// length first.
uint64_t word(const fake::Bytes& b, size_t i) {
    uint64_t v = 0;
    // Word i needs 8 * (i + 1) bytes: word 4 needs 40. The copy goes through memcpy because a byte
    // buffer promises no alignment for a 64-bit read.
    if (b.size() >= 8 * (i + 1)) memcpy(&v, b.data() + 8 * i, 8);
    return v;
}

}  // namespace

// Checks the parameter block of the mechanism as the module received it, since the scripted
// ciphertext says nothing about which hash, mask function or label was passed.
TEST_F(ProviderOnFake, OaepWithSha256AndALabelReachesTheModule) {
    mechanism(CKM_RSA_PKCS_OAEP, 512, 4096, CKF_ENCRYPT | CKF_DECRYPT);
    fake().outputs["C_Encrypt"].bytes = fake::Bytes(128, 0x5a);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    ASSERT_EQ(step("oaepSha256WithLabel"), "ok");
    auto inits = fake().callsOf("C_EncryptInit");
    ASSERT_EQ(inits.size(), 1u);
    const fake::Call& c = inits[0];
    EXPECT_EQ(c.mechanism, CKM_RSA_PKCS_OAEP);
    // CK_RSA_PKCS_OAEP_PARAMS is five 8-byte fields here, 5 * 8 = 40: hash, mask function, source
    // type, pointer to the label and length of the label. Word 3, the pointer, is not compared
    // below because its value differs from run to run.
    ASSERT_EQ(c.parameterLen, 40u);
    EXPECT_EQ(word(c.parameter, 0), CKM_SHA256);
    EXPECT_EQ(word(c.parameter, 1), static_cast<uint64_t>(CKG_MGF1_SHA256));
    EXPECT_EQ(word(c.parameter, 2), static_cast<uint64_t>(CKZ_DATA_SPECIFIED));
    EXPECT_EQ(word(c.parameter, 4), 3u) << "the label's length";
    EXPECT_EQ(step("close"), "ok");
}

// The same mechanism is offered twice with different flags. With the wrap flags alone the Java
// side must refuse at init; with CKF_ENCRYPT added the operation must reach C_EncryptInit.
TEST_F(ProviderOnFake, KeyWrapEncryptsWhereTheTokenOffersIt) {
    // only for wrapping: encryption is refused at init, saying so
    mechanism(CKM_AES_KEY_WRAP, 16, 32, CKF_WRAP | CKF_UNWRAP);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    std::string refused = step("keyWrapEncryption");
    EXPECT_NE(refused.find("InvalidKeyException"), std::string::npos) << refused;
    EXPECT_NE(refused.find("only for wrapping"), std::string::npos) << refused;
    EXPECT_EQ(step("close"), "ok");

    // Drops the first round's script, so the mechanism is listed once again, now with the new
    // flags, and the call counts below belong to the second round.
    fake().reset();
    mechanism(CKM_AES_KEY_WRAP, 16, 32, CKF_ENCRYPT | CKF_DECRYPT | CKF_WRAP | CKF_UNWRAP);
    // AES key wrap adds one 8-byte block to its input, so 24 bytes is the wrapped form of 16.
    fake().outputs["C_Encrypt"].bytes = fake::Bytes(24, 0x33);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("keyWrapEncryption"), "ok");
    auto inits = fake().callsOf("C_EncryptInit");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].mechanism, CKM_AES_KEY_WRAP);
    // No parameter means that the token uses the default initial value of the key wrap algorithm.
    EXPECT_TRUE(inits[0].parameterNull);
    EXPECT_EQ(fake().callsOf("C_Encrypt").size(), 1u);
    EXPECT_EQ(step("close"), "ok");
}

// C_Finalize ends the library for the whole process, so calling it here would take the module away
// from the user that initialised it. The count is read after the close step, the point where a
// module of the provider's own would be finalised.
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
    // The token is named by its label and not by a slot, which is what lets the provider look for
    // it again after it has moved.
    ASSERT_EQ(step("configure", {fakePath(), "tokenLabel = Fake Token"}), "ok");
    EXPECT_EQ(step("digest"), "ok");

    // removed: the sessions are gone and no slot holds the token
    fake().slotsWithToken = {};
    // Both codes are needed: the first makes the pooled session look lost, the second makes the
    // replacement fail as well, so the digest has nothing left to run on.
    fake().stickyRv["C_DigestInit"] = CKR_SESSION_HANDLE_INVALID;
    fake().stickyRv["C_OpenSession"] = CKR_TOKEN_NOT_PRESENT;
    std::string removed = step("digest");
    EXPECT_NE(removed.find("ProviderException"), std::string::npos) << removed;

    // back, in slot 2
    fake().slots = {1, 2};
    // Slot 1 is still listed but empty, so a provider that held on to its first slot would not
    // find the token.
    fake().slotsWithToken = {2};
    fake().stickyRv.clear();
    // Empties the log so that the C_OpenSession calls examined below come from the recovery and
    // not from the first digest or the failed attempt.
    fake().calls.clear();
    EXPECT_EQ(step("digest"), "ok");
    auto opens = fake().callsOf("C_OpenSession");
    ASSERT_FALSE(opens.empty()) << "a fresh session, on the slot that holds the token now";
    // The first argument of C_OpenSession is the slot. The last call is the one that counts,
    // because it made the session that served the digest.
    EXPECT_EQ(opens.back().args.at(0), 2u);
    EXPECT_EQ(step("close"), "ok");
}

// The code is sticky, so a second login would fail in the same way and show up in the count.
// Tokens commonly lock a PIN after a few wrong tries, which is why one key store load may cost one
// attempt at most.
TEST_F(ProviderOnFake, AWrongPinFailsTheKeyStoreAfterOneLogin) {
    fake().stickyRv["C_Login"] = CKR_PIN_INCORRECT;
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    std::string failed = step("loadKeyStore", {"0000"});
    EXPECT_NE(failed.find("IOException"), std::string::npos) << failed;
    EXPECT_NE(failed.find("CKR_PIN_INCORRECT"), std::string::npos) << failed;
    EXPECT_EQ(fake().countOf("C_Login"), 1u);
    EXPECT_EQ(step("close"), "ok");
}

// Feeds return codes to the init functions and checks which Java exception comes out, with its
// causes. The same code can map differently by service: CKR_ARGUMENTS_BAD is an
// InvalidAlgorithmParameterException for the cipher, but for verify it must be wrapped in an
// InvalidKeyException.
TEST_F(ProviderOnFake, TheTokensRefusalAtInitIsTheJcaExceptionOfInit) {
    mechanism(CKM_SHA256_RSA_PKCS, 512, 4096, CKF_VERIFY);
    mechanism(CKM_SHA256_HMAC, 16, 64, CKF_SIGN);
    mechanism(CKM_AES_CBC, 16, 32, CKF_ENCRYPT | CKF_DECRYPT);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    // One refusal: the service to initialise, the PKCS#11 function that fails, its code, and the
    // expected exception classes from the outermost to the root cause, joined by "<-".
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
        // Sticky, so that a second attempt inside the provider would meet the same refusal instead
        // of hiding it behind a success.
        fake().stickyRv[r.init] = r.code;
        EXPECT_EQ(step("initOnly", {r.service}), r.chain) << r.service << " " << r.code;
        // A session kept by a refused init would be lost to the pool, and repeated refusals would
        // use the pool up. The check runs after each row, so a leak is tied to the row that caused
        // it.
        EXPECT_EQ(step("sessionsInUse"), "0") << "the refused init kept no session";
        fake().stickyRv.clear();
    }
    // With the codes cleared the same init succeeds, which shows that the failures above came from
    // the scripted codes and left the provider usable.
    EXPECT_EQ(step("initOnly", {"cipher"}), "ok");
    EXPECT_EQ(step("close"), "ok");
}

// Importing the key with C_CreateObject happens during init, so a session lost there could be
// mistaken for a rejected key. A caller that sees InvalidKeyException may give up on a good key,
// so the loss has to surface as a ProviderException.
TEST_F(ProviderOnFake, ASessionClosedUnderAnImportIsNoRefusalOfTheKey) {
    // closed again after a fresh one: as at any init, a ProviderException, not InvalidKeyException
    mechanism(CKM_SHA256_RSA_PKCS, 512, 4096, CKF_VERIFY);
    mechanism(CKM_SHA256_HMAC, 16, 64, CKF_SIGN);
    mechanism(CKM_AES_CBC, 16, 32, CKF_ENCRYPT | CKF_DECRYPT);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    const struct {
        const char* service;
        const char* fn;
        CK_RV code;
    } rows[] = {
        {"verify", "C_CreateObject", CKR_SESSION_HANDLE_INVALID},
        {"mac", "C_CreateObject", CKR_SESSION_HANDLE_INVALID},
        {"cipher", "C_CreateObject", CKR_SESSION_CLOSED},
        {"mac", "C_SignInit", CKR_SESSION_HANDLE_INVALID},  // the init itself, for comparison
    };
    for (const auto& r : rows) {
        // The sticky code also hits the attempt on the fresh session. A one-shot code would let
        // that attempt succeed, and no exception would be seen.
        fake().stickyRv[r.fn] = r.code;
        EXPECT_EQ(step("initOnly", {r.service}), "ProviderException<-PKCS11Exception") << r.service << " " << r.fn;
        fake().stickyRv.clear();
    }
    EXPECT_EQ(step("initOnly", {"mac"}), "ok");
    EXPECT_EQ(step("close"), "ok");
}

TEST_F(ProviderOnFake, AnOperationLeftRunningIsEndedAndItsSessionKeptOpen) {
    // closing the session would destroy the session objects it made
    mechanism(CKM_AES_CBC, 16, 32, CKF_ENCRYPT | CKF_DECRYPT);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    // Refuses the first init and lets the second through, so success together with two
    // C_EncryptInit calls means the leftover operation was ended and the init repeated.
    fake().oneShotRv["C_EncryptInit"] = {CKR_OPERATION_ACTIVE};
    EXPECT_EQ(step("initOnly", {"cipher"}), "ok");
    // Counted before the close step, so that a session closed while shutting down is not mistaken
    // for one closed during the recovery.
    EXPECT_EQ(fake().countOf("C_CloseSession"), 0u);
    EXPECT_EQ(fake().countOf("C_EncryptInit"), 2u);
    EXPECT_EQ(step("close"), "ok");
}

namespace {

// The CK_BBOOL of `type` in a template: 1, 0, or -1 when the template lacks it.
int flag(const std::vector<fake::Attr>& t, CK_ATTRIBUTE_TYPE type) {
    // The first attribute of the type decides, and an empty value counts as lacking. Because an
    // absent attribute gives -1 and not 0, a test that expects 0 proves that the template states
    // false explicitly and does not leave the choice to the token's default.
    for (const fake::Attr& a : t) {
        if (a.type == type) return a.bytes.empty() ? -1 : a.bytes[0];
    }
    return -1;
}

// Turns pairs of hex digits into bytes: "0441" gives 0x04 and 0x41. A last unpaired digit is
// dropped, and a pair such as "zz" makes std::stoi throw.
fake::Bytes hex(const std::string& h) {
    fake::Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

// The generator point of P-256, as a DER OCTET STRING: a point the JDK takes for a public key.
const char kP256Point[] =
    "044104"
    "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";

}  // namespace

// Looks at the templates sent to the generate functions, not at the resulting Java keys, since the
// templates are what fixes a key's protection and usage on the token.
TEST_F(ProviderOnFake, GeneratedKeysAreProtectedAndCarryTheUsageOfTheirType) {
    mechanism(CKM_AES_KEY_GEN, 16, 32, CKF_GENERATE);
    mechanism(CKM_SHA256_HMAC, 16, 64, CKF_SIGN | CKF_VERIFY);
    mechanism(CKM_GENERIC_SECRET_KEY_GEN, 16, 64, CKF_GENERATE);
    mechanism(CKM_RSA_PKCS_KEY_PAIR_GEN, 512, 4096, CKF_GENERATE_KEY_PAIR);
    mechanism(CKM_EC_KEY_PAIR_GEN, 256, 521, CKF_GENERATE_KEY_PAIR);
    mechanism(0x1055, 0, 0, CKF_GENERATE_KEY_PAIR);  // CKM_EC_EDWARDS_KEY_PAIR_GEN
    // the public halves the provider reads back, at the handles the fake gives the pairs in turn
    fake().objects[0x2000][CKA_MODULUS] = fake::Bytes(256, 0xc3);
    // The exponent is stored big-endian: 01 00 01 is 65537.
    fake().objects[0x2000][CKA_PUBLIC_EXPONENT] = {0x01, 0x00, 0x01};
    fake().objects[0x2002][CKA_EC_POINT] = hex(kP256Point);
    // 04 20 announces an octet string of 32 bytes. The body is 01 followed by 62 zero digits,
    // which are 31 zero bytes, so 1 + 31 = 32.
    fake().objects[0x2004][CKA_EC_POINT] = hex("0420" "01" + std::string(62, '0'));
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    // One kind of key with the usage attributes that must be true. An empty publicUsage also marks
    // the row as a secret key, which selects C_GenerateKey instead of C_GenerateKeyPair below.
    struct Row {
        const char* kind;
        std::vector<CK_ATTRIBUTE_TYPE> usage;        // of the private or secret key
        std::vector<CK_ATTRIBUTE_TYPE> publicUsage;  // of the public key; empty for secret keys
    };
    const Row rows[] = {
        {"AES", {CKA_ENCRYPT, CKA_DECRYPT, CKA_WRAP, CKA_UNWRAP}, {}},
        {"HmacSHA256", {CKA_SIGN, CKA_VERIFY}, {}},
        {"RSA", {CKA_SIGN, CKA_DECRYPT, CKA_UNWRAP}, {CKA_VERIFY, CKA_ENCRYPT, CKA_WRAP}},
        {"EC", {CKA_SIGN}, {CKA_VERIFY}},
        {"Ed25519", {CKA_SIGN}, {CKA_VERIFY}},
    };
    for (const Row& r : rows) {
        // Each row expects a single generate call, so the calls of the row before it must go
        // first.
        fake().calls.clear();
        ASSERT_EQ(step("generate", {r.kind}), "ok") << r.kind;
        bool pair = !r.publicUsage.empty();
        auto calls = fake().callsOf(pair ? "C_GenerateKeyPair" : "C_GenerateKey");
        ASSERT_EQ(calls.size(), 1u) << r.kind;
        ASSERT_EQ(calls[0].templates.size(), pair ? 2u : 1u) << r.kind;
        // C_GenerateKeyPair takes the public template before the private one, so index 1 is the
        // private key; C_GenerateKey has a single template at index 0. The protection checks that
        // follow apply to this key and not to the public half.
        const auto& key = calls[0].templates[pair ? 1 : 0];
        EXPECT_EQ(flag(key, CKA_PRIVATE), 1) << r.kind;
        EXPECT_EQ(flag(key, CKA_SENSITIVE), 1) << r.kind;
        // This must be an explicit false: flag gives -1 for a missing attribute, and that would
        // fail here.
        EXPECT_EQ(flag(key, CKA_EXTRACTABLE), 0) << r.kind;
        EXPECT_EQ(flag(key, CKA_TOKEN), 0) << r.kind << ": a session object";
        for (CK_ATTRIBUTE_TYPE u : r.usage) EXPECT_EQ(flag(key, u), 1) << r.kind << " usage 0x" << std::hex << u;
        for (CK_ATTRIBUTE_TYPE u : r.publicUsage) {
            EXPECT_EQ(flag(calls[0].templates[0], u), 1) << r.kind << " public usage 0x" << std::hex << u;
        }
    }
    EXPECT_EQ(step("close"), "ok");
}

// The shared secret has to leave the token to become Java bytes, so the derived object must be
// readable for a moment. The test checks both sides of that: a template that permits reading, and
// the object's destruction afterwards.
TEST_F(ProviderOnFake, EcdhReadsTheDerivedKeyOnceAndDestroysIt) {
    mechanism(CKM_EC_KEY_PAIR_GEN, 256, 521, CKF_GENERATE_KEY_PAIR);
    mechanism(CKM_ECDH1_DERIVE, 256, 521, CKF_DERIVE);
    fake().objects[0x2000][CKA_EC_POINT] = hex(kP256Point);
    fake().objects[0x1000][CKA_VALUE] = fake::Bytes(32, 0x42);  // the key C_DeriveKey will make
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    std::string secret;
    for (int i = 0; i < 32; i++) secret += "42";
    // The step returns the secret as hex, so the 32 scripted bytes of 0x42 become "42" repeated 32
    // times, 64 digits in all.
    EXPECT_EQ(step("ecdh"), secret);
    auto derives = fake().callsOf("C_DeriveKey");
    ASSERT_EQ(derives.size(), 1u);
    EXPECT_EQ(derives[0].mechanism, CKM_ECDH1_DERIVE);
    ASSERT_EQ(derives[0].templates.size(), 1u);
    // PKCS#11 reveals CKA_VALUE for a secret key that is not sensitive and is extractable. With
    // either attribute the other way round the read of the secret would be refused.
    EXPECT_EQ(flag(derives[0].templates[0], CKA_SENSITIVE), 0) << "readable without an attributes block";
    EXPECT_EQ(flag(derives[0].templates[0], CKA_EXTRACTABLE), 1);
    EXPECT_EQ(flag(derives[0].templates[0], CKA_TOKEN), 0);
    bool destroyed = false;
    // The second argument of C_DestroyObject is the object handle, after the session. The loop
    // scans the whole list because other objects of the exchange may be destroyed as well.
    for (const fake::Call& c : fake().callsOf("C_DestroyObject")) destroyed |= c.args.at(1) == 0x1000;
    EXPECT_TRUE(destroyed) << "the derived key is destroyed once read";
    EXPECT_EQ(step("close"), "ok");
}

// Counterpart of the test with explicit parameters: there the mask function uses SHA-256, here it
// must stay at SHA-1 although the main hash is SHA-256. Both sides of an OAEP exchange must agree
// on both hashes, otherwise decryption fails.
TEST_F(ProviderOnFake, OaepWithSha256ByNameKeepsMgf1WithSha1) {
    mechanism(CKM_RSA_PKCS_OAEP, 512, 4096, CKF_ENCRYPT | CKF_DECRYPT);
    fake().outputs["C_Encrypt"].bytes = fake::Bytes(128, 0x5a);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    ASSERT_EQ(step("oaepSha256ByName"), "ok");
    auto inits = fake().callsOf("C_EncryptInit");
    ASSERT_EQ(inits.size(), 1u);
    // This has to hold before the words are read: word gives 0 for a short block, so the check for
    // an empty label would pass without a length field being there.
    ASSERT_EQ(inits[0].parameterLen, 40u);
    EXPECT_EQ(word(inits[0].parameter, 0), CKM_SHA256);
    EXPECT_EQ(word(inits[0].parameter, 1), static_cast<uint64_t>(CKG_MGF1_SHA1)) << "as the JDK's own";
    EXPECT_EQ(word(inits[0].parameter, 4), 0u) << "no label";
    EXPECT_EQ(step("close"), "ok");
}

// The bounds a token reports are CK_ULONG values, and some tokens use extreme values for "no
// limit". Read as signed 32-bit numbers, 0x80000000 would be negative and 0xFFFFFFFF would be -1,
// and an upper bound like that would reject any key.
TEST_F(ProviderOnFake, KeySizeBoundsAreUnsignedAndZeroOrBeyond2To31IsUnbounded) {
    mechanism(CKM_SHA256_HMAC, 16, 64, CKF_SIGN | CKF_VERIFY);
    struct Row {
        CK_ULONG min, max;
        const char* keyBytes;
        bool accepted;
    };
    // For HMAC the bounds are taken in bytes: 65 is over a maximum of 64, and 32 is under a
    // minimum of 33. A maximum of 0 or from 0x80000000 up lets 100 bytes through, and a minimum of
    // 0x80000000 is ignored in the same way, so even a 1-byte key is accepted.
    const Row rows[] = {
        {16, 64, "32", true},
        {16, 64, "65", false},
        {33, 64, "32", false},
        {16, 0, "100", true},
        {16, 0x80000000UL, "100", true},
        {16, 0xFFFFFFFFUL, "100", true},
        {16, ~0UL, "100", true},
        {0x80000000UL, 64, "1", true},
    };
    for (const Row& r : rows) {
        // Replaces the info entry without listing the mechanism again. It comes before the
        // configure step and each round ends with a close, so a new provider instance meets the
        // new bounds.
        fake().mechanismInfo[CKM_SHA256_HMAC] = {r.min, r.max, CKF_SIGN | CKF_VERIFY};
        ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
        std::string got = step("macWithKeyOf", {r.keyBytes});
        if (r.accepted) {
            EXPECT_EQ(got, "ok") << r.min << ".." << r.max << " with " << r.keyBytes;
        } else {
            EXPECT_NE(got.find("InvalidKeyException"), std::string::npos) << r.min << ".." << r.max << ": " << got;
        }
        EXPECT_EQ(step("close"), "ok");
    }
}

TEST_F(ProviderOnFake, SetSeedSeedsTheTokensGenerator) {
    // Added to the flags already set, so the token's other properties stay as they were. This flag
    // is how a token announces a random generator.
    fake().tokenInfo.flags |= CKF_RNG;
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    ASSERT_EQ(step("seedAndDraw"), "ok");
    auto seeds = fake().callsOf("C_SeedRandom");
    ASSERT_EQ(seeds.size(), 1u);
    EXPECT_EQ(seeds[0].in.at(0), (fake::Bytes{1, 2, 3}));
    // A lower bound, because the number of calls used to fill a request is up to the provider; the
    // seed, in contrast, must arrive in one call with its exact bytes.
    EXPECT_GE(fake().countOf("C_GenerateRandom"), 1u);
    EXPECT_EQ(step("close"), "ok");
}

// Where the token has CKM_ECDSA_SHA256 it gets the message and hashes it itself. With plain
// CKM_ECDSA the hash must be made before the call, so C_Verify receives a digest.
TEST_F(ProviderOnFake, EcdsaUsesTheCombinedMechanismWhereTheTokenHasIt) {
    struct Row {
        bool combined;
        CK_MECHANISM_TYPE expected;
        size_t dataLen;  // what C_Verify is given: the message, or its SHA-256
    };
    // The step's message has 5 bytes and a SHA-256 digest has 32, so the length alone tells which
    // of the two reached the module.
    for (const Row& r : {Row{true, CKM_ECDSA_SHA256, 5}, Row{false, CKM_ECDSA, 32}}) {
        fake().reset();
        // Plain CKM_ECDSA is offered in both rounds, so the first one proves a preference for the
        // combined mechanism and not merely the lack of an alternative.
        mechanism(CKM_ECDSA, 256, 521, CKF_SIGN | CKF_VERIFY);
        if (r.combined) mechanism(CKM_ECDSA_SHA256, 256, 521, CKF_SIGN | CKF_VERIFY);
        ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
        EXPECT_EQ(step("ecdsaVerify"), "true");
        auto inits = fake().callsOf("C_VerifyInit");
        ASSERT_EQ(inits.size(), 1u);
        EXPECT_EQ(inits[0].mechanism, r.expected);
        auto verifies = fake().callsOf("C_Verify");
        ASSERT_EQ(verifies.size(), 1u);
        EXPECT_EQ(verifies[0].in.at(0).size(), r.dataLen);
        // PKCS#11 carries an ECDSA signature as r and s side by side, each padded to the length of
        // the curve's order, so P-256 gives 2 * 32 = 64 bytes without any DER framing.
        EXPECT_EQ(verifies[0].in.at(1).size(), 64u) << "r and s, 32 bytes each";
        EXPECT_EQ(step("close"), "ok");
    }
}

TEST_F(ProviderOnFake, ASessionLostIsReplacedOnceAndNeverAfterDataWentIn) {
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    fake().outputs["C_DigestFinal"].bytes = fake::Bytes(20, 0x11);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    // a session that keeps failing: one fresh session, then the failure
    fake().stickyRv["C_DigestInit"] = CKR_SESSION_HANDLE_INVALID;
    std::string failed = step("digest");
    EXPECT_NE(failed.find("ProviderException"), std::string::npos) << failed;
    // One init on the pooled session and one on its replacement. A higher count would mean that
    // the provider keeps opening sessions against a module that goes on losing them.
    EXPECT_EQ(fake().countOf("C_DigestInit"), 2u);
    fake().stickyRv.clear();
    EXPECT_EQ(step("digest"), "ok");

    // lost after the data went to the token: no new session would have it
    fake().calls.clear();
    // Fails just the final call, after the updates were accepted. Starting again on a new session
    // would yield a digest of nothing or of the tail alone, so the caller has to see the error.
    fake().oneShotRv["C_DigestFinal"] = {CKR_SESSION_HANDLE_INVALID};
    std::string lost = step("longDigest");
    EXPECT_NE(lost.find("ProviderException"), std::string::npos) << lost;
    // Still a single init: the provider did not quietly restart the digest.
    EXPECT_EQ(fake().countOf("C_DigestInit"), 1u);
    EXPECT_EQ(step("longDigest"), "ok");
    EXPECT_EQ(step("close"), "ok");
}

// With a limit of one session, any place that is not given back shows at the next operation. Both
// paths are covered: a loss that is recovered and a recovery that fails.
TEST_F(ProviderOnFake, RecoveryStaysWithinMaxSessionsAndAFailedCallGivesItsSessionBack) {
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    // The short timeout turns a leaked place into a failure after 200 ms instead of a long wait
    // for a session that will not come free.
    ASSERT_EQ(step("configure", {fakePath(), "tokenLabel = Fake Token\nmaxSessions = 1\nsessionTimeout = 200ms"}),
              "ok");
    // each loss is recovered on the one session the limit allows
    for (int i = 0; i < 3; i++) {
        // One-shot, so the retry on the replacement succeeds. The old session must be taken off
        // the count before the new one is opened, since the limit of one leaves no room for both.
        fake().oneShotRv["C_DigestInit"] = {CKR_SESSION_HANDLE_INVALID};
        EXPECT_EQ(step("digest"), "ok") << "loss " << i;
        EXPECT_EQ(step("sessionsInUse"), "0") << "loss " << i;
    }

    // the token away: the call fails and gives its place in the pool back
    fake().slotsWithToken = {};
    fake().stickyRv["C_DigestInit"] = CKR_SESSION_HANDLE_INVALID;
    fake().stickyRv["C_OpenSession"] = CKR_TOKEN_NOT_PRESENT;
    std::string away = step("digest");
    EXPECT_NE(away.find("ProviderException"), std::string::npos) << away;
    EXPECT_EQ(step("sessionsInUse"), "0");
    fake().slotsWithToken = {1};
    fake().stickyRv.clear();
    EXPECT_EQ(step("digest"), "ok") << "a place kept by the failed call would leave none within the timeout";
    EXPECT_EQ(step("close"), "ok");
}

// Picking one of two matching tokens could put keys on the wrong one, so the configuration has to
// fail. There is no close step, because no provider was configured; the failed attempt must undo
// its own C_Initialize.
TEST_F(ProviderOnFake, SeveralMatchingTokensAreRefusedAndNothingIsLeftInitialised) {
    fake().slots = {1, 2};
    fake().slotsWithToken = {1, 2};  // the same token information in both
    std::string several = step("configure", {fakePath(), "tokenLabel = Fake Token"});
    EXPECT_NE(several.find("ProviderException: 2 tokens match"), std::string::npos) << several;
    EXPECT_EQ(fake().countOf("C_Initialize"), 1u);
    EXPECT_EQ(fake().countOf("C_Finalize"), 1u) << "the module it initialised is finalised again";
}

// The opposite of the test before it: the cleanup of a failed configuration depends on who
// initialised the module, and here it must leave the module running.
TEST_F(ProviderOnFake, AFailedConfigurationNeverFinalisesAModuleAnotherUserInitialised) {
    fake().oneShotRv["C_Initialize"] = {0x191};  // CKR_CRYPTOKI_ALREADY_INITIALIZED
    std::string none = step("configure", {fakePath(), "tokenLabel = no such token"});
    EXPECT_NE(none.find("ProviderException: no token matches"), std::string::npos) << none;
    EXPECT_EQ(fake().countOf("C_Finalize"), 0u);
}

TEST_F(ProviderOnFake, SetCertificateEntryWritesATrustedTokenCertificate) {
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    ASSERT_EQ(step("trustCertificate"), "ok");
    auto creates = fake().callsOf("C_CreateObject");
    ASSERT_EQ(creates.size(), 1u);
    const auto& t = creates[0].templates.at(0);
    EXPECT_EQ(flag(t, CKA_TRUSTED), 1);
    // As a token object the certificate outlives the session that wrote it; a session object would
    // vanish when that session closes.
    EXPECT_EQ(flag(t, CKA_TOKEN), 1);
    bool labelled = false;
    for (const fake::Attr& a : t) labelled |= a.type == CKA_LABEL && a.bytes == fake::Bytes{'c', 'a'};
    EXPECT_TRUE(labelled);

    // a token that lets only its security officer set CKA_TRUSTED (the store found empty again)
    fake().objects.clear();
    // The write goes through C_CreateObject with CKA_TRUSTED in the template, so this call is
    // where such a token refuses. The message must name the security officer, because the bare
    // code does not tell the user which login is missing.
    fake().oneShotRv["C_CreateObject"] = {CKR_ATTRIBUTE_READ_ONLY};
    std::string refused = step("trustCertificate");
    EXPECT_NE(refused.find("KeyStoreException"), std::string::npos) << refused;
    EXPECT_NE(refused.find("security officer"), std::string::npos) << refused;
    EXPECT_EQ(step("close"), "ok");
}

namespace {

// The services every configured provider registers, whatever the token offers.
const char kAlways[] =
    "KeyFactory RSA [1.2.840.113549.1.1,1.2.840.113549.1.1.1,OID.1.2.840.113549.1.1]\n"
    "KeyFactory EC\n"
    "KeyFactory Ed25519\n"
    "SecretKeyFactory AES [2.16.840.1.101.3.4.1,OID.2.16.840.1.101.3.4.1]\n"
    "KeyStore PKCS11";

}  // namespace

// Compares the complete service list, names, aliases and order included, so a service that is
// missing, surplus or moved fails the row.
TEST_F(ProviderOnFake, TheServicesAreThoseTheTokensMechanismsAllowInRegistrationOrder) {
    struct Row {
        const char* what;
        std::vector<CK_MECHANISM_TYPE> mechanisms;
        bool rng;
        std::string services;  // as ServiceRows lists them, in the order of registration; "all" for every one
    };
    // With CKM_RSA_PKCS a token yields the whole range of RSA signatures even when SHA-1 is the
    // only digest it lists, as in the last row. A combined mechanism such as CKM_SHA384_RSA_PKCS
    // yields just its own signature, SHA384withRSA.
    const Row rows[] = {
        {"no mechanism", {}, false, kAlways},
        {"everything",
         {CKM_SHA_1, CKM_SHA224, CKM_SHA256, CKM_SHA384, CKM_SHA512, CKM_SHA_1_HMAC, CKM_SHA224_HMAC, CKM_SHA256_HMAC,
          CKM_SHA384_HMAC, CKM_SHA512_HMAC, CKM_GENERIC_SECRET_KEY_GEN, CKM_RSA_PKCS, CKM_ECDSA, CKM_RSA_PKCS_PSS,
          CKM_EDDSA, CKM_AES_ECB, CKM_AES_CBC, CKM_AES_CBC_PAD, CKM_AES_CTR, CKM_AES_GCM, CKM_AES_KEY_WRAP,
          CKM_AES_KEY_WRAP_PAD, CKM_RSA_X_509, CKM_RSA_PKCS_OAEP, CKM_ECDH1_DERIVE, CKM_RSA_PKCS_KEY_PAIR_GEN,
          CKM_EC_KEY_PAIR_GEN, CKM_EC_EDWARDS_KEY_PAIR_GEN, CKM_AES_KEY_GEN, CKM_MD5, CKM_MD5_HMAC,
          CKM_DES3_ECB, CKM_DES3_CBC, CKM_DES3_CBC_PAD, CKM_DES3_KEY_GEN, CKM_DSA,
          CKM_DSA_KEY_PAIR_GEN, CKM_DH_PKCS_DERIVE, CKM_DH_PKCS_KEY_PAIR_GEN},
         true,
         "all"},
        // combined mechanisms alone; a generator of secrets without an HMAC
        {"combined only",
         {CKM_SHA224, CKM_GENERIC_SECRET_KEY_GEN, CKM_SHA384_RSA_PKCS, CKM_ECDSA_SHA224, CKM_SHA1_RSA_PKCS_PSS,
          CKM_SHA256_RSA_PKCS_PSS, CKM_AES_KEY_WRAP_PAD, CKM_RSA_PKCS_OAEP, CKM_EDDSA},
         true,
         "MessageDigest SHA-224 [2.16.840.1.101.3.4.2.4,OID.2.16.840.1.101.3.4.2.4,SHA224]\n"
         "KeyGenerator HmacSHA512/224 [1.2.840.113549.2.12,OID.1.2.840.113549.2.12]\n"
         "KeyGenerator HmacSHA512/256 [1.2.840.113549.2.13,OID.1.2.840.113549.2.13]\n"
         "KeyGenerator HmacSHA3-224 [2.16.840.1.101.3.4.2.13,OID.2.16.840.1.101.3.4.2.13]\n"
         "KeyGenerator HmacSHA3-256 [2.16.840.1.101.3.4.2.14,OID.2.16.840.1.101.3.4.2.14]\n"
         "KeyGenerator HmacSHA3-384 [2.16.840.1.101.3.4.2.15,OID.2.16.840.1.101.3.4.2.15]\n"
         "KeyGenerator HmacSHA3-512 [2.16.840.1.101.3.4.2.16,OID.2.16.840.1.101.3.4.2.16]\n"
         "SecureRandom PKCS11\n"
         "Signature SHA224withECDSA [1.2.840.10045.4.3.1,OID.1.2.840.10045.4.3.1] keys\n"
         "Signature SHA224withECDSAinP1363Format keys\n"
         "Signature SHA256withRSASSA-PSS keys\n"
         "Signature SHA384withRSA [1.2.840.113549.1.1.12,OID.1.2.840.113549.1.1.12] keys\n"
         "Signature SHA1withRSASSA-PSS keys\n"
         "Signature Ed25519 keys\n"
         "Signature EdDSA keys\n"
         "Cipher AES/KWP/NoPadding [AESWrapPad] keys\n"
         "Cipher RSA/ECB/OAEPPadding keys\n"
         "Cipher RSA/ECB/OAEPWithSHA-1AndMGF1Padding keys\n"
         "Cipher RSA/ECB/OAEPWithSHA-256AndMGF1Padding keys\n" +
             std::string(kAlways)},
        // the fake's own list, and an HMAC without a generator of secrets
        {"the fake's default",
         {CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_RSA_PKCS, CKM_SHA_1, CKM_AES_CBC, CKM_SHA256_HMAC},
         false,
         "MessageDigest SHA-1 [1.3.14.3.2.26,OID.1.3.14.3.2.26,SHA,SHA1]\n"
         "Mac HmacSHA256 [1.2.840.113549.2.9,OID.1.2.840.113549.2.9] keys\n"
         "Signature SHA1withRSA [1.2.840.113549.1.1.5,1.3.14.3.2.29,OID.1.2.840.113549.1.1.5] keys\n"
         "Signature SHA224withRSA [1.2.840.113549.1.1.14,OID.1.2.840.113549.1.1.14] keys\n"
         "Signature SHA256withRSA [1.2.840.113549.1.1.11,OID.1.2.840.113549.1.1.11] keys\n"
         "Signature SHA384withRSA [1.2.840.113549.1.1.12,OID.1.2.840.113549.1.1.12] keys\n"
         "Signature SHA512withRSA [1.2.840.113549.1.1.13,OID.1.2.840.113549.1.1.13] keys\n"
         "Signature SHA3-224withRSA [2.16.840.1.101.3.4.3.13,OID.2.16.840.1.101.3.4.3.13] keys\n"
         "Signature SHA3-256withRSA [2.16.840.1.101.3.4.3.14,OID.2.16.840.1.101.3.4.3.14] keys\n"
         "Signature SHA3-384withRSA [2.16.840.1.101.3.4.3.15,OID.2.16.840.1.101.3.4.3.15] keys\n"
         "Signature SHA3-512withRSA [2.16.840.1.101.3.4.3.16,OID.2.16.840.1.101.3.4.3.16] keys\n"
         "Signature MD2withRSA [1.2.840.113549.1.1.2,OID.1.2.840.113549.1.1.2] keys\n"
         "Signature MD5withRSA [1.2.840.113549.1.1.4,OID.1.2.840.113549.1.1.4] keys\n"
         "Signature NONEwithRSA keys\n"
         "Cipher AES/CBC/NoPadding keys\n"
         "Cipher AES_128/CBC/NoPadding [2.16.840.1.101.3.4.1.2,OID.2.16.840.1.101.3.4.1.2] keys\n"
         "Cipher AES_192/CBC/NoPadding [2.16.840.1.101.3.4.1.22,OID.2.16.840.1.101.3.4.1.22] keys\n"
         "Cipher AES_256/CBC/NoPadding [2.16.840.1.101.3.4.1.42,OID.2.16.840.1.101.3.4.1.42] keys\n"
         "Cipher RSA/ECB/PKCS1Padding [RSA] keys\n"
         "KeyPairGenerator RSA [1.2.840.113549.1.1,1.2.840.113549.1.1.1,OID.1.2.840.113549.1.1]\n" +
             std::string(kAlways)},
    };
    for (const Row& r : rows) {
        fake().reset();
        fake().mechanisms = r.mechanisms;
        // The info carries no operation flag such as CKF_SIGN, and still the services are
        // expected: in these rows registration follows from the listed types.
        for (CK_MECHANISM_TYPE m : r.mechanisms) fake().mechanismInfo[m] = {16, 4096, CKF_HW};
        // SecureRandom hangs on this token flag and not on a mechanism, which is why a row carries
        // it separately.
        if (r.rng) fake().tokenInfo.flags |= CKF_RNG;
        ASSERT_EQ(step("configure", {fakePath(), ""}), "ok") << r.what;
        EXPECT_EQ(step("servicesAre", {r.services}), "ok") << r.what;
        EXPECT_EQ(step("close"), "ok");
    }
}

TEST_F(ProviderOnFake, AModuleThatRefusesSessionKeyPairsIsToldToUseTokenKeys) {
    mechanism(CKM_EC_KEY_PAIR_GEN, 256, 521, CKF_GENERATE_KEY_PAIR);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    for (CK_RV refusal : {CKR_ATTRIBUTE_VALUE_INVALID, CKR_TEMPLATE_INCONSISTENT}) {
        // The count below is taken per refusal, so the calls of the round before must be gone.
        fake().calls.clear();
        // One-shot on purpose: a second attempt with token objects would succeed, and the step
        // would then return no exception. That would leave permanent keys on the token that the
        // caller had not asked for.
        fake().oneShotRv["C_GenerateKeyPair"] = {refusal};
        std::string refused = step("generate", {"EC"});
        EXPECT_NE(refused.find("ProviderException"), std::string::npos) << refused;
        EXPECT_NE(refused.find("tokenKeys = true"), std::string::npos) << refused;
        EXPECT_EQ(fake().countOf("C_GenerateKeyPair"), 1u) << "never tried again as token objects";
    }
    // another refusal is the module's own answer, with no advice
    fake().oneShotRv["C_GenerateKeyPair"] = {CKR_DEVICE_ERROR};
    std::string failed = step("generate", {"EC"});
    EXPECT_NE(failed.find("CKR_DEVICE_ERROR"), std::string::npos) << failed;
    // The hint about tokenKeys would mislead here, since a device error has nothing to do with
    // where the keys are stored.
    EXPECT_EQ(failed.find("tokenKeys"), std::string::npos) << failed;
    EXPECT_EQ(step("close"), "ok");
}

// A private key the token has no mechanism for stays the JDK's, so the JDK's providers sign with it
// when the provider is first in the JCA's list; where the token uses the kind it becomes a session object.
TEST_F(ProviderOnFake, AKeyFactoryGivesTheJdksPrivateKeyOfAKindTheTokenCannotUse) {
    // The step asks the key factory for two private keys, and the expected text names where each
    // one lives, in the JDK or on the token.
    struct Row {
        const char* kind;
        std::vector<CK_MECHANISM_TYPE> mechanisms;
        const char* keys;
    };
    // What matters is whether the token can use that kind of key. Deriving with CKM_ECDH1_DERIVE
    // is enough for EC even without a signature mechanism, while CKM_ECDSA does nothing for an
    // Ed25519 key.
    const Row rows[] = {
        {"EC", {CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_RSA_PKCS, CKM_AES_CBC}, "jdk,jdk"},
        {"Ed25519", {CKM_RSA_PKCS, CKM_ECDSA}, "jdk,jdk"},
        {"EC", {CKM_ECDSA_SHA256}, "token,token"},
        {"EC", {CKM_ECDH1_DERIVE}, "token,token"},
        {"Ed25519", {CKM_EDDSA}, "token,token"},
    };
    for (const Row& r : rows) {
        fake().reset();
        fake().mechanisms = r.mechanisms;
        for (CK_MECHANISM_TYPE m : r.mechanisms) fake().mechanismInfo[m] = {16, 4096, CKF_HW};
        ASSERT_EQ(step("configure", {fakePath(), ""}), "ok") << r.kind;
        EXPECT_EQ(step("privateFromFactory", {r.kind}), r.keys) << r.kind << " " << r.mechanisms[0];
        // A key that stays the JDK's must not touch the token, hence 0 objects; the two token keys
        // are imported once each, hence 2. The std::string makes this a comparison of text and not
        // of pointers.
        EXPECT_EQ(fake().countOf("C_CreateObject"), std::string(r.keys) == "jdk,jdk" ? 0u : 2u) << r.kind;
        EXPECT_EQ(step("close"), "ok");
    }
}

namespace {

// The handles of the fake's objects of a class.
std::vector<CK_OBJECT_HANDLE> objectsOf(const fake::State& s, CK_OBJECT_CLASS cls) {
    // An object without CKA_CLASS is skipped, such as one a test has scripted with nothing but an
    // EC point. A class value shorter than 8 bytes reads as 0, which is CKO_DATA.
    std::vector<CK_OBJECT_HANDLE> found;
    for (const auto& [h, attrs] : s.objects) {
        auto c = attrs.find(CKA_CLASS);
        if (c != attrs.end() && word(c->second, 0) == cls) found.push_back(h);
    }
    return found;
}

}  // namespace

// The public key object is an extra of a key entry: the private key and the certificate make the
// entry. So a module that rejects its template must not make the whole write fail, and the two
// objects that matter must still be there.
TEST_F(ProviderOnFake, AKeyEntryIsWrittenWhereTheModuleRefusesItsPublicKeyObject) {
    mechanism(CKM_EC_KEY_PAIR_GEN, 256, 521, CKF_GENERATE_KEY_PAIR);
    for (CK_RV refusal : {CKR_TEMPLATE_INCONSISTENT, CKR_ATTRIBUTE_VALUE_INVALID}) {
        fake().objects.clear();
        // Refuses by object class, so creating the private key and the certificate still works.
        // The entry is not cleared before the second part, where public key objects must stay
        // refused.
        fake().createRefused[CKO_PUBLIC_KEY] = refusal;
        ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
        ASSERT_EQ(step("prepareEntry", {"jdk"}), "ok");
        EXPECT_EQ(step("writeKeyEntry"), "ok") << std::hex << refusal;
        EXPECT_EQ(objectsOf(fake(), CKO_PRIVATE_KEY).size(), 1u);
        EXPECT_EQ(objectsOf(fake(), CKO_CERTIFICATE).size(), 1u);
        EXPECT_TRUE(objectsOf(fake(), CKO_PUBLIC_KEY).empty());
        EXPECT_EQ(step("close"), "ok");
    }

    // a key pair generated as token objects, public key objects still refused: the pair keeps its CKA_ID
    // and its own public key object, none is orphaned
    fake().objects.clear();
    fake().objects[0x2000][CKA_EC_POINT] = hex(kP256Point);
    fake().objects[0x2001][CKA_LABEL] = {};  // the label a token gives a key made without one
    ASSERT_EQ(step("configure", {fakePath(), "tokenKeys = true"}), "ok");
    ASSERT_EQ(step("prepareEntry", {"generated"}), "ok");
    // A copy taken before the write, so the later comparisons are with the ID the pair had at
    // generation, not with whatever the write may have put there.
    const fake::Bytes id = fake().objects[0x2001][CKA_ID];
    // Without this the comparisons below could pass with every ID empty.
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(step("writeKeyEntry"), "ok");
    // The one public key object is the generated one, so the write neither replaced it nor added
    // another.
    EXPECT_EQ(objectsOf(fake(), CKO_PUBLIC_KEY), (std::vector<CK_OBJECT_HANDLE>{0x2000}));
    EXPECT_EQ(fake().objects[0x2001][CKA_ID], id);
    EXPECT_EQ(fake().objects[0x2000][CKA_ID], id);
    EXPECT_EQ(fake().objects[0x2001][CKA_LABEL], (fake::Bytes{'e', 'n', 't', 'r', 'y'}));
    auto certs = objectsOf(fake(), CKO_CERTIFICATE);
    ASSERT_EQ(certs.size(), 1u);
    // CKA_ID is what ties a certificate to its key on a token, so the certificate has to take over
    // the pair's ID instead of bringing its own.
    EXPECT_EQ(fake().objects[certs[0]][CKA_ID], id);
    EXPECT_EQ(step("close"), "ok");
}

// A module that takes no EC public key objects: the public key of a pair generated as token objects verifies
// with the pair's own public key object, not an import of it.
TEST_F(ProviderOnFake, TheGeneratedPublicKeyVerifiesWithItsOwnObject) {
    mechanism(CKM_EC_KEY_PAIR_GEN, 256, 521, CKF_GENERATE_KEY_PAIR);
    mechanism(CKM_ECDSA, 256, 521, CKF_SIGN | CKF_VERIFY);
    fake().objects[0x2000][CKA_EC_POINT] = hex(kP256Point);
    // Pins the handles of the next pair, so that the scripted EC point at 0x2000 belongs to the
    // public key about to be generated.
    fake().nextPublicKey = 0x2000;
    fake().nextPrivateKey = 0x2001;
    fake().createRefused[CKO_PUBLIC_KEY] = CKR_ATTRIBUTE_VALUE_INVALID;
    ASSERT_EQ(step("configure", {fakePath(), "tokenKeys = true"}), "ok");
    ASSERT_EQ(step("prepareEntry", {"generated"}), "ok");
    EXPECT_EQ(step("verifyWithPreparedPair"), "true");
    auto inits = fake().callsOf("C_VerifyInit");
    ASSERT_EQ(inits.size(), 1u);
    // The second argument of C_VerifyInit is the key handle. It is the object made at generation,
    // and the zero count of C_CreateObject confirms that no copy was imported.
    EXPECT_EQ(inits[0].args.at(1), 0x2000u);
    EXPECT_EQ(fake().countOf("C_CreateObject"), 0u);
    EXPECT_EQ(step("close"), "ok");
    // Looked at after the close step: a provider that cleans up its objects must leave one that
    // belongs to the token.
    EXPECT_EQ(objectsOf(fake(), CKO_PUBLIC_KEY), (std::vector<CK_OBJECT_HANDLE>{0x2000})) << "the token's own object stays";
}

// Writing an entry takes several module calls, so a failure in a later one must undo the earlier
// ones. The rows stop the write at different calls, for a key from the JDK and for one that is
// already on the token.
TEST_F(ProviderOnFake, AKeyEntryThatFailsLeavesTheTokenAsItWas) {
    mechanism(CKM_EC_KEY_PAIR_GEN, 256, 521, CKF_GENERATE_KEY_PAIR);
    struct Row {
        const char* config;
        const char* key;
        // The value 0 can serve as the marker for the other case because it is the class CKO_DATA,
        // which no row uses.
        CK_OBJECT_CLASS refused;  // C_CreateObject of this class fails; 0: C_SetAttributeValue does
    };
    const Row rows[] = {
        {"", "jdk", CKO_CERTIFICATE},
        {"", "jdk", CKO_PRIVATE_KEY},
        {"tokenKeys = true", "generated", CKO_CERTIFICATE},
        {"tokenKeys = true", "generated", 0},
    };
    for (const Row& r : rows) {
        std::string what = std::string(r.key) + " refused " + std::to_string(r.refused);
        fake().objects.clear();
        fake().createRefused.clear();
        fake().stickyRv.clear();
        fake().objects[0x2000][CKA_EC_POINT] = hex(kP256Point);
        fake().objects[0x2001][CKA_LABEL] = {};
        // Sets the counters back in each round. Otherwise the next pair would get other handles
        // and miss the attributes scripted at 0x2000 and 0x2001.
        fake().nextPublicKey = 0x2000;
        fake().nextPrivateKey = 0x2001;
        ASSERT_EQ(step("configure", {fakePath(), r.config}), "ok") << what;
        ASSERT_EQ(step("prepareEntry", {r.key}), "ok") << what;
        // A full copy, taken after the preparation so that a generated pair counts as part of the
        // state to be kept. The failure is scripted after it, so the preparation itself is not
        // disturbed.
        const auto before = fake().objects;
        if (r.refused != 0) {
            fake().createRefused[r.refused] = CKR_DEVICE_ERROR;
        } else {
            fake().stickyRv["C_SetAttributeValue"] = CKR_DEVICE_ERROR;
        }
        std::string failed = step("writeKeyEntry");
        EXPECT_NE(failed.find("KeyStoreException"), std::string::npos) << what << ": " << failed;
        // Compares handles and attribute values together, so it catches an object left behind as
        // well as a label or ID that was changed and not put back.
        EXPECT_TRUE(fake().objects == before) << what << ": no object left, none relabelled";
        fake().stickyRv.clear();
        EXPECT_EQ(step("close"), "ok");
    }
}

namespace {

// The most sessions open at once on the token from the `from`-th call on, every session opened before
// it gone (closed by another user): the fake numbers sessions from 0x100 on.
size_t peakOpenSince(const std::vector<fake::Call>& calls, size_t from) {
    // The log does not hold the handles that were returned, so they are rebuilt by counting: the
    // first C_OpenSession is 0x100, the second 0x101. This holds as long as the log starts at the
    // first session and none of the opens failed.
    CK_ULONG next = 0x100;
    std::set<CK_ULONG> open;
    size_t peak = 0;
    for (size_t i = 0; i < calls.size(); i++) {
        // From this call on the older handles are dead. A later close of one of them erases
        // nothing, so it cannot lower the count of the new sessions.
        if (i == from) open.clear();
        if (calls[i].fn == "C_OpenSession") {
            open.insert(next++);
        } else if (calls[i].fn == "C_CloseSession") {
            open.erase(calls[i].args.at(0));
        }
        peak = std::max(peak, open.size());
    }
    return peak;
}

}  // namespace

TEST_F(ProviderOnFake, SessionsStayWithinMaxSessionsThroughARecovery) {
    mechanism(CKM_SHA256_HMAC, 16, 64, CKF_SIGN);
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    fake().outputs["C_Sign"].bytes = fake::Bytes(32, 0x22);
    ASSERT_EQ(step("configure", {fakePath(), "tokenLabel = Fake Token\nmaxSessions = 4"}), "ok");
    ASSERT_EQ(step("holdMacs", {"3"}), "ok");
    ASSERT_EQ(step("digest"), "ok");
    // Three held MACs and the digest use 3 + 1 = 4 sessions, so the pool is at its limit before
    // anything is lost.
    ASSERT_EQ(fake().countOf("C_OpenSession"), 4u);

    // another user closes every session: each is found closed at its next call
    size_t closedAll = fake().calls.size();
    // Handles below this mark now count as closed, and the mark is the next handle to be given
    // out. So each session opened so far is dead and any opened later works.
    fake().closedBelow = fake().nextSession;
    EXPECT_EQ(step("digest"), "ok");
    EXPECT_EQ(step("finishMacs"), "ok");
    // Holding four MACs at once needs all four places, so this would fail if the recovery had lost
    // one.
    EXPECT_EQ(step("holdMacs", {"4"}), "ok");
    EXPECT_EQ(step("finishMacs"), "ok");
    EXPECT_LE(peakOpenSince(fake().calls, closedAll), 4u);
    // the sessions opened since stay open, with the session objects they made
    for (const fake::Call& c : fake().callsOf("C_CloseSession")) EXPECT_LT(c.args.at(0), fake().closedBelow);
    EXPECT_EQ(step("close"), "ok");
}

// The loss comes at the init, before any data was sent, so a fresh session can take over unnoticed
// by the caller. A loss at the final call, tested further up, cannot be recovered like this.
TEST_F(ProviderOnFake, AMultiPartDigestRecoversFromAClosedSessionAsAShortOneDoes) {
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    fake().outputs["C_DigestFinal"].bytes = fake::Bytes(20, 0x11);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("longDigest"), "ok");
    fake().oneShotRv["C_DigestInit"] = {CKR_SESSION_HANDLE_INVALID};
    EXPECT_EQ(step("longDigest"), "ok");
    EXPECT_EQ(step("digest"), "ok");
    EXPECT_EQ(step("sessionsInUse"), "0");
    EXPECT_EQ(step("close"), "ok");
}

// A token that refuses to destroy the key (a non-destroyable object, say): the delete fails and the entry
// stays in the store, as its key stays on the token.
TEST_F(ProviderOnFake, AKeyTheTokenWillNotDestroyStaysAnEntry) {
    CK_OBJECT_CLASS secret = CKO_SECRET_KEY;
    fake::Bytes cls(sizeof secret);
    // The class is stored as the raw bytes of a CK_ULONG, the form in which the module returns an
    // attribute value.
    memcpy(cls.data(), &secret, sizeof secret);
    fake().objects[0x1000] = {{CKA_CLASS, cls}, {CKA_LABEL, {'k', 'e', 'p', 't'}}, {CKA_ID, {}}};
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    fake().stickyRv["C_DestroyObject"] = CKR_ACTION_PROHIBITED;
    std::string got = step("deleteEntry", {"kept"});
    // The step answers with two lines, first the outcome and then the aliases still in the store.
    // A position of 0 means that the first line starts with this text, the module's own code
    // included.
    EXPECT_EQ(got.substr(0, got.find('\n')).find("KeyStoreException: cannot delete kept: CKR_ACTION_PROHIBITED"), 0u)
        << got;
    EXPECT_EQ(got.substr(got.find('\n') + 1), "kept") << got;
    EXPECT_EQ(fake().countOf("C_DestroyObject"), 1u);
    fake().stickyRv.erase("C_DestroyObject");
    // Nothing follows the line break now: the store has no aliases left once the token agrees to
    // destroy the key.
    EXPECT_EQ(step("deleteEntry", {"kept"}), "ok\n");
    EXPECT_EQ(step("close"), "ok");
}

TEST_F(ProviderOnFake, AKeyGoneBetweenTheSearchAndItsReadIsNoEntry) {
    // another thread of the process freed it: the key store is read all the same
    CK_OBJECT_CLASS secret = CKO_SECRET_KEY;
    fake::Bytes cls(sizeof secret);
    memcpy(cls.data(), &secret, sizeof secret);
    fake().objects[0x1000] = {{CKA_CLASS, cls}};
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    // One-shot: the first read after the search finds the handle invalid. The count of 1 below
    // shows that the provider then drops the object and asks for no further attribute of it.
    fake().oneShotRv["C_GetAttributeValue"] = {CKR_OBJECT_HANDLE_INVALID};
    EXPECT_EQ(step("loadKeyStore", {"0000"}), "ok");
    EXPECT_EQ(fake().countOf("C_GetAttributeValue"), 1u);
    EXPECT_EQ(step("close"), "ok");
}

namespace {

constexpr CK_ATTRIBUTE_TYPE kDistrusted = 0xD8444764;  // p11-kit's CKA_X_DISTRUSTED

// A certificate object with what the key store reads of each (an empty value: no certificate parsed).
std::map<CK_ATTRIBUTE_TYPE, fake::Bytes> certificate(const std::string& label) {
    CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
    fake::Bytes c(sizeof cls);
    memcpy(c.data(), &cls, sizeof cls);
    return {{CKA_CLASS, c}, {CKA_LABEL, fake::Bytes(label.begin(), label.end())}, {CKA_ID, {}}, {CKA_VALUE, {}}};
}

// Falls back when the variable is unset, zero, negative or not a number, since std::atoi gives 0
// for text. So the thread and second counts are at least 1, given a positive fallback.
int fromEnvironment(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

}  // namespace

TEST_F(ProviderOnFake, AWriteProtectedTokenIsReadInReadOnlySessionsAndItsKeyStoreRefusesWrites) {
    // Assigned and not added, so that no other flag is set, a login requirement included.
    fake().tokenInfo.flags = CKF_TOKEN_INITIALIZED | CKF_WRITE_PROTECTED;
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    fake().objects[0x10] = certificate("ca");
    fake().objects[0x10][CKA_TRUSTED] = {1};
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("aliases"), "ca");
    EXPECT_EQ(step("digest"), "ok");
    std::string writes = step("keyStoreWrites");
    size_t refusals = 0;
    // Counts how often the message occurs. Stepping one character on after a match keeps the same
    // one from being found again, and the search ends when find reports npos. Four matches mean
    // that each of the step's four writes was refused with this text.
    for (size_t at = 0; (at = writes.find("KeyStoreException: the token Fake Token is write-protected: its key "
                                          "store is read-only", at)) != std::string::npos; at++) {
        refusals++;
    }
    EXPECT_EQ(refusals, 4u) << writes;
    // The refusal has to come from the provider, before the module is asked to change anything, so
    // none of the three writing calls may appear in the log.
    EXPECT_EQ(fake().countOf("C_CreateObject"), 0u);
    EXPECT_EQ(fake().countOf("C_DestroyObject"), 0u);
    EXPECT_EQ(fake().countOf("C_SetAttributeValue"), 0u);
    auto opens = fake().callsOf("C_OpenSession");
    ASSERT_FALSE(opens.empty());
    // The second argument holds the session flags. CKF_SERIAL_SESSION alone, without
    // CKF_RW_SESSION, makes a read-only session, the kind a write-protected token accepts.
    for (const fake::Call& c : opens) EXPECT_EQ(c.args.at(1), static_cast<CK_ULONG>(CKF_SERIAL_SESSION));
    EXPECT_EQ(step("close"), "ok");

    // elsewhere sessions stay read-write: a read-only one would make a security officer's login fail
    fake().reset();
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("digest"), "ok");
    opens = fake().callsOf("C_OpenSession");
    ASSERT_FALSE(opens.empty());
    for (const fake::Call& c : opens) EXPECT_EQ(c.args.at(1), static_cast<CK_ULONG>(CKF_SERIAL_SESSION | CKF_RW_SESSION));
    EXPECT_EQ(step("close"), "ok");
}

// Being trusted takes two things: CKA_TRUSTED is true, and the distrust mark is absent or false. A
// distrust mark outweighs the trusted one, so a blocked authority cannot become a trust anchor.
TEST_F(ProviderOnFake, ADistrustedCertificateIsNoTrustedEntry) {
    struct Row {
        CK_OBJECT_HANDLE handle;
        const char* label;
        std::vector<std::pair<CK_ATTRIBUTE_TYPE, fake::Bytes>> marks;
    };
    const Row rows[] = {
        {0x10, "anchor", {{CKA_TRUSTED, {1}}}},
        {0x11, "blocked", {{CKA_TRUSTED, {1}}, {kDistrusted, {1}}}},
        {0x12, "cleared", {{CKA_TRUSTED, {1}}, {kDistrusted, {0}}}},
        {0x13, "untrusted", {{CKA_TRUSTED, {0}}}},
        {0x14, "blocked only", {{kDistrusted, {1}}}},
    };
    for (const Row& r : rows) {
        fake().objects[r.handle] = certificate(r.label);
        // Written after the common attributes, which is how "cleared" gets a distrust mark that is
        // present but false.
        for (const auto& [type, value] : r.marks) fake().objects[r.handle][type] = value;
    }
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("aliases"), "anchor,cleared");
    EXPECT_EQ(step("close"), "ok");
}

// Java callers often pass a PIN to a key store as a matter of course. Where the token has no user
// and needs no login, the refused login can be ignored; where it does need one, loading anyway
// would show a store with its private objects missing.
TEST_F(ProviderOnFake, ATokenWithoutAPinTakesAKeyStorePinItHasNoUserFor) {
    struct Row {
        bool loginRequired;
        CK_RV login;
        bool loads;
    };
    // a token that needs no login and has no user loads public; a wrong PIN, or a token that needs a login,
    // still fails
    const Row rows[] = {
        {false, CKR_USER_TYPE_INVALID, true},
        {false, CKR_FUNCTION_NOT_SUPPORTED, true},
        {false, CKR_USER_PIN_NOT_INITIALIZED, true},
        {false, CKR_PIN_INCORRECT, false},
        {true, CKR_USER_TYPE_INVALID, false},
        {true, CKR_FUNCTION_NOT_SUPPORTED, false},
    };
    for (const Row& r : rows) {
        fake().reset();
        fake().tokenInfo.flags = CKF_TOKEN_INITIALIZED | (r.loginRequired ? CKF_LOGIN_REQUIRED : 0);
        fake().stickyRv["C_Login"] = r.login;
        ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
        std::string got = step("loadKeyStore", {"0000"});
        if (r.loads) {
            EXPECT_EQ(got, "ok") << std::hex << r.login;
        } else {
            EXPECT_NE(got.find("IOException: login failed"), std::string::npos) << std::hex << r.login << ": " << got;
        }
        // One login in either case: a tolerated refusal is not tried again.
        EXPECT_EQ(fake().countOf("C_Login"), 1u);
        EXPECT_EQ(step("close"), "ok");
    }
}

// Every call fails as a module whose server went away does, and a slot list confirms it.
namespace {

// C_DigestInit is the call that fails in use, C_GetSlotList is the probe that confirms the loss,
// and `initialise` is what a later attempt to start the module gets. The codes are sticky, so the
// module stays lost until the test clears them.
void loseModule(fake::State& s, CK_RV initialise) {
    s.stickyRv["C_DigestInit"] = CKR_DEVICE_ERROR;
    s.stickyRv["C_GetSlotList"] = CKR_DEVICE_ERROR;
    s.stickyRv["C_Initialize"] = initialise;
}

}  // namespace

TEST_F(ProviderOnFake, ALostModuleIsLoadedAgainOnceForEveryProviderOnIt) {
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    ASSERT_EQ(step("configureOther", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("digest"), "ok");
    EXPECT_EQ(step("digestOther"), "ok");

    // gone, and not back yet: both loads are finalised once, the new one does not initialise
    fake().calls.clear();
    // With this code the attempt to start the module again fails as well, which is the state
    // between losing a module and its return.
    loseModule(fake(), CKR_DEVICE_ERROR);
    std::string lost = step("digest");
    EXPECT_NE(lost.find("ProviderException"), std::string::npos) << lost;
    EXPECT_NE(lost.find("is lost"), std::string::npos) << lost;
    // Two providers share the module, but it is initialised once per process, so it must be
    // finalised once and not once for each provider.
    EXPECT_EQ(fake().countOf("C_Finalize"), 1u);
    EXPECT_EQ(fake().countOf("C_Initialize"), 1u);
    // at once again: no new attempt within the interval
    EXPECT_NE(step("digestOther").find("is lost"), std::string::npos);
    EXPECT_EQ(fake().countOf("C_Initialize"), 1u);

    // back: one initialisation serves both providers, the old sessions forgotten
    fake().stickyRv.clear();
    fake().calls.clear();
    std::string served;
    // Polls because a new attempt is made only after an interval has passed since the failed one.
    // The limit is 100 rounds of 100 ms, about 10 seconds, and the loop ends at the first success.
    for (int i = 0; i < 100 && (served = step("digest")) != "ok"; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(served, "ok");
    EXPECT_EQ(step("digestOther"), "ok");
    // Counted since the log was cleared above: the first provider's recovery starts the module,
    // and the second one finds it running.
    EXPECT_EQ(fake().countOf("C_Initialize"), 1u);
    EXPECT_EQ(fake().countOf("C_Finalize"), 0u);
    EXPECT_EQ(step("close"), "ok");
    EXPECT_EQ(step("closeOther"), "ok");
}

TEST_F(ProviderOnFake, ADeviceErrorOfAModuleThatStillAnswersIsNoLoss) {
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("digest"), "ok");
    fake().calls.clear();
    // C_GetSlotList is left working, and that is the whole difference from a lost module: the
    // probe gets an answer, so the error belongs to this one operation and the sessions remain
    // usable.
    fake().oneShotRv["C_DigestInit"] = {CKR_DEVICE_ERROR};
    std::string failed = step("digest");
    EXPECT_NE(failed.find("CKR_DEVICE_ERROR"), std::string::npos) << failed;
    EXPECT_GE(fake().countOf("C_GetSlotList"), 1u) << "the probe";
    EXPECT_EQ(fake().countOf("C_Finalize"), 0u);
    EXPECT_EQ(step("digest"), "ok");
    EXPECT_EQ(step("close"), "ok");
}

TEST_F(ProviderOnFake, ALostModuleAnotherUserInitialisedIsReportedAndNeverFinalised) {
    fake().oneShotRv["C_Initialize"] = {0x191};  // CKR_CRYPTOKI_ALREADY_INITIALIZED
    fake().outputs["C_Digest"].bytes = fake::Bytes(20, 0x11);
    ASSERT_EQ(step("configure", {fakePath(), ""}), "ok");
    // CKR_OK means that a new C_Initialize would succeed if the provider tried it. The count of 1
    // below, the call made by the configure step, shows that it does not.
    loseModule(fake(), CKR_OK);
    std::string lost = step("digest");
    EXPECT_NE(lost.find("another user of the process initialised it"), std::string::npos) << lost;
    EXPECT_EQ(fake().countOf("C_Finalize"), 0u);
    EXPECT_EQ(fake().countOf("C_Initialize"), 1u);
    fake().stickyRv.clear();
    EXPECT_EQ(step("close"), "ok");
    EXPECT_EQ(fake().countOf("C_Finalize"), 0u);
}

// The slot count can grow between the list's two calls: the provider asks again, a bounded number of times.
TEST_F(ProviderOnFake, ASlotListWhoseCountChangedIsAskedForAgainAFewTimes) {
    // Only the first call fails, so the provider must ask again instead of giving up.
    fake().oneShotRv["C_GetSlotList"] = {CKR_BUFFER_TOO_SMALL};
    EXPECT_EQ(step("configure", {fakePath(), ""}), "ok");
    EXPECT_EQ(step("close"), "ok");

    fake().reset();
    fake().slots = {1, 2};
    fake().slotsWithToken = {1, 2};
    // The module keeps announcing one slot while it has two, so the buffer sized from that count
    // is too small each time. Without a limit on the tries the configuration would never return.
    fake().reportedListCount = 1;  // every list comes out too small
    std::string failed = step("configure", {fakePath(), ""});
    EXPECT_NE(failed.find("CKR_BUFFER_TOO_SMALL"), std::string::npos) << failed;
    EXPECT_EQ(fake().countOf("C_GetSlotList"), 10u) << "5 tries of two calls";
}

// Threads on one provider while another user of the module closes its sessions under it, all at once or one
// at a time, every few milliseconds: the token's own count of open sessions never passes maxSessions and
// at the end is the pool's, every result is the scripted one, and an operation fails only as one whose
// session was closed (the Java side, FakeSoak, checks and prints its table). scripts/soak.sh runs it longer,
// with KRYVEL_FAKE_SOAK_THREADS and KRYVEL_FAKE_SOAK_SECONDS.
TEST_F(ProviderOnFake, SoakWithSessionsClosedUnderTheProvider) {
    const int threads = fromEnvironment("KRYVEL_FAKE_SOAK_THREADS", 8);
    const int seconds = fromEnvironment("KRYVEL_FAKE_SOAK_SECONDS", 10);
    // Fewer sessions than threads, so that threads have to wait for one another's sessions: 8
    // threads get max(4, 2) = 4, and 32 threads get 8.
    const size_t maxSessions = static_cast<size_t>(std::max(4, threads / 4));
    mechanism(CKM_SHA256, 0, 0, CKF_DIGEST);
    mechanism(CKM_SHA256_HMAC, 16, 64, CKF_SIGN | CKF_VERIFY);
    mechanism(CKM_SHA256_RSA_PKCS, 512, 4096, CKF_SIGN | CKF_VERIFY);
    mechanism(CKM_AES_GCM, 16, 32, CKF_ENCRYPT | CKF_DECRYPT);
    // as FakeSoak expects them
    for (const char* fn : {"C_Digest", "C_DigestFinal"}) fake().outputs[fn].bytes = fake::Bytes(32, 0x11);
    for (const char* fn : {"C_Sign", "C_SignFinal"}) fake().outputs[fn].bytes = fake::Bytes(32, 0x22);
    // GCM runs as one update and a final call: 32 bytes sealed into 48, 48 opened into 32
    fake().outputs["C_EncryptUpdate"].bytes = fake::Bytes(32, 0x33);
    // The 16 bytes are the length of a GCM tag: 32 from the update and 16 from the final call make
    // up the 48 sealed bytes.
    fake().outputs["C_EncryptFinal"].bytes = fake::Bytes(16, 0x33);
    fake().outputs["C_DecryptFinal"].bytes = fake::Bytes(32, 0x44);
    const CK_BBOOL yes = CK_TRUE;
    fake().objects[0x3000] = {{CKA_CLASS, tv::ulongBytes(CKO_SECRET_KEY)},
                              {CKA_KEY_TYPE, tv::ulongBytes(CKK_AES)},
                              {CKA_TOKEN, fake::Bytes(1, yes)},
                              {CKA_LABEL, tv::textBytes("soak key")},
                              {CKA_ID, fake::Bytes(1, 0x01)}};
    // Starts the worker threads, so all the scripting above has to be done by now; from here on
    // the test touches the shared state under the fake's mutex while they run.
    ASSERT_EQ(step("soakStart", {fakePath(), std::to_string(threads), std::to_string(maxSessions)}), "ok");

    // A fixed seed repeats the same sequence of pauses and choices, though the timing of the
    // threads still differs between runs.
    std::mt19937 random(19);
    int closedAll = 0, closedOne = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Waits 1 to 20 ms, before the lock is taken: sleeping while holding it would block the
        // module for the worker threads.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 20));
        std::lock_guard<std::recursive_mutex> g(fake().mutex);
        fake().calls.clear();  // the log would keep a copy of every call
        // About one round in four closes every session, the others a single one, so both a total
        // loss and a partial one occur during a run.
        if (random() % 4 == 0) {
            fake().closeAllUnder();
            closedAll++;
        } else if (fake().openCount() > 0) {
            // The check of openCount guards the remainder, which must not divide by zero when no
            // session is open. The lock is held from the check to the closing, so the chosen
            // session cannot go away in between.
            fake().closeUnder(*std::next(fake().openSessions.begin(), random() % fake().openSessions.size()));
            closedOne++;
        }
    }
    // The workers must have stopped before the counts are compared, otherwise sessions could still
    // be opened between reading one count and the other.
    EXPECT_EQ(step("soakStop", {std::to_string(seconds)}), "ok");
    // the threads stopped: every session is idle, and none is open on the token that the pool does not count
    // (the pool may count one closed under it since its last use)
    const size_t open = fake().openCount();
    const std::string counted = step("soakPoolOpen");
    std::printf("closed under the provider: all %d times, one session %d times; most sessions open on the token "
                "%zu (maxSessions %zu), open at the end %zu (the pool counts %s)\n",
                closedAll, closedOne, fake().peakSessions, maxSessions, open, counted.c_str());
    // Judged by the peak the fake kept over the whole run, since a short excess in the middle
    // would not show in the count at the end.
    EXPECT_LE(fake().peakSessions, maxSessions);
    EXPECT_LE(open, std::stoul(counted)) << "sessions open on the token that the pool forgot";
    EXPECT_EQ(step("soakClose"), "ok");
}

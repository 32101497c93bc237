// Mechanism encoding, seen from the module: the CK_MECHANISM and the
// parameter bytes the fake recorded for encryptInit, with pointers turned
// into offsets from pParameter.
#include <climits>
#include <string>

#include "crypto_support.h"
#include "marshal/block.h"

namespace {

// Each test builds a Java parameter object, sends it through encryptInit and checks the bytes the
// fake recorded, or that the module was never reached. A successful encoding empties the fake's
// record, so a later refusal can expect zero calls and the next success exactly one. Offsets in
// the tests count from pParameter: a pointer equal to the structure's size refers to the data
// directly behind it.
class MechanismTest : public SessionTest {
protected:
    void encryptInit(jint mechanism, jobject parameter) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(env, session, mechanism, parameter, key);
    }
    // encryptInit with the parameter; the call the fake saw, capturing
    // `extent` bytes from pParameter.
    fake::Call encoded(CK_MECHANISM_TYPE mechanism, jobject parameter, size_t extent = 0) {
        // Set before the call, since the fake captures the bytes while it is being called. With 0
        // the tests still get the declared parameterLen bytes; data behind a structure needs a
        // larger extent.
        fake().captureExtent = extent;
        encryptInit(static_cast<jint>(mechanism), parameter);
        expectNoException();
        auto calls = fake().callsOf("C_EncryptInit");
        EXPECT_EQ(calls.size(), 1u);
        // Without this the next encoded() would count two calls, and a refusal after a success
        // would not count zero. The vector in calls is a copy and outlives the clearing.
        fake().calls.clear();
        // EXPECT_EQ does not end the function, so an empty list must leave here before calls[0] is
        // read.
        if (calls.empty()) return {};
        EXPECT_EQ(calls[0].mechanism, mechanism);
        if (!calls[0].parameterNull) {
            // 24 is the size of a CK_MECHANISM with an 8-byte type, pointer and length: the
            // parameter starts right behind it.
            EXPECT_EQ(calls[0].parameterOffset, 24);
        }
        return calls[0];
    }
    // The module is not called, and the code or message is pending.
    void refusedWithCode(CK_MECHANISM_TYPE mechanism, jobject parameter, int code) {
        encryptInit(static_cast<jint>(mechanism), parameter);
        expectCode(code);
        // The exception alone would not show that the module was left out. The zero count relies
        // on encoded() having cleared any earlier call.
        EXPECT_EQ(fake().countOf("C_EncryptInit"), 0u) << std::hex << mechanism;
    }
    // For refusals raised with a text of the library's own instead of a CKR code.
    void refusedWithMessage(CK_MECHANISM_TYPE mechanism, jobject parameter, const std::string& message) {
        encryptInit(static_cast<jint>(mechanism), parameter);
        expectMessage(message);
        EXPECT_EQ(fake().countOf("C_EncryptInit"), 0u) << std::hex << mechanism;
    }
};

}  // namespace

TEST_F(MechanismTest, KindZeroTakesNoParameter) {
    // Listed, unlisted, and a vendor mechanism (a negative Java int, its 32 bits kept).
    for (CK_MECHANISM_TYPE m : {CKM_RSA_PKCS, CKM_SHA256_RSA_PKCS, 0x80001234UL}) {
        fake::Call c = encoded(m, nullptr);
        // No parameter means a null pointer here, unlike an absent initialisation vector, which
        // keeps a pointer with length 0.
        EXPECT_TRUE(c.parameterNull);
        EXPECT_EQ(c.parameterLen, 0u);
        refusedWithCode(m, jbytes({1, 2}), CKR_MECHANISM_PARAM_INVALID);
    }
}

TEST_F(MechanismTest, InitialisationVectorBytes) {
    // run(n, first) gives n bytes counting up from first. The vector is passed as it is, with no
    // structure around it, and its length becomes parameterLen.
    fake::Call c = encoded(CKM_DES_CBC, jbytes(run(8, 1)));
    EXPECT_EQ(c.parameterLen, 8u);
    EXPECT_EQ(c.parameter, toBytes(run(8, 1)));

    c = encoded(CKM_AES_CBC_PAD, nullptr);
    EXPECT_FALSE(c.parameterNull);  // still points into the block
    EXPECT_EQ(c.parameterLen, 0u);

    // The length follows the array and is not held to a cipher block: 24 bytes go through whole.
    c = encoded(CKM_SKIPJACK_CBC64, jbytes(run(24, 0x40)));
    EXPECT_EQ(c.parameterLen, 24u);
    EXPECT_EQ(c.parameter, toBytes(run(24, 0x40)));
}

TEST_F(MechanismTest, IntegerParameters) {
    // A java.lang.Integer becomes one CK_ULONG, 8 bytes long.
    fake::Call c = encoded(CKM_SHA_1_HMAC_GENERAL, jinteger(10));
    EXPECT_EQ(c.parameterLen, 8u);
    EXPECT_EQ(wordAt(c.parameter, 0), 10u);
    // The int is sign-extended, so -1 sets all 64 bits. The mechanism number is treated
    // differently and keeps only its 32 bits.
    c = encoded(CKM_SHA_1_HMAC_GENERAL, jinteger(-1));
    EXPECT_EQ(wordAt(c.parameter, 0), ~CK_ULONG{0});
    c = encoded(CKM_EXTRACT_KEY_FROM_KEY, jinteger(7));
    EXPECT_EQ(wordAt(c.parameter, 0), 7u);
    // An integer has no empty form, so null is refused here although it is accepted for an
    // initialisation vector.
    refusedWithCode(CKM_SHA_1_HMAC_GENERAL, nullptr, CKR_MECHANISM_PARAM_INVALID);
}

TEST_F(MechanismTest, BigIntegerAndKeyHandle) {
    // 65537 is 0x010001, which gives three bytes, the most significant first.
    jobject big = newObject("java/math/BigInteger", "(Ljava/lang/String;)V", jstr("65537"));
    fake::Call c = encoded(CKM_DH_PKCS_DERIVE, big);
    EXPECT_EQ(c.parameterLen, 3u);
    EXPECT_EQ(c.parameter, (fake::Bytes{0x01, 0x00, 0x01}));
    // A null BigInteger is accepted and encodes as zero bytes.
    c = encoded(CKM_DH_PKCS_DERIVE, nullptr);
    EXPECT_EQ(c.parameterLen, 0u);

    // The handle has its top bit set and is negative as a jlong. All 64 bits must arrive: a cut to
    // 32 would leave 0x1234.
    jobject other = objectPeer(session, static_cast<jlong>(0x8000000000001234ULL));
    c = encoded(CKM_CONCATENATE_BASE_AND_KEY, other);
    EXPECT_EQ(c.parameterLen, 8u);
    EXPECT_EQ(wordAt(c.parameter, 0), 0x8000000000001234ULL);
}

TEST_F(MechanismTest, RC2Family) {
    jobject rc2 = newObject("com/zemtra/pkcs11/PKCS11MechPar_RC2", "(I)V", 40);
    fake::Call c = encoded(CKM_RC2_ECB, rc2);
    EXPECT_EQ(c.parameterLen, 8u);
    EXPECT_EQ(wordAt(c.parameter, 0), 40u);

    jobject cbc = newObject("com/zemtra/pkcs11/PKCS11MechPar_RC2_CBC", "(I[B)V", 128, jbytes(run(8, 0xA0)));
    c = encoded(CKM_RC2_CBC, cbc);
    // One word for the bits and the 8-byte IV inside the structure itself: 8 + 8 = 16, with the IV
    // at offset 8.
    EXPECT_EQ(c.parameterLen, 16u);
    EXPECT_EQ(wordAt(c.parameter, 0), 128u);
    EXPECT_EQ(slice(c.parameter, 8, 8), toBytes(run(8, 0xA0)));

    // The IV fills the structure's 8-byte array: shorter or null leaves zeros.
    jobject shortIv = newObject("com/zemtra/pkcs11/PKCS11MechPar_RC2_CBC", "(I[B)V", 64, jbytes({9, 8, 7}));
    c = encoded(CKM_RC2_CBC_PAD, shortIv);
    EXPECT_EQ(slice(c.parameter, 8, 8), (fake::Bytes{9, 8, 7, 0, 0, 0, 0, 0}));
    jobject noIv = newObject("com/zemtra/pkcs11/PKCS11MechPar_RC2_CBC", "(I[B)V", 64, nullptr);
    c = encoded(CKM_RC2_CBC, noIv);
    EXPECT_EQ(slice(c.parameter, 8, 8), fake::Bytes(8, 0));
    // Nine bytes are one more than the array in the structure holds; the IV is refused and not
    // cut.
    jobject longIv = newObject("com/zemtra/pkcs11/PKCS11MechPar_RC2_CBC", "(I[B)V", 64, jbytes(run(9, 1)));
    refusedWithCode(CKM_RC2_CBC, longIv, CKR_MECHANISM_PARAM_INVALID);

    // Two words, both taken from Java ints; the -1 is widened with its sign as for a plain Integer
    // parameter.
    jobject mac = newObject("com/zemtra/pkcs11/PKCS11MechPar_RC2_GENMAC", "(II)V", -1, 4);
    c = encoded(CKM_RC2_MAC_GENERAL, mac);
    EXPECT_EQ(c.parameterLen, 16u);
    EXPECT_EQ(wordAt(c.parameter, 0), ~CK_ULONG{0});
    EXPECT_EQ(wordAt(c.parameter, 8), 4u);

    // The class must fit the kind: a base-class object is not a subclass.
    refusedWithCode(CKM_RC2_CBC, rc2, CKR_MECHANISM_PARAM_INVALID);
    refusedWithCode(CKM_RC2_MAC_GENERAL, cbc, CKR_MECHANISM_PARAM_INVALID);
}

TEST_F(MechanismTest, RC5Family) {
    jobject rc5 = newObject("com/zemtra/pkcs11/PKCS11MechPar_RC5", "(II)V", 4, 12);
    fake::Call c = encoded(CKM_RC5_ECB, rc5);
    EXPECT_EQ(c.parameterLen, 16u);
    EXPECT_EQ(wordAt(c.parameter, 0), 4u);
    EXPECT_EQ(wordAt(c.parameter, 8), 12u);

    jobject cbc = newObject("com/zemtra/pkcs11/PKCS11MechPar_RC5_CBC", "(II[B)V", 4, 12, jbytes(run(8, 0x31)));
    // The extent of 40 covers the 32-byte structure and the 8 IV bytes behind it. RC5 refers to
    // its IV by pointer, where RC2 holds it inline.
    c = encoded(CKM_RC5_CBC, cbc, 40);
    EXPECT_EQ(c.parameterLen, 32u);
    EXPECT_EQ(wordAt(c.parameter, 16), 32u);  // pIv
    EXPECT_EQ(wordAt(c.parameter, 24), 8u);   // ulIvLen
    EXPECT_EQ(slice(c.parameter, 32, 8), toBytes(run(8, 0x31)));

    jobject mac = newObject("com/zemtra/pkcs11/PKCS11MechPar_RC5_GENMAC", "(III)V", 2, 16, 6);
    c = encoded(CKM_RC5_MAC_GENERAL, mac);
    EXPECT_EQ(c.parameterLen, 24u);
    EXPECT_EQ(wordAt(c.parameter, 16), 6u);
    // The MAC object also belongs to RC5, but the padded CBC kind needs the class that carries an
    // IV.
    refusedWithCode(CKM_RC5_CBC_PAD, mac, CKR_MECHANISM_PARAM_INVALID);
}

TEST_F(MechanismTest, PasswordBasedEncryption) {
    jobject p = pbe(jbytes(run(8, 0x10)), jbytes(run(6, 0x20)), jbytes(run(16, 0x30)), 1000);
    // Six words make 48 bytes, then the data follows without gaps: IV at 48, password at 48 + 8 =
    // 56, salt at 56 + 6 = 62, end at 62 + 16 = 78. The IV has no length word of its own.
    fake::Call c = encoded(CKM_PBE_SHA1_DES3_EDE_CBC, p, 78);
    EXPECT_EQ(c.parameterLen, 48u);
    EXPECT_EQ(wordAt(c.parameter, 0), 48u);   // pInitVector
    EXPECT_EQ(wordAt(c.parameter, 8), 56u);   // pPassword
    EXPECT_EQ(wordAt(c.parameter, 16), 6u);   // ulPasswordLen
    EXPECT_EQ(wordAt(c.parameter, 24), 62u);  // pSalt
    EXPECT_EQ(wordAt(c.parameter, 32), 16u);  // ulSaltLen
    EXPECT_EQ(wordAt(c.parameter, 40), 1000u);
    EXPECT_EQ(slice(c.parameter, 48, 30), toBytes(concat(concat(run(8, 0x10), run(6, 0x20)), run(16, 0x30))));
    refusedWithCode(CKM_PBA_SHA1_WITH_SHA1_HMAC, jbytes(run(8, 0)), CKR_MECHANISM_PARAM_INVALID);
}

TEST_F(MechanismTest, VersionAndTlsPrf) {
    // The version is two single bytes, major then minor, and parameterLen counts no padding.
    fake::Call c = encoded(CKM_TLS_PRE_MASTER_KEY_GEN, version(3, 1));
    EXPECT_EQ(c.parameterLen, 2u);
    EXPECT_EQ(c.parameter, (fake::Bytes{3, 1}));

    // The extent is 48 for the structure, 16 for the seed, 13 for the label and 12 for the output:
    // 89. The output therefore starts at 48 + 16 + 13 = 77.
    c = encoded(CKM_TLS_PRF, tlsPrf(jbytes(run(16, 1)), jbytes(run(13, 0x50)), jbytes(ByteVec(12, 0xEE))), 89);
    EXPECT_EQ(c.parameterLen, 48u);
    EXPECT_EQ(wordAt(c.parameter, 0), 48u);  // pSeed
    EXPECT_EQ(wordAt(c.parameter, 8), 16u);
    EXPECT_EQ(wordAt(c.parameter, 16), 64u);  // pLabel
    EXPECT_EQ(wordAt(c.parameter, 24), 13u);
    EXPECT_EQ(wordAt(c.parameter, 32), 77u);      // pOutput
    EXPECT_NE(wordAt(c.parameter, 40), 0u);       // pulOutputLen (outside the layout; see the copy-back tests)
    // The Java array was filled with 0xEE, so zeros here show that only its room was reserved.
    EXPECT_EQ(slice(c.parameter, 77, 12), fake::Bytes(12, 0));  // nothing copied into the output area
    refusedWithCode(CKM_TLS_PRF, ecdh1(1, 0, nullptr, 1, jbytes({4})), CKR_MECHANISM_PARAM_INVALID);
}

TEST_F(MechanismTest, Ssl3MasterKeyDerive) {
    jobject random = randomData(jbytes(run(32, 0)), jbytes(run(32, 0x80)));
    // Five words make 40 bytes, then come the two randoms of 32 bytes at 40 and 72 and the version
    // at 104, ending at 106.
    fake::Call c = encoded(CKM_SSL3_MASTER_KEY_DERIVE, masterKeyParams(random, version(3, 0)), 106);
    EXPECT_EQ(c.parameterLen, 40u);
    EXPECT_EQ(wordAt(c.parameter, 0), 40u);
    EXPECT_EQ(wordAt(c.parameter, 8), 32u);
    EXPECT_EQ(wordAt(c.parameter, 16), 72u);
    EXPECT_EQ(wordAt(c.parameter, 24), 32u);
    EXPECT_EQ(wordAt(c.parameter, 32), 104u);
    EXPECT_EQ(slice(c.parameter, 40, 32), toBytes(run(32, 0)));
    EXPECT_EQ(slice(c.parameter, 72, 32), toBytes(run(32, 0x80)));
    EXPECT_EQ(slice(c.parameter, 104, 2), (fake::Bytes{3, 0}));

    // Without a version the two bytes are left alone.
    c = encoded(CKM_TLS_MASTER_KEY_DERIVE_DH, masterKeyParams(random, nullptr), 106);
    // The version pointer is set even when the Java version is null; it refers to the two reserved
    // bytes.
    EXPECT_EQ(wordAt(c.parameter, 32), 104u);
    EXPECT_EQ(slice(c.parameter, 104, 2), (fake::Bytes{0, 0}));

    // Without its randoms the object was sized 0: refused before anything is written.
    refusedWithCode(CKM_SSL3_MASTER_KEY_DERIVE, masterKeyParams(nullptr, version(3, 0)),
                    CKR_MECHANISM_PARAM_INVALID);
}

TEST_F(MechanismTest, Ssl3KeyMaterial) {
    jobject random = randomData(jbytes(run(32, 0)), jbytes(run(32, 0x80)));
    jobject p = keyMatParams(64, random, keyMatOut(jbytes(ByteVec(8)), jbytes(ByteVec(8))));
    // The structure takes 72 bytes and the randoms 64, up to 136. The returned key material is
    // four 8-byte handles and two pointers, 48 bytes up to 184, and two IVs of 8 bytes end at 200.
    fake::Call c = encoded(CKM_TLS_KEY_AND_MAC_DERIVE, p, 200);
    EXPECT_EQ(c.parameterLen, 72u);
    EXPECT_EQ(wordAt(c.parameter, 0), 160u);
    EXPECT_EQ(wordAt(c.parameter, 8), 128u);
    EXPECT_EQ(wordAt(c.parameter, 16), 64u);
    // The export flag is a single byte; padding follows it, so the randoms' pointers and lengths
    // begin at 32.
    EXPECT_EQ(c.parameter[24], 1);
    EXPECT_EQ(wordAt(c.parameter, 32), 72u);
    EXPECT_EQ(wordAt(c.parameter, 48), 104u);
    EXPECT_EQ(wordAt(c.parameter, 64), 136u);  // pReturnedKeyMaterial
    EXPECT_EQ(slice(c.parameter, 136, 32), fake::Bytes(32, 0));  // handles left for the module
    // (the IV pointers inside the key-material structure: see the copy-back tests)

    for (int bad : {-8, 4104, INT_MIN}) {
        jobject q = keyMatParams(bad, random, keyMatOut(nullptr, nullptr));
        refusedWithCode(CKM_SSL3_KEY_AND_MAC_DERIVE, q, CKR_MECHANISM_PARAM_INVALID);
    }
    refusedWithCode(CKM_SSL3_KEY_AND_MAC_DERIVE, keyMatParams(64, nullptr, keyMatOut(nullptr, nullptr)),
                    CKR_MECHANISM_PARAM_INVALID);
    // The object that receives the keys is required as well, even when the randoms are present.
    refusedWithCode(CKM_SSL3_KEY_AND_MAC_DERIVE, keyMatParams(64, random, nullptr), CKR_MECHANISM_PARAM_INVALID);
}

TEST_F(MechanismTest, Ecdh1Derive) {
    // Five words make 40 bytes and the public value 65, which gives 105. With no shared data its
    // pointer stays null and the public value moves up to offset 40.
    fake::Call c = encoded(CKM_ECDH1_DERIVE, ecdh1(1, 0, nullptr, 65, jbytes(run(65, 4))), 105);
    EXPECT_EQ(c.parameterLen, 40u);
    EXPECT_EQ(wordAt(c.parameter, 0), 1u);
    EXPECT_EQ(wordAt(c.parameter, 8), 0u);
    EXPECT_EQ(wordAt(c.parameter, 16), 0u);  // pSharedData null
    EXPECT_EQ(wordAt(c.parameter, 24), 65u);
    EXPECT_EQ(wordAt(c.parameter, 32), 40u);
    EXPECT_EQ(slice(c.parameter, 40, 65), toBytes(run(65, 4)));

    // With both present the shared data comes first: 40 + 5 = 45 is where the public value starts.
    c = encoded(CKM_ECDH1_COFACTOR_DERIVE, ecdh1(2, 5, jbytes(run(5, 0x60)), 3, jbytes({7, 8, 9})), 48);
    EXPECT_EQ(wordAt(c.parameter, 8), 5u);
    EXPECT_EQ(wordAt(c.parameter, 16), 40u);
    EXPECT_EQ(wordAt(c.parameter, 32), 45u);
    EXPECT_EQ(slice(c.parameter, 40, 8), (fake::Bytes{0x60, 0x61, 0x62, 0x63, 0x64, 7, 8, 9}));

    // The module is never told to read past the copied bytes.
    struct {
        int sharedLen;
        int publicLen;
    } bad[] = {{6, 3}, {-1, 3}, {5, 4}, {5, -3}};
    // The arrays hold 5 and 3 bytes. Each row has one wrong length: one byte too many, or a
    // negative number that would turn into a huge CK_ULONG.
    for (auto b : bad) {
        refusedWithCode(CKM_ECDH1_DERIVE, ecdh1(1, b.sharedLen, jbytes(run(5, 0)), b.publicLen, jbytes({1, 2, 3})),
                        CKR_MECHANISM_PARAM_INVALID);
    }
}

TEST_F(MechanismTest, KindsWithoutEncoding) {
    // An object of the matching class gets the same refusal as null, so the outcome depends on the
    // kind alone.
    jobject mqv = newObject("com/zemtra/pkcs11/CK_ECMQV_DERIVE_PARAMS", "()V");
    refusedWithMessage(CKM_ECMQV_DERIVE, mqv, "unknown mechanism parameter type!");
    refusedWithMessage(CKM_ECMQV_DERIVE, nullptr, "unknown mechanism parameter type!");
    for (CK_MECHANISM_TYPE m : {CKM_KEA_KEY_DERIVE, CKM_KEY_WRAP_SET_OAEP, CKM_SKIPJACK_PRIVATE_WRAP,
                                CKM_SKIPJACK_RELAYX}) {
        refusedWithMessage(m, nullptr, "parameter encoding not yet implemented!");
    }
}

// Every kind that needs an object refuses one of another class, and null.
TEST_F(MechanismTest, WrongClassIsRefused) {
    jobject text = jstr("x");
    const CK_MECHANISM_TYPE mechanisms[] = {
        CKM_MD5_HMAC_GENERAL, CKM_EXTRACT_KEY_FROM_KEY, CKM_CONCATENATE_BASE_AND_KEY, CKM_RC2_MAC,
        CKM_RC2_CBC,          CKM_RC2_MAC_GENERAL,      CKM_RC5_MAC,                  CKM_RC5_CBC,
        CKM_RC5_MAC_GENERAL,  CKM_PBE_MD5_DES_CBC,      CKM_SSL3_PRE_MASTER_KEY_GEN,  CKM_SSL3_MASTER_KEY_DERIVE,
        CKM_TLS_MASTER_KEY_DERIVE, CKM_SSL3_MASTER_KEY_DERIVE_DH, CKM_TLS_MASTER_KEY_DERIVE_DH,
        CKM_SSL3_KEY_AND_MAC_DERIVE, CKM_TLS_KEY_AND_MAC_DERIVE, CKM_TLS_PRF, CKM_ECDH1_DERIVE};
    for (CK_MECHANISM_TYPE m : mechanisms) {
        refusedWithCode(m, text, CKR_MECHANISM_PARAM_INVALID);
        refusedWithCode(m, nullptr, CKR_MECHANISM_PARAM_INVALID);
    }
    // These two are outside the loop because their kinds take null as an empty value; only the
    // wrong class is refused.
    refusedWithCode(CKM_DES3_CBC, text, CKR_MECHANISM_PARAM_INVALID);
    refusedWithCode(CKM_DH_PKCS_DERIVE, jbytes({1}), CKR_MECHANISM_PARAM_INVALID);
}

// Doubled rows and first-match lookup: the CAST128 names are the CAST5 numbers.
TEST_F(MechanismTest, TableSamples) {
    EXPECT_EQ(encoded(CKM_CAST128_CBC, jbytes(run(8, 1))).parameterLen, 8u);
    EXPECT_EQ(encoded(CKM_CAST5_MAC_GENERAL, jinteger(4)).parameterLen, 8u);
    // Null arrays do not shrink the structure: its six words are still sent.
    EXPECT_EQ(encoded(CKM_PBE_SHA1_CAST128_CBC, pbe(nullptr, nullptr, nullptr, 1)).parameterLen, 48u);
    refusedWithCode(CKM_CAST128_KEY_GEN, jbytes({1}), CKR_MECHANISM_PARAM_INVALID);
    EXPECT_EQ(encoded(CKM_SSL3_SHA1_MAC, jinteger(4)).parameterLen, 8u);
    EXPECT_EQ(encoded(CKM_JUNIPER_SHUFFLE, jbytes(run(24, 1))).parameterLen, 24u);
}

// A value longer than its sizing said fails before the module is called.
TEST_F(MechanismTest, ValueThatGrewAfterSizingFailsCleanly) {
    // The object passes the class test, so the refusal comes from the copy overrunning the block
    // and carries a message, not a CKR code.
    jobject big = newObject("com/zemtra/pkcs11/testhooks/UnderstatedBigInteger", "([B)V", jbytes(run(40, 1)));
    refusedWithMessage(CKM_DH_PKCS_DERIVE, big, blockOverflowMessage);
}

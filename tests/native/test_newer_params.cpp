// The parameters of the newer mechanisms (GCM, CCM, CTR, PSS, OAEP, EdDSA,
// the derivations, PBKDF2, the general MACs, key wrap), seen from the fake
// module: the structure's words and bytes, with pointers turned into
// offsets from pParameter, and the refusals made before the module is
// called.
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "crypto_support.h"
#include "marshal/block.h"

namespace {

// Values the reference header does not name.
constexpr CK_ULONG CKZ_SALT_SPECIFIED = 1;
constexpr CK_ULONG CKP_PKCS5_PBKD2_HMAC_SHA256 = 4;

// The IV's byte length is not an argument: the encoder has to take it from the array, while ivBits
// may ask for fewer bits than the array holds.
jobject gcm(jbyteArray iv, int ivBits, jbyteArray aad, int tagBits) {
    return newObject("com/zemtra/pkcs11/CK_GCM_PARAMS", "([BI[BI)V", iv, ivBits, aad, tagBits);
}
jobject ccm(int dataLen, jbyteArray nonce, jbyteArray aad, int macLen) {
    return newObject("com/zemtra/pkcs11/CK_CCM_PARAMS", "(I[B[BI)V", dataLen, nonce, aad, macLen);
}
jobject ctr(int counterBits, jbyteArray cb) {
    return newObject("com/zemtra/pkcs11/CK_AES_CTR_PARAMS", "(I[B)V", counterBits, cb);
}
jobject pss(int hashAlg, int mgf, int sLen) {
    return newObject("com/zemtra/pkcs11/CK_RSA_PKCS_PSS_PARAMS", "(III)V", hashAlg, mgf, sLen);
}
jobject oaep(int hashAlg, int mgf, int source, jbyteArray sourceData) {
    return newObject("com/zemtra/pkcs11/CK_RSA_PKCS_OAEP_PARAMS", "(III[B)V", hashAlg, mgf, source, sourceData);
}
jobject stringData(jbyteArray data) {
    return newObject("com/zemtra/pkcs11/CK_KEY_DERIVATION_STRING_DATA", "([B)V", data);
}
jobject aesCbcData(jbyteArray iv, jbyteArray data) {
    return newObject("com/zemtra/pkcs11/CK_AES_CBC_ENCRYPT_DATA_PARAMS", "([B[B)V", iv, data);
}
jobject desCbcData(jbyteArray iv, jbyteArray data) {
    return newObject("com/zemtra/pkcs11/CK_DES_CBC_ENCRYPT_DATA_PARAMS", "([B[B)V", iv, data);
}
// The arguments follow the Java constructor's order, which the signature string has to match: salt
// source, salt, iterations, PRF, PRF data, password. Two ints stand side by side, so swapping them
// would still compile.
jobject pbkdf2(int saltSource, jbyteArray salt, int iterations, int prf, jbyteArray prfData, jbyteArray password) {
    return newObject("com/zemtra/pkcs11/CK_PKCS5_PBKD2_PARAMS", "(I[BII[B[B)V", saltSource, salt, iterations, prf,
                     prfData, password);
}
jobject eddsa(bool phFlag, jbyteArray context) {
    return newObject("com/zemtra/pkcs11/CK_EDDSA_PARAMS", "(Z[B)V", phFlag ? JNI_TRUE : JNI_FALSE, context);
}

ByteVec ascii(const std::string& s) { return ByteVec(s.begin(), s.end()); }

// Sends each parameter object through encryptInit, also those of derivation and key wrap
// mechanisms, because the fake module records whatever mechanism it is handed. A test states
// either the layout the fake must have seen (encoded) or that the fake was not reached (refused).
// Both helpers clear the recorded calls at the end, and their call counts depend on that.
class NewerParams : public SessionTest {
protected:
    // encryptInit with the parameter; the call the fake saw, capturing
    // `extent` bytes from pParameter.
    fake::Call encoded(CK_MECHANISM_TYPE mechanism, jobject parameter, size_t extent = 0) {
        // Set on every call, so an extent from an earlier call cannot linger. With 0 the parameter
        // structure itself can still be read, as the CTR and PSS tests do; a test that reads data
        // behind the structure has to pass the structure's size plus that data.
        fake().captureExtent = extent;
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(env, session, static_cast<jint>(mechanism),
                                                                   parameter, key);
        expectNoException();
        auto calls = fake().callsOf("C_EncryptInit");
        EXPECT_EQ(calls.size(), 1u) << std::hex << mechanism;
        // The calls were copied out above, so clearing the record leaves the result intact and
        // lets the next encoded or refused start counting from zero.
        fake().calls.clear();
        // EXPECT_EQ does not stop the function, so without this return a missing call would index
        // an empty vector.
        if (calls.empty()) return {};
        EXPECT_EQ(calls[0].mechanism, mechanism);
        if (!calls[0].parameterNull) {
            // A CK_MECHANISM of three 8-byte words takes 24 bytes, so the parameter is expected
            // directly behind it in the same block. The offsets tested below rely on that 8-byte
            // word size too.
            EXPECT_EQ(calls[0].parameterOffset, 24);
        }
        return calls[0];
    }
    // Goes through the same native call as encoded, but expects a pending PKCS#11 exception with
    // CKR_MECHANISM_PARAM_INVALID. The module could return that code as well, so the count of zero
    // calls is what proves that the refusal came before it. The text in what only labels a
    // failure, which matters as most callers loop.
    void refused(CK_MECHANISM_TYPE mechanism, jobject parameter, const std::string& what) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(env, session, static_cast<jint>(mechanism),
                                                                   parameter, key);
        Pending p = takePending();
        EXPECT_TRUE(p.isPKCS11()) << what << ": " << p.className;
        EXPECT_EQ(p.code, static_cast<int>(CKR_MECHANISM_PARAM_INVALID)) << what;
        EXPECT_EQ(fake().countOf("C_EncryptInit"), 0u) << what;
        fake().calls.clear();
    }
};

}  // namespace

TEST_F(NewerParams, GcmLayoutAndRanges) {
    // The extent 65 is the 48-byte structure, 12 bytes of IV and 5 of AAD.
    fake::Call c = encoded(CKM_AES_GCM, gcm(jbytes(run(12, 0x10)), 96, jbytes(run(5, 0xA0)), 128), 65);
    EXPECT_EQ(c.parameterLen, 48u);
    EXPECT_EQ(wordAt(c.parameter, 0), 48u);   // pIv
    EXPECT_EQ(wordAt(c.parameter, 8), 12u);   // ulIvLen, from the array
    EXPECT_EQ(wordAt(c.parameter, 16), 96u);  // ulIvBits
    // The AAD follows the IV without any alignment gap: 48 + 12 = 60.
    EXPECT_EQ(wordAt(c.parameter, 24), 60u);  // pAAD
    EXPECT_EQ(wordAt(c.parameter, 32), 5u);
    EXPECT_EQ(wordAt(c.parameter, 40), 128u);  // ulTagBits
    EXPECT_EQ(slice(c.parameter, 48, 17), toBytes(concat(run(12, 0x10), run(5, 0xA0))));

    // No AAD: a null pointer, never a pointer to nothing. A longer IV, fewer bits of it.
    c = encoded(CKM_AES_GCM, gcm(jbytes(run(16, 1)), 100, nullptr, 0), 64);
    EXPECT_EQ(wordAt(c.parameter, 8), 16u);
    // 100 bits need not be a whole number of bytes; they only have to fit into the 16 bytes, which
    // hold 128.
    EXPECT_EQ(wordAt(c.parameter, 16), 100u);
    EXPECT_EQ(wordAt(c.parameter, 24), 0u);
    EXPECT_EQ(wordAt(c.parameter, 32), 0u);
    EXPECT_EQ(wordAt(c.parameter, 40), 0u);

    // Each row has one bad value beside a good one, so it is clear which check refused it. The IV
    // below has 12 bytes, so 96 bits is the most it can supply and 97 is one too many; for the tag
    // 128 is accepted above and 129 is not. The negative values would turn into huge lengths if
    // they were widened to an unsigned CK_ULONG.
    const struct {
        int ivBits, tagBits;
    } bad[] = {{-1, 128}, {97, 128}, {INT_MIN, 128}, {96, 129}, {96, -8}};
    for (auto b : bad) {
        refused(CKM_AES_GCM, gcm(jbytes(run(12, 0)), b.ivBits, nullptr, b.tagBits),
                "ivBits " + std::to_string(b.ivBits) + ", tagBits " + std::to_string(b.tagBits));
    }
    // Zero bits would suit an IV of no bytes, so here it is the missing array itself that must be
    // refused.
    refused(CKM_AES_GCM, gcm(nullptr, 0, nullptr, 128), "no IV");
}

TEST_F(NewerParams, CcmAndCtr) {
    // 68 is the 48-byte structure, 12 bytes of nonce and 8 of AAD. Unlike GCM, the data length
    // comes first, which moves the nonce pointer to offset 8 and the AAD pointer to 24.
    fake::Call c = encoded(CKM_AES_CCM, ccm(100, jbytes(run(12, 0x20)), jbytes(run(8, 0x50)), 16), 68);
    EXPECT_EQ(c.parameterLen, 48u);
    EXPECT_EQ(wordAt(c.parameter, 0), 100u);  // ulDataLen
    EXPECT_EQ(wordAt(c.parameter, 8), 48u);   // pNonce
    EXPECT_EQ(wordAt(c.parameter, 16), 12u);
    EXPECT_EQ(wordAt(c.parameter, 24), 60u);  // pAAD
    EXPECT_EQ(wordAt(c.parameter, 32), 8u);
    EXPECT_EQ(wordAt(c.parameter, 40), 16u);  // ulMACLen
    EXPECT_EQ(slice(c.parameter, 48, 20), toBytes(concat(run(12, 0x20), run(8, 0x50))));
    // A data length of 0 is allowed, and so is a missing AAD, which gives a null pointer with
    // length 0. A missing nonce is not, as the next refusal shows.
    c = encoded(CKM_AES_CCM, ccm(0, jbytes(run(7, 0)), nullptr, 4), 55);
    EXPECT_EQ(wordAt(c.parameter, 24), 0u);
    EXPECT_EQ(wordAt(c.parameter, 32), 0u);
    refused(CKM_AES_CCM, ccm(0, nullptr, nullptr, 4), "no nonce");

    // The counter block lies inside the structure and not behind a pointer: one 8-byte word and 16
    // bytes make 24, so no extent is needed.
    c = encoded(CKM_AES_CTR, ctr(128, jbytes(run(16, 0xF0))));
    EXPECT_EQ(c.parameterLen, 24u);
    EXPECT_EQ(wordAt(c.parameter, 0), 128u);
    EXPECT_EQ(slice(c.parameter, 8, 16), toBytes(run(16, 0xF0)));
    // The lowest counter width that is accepted; together with 128 above it marks both ends of the
    // range, and the loop below tries the values just outside.
    EXPECT_EQ(wordAt(encoded(CKM_AES_CTR, ctr(1, jbytes(run(16, 0)))).parameter, 0), 1u);
    for (int bits : {0, 129, -1}) refused(CKM_AES_CTR, ctr(bits, jbytes(run(16, 0))), "counterBits");
    // The inline array has room for exactly 16 bytes: a shorter block would leave part of it unset
    // and a longer one would run past it.
    for (size_t n : {15u, 17u}) refused(CKM_AES_CTR, ctr(64, jbytes(run(n, 0))), "a counter block of other length");
    refused(CKM_AES_CTR, ctr(64, nullptr), "no counter block");
}

TEST_F(NewerParams, PssAndOaep) {
    for (CK_MECHANISM_TYPE m : {CKM_RSA_PKCS_PSS, CKM_SHA1_RSA_PKCS_PSS, CKM_SHA224_RSA_PKCS_PSS,
                                CKM_SHA256_RSA_PKCS_PSS, CKM_SHA384_RSA_PKCS_PSS, CKM_SHA512_RSA_PKCS_PSS}) {
        // The same SHA-256 values go with every mechanism, the SHA-1 and SHA-512 ones included, so
        // this also shows that the encoder passes the hash on without matching it to the
        // mechanism.
        fake::Call c = encoded(m, pss(CKM_SHA256, CKG_MGF1_SHA256, 32));
        // Three words and no pointers, so nothing follows the structure.
        EXPECT_EQ(c.parameterLen, 24u);
        EXPECT_EQ(wordAt(c.parameter, 0), CKM_SHA256);
        EXPECT_EQ(wordAt(c.parameter, 8), CKG_MGF1_SHA256);
        EXPECT_EQ(wordAt(c.parameter, 16), 32u);
    }

    // 45 is the 40-byte structure plus the 5 bytes of the label, which therefore starts at offset
    // 40.
    fake::Call c = encoded(CKM_RSA_PKCS_OAEP, oaep(CKM_SHA256, CKG_MGF1_SHA256, CKZ_DATA_SPECIFIED,
                                                   jbytes(ascii("label"))), 45);
    EXPECT_EQ(c.parameterLen, 40u);
    EXPECT_EQ(wordAt(c.parameter, 0), CKM_SHA256);
    EXPECT_EQ(wordAt(c.parameter, 8), CKG_MGF1_SHA256);
    EXPECT_EQ(wordAt(c.parameter, 16), CKZ_DATA_SPECIFIED);
    EXPECT_EQ(wordAt(c.parameter, 24), 40u);  // pSourceData
    EXPECT_EQ(wordAt(c.parameter, 32), 5u);
    EXPECT_EQ(slice(c.parameter, 40, 5), toBytes(ascii("label")));
    // No label: modules refuse a non-null pointer of length 0.
    c = encoded(CKM_RSA_PKCS_OAEP, oaep(CKM_SHA_1, CKG_MGF1_SHA1, CKZ_DATA_SPECIFIED, nullptr), 40);
    EXPECT_EQ(wordAt(c.parameter, 24), 0u);
    EXPECT_EQ(wordAt(c.parameter, 32), 0u);
}

TEST_F(NewerParams, DerivationData) {
    // All six mechanisms share one layout, a pointer and a length. The data comes right behind
    // these 16 bytes, so the extent is 16 + 16 = 32 and pData is 16. The second word is also 16,
    // but there it is the length of the data.
    for (CK_MECHANISM_TYPE m : {CKM_CONCATENATE_BASE_AND_DATA, CKM_CONCATENATE_DATA_AND_BASE, CKM_XOR_BASE_AND_DATA,
                                CKM_AES_ECB_ENCRYPT_DATA, CKM_DES_ECB_ENCRYPT_DATA, CKM_DES3_ECB_ENCRYPT_DATA}) {
        fake::Call c = encoded(m, stringData(jbytes(run(16, 0x30))), 32);
        EXPECT_EQ(c.parameterLen, 16u);
        EXPECT_EQ(wordAt(c.parameter, 0), 16u);  // pData
        EXPECT_EQ(wordAt(c.parameter, 8), 16u);
        EXPECT_EQ(slice(c.parameter, 16, 16), toBytes(run(16, 0x30)));
    }
    refused(CKM_XOR_BASE_AND_DATA, stringData(nullptr), "no data");

    // The AES structure holds its 16-byte IV inline, then a pointer and a length, 32 bytes in all.
    // The data is 32 bytes too, so the offset and the length happen to be equal; the DES case
    // below tells them apart.
    fake::Call c = encoded(CKM_AES_CBC_ENCRYPT_DATA, aesCbcData(jbytes(run(16, 0x40)), jbytes(run(32, 0x60))), 64);
    EXPECT_EQ(c.parameterLen, 32u);
    EXPECT_EQ(slice(c.parameter, 0, 16), toBytes(run(16, 0x40)));
    EXPECT_EQ(wordAt(c.parameter, 16), 32u);  // pData
    EXPECT_EQ(wordAt(c.parameter, 24), 32u);  // length
    EXPECT_EQ(slice(c.parameter, 32, 32), toBytes(run(32, 0x60)));
    for (CK_MECHANISM_TYPE m : {CKM_DES_CBC_ENCRYPT_DATA, CKM_DES3_CBC_ENCRYPT_DATA}) {
        // With an 8-byte IV each field moves up by 8 compared with AES: the pointer is at 8, the
        // length at 16 and the data at 24, which gives an extent of 24 + 8 = 32.
        c = encoded(m, desCbcData(jbytes(run(8, 0x70)), jbytes(run(8, 0x80))), 32);
        EXPECT_EQ(c.parameterLen, 24u);
        EXPECT_EQ(slice(c.parameter, 0, 8), toBytes(run(8, 0x70)));
        EXPECT_EQ(wordAt(c.parameter, 8), 24u);
        EXPECT_EQ(wordAt(c.parameter, 16), 8u);
        EXPECT_EQ(slice(c.parameter, 24, 8), toBytes(run(8, 0x80)));
    }
    // The IV fills the structure's own array: exactly its size.
    for (size_t n : {8u, 15u, 17u}) {
        refused(CKM_AES_CBC_ENCRYPT_DATA, aesCbcData(jbytes(run(n, 0)), jbytes(run(16, 0))), "AES IV length");
    }
    refused(CKM_AES_CBC_ENCRYPT_DATA, aesCbcData(nullptr, jbytes(run(16, 0))), "no AES IV");
    // 16 bytes are right for AES but not here, so the length check has to follow the parameter's
    // class.
    refused(CKM_DES3_CBC_ENCRYPT_DATA, desCbcData(jbytes(run(16, 0)), jbytes(run(8, 0))), "DES IV length");
    refused(CKM_DES_CBC_ENCRYPT_DATA, desCbcData(jbytes(run(8, 0)), nullptr), "no data");
    // A CBC parameter is not string data, nor the other way round.
    refused(CKM_AES_ECB_ENCRYPT_DATA, aesCbcData(jbytes(run(16, 0)), jbytes(run(16, 0))), "CBC for ECB");
    refused(CKM_DES_CBC_ENCRYPT_DATA, aesCbcData(jbytes(run(16, 0)), jbytes(run(16, 0))), "AES for DES");
}

TEST_F(NewerParams, Pbkdf2) {
    jobject p = pbkdf2(static_cast<int>(CKZ_SALT_SPECIFIED), jbytes(run(8, 0x90)), 1000,
                       static_cast<int>(CKP_PKCS5_PBKD2_HMAC_SHA256), nullptr,
                       jbytes(ascii("secret")));
    // 94 is made up of nine words (72), one more word for the password length (8), the salt (8)
    // and the password (6).
    fake::Call c = encoded(CKM_PKCS5_PBKD2, p, 94);
    EXPECT_EQ(c.parameterLen, 72u);
    EXPECT_EQ(wordAt(c.parameter, 0), CKZ_SALT_SPECIFIED);
    EXPECT_EQ(wordAt(c.parameter, 8), 80u);  // pSaltSourceData
    EXPECT_EQ(wordAt(c.parameter, 16), 8u);
    EXPECT_EQ(wordAt(c.parameter, 24), 1000u);
    EXPECT_EQ(wordAt(c.parameter, 32), CKP_PKCS5_PBKD2_HMAC_SHA256);
    // Missing PRF data takes no room in the block, so the password follows the salt directly at 80
    // + 8 = 88.
    EXPECT_EQ(wordAt(c.parameter, 40), 0u);  // pPrfData: none
    EXPECT_EQ(wordAt(c.parameter, 48), 0u);
    EXPECT_EQ(wordAt(c.parameter, 56), 88u);  // pPassword
    EXPECT_EQ(wordAt(c.parameter, 64), 72u);  // ulPasswordLen points to the word behind the structure
    EXPECT_EQ(wordAt(c.parameter, 72), 6u);
    EXPECT_EQ(slice(c.parameter, 80, 14), toBytes(concat(run(8, 0x90), ascii("secret"))));

    // Without a salt the PRF data moves up to 80 and the password lands at 80 + 2 = 82, so the
    // extent is 83. This shows that the offsets are running sums and not fixed places.
    c = encoded(CKM_PKCS5_PBKD2, pbkdf2(static_cast<int>(CKZ_SALT_SPECIFIED), nullptr, 1, 1, jbytes({1, 2}), jbytes({7})), 83);
    EXPECT_EQ(wordAt(c.parameter, 8), 0u);
    EXPECT_EQ(wordAt(c.parameter, 16), 0u);
    EXPECT_EQ(wordAt(c.parameter, 40), 80u);
    EXPECT_EQ(wordAt(c.parameter, 48), 2u);
    EXPECT_EQ(wordAt(c.parameter, 56), 82u);
    // The salt and the PRF data may be null, the password may not.
    refused(CKM_PKCS5_PBKD2, pbkdf2(1, nullptr, 1, 1, nullptr, nullptr), "no password");
}

// The block's copy of the password is wiped once the call is over, also
// when the module failed. A first call shows where the copy lies (in the
// frame of the exported function); a second call from the same frame puts
// it there again, and the bytes are copied out at once after it returns,
// before any other call can reuse that stack.
TEST_F(NewerParams, Pbkdf2PasswordIsWipedAfterTheCall) {
    const ByteVec password = ascii("correct horse");
    jobject p = pbkdf2(static_cast<int>(CKZ_SALT_SPECIFIED), jbytes(run(8, 1)), 1000, 1, nullptr, jbytes(password));
    // A constant, because it sizes the array below; the assertion stops the test if the password
    // is changed without it.
    constexpr size_t n = 13;
    ASSERT_EQ(password.size(), n);
    const jint m = static_cast<jint>(CKM_PKCS5_PBKD2);
    // The wipe must happen on the normal return and also on the path that throws, so both results
    // of the module are tried.
    for (CK_RV rv : {CKR_OK, CKR_MECHANISM_PARAM_INVALID}) {
        // The result has to hold for two calls in a row, the one that finds the address and the
        // one that is examined.
        fake().stickyRv["C_EncryptInit"] = rv;
        // 72 for the structure, 8 for the length word, 8 of salt and 13 of password make 101.
        fake().captureExtent = 101;
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(env, session, m, p, key);
        // Takes the exception left by the failing round, since most JNI functions must not be
        // called while one is pending.
        takePending();
        fake::Call first = fake().callsOf("C_EncryptInit").back();
        ASSERT_EQ(slice(first.parameter, 80, 21), toBytes(concat(run(8, 1), password)));  // the module saw it
        // 88 is the password's offset in the block: 72 + 8 + 8. The address is kept although the
        // block is gone after the return, and volatile makes the compiler carry out each read as
        // written.
        const auto* at = static_cast<const volatile unsigned char*>(first.parameterAddress) + 88;
        unsigned char after[n];
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(env, session, m, p, key);
        // A plain loop, as a copy function would use the very stack that is being read. For the
        // same reason takePending has to wait until the bytes are saved.
        for (size_t i = 0; i < n; ++i) after[i] = at[i];
        takePending();
        // Without this check the zeros would prove nothing: had the second block been placed
        // elsewhere, the loop would have read memory that never held its password. The calls are
        // not cleared in this test, so back() picks the latest one.
        EXPECT_EQ(fake().callsOf("C_EncryptInit").back().parameterAddress, first.parameterAddress);
        EXPECT_EQ(ByteVec(after, after + n), ByteVec(n, 0)) << rv;
    }
}

TEST_F(NewerParams, EdDsa) {
    // 27 is the 24-byte structure plus 3 bytes of context. The flag takes one byte and is padded
    // to 8, so the length is at 8 and the pointer at 16, the reverse of the pointer-then-length
    // order of the other structures.
    fake::Call c = encoded(CKM_EDDSA, eddsa(true, jbytes({9, 8, 7})), 27);
    EXPECT_EQ(c.parameterLen, 24u);
    EXPECT_EQ(slice(c.parameter, 0, 8), (fake::Bytes{1, 0, 0, 0, 0, 0, 0, 0}));  // phFlag, then padding
    EXPECT_EQ(wordAt(c.parameter, 8), 3u);
    EXPECT_EQ(wordAt(c.parameter, 16), 24u);  // pContextData
    EXPECT_EQ(slice(c.parameter, 24, 3), (fake::Bytes{9, 8, 7}));
    c = encoded(CKM_EDDSA, eddsa(false, nullptr), 24);
    // A false flag, a length of 0 and a null pointer leave 24 zero bytes. The structure is still
    // passed, which sets this apart from the null parameter below.
    EXPECT_EQ(slice(c.parameter, 0, 24), fake::Bytes(24, 0));
    // Null asks for plain EdDSA: no parameter at all.
    c = encoded(CKM_EDDSA, nullptr);
    EXPECT_TRUE(c.parameterNull);
    EXPECT_EQ(c.parameterLen, 0u);
    // Null is accepted, but that does not make the parameter free in form: any object given must
    // be of the EdDSA class.
    refused(CKM_EDDSA, jbytes({1}), "a byte[]");
}

TEST_F(NewerParams, GeneralMacsAndKeyWrap) {
    for (CK_MECHANISM_TYPE m : {CKM_SHA224_HMAC_GENERAL, CKM_SHA256_HMAC_GENERAL, CKM_SHA384_HMAC_GENERAL,
                                CKM_SHA512_HMAC_GENERAL, CKM_AES_CMAC_GENERAL}) {
        // The MAC length comes as a java.lang.Integer and is sent as a single 8-byte word.
        fake::Call c = encoded(m, jinteger(16));
        EXPECT_EQ(c.parameterLen, 8u);
        EXPECT_EQ(wordAt(c.parameter, 0), 16u);
    }

    for (CK_MECHANISM_TYPE m : {CKM_AES_KEY_WRAP, CKM_AES_KEY_WRAP_PAD}) {
        fake::Call c = encoded(m, nullptr);
        EXPECT_TRUE(c.parameterNull);  // the default initial value
        EXPECT_EQ(c.parameterLen, 0u);
        // The initial value is optional. When given, its bytes are the whole parameter, with no
        // structure around them.
        c = encoded(m, jbytes(run(8, 0xA6)));
        EXPECT_EQ(c.parameterLen, 8u);
        EXPECT_EQ(c.parameter, toBytes(run(8, 0xA6)));
        // An Integer is a valid parameter for the general MACs above, so the class has to be
        // checked against the kind of the mechanism.
        refused(m, jinteger(8), "an Integer");
    }
}

// Every one of the 173 older rows keeps its kind: with a parameter of that
// kind it encodes to the same length as before (or is refused with the same
// message); the newer rows after them shadow none of them. Kinds 4, 31 and
// 32, encoded now, are probed with their parameter classes.
TEST_F(NewerParams, EveryOlderRowKeepsItsKind) {
    // Builds new Java objects on each call, because the loop below drops its local references
    // after every mechanism.
    const auto randoms = [] { return randomData(jbytes(run(32, 0)), jbytes(run(32, 0x80))); };
    // One kind of parameter with the mechanisms that use it. The parameter is a function and not a
    // ready object, since it has to be created inside the local frame of the mechanism being
    // tried.
    struct Probe {
        std::vector<CK_MECHANISM_TYPE> mechanisms;
        std::function<jobject()> parameter;
        long long length;  // -1: "not yet implemented", -2: "unknown kind"
    };
    const Probe probes[] = {
        // None
        {{CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_RSA_PKCS, CKM_RSA_9796, CKM_RSA_X_509, CKM_MD2_RSA_PKCS,
         CKM_MD5_RSA_PKCS, CKM_SHA1_RSA_PKCS, CKM_RIPEMD128_RSA_PKCS, CKM_RIPEMD160_RSA_PKCS,
         CKM_DSA_KEY_PAIR_GEN, CKM_DSA, CKM_DSA_SHA1, CKM_FORTEZZA_TIMESTAMP, CKM_EC_KEY_PAIR_GEN, CKM_ECDSA,
         CKM_ECDSA_SHA1, CKM_DH_PKCS_KEY_PAIR_GEN, CKM_KEA_KEY_PAIR_GEN, CKM_GENERIC_SECRET_KEY_GEN,
         CKM_RC2_KEY_GEN, CKM_RC4_KEY_GEN, CKM_RC4, CKM_RC5_KEY_GEN, CKM_DES_KEY_GEN, CKM_DES2_KEY_GEN,
         CKM_DES3_KEY_GEN, CKM_CAST_KEY_GEN, CKM_CAST3_KEY_GEN, CKM_CAST5_KEY_GEN, CKM_CAST128_KEY_GEN,
         CKM_IDEA_KEY_GEN, CKM_CDMF_KEY_GEN, CKM_AES_KEY_GEN, CKM_DES_ECB, CKM_DES3_ECB, CKM_CAST_ECB,
         CKM_CAST3_ECB, CKM_CAST5_ECB, CKM_CAST128_ECB, CKM_IDEA_ECB, CKM_CDMF_ECB, CKM_AES_ECB, CKM_DES_MAC,
         CKM_DES3_MAC, CKM_CAST_MAC, CKM_CAST3_MAC, CKM_CAST5_MAC, CKM_CAST128_MAC, CKM_IDEA_MAC, CKM_CDMF_MAC,
         CKM_AES_MAC, CKM_SKIPJACK_KEY_GEN, CKM_SKIPJACK_WRAP, CKM_BATON_KEY_GEN, CKM_BATON_WRAP,
         CKM_JUNIPER_KEY_GEN, CKM_JUNIPER_WRAP, CKM_MD2, CKM_MD2_HMAC, CKM_MD2_KEY_DERIVATION, CKM_MD5,
         CKM_MD5_HMAC, CKM_MD5_KEY_DERIVATION, CKM_SHA_1, CKM_SHA_1_HMAC, CKM_SHA1_KEY_DERIVATION,
         CKM_FASTHASH, CKM_KEY_WRAP_LYNKS, CKM_RIPEMD128, CKM_RIPEMD128_HMAC, CKM_RIPEMD160, CKM_RIPEMD160_HMAC},
         [&] { return static_cast<jobject>(nullptr); },
         0},
        // MacLength
        {{CKM_DES_MAC_GENERAL, CKM_DES3_MAC_GENERAL, CKM_CAST_MAC_GENERAL, CKM_CAST3_MAC_GENERAL,
         CKM_CAST5_MAC_GENERAL, CKM_CAST128_MAC_GENERAL, CKM_IDEA_MAC_GENERAL, CKM_CDMF_MAC_GENERAL,
         CKM_AES_MAC_GENERAL, CKM_MD2_HMAC_GENERAL, CKM_MD5_HMAC_GENERAL, CKM_SHA_1_HMAC_GENERAL,
         CKM_SSL3_MD5_MAC, CKM_SSL3_SHA1_MAC, CKM_RIPEMD128_HMAC_GENERAL, CKM_RIPEMD160_HMAC_GENERAL},
         [&] { return static_cast<jobject>(jinteger(5)); },
         8},
        // ExtractBitIndex
        {{CKM_EXTRACT_KEY_FROM_KEY},
         [&] { return static_cast<jobject>(jinteger(5)); },
         8},
        // InitVector
        {{CKM_DES_CBC, CKM_DES3_CBC, CKM_CAST_CBC, CKM_CAST3_CBC, CKM_CAST5_CBC, CKM_CAST128_CBC, CKM_IDEA_CBC,
         CKM_CDMF_CBC, CKM_AES_CBC, CKM_BLOWFISH_CBC, CKM_TWOFISH_CBC, CKM_DES_CBC_PAD, CKM_DES3_CBC_PAD,
         CKM_CAST_CBC_PAD, CKM_CAST3_CBC_PAD, CKM_CAST5_CBC_PAD, CKM_CAST128_CBC_PAD, CKM_IDEA_CBC_PAD,
         CKM_CDMF_CBC_PAD, CKM_AES_CBC_PAD},
         [&] { return static_cast<jobject>(jbytes(run(24, 1))); },
         24},
        // KeyDerivationString
        {{CKM_CONCATENATE_BASE_AND_DATA, CKM_CONCATENATE_DATA_AND_BASE, CKM_XOR_BASE_AND_DATA},
         [&] { return static_cast<jobject>(stringData(jbytes(run(16, 1)))); },
         16},
        // DhPublicValue
        {{CKM_DH_PKCS_DERIVE},
         [&] { return static_cast<jobject>(newObject("java/math/BigInteger", "(Ljava/lang/String;)V", jstr("65537"))); },
         3},
        // KeyHandle
        {{CKM_CONCATENATE_BASE_AND_KEY},
         [&] { return static_cast<jobject>(objectPeer(session, 0x77)); },
         8},
        // Rc2
        {{CKM_RC2_ECB, CKM_RC2_MAC},
         [&] { return static_cast<jobject>(newObject("com/zemtra/pkcs11/PKCS11MechPar_RC2", "(I)V", 40)); },
         8},
        // Rc2Cbc
        {{CKM_RC2_CBC, CKM_RC2_CBC_PAD},
         [&] { return static_cast<jobject>(newObject("com/zemtra/pkcs11/PKCS11MechPar_RC2_CBC", "(I[B)V", 64, jbytes(run(8, 1)))); },
         16},
        // Rc2MacGeneral
        {{CKM_RC2_MAC_GENERAL},
         [&] { return static_cast<jobject>(newObject("com/zemtra/pkcs11/PKCS11MechPar_RC2_GENMAC", "(II)V", 64, 4)); },
         16},
        // Rc5
        {{CKM_RC5_ECB, CKM_RC5_MAC},
         [&] { return static_cast<jobject>(newObject("com/zemtra/pkcs11/PKCS11MechPar_RC5", "(II)V", 4, 12)); },
         16},
        // Rc5Cbc
        {{CKM_RC5_CBC, CKM_RC5_CBC_PAD},
         [&] { return static_cast<jobject>(newObject("com/zemtra/pkcs11/PKCS11MechPar_RC5_CBC", "(II[B)V", 4, 12, jbytes(run(8, 1)))); },
         32},
        // Rc5MacGeneral
        {{CKM_RC5_MAC_GENERAL},
         [&] { return static_cast<jobject>(newObject("com/zemtra/pkcs11/PKCS11MechPar_RC5_GENMAC", "(III)V", 4, 12, 4)); },
         24},
        // PasswordBased
        {{CKM_PBE_MD2_DES_CBC, CKM_PBE_MD5_DES_CBC, CKM_PBE_MD5_CAST_CBC, CKM_PBE_MD5_CAST3_CBC,
         CKM_PBE_MD5_CAST5_CBC, CKM_PBE_MD5_CAST128_CBC, CKM_PBE_SHA1_CAST5_CBC, CKM_PBE_SHA1_CAST128_CBC,
         CKM_PBE_SHA1_RC4_128, CKM_PBE_SHA1_RC4_40, CKM_PBE_SHA1_DES3_EDE_CBC, CKM_PBE_SHA1_DES2_EDE_CBC,
         CKM_PBE_SHA1_RC2_128_CBC, CKM_PBE_SHA1_RC2_40_CBC, CKM_PBA_SHA1_WITH_SHA1_HMAC},
         [&] { return static_cast<jobject>(pbe(jbytes(run(8, 0)), jbytes(run(6, 1)), jbytes(run(16, 2)), 1000)); },
         48},
        // ModuleIV
        {{CKM_SKIPJACK_ECB64, CKM_SKIPJACK_CBC64, CKM_SKIPJACK_OFB64, CKM_SKIPJACK_CFB64, CKM_SKIPJACK_CFB32,
         CKM_SKIPJACK_CFB16, CKM_SKIPJACK_CFB8, CKM_BATON_ECB128, CKM_BATON_ECB96, CKM_BATON_CBC128,
         CKM_BATON_COUNTER, CKM_BATON_SHUFFLE, CKM_JUNIPER_ECB128, CKM_JUNIPER_CBC128, CKM_JUNIPER_COUNTER,
         CKM_JUNIPER_SHUFFLE},
         [&] { return static_cast<jobject>(jbytes(run(24, 1))); },
         24},
        // KeaDerive
        {{CKM_KEA_KEY_DERIVE},
         [&] { return static_cast<jobject>(nullptr); },
         -1},
        // KeyWrapSetOaep
        {{CKM_KEY_WRAP_SET_OAEP},
         [&] { return static_cast<jobject>(nullptr); },
         -1},
        // PreMasterVersion
        {{CKM_SSL3_PRE_MASTER_KEY_GEN, CKM_TLS_PRE_MASTER_KEY_GEN},
         [&] { return static_cast<jobject>(version(3, 1)); },
         2},
        // SkipjackPrivateWrap
        {{CKM_SKIPJACK_PRIVATE_WRAP},
         [&] { return static_cast<jobject>(nullptr); },
         -1},
        // SkipjackRelayx
        {{CKM_SKIPJACK_RELAYX},
         [&] { return static_cast<jobject>(nullptr); },
         -1},
        // Ssl3MasterKey
        {{CKM_SSL3_MASTER_KEY_DERIVE},
         [&] { return static_cast<jobject>(masterKeyParams(randoms(), version(3, 0))); },
         40},
        // TlsMasterKey
        {{CKM_TLS_MASTER_KEY_DERIVE},
         [&] { return static_cast<jobject>(masterKeyParams(randoms(), version(3, 0))); },
         40},
        // Ssl3MasterKeyDh
        {{CKM_SSL3_MASTER_KEY_DERIVE_DH},
         [&] { return static_cast<jobject>(masterKeyParams(randoms(), version(3, 0))); },
         40},
        // TlsMasterKeyDh
        {{CKM_TLS_MASTER_KEY_DERIVE_DH},
         [&] { return static_cast<jobject>(masterKeyParams(randoms(), version(3, 0))); },
         40},
        // Ssl3KeyMaterial
        {{CKM_SSL3_KEY_AND_MAC_DERIVE},
         [&] { return static_cast<jobject>(keyMatParams(64, randoms(), keyMatOut(jbytes(ByteVec(8)), jbytes(ByteVec(8))))); },
         72},
        // TlsKeyMaterial
        {{CKM_TLS_KEY_AND_MAC_DERIVE},
         [&] { return static_cast<jobject>(keyMatParams(64, randoms(), keyMatOut(jbytes(ByteVec(8)), jbytes(ByteVec(8))))); },
         72},
        // TlsPrf
        {{CKM_TLS_PRF},
         [&] { return static_cast<jobject>(tlsPrf(jbytes(run(16, 1)), jbytes(run(13, 1)), jbytes(ByteVec(12)))); },
         48},
        // Ecdh1Derive
        {{CKM_ECDH1_DERIVE, CKM_ECDH1_COFACTOR_DERIVE},
         [&] { return static_cast<jobject>(ecdh1(1, 0, nullptr, 3, jbytes({4, 5, 6}))); },
         40},
        // EcmqvDerive
        {{CKM_ECMQV_DERIVE},
         [&] { return static_cast<jobject>(nullptr); },
         -2},
        // RsaOaep
        {{CKM_RSA_PKCS_OAEP},
         [&] { return static_cast<jobject>(oaep(CKM_SHA_1, CKG_MGF1_SHA1, CKZ_DATA_SPECIFIED, nullptr)); },
         40},
        // Pbkdf2
        {{CKM_PKCS5_PBKD2},
         [&] { return static_cast<jobject>(pbkdf2(1, nullptr, 1000, 1, nullptr, jbytes({1}))); },
         72},
    };
    // Counts the mechanisms tried, so that one lost from the table above fails the test and does
    // not just go untested.
    size_t rows = 0;
    for (const Probe& probe : probes) {
        for (CK_MECHANISM_TYPE m : probe.mechanisms) {
            ++rows;
            // Some probes create several nested objects, and there are 173 rounds. The frame frees
            // them all at the end of each round and keeps the local reference table small.
            ASSERT_EQ(env->PushLocalFrame(32), 0);
            jobject parameter = probe.parameter();
            // These rows are told apart by their message, which is why refused is not used: it
            // checks the code alone. The zero count below works because encoded cleared its own
            // calls and these rows never reach the fake.
            if (probe.length < 0) {
                framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(env, session, static_cast<jint>(m),
                                                                           parameter, key);
                expectMessage(probe.length == -1 ? "parameter encoding not yet implemented!"
                                                 : "unknown mechanism parameter type!");
                EXPECT_EQ(fake().countOf("C_EncryptInit"), 0u) << std::hex << m;
            } else {
                fake::Call c = encoded(m, parameter);
                EXPECT_EQ(c.parameterLen, static_cast<CK_ULONG>(probe.length)) << std::hex << m;
                // Length 0 stands for the kinds without a parameter, which must give a null
                // pointer too, and no other kind may.
                EXPECT_EQ(c.parameterNull, probe.length == 0) << std::hex << m;
            }
            env->PopLocalFrame(nullptr);
        }
    }
    EXPECT_EQ(rows, 173u);
}

// Every newer kind that needs an object refuses null and an object of
// another class before the module is called.
TEST_F(NewerParams, WrongClassAndNullAreRefused) {
    jobject text = jstr("x");
    // A real parameter object that the encoder knows, so the refusal must come from comparing it
    // with the mechanism's kind and not from an unknown class.
    jobject otherParams = pss(CKM_SHA256, CKG_MGF1_SHA256, 32);
    for (CK_MECHANISM_TYPE m :
         {CKM_AES_GCM, CKM_AES_CCM, CKM_AES_CTR, CKM_RSA_PKCS_OAEP, CKM_CONCATENATE_BASE_AND_DATA,
          CKM_AES_ECB_ENCRYPT_DATA, CKM_AES_CBC_ENCRYPT_DATA, CKM_DES3_CBC_ENCRYPT_DATA, CKM_PKCS5_PBKD2,
          CKM_SHA256_HMAC_GENERAL, CKM_AES_CMAC_GENERAL}) {
        refused(m, nullptr, "null");
        refused(m, text, "a String");
        refused(m, otherParams, "PSS parameters");
    }
    // PSS parameters are valid for these two, so they need a loop of their own with OAEP
    // parameters as the wrong class.
    for (CK_MECHANISM_TYPE m : {CKM_RSA_PKCS_PSS, CKM_SHA512_RSA_PKCS_PSS}) {
        refused(m, nullptr, "null");
        refused(m, oaep(CKM_SHA_1, CKG_MGF1_SHA1, CKZ_DATA_SPECIFIED, nullptr), "OAEP parameters");
    }
}

// A parameter that grew after it was sized (here while the template after
// it was sized) fails before the module is called.
TEST_F(NewerParams, ValueThatGrewAfterSizingFailsCleanly) {
    // Sized with 16 bytes of data; the hook object below holds a 17-byte array for the same field,
    // one byte more than was reserved.
    jobject p = aesCbcData(jbytes(run(16, 0)), jbytes(run(16, 0)));
    jobject grow = newObject("com/zemtra/pkcs11/testhooks/SetFieldOnSizing",
                             "(Ljava/lang/Object;Ljava/lang/String;Ljava/lang/Object;)V", p, jstr("data"),
                             static_cast<jobject>(jbytes(run(17, 0))));
    jintArray types = env->NewIntArray(1);
    const jint valueLen = static_cast<jint>(CKA_VALUE_LEN);
    env->SetIntArrayRegion(types, 0, 1, &valueLen);
    // NewObjectArray puts its last argument into every slot, so the one value of the template is
    // already the hook object.
    jobjectArray values = env->NewObjectArray(1, jclassOf("java/lang/Object"), grow);
    // deriveKey is used because it takes a template besides the parameter, which gives the hook a
    // moment to act between the sizing of the parameter and the copying of it.
    jobject k = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_deriveKey>(
        env, session, static_cast<jint>(CKM_AES_CBC_ENCRYPT_DATA), p, key, types, values);
    EXPECT_EQ(k, nullptr);
    // The exact message matters: a refusal for some other reason would also return null and leave
    // the module uncalled.
    expectMessage(blockOverflowMessage);
    EXPECT_EQ(fake().countOf("C_DeriveKey"), 0u);
}

// Runs only in the process whose class path lacks the newer parameter
// classes: what worked before still works, and their absence is "not an
// instance", never a lookup error left pending.
TEST_F(NewerParams, OlderClassPath) {
    // The class path is fixed when a JVM starts, so this case cannot share a process with the
    // tests that need the newer classes.
    if (getenv("KRYVEL_OLDER_CLASSES") == nullptr) GTEST_SKIP() << "needs its own JVM";
    // Makes sure that the class path really is the older one; with the class present, the checks
    // below would pass without showing anything.
    ASSERT_EQ(env->FindClass("com/zemtra/pkcs11/CK_GCM_PARAMS"), nullptr);
    // A failed FindClass leaves an error pending, which would disturb the JNI calls that follow.
    env->ExceptionClear();

    fake::Call c = encoded(CKM_DES_CBC, jbytes(run(8, 1)));
    EXPECT_EQ(c.parameterLen, 8u);
    // 78 is the 48-byte structure with its 8, 6 and 16 bytes of data, though only the structure's
    // length is checked here.
    c = encoded(CKM_PBE_SHA1_DES3_EDE_CBC, pbe(jbytes(run(8, 0)), jbytes(run(6, 1)), jbytes(run(16, 2)), 1000), 78);
    EXPECT_EQ(c.parameterLen, 48u);
    EXPECT_EQ(encoded(CKM_AES_KEY_WRAP, nullptr).parameterLen, 0u);
    // A value of no sized class walks past the missing classes.
    jobject aLong = newObject("java/lang/Long", "(J)V", static_cast<jlong>(7));
    refused(CKM_DES_CBC, aLong, "a Long");
    // The mechanism is known even where its parameter class cannot be loaded, so the call ends in
    // the usual parameter error.
    refused(CKM_AES_GCM, jbytes(run(12, 0)), "a byte[] for GCM");
    refused(CKM_RSA_PKCS_PSS, jinteger(1), "an Integer for PSS");
}

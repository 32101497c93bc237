// Results the module writes into the encoded mechanism, copied back into
// the Java parameter objects: generated IVs through encryptInit, derivation
// results through deriveKey, against the fake. (The plain copy of each kind
// after deriveKey, and that a failed derivation copies nothing, are in
// test_keys.cpp.)
#include "crypto_support.h"
#include "marshal/params.h"

namespace {

class CopyBackTest : public SessionTest {
protected:
    void encryptInit(CK_MECHANISM_TYPE m, jobject parameter) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(env, session, static_cast<jint>(m), parameter,
                                                                   key);
    }
    void decryptInit(CK_MECHANISM_TYPE m, jobject parameter) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInit>(env, session, static_cast<jint>(m), parameter,
                                                                   key);
    }
    // The module writes `bytes` at the pointer stored at offset `pointerAt`
    // of the parameter (or at pParameter itself when pointerAt < 0).
    void moduleWrites(const char* fn, int pointerAt, const ByteVec& bytes) {
        fake::State::ParamWrite w;
        if (pointerAt >= 0) w.path = {static_cast<size_t>(pointerAt)};
        w.bytes = toBytes(bytes);
        fake().parameterWrites[fn].push_back(w);
    }
    jbyteArray ivOf(jobject parameter) {
        return static_cast<jbyteArray>(objectField(parameter, "iv", "[B"));
    }
    // deriveKey from the key peer; the peer it returns must be of this session.
    void deriveKey(CK_MECHANISM_TYPE m, jobject parameter) {
        jobject k = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_deriveKey>(env, session, static_cast<jint>(m),
                                                                             parameter, key, nullptr, nullptr);
        expectNoException();
        ASSERT_NE(k, nullptr);
        EXPECT_TRUE(env->IsSameObject(objectField(k, "session", sessionSig), session));
    }
    jobject randoms() { return randomData(jbytes(run(32, 0)), jbytes(run(32, 1))); }
    static constexpr const char* sessionSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;";
};

fake::Bytes word(CK_ULONG v) {
    fake::Bytes b(sizeof v);
    memcpy(b.data(), &v, sizeof v);
    return b;
}

}  // namespace

TEST_F(CopyBackTest, EncryptInitReturnsThePasswordBasedIV) {
    const ByteVec generated = run(8, 0xC0);
    moduleWrites("C_EncryptInit", 0, generated);  // at pInitVector
    moduleWrites("C_DecryptInit", 0, generated);

    jobject p = pbe(jbytes(ByteVec(8)), jbytes(run(6, 1)), jbytes(run(16, 2)), 1000);
    encryptInit(CKM_PBE_SHA1_DES3_EDE_CBC, p);
    expectNoException();
    EXPECT_EQ(bytesOf(ivOf(p)), generated);

    jobject q = pbe(jbytes(ByteVec(8)), jbytes(run(6, 1)), jbytes(run(16, 2)), 1000);
    decryptInit(CKM_PBE_SHA1_DES3_EDE_CBC, q);
    expectNoException();
    EXPECT_EQ(bytesOf(ivOf(q)), ByteVec(8));

    // A shorter iv gets what fits; with no room at all the module's 8 bytes
    // land in the block's spare room, not past it.
    jobject shortIv = pbe(jbytes(ByteVec(3)), nullptr, nullptr, 1);
    encryptInit(CKM_PBE_MD5_DES_CBC, shortIv);
    expectNoException();
    EXPECT_EQ(bytesOf(ivOf(shortIv)), run(3, 0xC0));
    jobject noIv = pbe(nullptr, nullptr, nullptr, 1);
    encryptInit(CKM_PBE_MD5_DES_CBC, noIv);
    expectNoException();
}

TEST_F(CopyBackTest, EncryptInitReturnsTheKind14IV) {
    const ByteVec generated = run(24, 0x70);
    moduleWrites("C_EncryptInit", -1, generated);
    jbyteArray iv = jbytes(ByteVec(24));
    encryptInit(CKM_SKIPJACK_CBC64, iv);
    expectNoException();
    EXPECT_EQ(bytesOf(iv), generated);

    jbyteArray shortIv = jbytes(ByteVec(8));
    encryptInit(CKM_BATON_CBC128, shortIv);
    expectNoException();
    EXPECT_EQ(bytesOf(shortIv), run(8, 0x70));

    // Other kinds copy nothing back, and a failed call copies nothing.
    jbyteArray desIv = jbytes(ByteVec(8, 1));
    encryptInit(CKM_DES_CBC, desIv);
    expectNoException();
    EXPECT_EQ(bytesOf(desIv), ByteVec(8, 1));
    jbyteArray failed = jbytes(ByteVec(24));
    fake().oneShotRv["C_EncryptInit"] = {CKR_KEY_HANDLE_INVALID};
    encryptInit(CKM_SKIPJACK_CBC64, failed);
    expectCode(CKR_KEY_HANDLE_INVALID);
    EXPECT_EQ(bytesOf(failed), ByteVec(24));
}

// The length the module is offered is the output array's; the whole array
// is copied back whatever length the module reports.
TEST_F(CopyBackTest, TlsPrfOutputIgnoresTheReportedLength) {
    jbyteArray output = jbytes(ByteVec(12, 0xEE));
    fake().parameterPeeks["C_DeriveKey"] = {{{40}, 0, sizeof(CK_ULONG)}};  // *pulOutputLen as called
    fake().parameterWrites["C_DeriveKey"] = {
        {{32}, 0, toBytes(run(12, 0x90))},  // pOutput
        {{40}, 0, word(5)},                 // *pulOutputLen
    };
    deriveKey(CKM_TLS_PRF, tlsPrf(jbytes(run(16, 1)), jbytes(run(13, 0x50)), output));
    const auto peeks = callOf("C_DeriveKey").peeks;
    ASSERT_EQ(peeks.size(), 1u);
    ASSERT_TRUE(peeks[0].reached);
    EXPECT_EQ(wordAt(peeks[0].bytes, 0), 12u);
    EXPECT_EQ(bytesOf(output), run(12, 0x90));
}

TEST_F(CopyBackTest, ClientVersionBytesAreSigned) {
    fake().parameterWrites["C_DeriveKey"] = {{{32}, 0, fake::Bytes{3, 0xF1}}};  // at pVersion
    jobject v = version(0, 0);
    deriveKey(CKM_SSL3_MASTER_KEY_DERIVE, masterKeyParams(randoms(), v));
    jclass c = env->GetObjectClass(v);
    EXPECT_EQ(env->GetByteField(v, env->GetFieldID(c, "major", "B")), 3);
    EXPECT_EQ(env->GetByteField(v, env->GetFieldID(c, "minor", "B")), static_cast<jbyte>(0xF1));

    // A parameter without a version object: the module still writes into
    // the area; nothing to store, nothing raised.
    deriveKey(CKM_TLS_MASTER_KEY_DERIVE, masterKeyParams(randoms(), nullptr));
}

// Where the encoder puts the two IV areas (right behind the key-material
// structure at 136, each ulIVSizeInBits / 8 long), and what of the module's
// IVs reaches arrays of other lengths. The module's writes must stay inside
// the block (the sanitizer build checks). Handles the module leaves at 0
// still give peers.
TEST_F(CopyBackTest, KeyMaterialIVAreasAndArrays) {
    const struct {
        const char* name;
        CK_MECHANISM_TYPE mechanism;
        int ivBits;
        bool serverNull;
        ByteVec client, server;  // the arrays before the call
        long long clientAt, serverAt;
        ByteVec clientAfter, serverAfter;
    } cases[] = {
        {"8-byte IVs; a longer server array keeps its tail", CKM_TLS_KEY_AND_MAC_DERIVE, 64, false,
         ByteVec(8), ByteVec(12, 0x11), 184, 192, run(8, 0xA0), concat(run(8, 0xB0), ByteVec(4, 0x11))},
        {"no IVs: empty areas at the end, nothing copied", CKM_SSL3_KEY_AND_MAC_DERIVE, 0, false, ByteVec(),
         ByteVec(4, 0x22), 184, 184, ByteVec(), ByteVec(4, 0x22)},
        {"the largest IVs; a short array, no server array", CKM_SSL3_KEY_AND_MAC_DERIVE, 4096, true,
         ByteVec(4), ByteVec(), 184, 184 + 512, run(4, 0xA0), ByteVec()},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        fake().calls.clear();
        const size_t ivBytes = static_cast<size_t>(t.ivBits / 8);
        fake().parameterPeeks["C_DeriveKey"] = {{{64, 32}, 0, 0}, {{64, 40}, 0, 0}};  // pIVClient, pIVServer
        fake().parameterWrites["C_DeriveKey"] = {{{64, 32}, 0, toBytes(run(ivBytes, 0xA0))},
                                                 {{64, 40}, 0, toBytes(run(ivBytes, 0xB0))}};
        jbyteArray client = jbytes(t.client);
        jbyteArray server = t.serverNull ? nullptr : jbytes(t.server);
        jobject out = keyMatOut(client, server);
        deriveKey(t.mechanism, keyMatParams(t.ivBits, randoms(), out));

        const auto peeks = callOf("C_DeriveKey").peeks;
        ASSERT_EQ(peeks.size(), 2u);
        EXPECT_TRUE(peeks[0].reached && peeks[1].reached);
        EXPECT_EQ(peeks[0].at, t.clientAt);
        EXPECT_EQ(peeks[1].at, t.serverAt);
        EXPECT_EQ(bytesOf(client), t.clientAfter);
        if (server != nullptr) {
            EXPECT_EQ(bytesOf(server), t.serverAfter);
        }
        for (const char* field : {"clientMacSecret", "serverMacSecret", "clientKey", "serverKey"}) {
            jobject peer = objectField(out, field, "Lcom/zemtra/pkcs11/PKCS11Object;");
            ASSERT_NE(peer, nullptr) << field;
            EXPECT_EQ(longField(peer, "objectID64"), 0) << field;
            EXPECT_TRUE(env->IsSameObject(objectField(peer, "session", sessionSig), session)) << field;
        }
    }
}

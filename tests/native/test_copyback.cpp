// Results the module writes into the encoded mechanism, copied back into
// the Java parameter objects: through encryptInit against the fake, and for
// the derivation results through the library's test-only entry point.
#include "crypto_support.h"
#include "marshal/params.h"

namespace {

class CopyBackTest : public SessionTest {
protected:
    void encryptInit(CK_MECHANISM_TYPE m, jobject parameter) {
        Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit(env, session, static_cast<jint>(m), parameter,
                                                                   key);
    }
    void decryptInit(CK_MECHANISM_TYPE m, jobject parameter) {
        Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInit(env, session, static_cast<jint>(m), parameter,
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
};

ptrdiff_t offsetFrom(const void* base, const void* p) {
    return static_cast<const CK_BYTE*>(p) - static_cast<const CK_BYTE*>(base);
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

TEST_F(CopyBackTest, TlsPrfOutput) {
    jbyteArray output = jbytes(ByteVec(12, 0xEE));
    jobject p = tlsPrf(jbytes(run(16, 1)), jbytes(run(13, 0x50)), output);
    struct Seen {
        CK_ULONG wanted = 0;
    } seen;
    ProbeModule module = [](CK_MECHANISM* m, void* ctx) {
        auto* prf = static_cast<CK_TLS_PRF_PARAMS*>(m->pParameter);
        static_cast<Seen*>(ctx)->wanted = *prf->pulOutputLen;  // valid during the call
        for (CK_ULONG i = 0; i < 12; ++i) prf->pOutput[i] = static_cast<CK_BYTE>(0x90 + i);
        *prf->pulOutputLen = 5;  // the whole array is copied back all the same
    };
    EXPECT_EQ(kryvelProbeCopyBack(env, session, static_cast<jint>(CKM_TLS_PRF), p, module, &seen), 1);
    expectNoException();
    EXPECT_EQ(seen.wanted, 12u);
    EXPECT_EQ(bytesOf(output), run(12, 0x90));
}

TEST_F(CopyBackTest, ClientVersion) {
    jobject v = version(0, 0);
    jobject p = masterKeyParams(randomData(jbytes(run(32, 0)), jbytes(run(32, 1))), v);
    ProbeModule module = [](CK_MECHANISM* m, void*) {
        auto* params = static_cast<CK_SSL3_MASTER_KEY_DERIVE_PARAMS*>(m->pParameter);
        params->pVersion->major = 3;
        params->pVersion->minor = 0xF1;  // taken as a signed byte
    };
    EXPECT_EQ(kryvelProbeCopyBack(env, session, static_cast<jint>(CKM_SSL3_MASTER_KEY_DERIVE), p, module, nullptr),
              1);
    expectNoException();
    jclass c = env->GetObjectClass(v);
    EXPECT_EQ(env->GetByteField(v, env->GetFieldID(c, "major", "B")), 3);
    EXPECT_EQ(env->GetByteField(v, env->GetFieldID(c, "minor", "B")), static_cast<jbyte>(0xF1));

    // A parameter without a version object: nothing to store, nothing raised.
    jobject q = masterKeyParams(randomData(jbytes(run(32, 0)), jbytes(run(32, 1))), nullptr);
    EXPECT_EQ(kryvelProbeCopyBack(env, session, static_cast<jint>(CKM_TLS_MASTER_KEY_DERIVE), q, module, nullptr),
              1);
    expectNoException();
}

TEST_F(CopyBackTest, KeyMaterial) {
    jbyteArray ivClient = jbytes(ByteVec(8));
    jbyteArray ivServer = jbytes(ByteVec(12, 0x11));  // longer than the IV: only the IV is copied
    jobject out = keyMatOut(ivClient, ivServer);
    jobject p = keyMatParams(64, randomData(jbytes(run(32, 0)), jbytes(run(32, 1))), out);
    struct Seen {
        ptrdiff_t keyOut = 0, ivClient = 0, ivServer = 0;
    } seen;
    ProbeModule module = [](CK_MECHANISM* m, void* ctx) {
        auto* params = static_cast<CK_SSL3_KEY_MAT_PARAMS*>(m->pParameter);
        CK_SSL3_KEY_MAT_OUT keys;
        memcpy(&keys, params->pReturnedKeyMaterial, sizeof keys);  // at any alignment
        auto* s = static_cast<Seen*>(ctx);
        s->keyOut = offsetFrom(m->pParameter, params->pReturnedKeyMaterial);
        s->ivClient = offsetFrom(m->pParameter, keys.pIVClient);
        s->ivServer = offsetFrom(m->pParameter, keys.pIVServer);
        keys.hClientMacSecret = 11;
        keys.hServerMacSecret = 12;
        keys.hClientKey = 13;
        keys.hServerKey = 0;  // a peer is made for 0 too
        memcpy(params->pReturnedKeyMaterial, &keys, sizeof keys);
        for (int i = 0; i < 8; ++i) keys.pIVClient[i] = static_cast<CK_BYTE>(0xA0 + i);
        for (int i = 0; i < 8; ++i) keys.pIVServer[i] = static_cast<CK_BYTE>(0xB0 + i);
    };
    EXPECT_EQ(kryvelProbeCopyBack(env, session, static_cast<jint>(CKM_TLS_KEY_AND_MAC_DERIVE), p, module, &seen), 1);
    expectNoException();
    EXPECT_EQ(seen.keyOut, 136);
    EXPECT_EQ(seen.ivClient, 184);
    EXPECT_EQ(seen.ivServer, 192);
    EXPECT_EQ(bytesOf(ivClient), run(8, 0xA0));
    EXPECT_EQ(bytesOf(ivServer), concat(run(8, 0xB0), ByteVec(4, 0x11)));
    const struct {
        const char* field;
        jlong handle;
    } keys[] = {{"clientMacSecret", 11}, {"serverMacSecret", 12}, {"clientKey", 13}, {"serverKey", 0}};
    for (const auto& k : keys) {
        jobject peer = objectField(out, k.field, "Lcom/zemtra/pkcs11/PKCS11Object;");
        ASSERT_NE(peer, nullptr) << k.field;
        EXPECT_EQ(longField(peer, "objectID64"), k.handle) << k.field;
        jobject owner = objectField(peer, "session", "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;");
        EXPECT_TRUE(env->IsSameObject(owner, session)) << k.field;
    }
}

TEST_F(CopyBackTest, KeyMaterialWithoutIVs) {
    jbyteArray ivClient = jbytes({});
    jbyteArray ivServer = jbytes(ByteVec(4, 0x22));
    jobject p = keyMatParams(0, randomData(jbytes(run(32, 0)), jbytes(run(32, 1))), keyMatOut(ivClient, ivServer));
    struct Seen {
        ptrdiff_t ivClient = 0, ivServer = 0;
    } seen;
    ProbeModule module = [](CK_MECHANISM* m, void* ctx) {
        auto* params = static_cast<CK_SSL3_KEY_MAT_PARAMS*>(m->pParameter);
        CK_SSL3_KEY_MAT_OUT keys;
        memcpy(&keys, params->pReturnedKeyMaterial, sizeof keys);
        static_cast<Seen*>(ctx)->ivClient = offsetFrom(m->pParameter, keys.pIVClient);
        static_cast<Seen*>(ctx)->ivServer = offsetFrom(m->pParameter, keys.pIVServer);
    };
    EXPECT_EQ(kryvelProbeCopyBack(env, session, static_cast<jint>(CKM_SSL3_KEY_AND_MAC_DERIVE), p, module, &seen),
              1);
    expectNoException();
    EXPECT_EQ(seen.ivClient, 184);
    EXPECT_EQ(seen.ivServer, 184);
    EXPECT_TRUE(bytesOf(ivClient).empty());
    EXPECT_EQ(bytesOf(ivServer), ByteVec(4, 0x22));  // no IV produced, nothing copied
}

// The largest IVs the encoder lets through: the module's writes stay
// inside the block (the sanitizer build checks), and arrays get what fits.
TEST_F(CopyBackTest, LargestKeyMaterialIVsStayInsideTheBlock) {
    jbyteArray ivClient = jbytes(ByteVec(4));
    jobject p = keyMatParams(4096, randomData(jbytes(run(32, 0)), jbytes(run(32, 1))), keyMatOut(ivClient, nullptr));
    ProbeModule module = [](CK_MECHANISM* m, void*) {
        auto* params = static_cast<CK_SSL3_KEY_MAT_PARAMS*>(m->pParameter);
        CK_SSL3_KEY_MAT_OUT keys;
        memcpy(&keys, params->pReturnedKeyMaterial, sizeof keys);
        memset(keys.pIVClient, 0x5A, 512);
        memset(keys.pIVServer, 0x5B, 512);
    };
    EXPECT_EQ(kryvelProbeCopyBack(env, session, static_cast<jint>(CKM_SSL3_KEY_AND_MAC_DERIVE), p, module, nullptr),
              1);
    expectNoException();
    EXPECT_EQ(bytesOf(ivClient), ByteVec(4, 0x5A));
}

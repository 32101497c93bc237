// Key generation, wrapping, unwrapping and derivation against the fake:
// what reaches the module, and what comes back into the Java objects.
#include "crypto_support.h"
#include "javavalues.h"

namespace {

// Drives the key methods of the native session class through JNI and checks both directions: the
// mechanism, handles and templates the fake module recorded, and the peers and arrays that come
// back. Where a test needs special behaviour, it plans it in outputs, parameterWrites or stickyRv
// before the call, since a plan made later could not affect it. The exception state is then
// checked, and callOf gives the recorded arguments. The helpers share the fixture's env and
// session, so a returned peer can be tied to the session that made it.
class Keys : public SessionTest {
protected:
    jobject generateKey(jint mechanism, jobject parameter, jintArray types, jobjectArray values) {
        return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateKey>(env, session, mechanism, parameter, types,
                                                                          values);
    }
    // Passes null for both template arrays, so tests of derivation look only at the mechanism
    // parameter, the base key and the result.
    jobject deriveKey(jint mechanism, jobject parameter, jobject base) {
        return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_deriveKey>(env, session, mechanism, parameter, base,
                                                                        nullptr, nullptr);
    }
    // The ASSERT ends only this helper when the peer is null; the calling test carries on. The
    // session is compared with IsSameObject because two JNI references to one object need not be
    // equal as pointers.
    void expectPeerOf(jobject peer, CK_OBJECT_HANDLE handle) {
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(static_cast<CK_OBJECT_HANDLE>(longField(peer, "objectID64")), handle);
        EXPECT_TRUE(env->IsSameObject(objectField(peer, "session", "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;"), session));
    }
    ByteVec arrayBytes(jobject obj, const char* field) {
        return bytesOf(static_cast<jbyteArray>(objectField(obj, field, "[B")));
    }
};

}  // namespace

TEST_F(Keys, GenerateKeyEncodesMechanismAndTemplate) {
    jobject key = generateKey(static_cast<jint>(CKM_AES_KEY_GEN), nullptr, tv::jints({CKA_VALUE_LEN, CKA_TOKEN, CKA_LABEL}),
                              tv::jobjects({jinteger(-1), tv::jbool(true), jstr("k1")}));
    expectNoException();
    expectPeerOf(key, 0x1000);
    auto call = callOf("C_GenerateKey");
    EXPECT_EQ(call.mechanism, CKM_AES_KEY_GEN);
    EXPECT_TRUE(call.parameterNull);
    ASSERT_EQ(call.templates.size(), 1u);
    const auto& t = call.templates[0];
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].type, CKA_VALUE_LEN);
    EXPECT_EQ(t[0].bytes, fake::Bytes(8, 0xFF));  // -1 widened with its sign
    EXPECT_EQ(t[1].bytes, fake::Bytes{1});
    // Two bytes for two characters: the label goes out without a terminating zero.
    EXPECT_EQ(t[2].bytes, (fake::Bytes{'k', '1'}));

    // No arrays: an empty template.
    generateKey(static_cast<jint>(CKM_AES_KEY_GEN), nullptr, nullptr, nullptr);
    expectNoException();
    // The index counts from 0, so 1 picks the second call, the one made without arrays.
    EXPECT_TRUE(callOf("C_GenerateKey", 1).templateNull[0]);
    EXPECT_EQ(callOf("C_GenerateKey", 1).args[1], 0u);

    // Arrays of different lengths are refused before the module is called.
    EXPECT_EQ(generateKey(static_cast<jint>(CKM_AES_KEY_GEN), nullptr, tv::jints({CKA_TOKEN}), tv::jobjects({})), nullptr);
    expectCode(CKR_TEMPLATE_INCONSISTENT);
    // Still the two successful calls from above; the refused one added nothing.
    EXPECT_EQ(fake().countOf("C_GenerateKey"), 2u);

    // The planned code alone makes the next call fail, whatever the mechanism number; it must come
    // back unchanged in the exception.
    fake().stickyRv["C_GenerateKey"] = CKR_MECHANISM_INVALID;
    EXPECT_EQ(generateKey(0x12345, nullptr, nullptr, nullptr), nullptr);
    expectCode(CKR_MECHANISM_INVALID);
}

// The IV a password-based or 24-byte-IV mechanism generated reaches the Java
// object, only after success.
TEST_F(Keys, GenerateKeyCopiesGeneratedIvsBack) {
    jbyteArray iv = jbytes(ByteVec(8, 0));
    jobject params = pbe(iv, jbytes(run(6, 'a')), jbytes(run(16, 0x10)), 1000);
    // The first part is a path of pointers to follow from the mechanism parameter, then come an
    // offset and the bytes to write. CK_PBE_PARAMS starts with its IV pointer, so {0} leads to the
    // 8-byte IV buffer.
    fake().parameterWrites["C_GenerateKey"] = {{{0}, 0, fake::Bytes(8, 0x11)}};
    fake().stickyRv["C_GenerateKey"] = CKR_GENERAL_ERROR;
    EXPECT_EQ(generateKey(static_cast<jint>(CKM_PBE_SHA1_DES3_EDE_CBC), params, nullptr, nullptr), nullptr);
    expectCode(CKR_GENERAL_ERROR);
    // The array must keep its zeros although a write of 0x11 is planned for this function.
    EXPECT_EQ(bytesOf(iv), ByteVec(8, 0));

    // Only the return code is reset. The planned IV write stays in place, so the same parameter
    // object now shows the difference success makes.
    fake().stickyRv.clear();
    expectPeerOf(generateKey(static_cast<jint>(CKM_PBE_SHA1_DES3_EDE_CBC), params, nullptr, nullptr), 0x1000);
    expectNoException();
    EXPECT_EQ(bytesOf(iv), ByteVec(8, 0x11));

    jbyteArray iv24 = jbytes(ByteVec(24, 0));
    // The path is empty because here the 24-byte IV is itself the mechanism parameter, with no
    // structure or pointer in between.
    fake().parameterWrites["C_GenerateKey"] = {{{}, 0, fake::Bytes(24, 0x22)}};
    generateKey(static_cast<jint>(CKM_SKIPJACK_CBC64), iv24, nullptr, nullptr);
    expectNoException();
    EXPECT_EQ(bytesOf(iv24), ByteVec(24, 0x22));
}

TEST_F(Keys, GenerateKeyPairPublicKeyFirst) {
    jbyteArray iv = jbytes(ByteVec(8, 0));
    jobject params = pbe(iv, jbytes(run(4, 'p')), jbytes(run(8, 1)), 1);
    // The same IV write as for generateKey, planned so that the check at the end means something:
    // without it the array would stay zero in any case.
    fake().parameterWrites["C_GenerateKeyPair"] = {{{0}, 0, fake::Bytes(8, 0x11)}};
    auto pair = static_cast<jobjectArray>(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateKeyPair>(
        env, session, static_cast<jint>(CKM_PBE_SHA1_DES3_EDE_CBC), params, tv::jints({CKA_MODULUS_BITS}),
        tv::jobjects({jinteger(2048)}), tv::jints({CKA_SIGN, CKA_TOKEN}), tv::jobjects({tv::jbool(true), tv::jbool(false)})));
    expectNoException();
    ASSERT_NE(pair, nullptr);
    // The array's runtime class matters to Java code: a plain Object[] holding the same two peers
    // could not be cast to PKCS11Object[].
    EXPECT_TRUE(env->IsInstanceOf(pair, jclassOf("[Lcom/zemtra/pkcs11/PKCS11Object;")));
    ASSERT_EQ(env->GetArrayLength(pair), 2);
    // The public key's handle comes first, then the private key's, matching the order of the two
    // templates.
    expectPeerOf(env->GetObjectArrayElement(pair, 0), 0x2000);
    expectPeerOf(env->GetObjectArrayElement(pair, 1), 0x2001);
    auto call = callOf("C_GenerateKeyPair");
    ASSERT_EQ(call.templates.size(), 2u);
    ASSERT_EQ(call.templates[0].size(), 1u);
    // 2048 is 0x0800, so the little-endian bytes are 00 08, followed by six zeros to fill an
    // 8-byte CK_ULONG.
    EXPECT_EQ(call.templates[0][0].bytes, toBytes(ByteVec{0x00, 0x08, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(call.templates[1].size(), 2u);
    EXPECT_EQ(call.templates[1][1].type, CKA_TOKEN);
    // Its parameter object is never changed.
    EXPECT_EQ(bytesOf(iv), ByteVec(8, 0));
}

TEST_F(Keys, WrapKeyIntoAnOutputRange) {
    fake().outputs["C_WrapKey"] = {fake::Bytes(10, 0x77)};
    // The handle needs more than 32 bits, so cutting it to an int anywhere on the way would show
    // in the recorded argument.
    jobject wrapping = objectPeer(session, 0x1234567890ll);
    jbyteArray out = jbytes(ByteVec(16, 0xEE));
    jint n = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_wrapKey>(env, session, static_cast<jint>(CKM_AES_KEY_WRAP),
                                                                    nullptr, wrapping, key, out, 3);
    expectNoException();
    EXPECT_EQ(n, 10);
    // The 0xEE filler shows which bytes were touched: 3 before the offset, 10 wrapped bytes, and 3
    // after them, 16 in all.
    EXPECT_EQ(bytesOf(out), concat(concat(ByteVec(3, 0xEE), ByteVec(10, 0x77)), ByteVec(3, 0xEE)));
    auto call = callOf("C_WrapKey");
    EXPECT_EQ(call.args[1], 0x1234567890ull);  // the wrapping key, all 64 bits
    EXPECT_EQ(call.args[2], 0x55u);
    // The module is offered only the room behind the offset: 16 - 3 = 13.
    EXPECT_EQ(call.outCapacity, 13u);

    // Too small: the module's code; no length is returned.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_wrapKey>(env, session, static_cast<jint>(CKM_AES_KEY_WRAP),
                                                                     nullptr, wrapping, key, jbytes(ByteVec(8)), 0),
              0);
    // The planned output is still 10 bytes, and this array has room for 8.
    expectCode(CKR_BUFFER_TOO_SMALL);
    // An offset past the array is refused before the module is called.
    size_t calls = fake().countOf("C_WrapKey");
    // Offset 9 lies beyond the 8-byte array. The exception code is the same as for a short buffer,
    // so only the unchanged call count tells the two cases apart.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_wrapKey>(env, session, static_cast<jint>(CKM_AES_KEY_WRAP), nullptr,
                                                           wrapping, key, jbytes(ByteVec(8)), 9);
    expectCode(CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(fake().countOf("C_WrapKey"), calls);
}

TEST_F(Keys, UnwrapKeyNeverChangesTheWrappedArray) {
    // Makes the fake write over the input buffer it receives. The Java array keeps its contents
    // only if that buffer is a copy that is not written back.
    fake().scribbleOnInput.insert("C_UnwrapKey");
    ByteVec bytes = run(20, 1);
    jbyteArray wrapped = jbytes(bytes);
    jobject k = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_unwrapKey>(
        env, session, static_cast<jint>(CKM_AES_KEY_WRAP), nullptr, key, wrapped, 2, 16, tv::jints({CKA_LABEL}),
        tv::jobjects({jstr("unwrapped")}));
    expectNoException();
    expectPeerOf(k, 0x1000);
    EXPECT_EQ(bytesOf(wrapped), bytes);
    auto call = callOf("C_UnwrapKey");
    // Offset 2 and length 16 select bytes 2 to 17, so the first two and last two of the 20 stay
    // out of the call.
    EXPECT_EQ(call.in[0], toBytes(ByteVec(bytes.begin() + 2, bytes.begin() + 18)));
    EXPECT_EQ(call.args[1], 0x55u);
    EXPECT_EQ(call.templates[0][0].bytes, (fake::Bytes{'u', 'n', 'w', 'r', 'a', 'p', 'p', 'e', 'd'}));

    fake().stickyRv["C_UnwrapKey"] = CKR_WRAPPED_KEY_INVALID;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_unwrapKey>(env, session, static_cast<jint>(CKM_AES_KEY_WRAP),
                                                                       nullptr, key, wrapped, 0, 20, nullptr, nullptr),
              nullptr);
    expectCode(CKR_WRAPPED_KEY_INVALID);
    // The input must survive a failed call too, this time with the whole array passed as the
    // range.
    EXPECT_EQ(bytesOf(wrapped), bytes);
}

// A key argument that is null or has handle 0 ends the method quietly.
TEST_F(Keys, MissingKeysEndQuietly) {
    jobject zero = objectPeer(session, 0);
    // Serves as the output of wrapKey and as the wrapped input of unwrapKey; its contents do not
    // matter, as no call should reach the module.
    jbyteArray out = jbytes(ByteVec(16));
    // The cast gives both list elements the type jobject; a bare nullptr would keep the compiler
    // from deducing the list's type.
    for (jobject k : {static_cast<jobject>(nullptr), zero}) {
        EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_wrapKey>(env, session, static_cast<jint>(CKM_AES_KEY_WRAP),
                                                                         nullptr, key, k, out, 0),
                  0);
        EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_wrapKey>(env, session, static_cast<jint>(CKM_AES_KEY_WRAP),
                                                                         nullptr, k, key, out, 0),
                  0);
        EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_unwrapKey>(env, session,
                                                                           static_cast<jint>(CKM_AES_KEY_WRAP), nullptr,
                                                                           k, out, 0, 16, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(deriveKey(static_cast<jint>(CKM_SHA1_KEY_DERIVATION), nullptr, k), nullptr);
        // Quiet means that 0 or null is returned with no exception pending, so the return value is
        // the caller's only sign that nothing was done.
        expectNoException();
    }
    EXPECT_EQ(fake().countOf("C_WrapKey") + fake().countOf("C_UnwrapKey") + fake().countOf("C_DeriveKey"), 0u);
}

TEST_F(Keys, DeriveKeyCopiesResultsBackByKind) {
    // TLS PRF: the whole output array is overwritten; a key peer is still returned.
    jbyteArray output = jbytes(ByteVec(12, 0));
    // In CK_TLS_PRF_PARAMS the seed and label pointers with their lengths take 4 × 8 = 32 bytes,
    // so the output pointer lies at offset 32.
    fake().parameterWrites["C_DeriveKey"] = {{{32}, 0, fake::Bytes(12, 0x33)}};
    expectPeerOf(deriveKey(static_cast<jint>(CKM_TLS_PRF), tlsPrf(jbytes(run(8, 1)), jbytes(run(5, 'l')), output), key),
                 0x1000);
    expectNoException();
    EXPECT_EQ(bytesOf(output), ByteVec(12, 0x33));

    // SSL3 master key: the client version; the Diffie-Hellman variant leaves it alone.
    for (CK_MECHANISM_TYPE m : {CKM_SSL3_MASTER_KEY_DERIVE, CKM_TLS_MASTER_KEY_DERIVE, CKM_SSL3_MASTER_KEY_DERIVE_DH}) {
        // A new object for each mechanism, so a version copied back in one round cannot pass for a
        // result of the next.
        jobject v = version(3, 0);
        // The random data takes 32 bytes here as well, which puts the version pointer at offset
        // 32. Only the minor number differs from the 3.0 passed in, so that is the field to check.
        fake().parameterWrites["C_DeriveKey"] = {{{32}, 0, fake::Bytes{3, 1}}};
        deriveKey(static_cast<jint>(m), masterKeyParams(randomData(jbytes(run(32, 0)), jbytes(run(32, 0x40))), v), key);
        expectNoException();
        // The write is planned for the Diffie-Hellman variant too; its minor number must stay 0
        // regardless.
        bool copied = m != CKM_SSL3_MASTER_KEY_DERIVE_DH;
        EXPECT_EQ(env->GetByteField(v, env->GetFieldID(env->GetObjectClass(v), "minor", "B")), copied ? 1 : 0) << m;
    }
}

TEST_F(Keys, DeriveKeyReturnsKeyMaterialOfThisSession) {
    jbyteArray ivClient = jbytes(ByteVec(8, 0)), ivServer = jbytes(ByteVec(8, 0));
    jobject returned = keyMatOut(ivClient, ivServer);
    fake::Bytes handles;
    for (CK_ULONG h : {0x11ul, 0x12ul, 0x13ul, 0x100000014ul}) {
        // Lays out each handle as 8 little-endian bytes: 0x100000014 becomes 14 00 00 00 01 00 00
        // 00. That last handle exceeds 32 bits and would expose truncation.
        for (int i = 0; i < 8; i++) handles.push_back(static_cast<uint8_t>(h >> (8 * i)));
    }
    // Offset 64 of the parameter points to the returned key material. Its four 8-byte handles fill
    // offsets 0 to 31, and the client and server IV pointers follow at 32 and 40, so {64, 32}
    // follows two pointers to reach the client IV.
    fake().parameterWrites["C_DeriveKey"] = {
        {{64}, 0, handles}, {{64, 32}, 0, fake::Bytes(8, 0x44)}, {{64, 40}, 0, fake::Bytes(8, 0x55)}};
    jobject params = keyMatParams(64, randomData(jbytes(run(32, 0)), jbytes(run(32, 0x40))), returned);
    jobject k = deriveKey(static_cast<jint>(CKM_TLS_KEY_AND_MAC_DERIVE), params, key);
    expectNoException();
    expectPeerOf(k, 0);  // the module stored no handle of its own
    const char* fields[] = {"clientMacSecret", "serverMacSecret", "clientKey", "serverKey"};
    CK_OBJECT_HANDLE expected[] = {0x11, 0x12, 0x13, 0x100000014ull};
    // Each handle must arrive as a full peer in its own field, bound to this session, so that it
    // can be used like any other key.
    for (int i = 0; i < 4; i++) expectPeerOf(objectField(returned, fields[i], "Lcom/zemtra/pkcs11/PKCS11Object;"), expected[i]);
    EXPECT_EQ(bytesOf(ivClient), ByteVec(8, 0x44));
    EXPECT_EQ(bytesOf(ivServer), ByteVec(8, 0x55));

    // A failed call copies nothing back.
    jbyteArray freshIv = jbytes(ByteVec(8, 0));
    jobject freshOut = keyMatOut(freshIv, jbytes(ByteVec(8, 0)));
    fake().stickyRv["C_DeriveKey"] = CKR_KEY_TYPE_INCONSISTENT;
    EXPECT_EQ(deriveKey(static_cast<jint>(CKM_SSL3_KEY_AND_MAC_DERIVE),
                        keyMatParams(64, randomData(jbytes(run(32, 0)), jbytes(run(32, 0x40))), freshOut), key),
              nullptr);
    expectCode(CKR_KEY_TYPE_INCONSISTENT);
    EXPECT_EQ(bytesOf(freshIv), ByteVec(8, 0));
    // After the failure the field is still null: no peer was made for a handle.
    EXPECT_EQ(objectField(freshOut, "clientKey", "Lcom/zemtra/pkcs11/PKCS11Object;"), nullptr);
}

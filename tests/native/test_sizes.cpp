// The sizing pass. Sizes are observed through the encoding: a value sized
// as s leaves exactly s bytes of room when its entry is skipped (type -1), so
// a neighbour grown after sizing by s bytes still fits and by s + 1 does not.
#include "opensession.h"

namespace {

// Pins the byte count that the sizing pass assigns to plain Java values, mechanism parameter
// objects and nested SSL3 parameter objects. Each check runs createObject twice through the
// fixture, once with growth that must just fit and once with a byte more, and reads the outcome
// from the pending exception and the fake module's call record. Parameter objects start bare and
// gain fields step by step, so a test can size the same object before and after a field is set.
// The last test looks at a value's offset instead, to pin the room taken by the entries.
constexpr const char* overflow = "value changed during encoding: no space left in the encoding block!";

class Sizes : public OpenSessionTest {
protected:
    // Whether a template with `x` skipped still encodes when a 4-byte value
    // sized before it grows by `growth` bytes before encoding.
    bool roomFor(jobject x, int growth) {
        // The block is sized as 3 x 24 + 4 + size(x) + 1 bytes, while encoding needs 3 x 24 + 4 +
        // growth + 1, so it succeeds exactly when growth <= size(x).
        jobjectArray values = jobjects({jfilled(4), x, nullptr});
        // The hook goes in after the array exists because it needs a reference to that array. It
        // must stay behind element 0: the swap has to happen once the 4-byte value has been sized,
        // or the longer value would be sized itself and always fit.
        env->SetObjectArrayElement(values, 2,
                                   newObject("com/zemtra/pkcs11/testhooks/SwapOnSizing",
                                             "(J[Ljava/lang/Object;ILjava/lang/Object;)V", static_cast<jlong>(0),
                                             values, 0, static_cast<jobject>(jfilled(4 + growth))));
        // The hook itself is the number 0: one byte, encoded last.
        jintArray types = jints({static_cast<jint>(CKA_VALUE), -1, static_cast<jint>(CKA_MODULUS)});
        // expectSize comes here twice, and the first, fitting attempt reaches the module; without
        // the reset its call would break the zero count below.
        fake().calls.clear();
        jobject peer = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(env, session, types, values);
        Pending p = takePending();
        if (peer != nullptr && !p.any) return true;
        // Only the overflow error counts as "no room"; a refusal for another reason fails the test
        // instead of passing for a size limit.
        EXPECT_EQ(p.message, overflow);
        EXPECT_EQ(fake().countOf("C_CreateObject"), 0u);
        return false;
    }
    // Fails the test unless x is sized exactly `size` bytes.
    void expectSize(jobject x, int size, const std::string& what) {
        // The two probes pin the size from both sides: for a Boolean of size 1, growth to 5 bytes
        // must fit and growth to 6 must not.
        EXPECT_TRUE(roomFor(x, size)) << what << " counts less than " << size;
        EXPECT_FALSE(roomFor(x, size + 1)) << what << " counts more than " << size;
    }
    jobject make(const char* cls) { return newObject(cls, "()V"); }
    void setBytes(jobject obj, const char* field, size_t n) {
        // JNI looks the field up by exact name and type, so this helper serves byte[] fields only;
        // other object fields go through setObject with their own signature.
        jfieldID f = env->GetFieldID(env->GetObjectClass(obj), field, "[B");
        ASSERT_NE(f, nullptr) << field;
        env->SetObjectField(obj, f, jfilled(n));
    }
    void setObject(jobject obj, const char* field, const char* sig, jobject value) {
        jfieldID f = env->GetFieldID(env->GetObjectClass(obj), field, sig);
        ASSERT_NE(f, nullptr) << field;
        env->SetObjectField(obj, f, value);
    }
};

constexpr const char* randomSig = "Lcom/zemtra/pkcs11/CK_SSL3_RANDOM_DATA;";
constexpr const char* keyMatOutSig = "Lcom/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT;";

}  // namespace

// BigIntegers are sized by their two's complement length, sign byte included: 255 is 00 ff and
// counts 2, although it is encoded as the single byte ff. Sizing may exceed the encoded length,
// but never fall short of it.
TEST_F(Sizes, PlainValues) {
    const struct {
        const char* what;
        jobject value;
        int size;
    } cases[] = {
        {"null", nullptr, 0},
        {"a Long (no row)", jlongObject(7), 0},
        {"an empty byte[]", jbytes({}), 0},
        {"a 3-byte byte[]", jbytes({1, 2, 3}), 3},
        {"a Boolean", jbool(false), 1},
        {"an Integer", jinteger(5), 8},
        {"a Date", jdate(0), 8},
        {"BigInteger 0", jbig("0"), 1},
        {"BigInteger 127", jbig("127"), 1},
        {"BigInteger 255", jbig("255"), 2},
        {"BigInteger -1", jbig("-1"), 1},
        {"BigInteger 2^64", jbig("18446744073709551616"), 9},
        {"an ASCII String", jstr("abcd"), 4},
        {"a 2-byte character", jstr("\xc3\xa9"), 2},
        {"a 3-byte character", jstr("\xe2\x82\xac"), 3},
        {"an object peer", objectPeer(session, 5), 8},
    };
    for (const auto& c : cases) expectSize(c.value, c.size, c.what);
}

// Subclasses are tested before their base classes.
TEST_F(Sizes, MechanismParameterClasses) {
    expectSize(make("com/zemtra/pkcs11/PKCS11MechPar_RC2"), 8, "RC2");
    expectSize(make("com/zemtra/pkcs11/PKCS11MechPar_RC2_CBC"), 16, "RC2_CBC");
    expectSize(make("com/zemtra/pkcs11/PKCS11MechPar_RC2_GENMAC"), 16, "RC2_GENMAC");
    expectSize(make("com/zemtra/pkcs11/PKCS11MechPar_RC5"), 16, "RC5");
    expectSize(make("com/zemtra/pkcs11/PKCS11MechPar_RC5_GENMAC"), 24, "RC5_GENMAC");
    jobject rc5cbc = make("com/zemtra/pkcs11/PKCS11MechPar_RC5_CBC");
    expectSize(rc5cbc, 32, "RC5_CBC without iv");
    // The iv's bytes come on top of the fixed 32, giving 32 + 8 = 40.
    setBytes(rc5cbc, "iv", 8);
    expectSize(rc5cbc, 40, "RC5_CBC with an 8-byte iv");

    jobject pbe = make("com/zemtra/pkcs11/PKCS11MechPar_PBE");
    setBytes(pbe, "iv", 8);
    setBytes(pbe, "password", 5);
    setBytes(pbe, "salt", 3);
    // The variable part is iv 8 + password 5 + salt 3 = 16.
    expectSize(pbe, 48 + 16, "PBE");
    expectSize(make("com/zemtra/pkcs11/CK_VERSION"), 2, "CK_VERSION");

    jobject prf = make("com/zemtra/pkcs11/CK_TLS_PRF_PARAMS");
    setBytes(prf, "seed", 32);
    setBytes(prf, "label", 13);
    setBytes(prf, "output", 48);
    // Here the variable part is seed 32 + label 13 + output 48 = 93.
    expectSize(prf, 48 + 93, "TLS_PRF");

    jobject ecdh = make("com/zemtra/pkcs11/CK_ECDH1_DERIVE_PARAMS");
    setBytes(ecdh, "sharedData", 4);
    setBytes(ecdh, "publicData", 65);
    expectSize(ecdh, 40 + 69, "ECDH1");
    jobject ecmqv = make("com/zemtra/pkcs11/CK_ECMQV_DERIVE_PARAMS");
    setBytes(ecmqv, "sharedData", 4);
    setBytes(ecmqv, "publicData", 65);
    setBytes(ecmqv, "publicData2", 33);
    // The second public key adds to the same sum: 4 + 65 + 33 = 102.
    expectSize(ecmqv, 80 + 102, "ECMQV");
}

TEST_F(Sizes, NestedSsl3Parameters) {
    jobject master = make("com/zemtra/pkcs11/CK_SSL3_MASTER_KEY_DERIVE_PARAMS");
    // A missing nested object makes the whole value count 0, not just its fixed part.
    expectSize(master, 0, "master key params without random_data");
    jobject random = make("com/zemtra/pkcs11/CK_SSL3_RANDOM_DATA");
    // Unequal lengths, 32 + 28 = 60, show that each random is counted by its own length.
    setBytes(random, "clientRandom", 32);
    setBytes(random, "serverRandom", 28);
    setObject(master, "random_data", randomSig, random);
    expectSize(master, 42 + 60, "master key params");

    jobject keyMat = make("com/zemtra/pkcs11/CK_SSL3_KEY_MAT_PARAMS");
    expectSize(keyMat, 0, "key material params without either object");
    jobject random32 = make("com/zemtra/pkcs11/CK_SSL3_RANDOM_DATA");
    setBytes(random32, "clientRandom", 32);
    setBytes(random32, "serverRandom", 32);
    setObject(keyMat, "randomData", randomSig, random32);
    // One of the two nested objects is not enough; the size stays 0 until both are set.
    expectSize(keyMat, 0, "key material params without returnedKeyMaterial");
    jobject out = make("com/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT");
    setBytes(out, "ivClient", 8);
    setBytes(out, "ivServer", 8);
    setObject(keyMat, "returnedKeyMaterial", keyMatOutSig, out);
    // The randoms take 64 bytes and the two ivs 16, which leaves 120 for the fixed structures.
    expectSize(keyMat, 200, "key material params");
}

// 24 bytes per entry, skipped ones included, whatever the types say.
TEST_F(Sizes, TemplateEntriesCountForEverySkippedValue) {
    // Three skipped nulls and one value: the value starts at 4 x 24.
    fake().calls.clear();
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(
        env, session, jints({-1, -1, -1, static_cast<jint>(CKA_TOKEN)}),
        jobjects({nullptr, nullptr, nullptr, jbool(true)}));
    expectNoException();
    auto c = fake().callsOf("C_CreateObject");
    ASSERT_EQ(c.size(), 1u);
    // Skipped entries take up room in the block but are not passed to the module.
    ASSERT_EQ(c[0].templates[0].size(), 1u);
    // If only the kept entry were counted, the value would start at 24.
    EXPECT_EQ(c[0].templates[0][0].valueOffset, 96);
}

// seedRandom and generateRandom against the fake.
#include "crypto_support.h"

namespace {

using RandomTest = SessionTest;

// Names the exported function in one place and leaves the outcome for the caller to check.
// seedRandom below takes its parameters in the same order, so RangeChecksAndModuleErrors can drive
// both from one table.
void generateRandom(JNIEnv* env, jobject session, jbyteArray out, jint off, jint len) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom>(env, session, out, off, len);
}
void seedRandom(JNIEnv* env, jobject session, jbyteArray seed, jint off, jint len) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_seedRandom>(env, session, seed, off, len);
}

}  // namespace

TEST_F(RandomTest, GenerateFillsExactlyTheRange) {
    // 0xEE differs from the four bytes the fake will write, so an untouched byte can be told from
    // a written one. Offset 2 with length 4 covers indices 2 to 5; 0, 1, 6 and 7 must keep the
    // fill.
    jbyteArray out = jbytes(ByteVec(8, 0xEE));
    generateRandom(env, session, out, 2, 4);
    expectNoException();
    // The fake's unscripted bytes are 0xA5 ^ index.
    EXPECT_EQ(bytesOf(out), (ByteVec{0xEE, 0xEE, 0xA5, 0xA4, 0xA7, 0xA6, 0xEE, 0xEE}));
    fake::Call c = callOf("C_GenerateRandom", 0);
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, 4}));

    // Offset 8 equals the array length, which is still in range because the empty range ends
    // exactly at the array's end.
    generateRandom(env, session, out, 8, 0);  // length 0 reaches the module
    expectNoException();
    EXPECT_EQ(callOf("C_GenerateRandom", 1).args, (std::vector<CK_ULONG>{0x100, 0}));
}

TEST_F(RandomTest, SeedIsNeverChanged) {
    // The fake overwrites the buffer it is handed, so the last check holds only if that buffer is
    // not the Java array itself.
    fake().scribbleOnInput.insert("C_SeedRandom");
    jbyteArray seed = jbytes(run(8, 1));
    seedRandom(env, session, seed, 1, 6);
    expectNoException();
    fake::Call c = callOf("C_SeedRandom", 0);
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, 6}));
    // Offset 1 skips the first byte: of 1 to 8 the module sees 2 to 7.
    EXPECT_EQ(c.in[0], toBytes(run(6, 2)));
    EXPECT_EQ(bytesOf(seed), run(8, 1));
}

TEST_F(RandomTest, RangeChecksAndModuleErrors) {
    jobject ints = env->NewIntArray(4);
    // The first row ends at 5 + 4 = 9, past 8 bytes. In the second, offset plus length would wrap
    // to a negative number in 32 bits, so a plain jint sum would let it through. Null is refused
    // even for an empty range, and an int[] even where the range would fit.
    struct {
        jobject array;
        jint off, len;
        int code;
    } bad[] = {{jbytes(ByteVec(8)), 5, 4, CKR_BUFFER_TOO_SMALL},
               {jbytes(ByteVec(8)), 0x7FFFFFFF, 2, CKR_BUFFER_TOO_SMALL},
               {jbytes(ByteVec(8)), 0, -1, CKR_DATA_INVALID},
               {jbytes(ByteVec(8)), -2, 1, CKR_DATA_INVALID},
               {nullptr, 0, 0, CKR_DATA_INVALID},
               {ints, 0, 1, CKR_DATA_INVALID}};
    for (const auto& b : bad) {
        generateRandom(env, session, static_cast<jbyteArray>(b.array), b.off, b.len);
        expectCode(b.code);
        seedRandom(env, session, static_cast<jbyteArray>(b.array), b.off, b.len);
        expectCode(b.code);
    }
    EXPECT_EQ(fake().countOf("C_GenerateRandom"), 0u);
    EXPECT_EQ(fake().countOf("C_SeedRandom"), 0u);

    // The range 0 to 4 fits the array, so the codes expected below can come only from the module.
    fake().oneShotRv["C_GenerateRandom"] = {CKR_RANDOM_NO_RNG};
    fake().oneShotRv["C_SeedRandom"] = {CKR_RANDOM_SEED_NOT_SUPPORTED};
    jbyteArray out = jbytes(ByteVec(4));
    generateRandom(env, session, out, 0, 4);
    expectCode(CKR_RANDOM_NO_RNG);
    seedRandom(env, session, out, 0, 4);
    expectCode(CKR_RANDOM_SEED_NOT_SUPPORTED);
}

TEST_F(RandomTest, SerialisedForAModuleThatCannotLock) {
    open(fake::InitMode::CantLockThenOk);
    generateRandom(env, session, jbytes(ByteVec(4)), 0, 4);
    seedRandom(env, session, jbytes(ByteVec(4)), 0, 4);
    expectNoException();
    // The fake notes during the call whether the monitor was held; asking after the return would
    // be too late.
    EXPECT_TRUE(callOf("C_GenerateRandom", 0).monitorHeld);
    EXPECT_TRUE(callOf("C_SeedRandom", 0).monitorHeld);
}

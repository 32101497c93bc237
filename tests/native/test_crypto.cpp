// The cryptographic operation methods against the fake: which C_ function
// each one calls, the byte-range checks, the result rules, quiet returns
// for a missing key, and serialisation.
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "crypto_support.h"

namespace {

// Pastes the Java method name onto the shared prefix of the exported JNI functions and passes the
// result to framed as a template argument. Each use is then a plain function that fits the pointer
// types below and can sit in a table. A name without a matching export fails at compile time.
#define SESSION_METHOD(name) framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_##name>

using InOutMethod = jint (*)(JNIEnv*, jobject, jbyteArray, jint, jint, jbyteArray, jint);
using OutMethod = jint (*)(JNIEnv*, jobject, jbyteArray, jint);
using InMethod = void (*)(JNIEnv*, jobject, jbyteArray, jint, jint);
using InitMethod = void (*)(JNIEnv*, jobject, jint, jobject, jobject);

// One row for a method that reads an input range and writes to an output array from an offset on.
// The output has no length argument, so its range runs from the offset to the end of the array.
struct InOutCase {
    const char* fn;
    InOutMethod method;
    bool tooSmallReturnsLength;  // the ...2 rule
};
// The fn string is also the key under which the tests set the fake's outputs and look up its
// recorded calls, so it must be exactly the name the fake records. A row added here is run by both
// InOutMethodsCallTheirFunction and RequiredLengthRule.
const InOutCase inOutCases[] = {
    {"C_Encrypt", SESSION_METHOD(encrypt), true},
    {"C_EncryptUpdate", SESSION_METHOD(encryptUpdate), true},
    {"C_Decrypt", SESSION_METHOD(decrypt), true},
    {"C_DecryptUpdate", SESSION_METHOD(decryptUpdate), true},
    {"C_Digest", SESSION_METHOD(digest), false},
    {"C_Sign", SESSION_METHOD(sign), false},
    {"C_SignRecover", SESSION_METHOD(signRecover), false},
    {"C_VerifyRecover", SESSION_METHOD(verifyRecover), false},
    {"C_DigestEncryptUpdate", SESSION_METHOD(digestEncryptUpdate), false},
    {"C_DecryptDigestUpdate", SESSION_METHOD(decryptDigestUpdate), false},
    {"C_SignEncryptUpdate", SESSION_METHOD(signEncryptUpdate), false},
    {"C_DecryptVerifyUpdate", SESSION_METHOD(decryptVerifyUpdate), false},
};

// Rows for the methods that take no input, so the session handle is the one argument a call
// records. RequiredLengthRule is their table test and covers both the refused and the successful
// call.
struct OutCase {
    const char* fn;
    OutMethod method;
    bool tooSmallReturnsLength;
};
const OutCase outCases[] = {
    {"C_EncryptFinal", SESSION_METHOD(encryptFinal), true},
    {"C_DecryptFinal", SESSION_METHOD(decryptFinal), true},
    {"C_DigestFinal", SESSION_METHOD(digestFinal), false},
    {"C_SignFinal", SESSION_METHOD(signFinal), false},
};

// Rows for methods that take an input range and return nothing. With no result to compare, a
// failure shows only as a pending exception.
struct InCase {
    const char* fn;
    InMethod method;
};
const InCase inCases[] = {
    {"C_DigestUpdate", SESSION_METHOD(digestUpdate)},
    {"C_SignUpdate", SESSION_METHOD(signUpdate)},
    {"C_VerifyUpdate", SESSION_METHOD(verifyUpdate)},
};

// Rows for the methods that start an operation with a mechanism, its parameter and a key.
// digestInit takes no key, so its signature does not fit and DigestInitAndDigestKey covers it.
struct InitCase {
    const char* fn;
    InitMethod method;
};
const InitCase initCases[] = {
    {"C_EncryptInit", SESSION_METHOD(encryptInit)},     {"C_DecryptInit", SESSION_METHOD(decryptInit)},
    {"C_SignInit", SESSION_METHOD(signInit)},           {"C_SignRecoverInit", SESSION_METHOD(signRecoverInit)},
    {"C_VerifyInit", SESSION_METHOD(verifyInit)},       {"C_VerifyRecoverInit", SESSION_METHOD(verifyRecoverInit)},
};

// verifyFinal takes the same range arguments as the inCases methods but returns jboolean, so it
// cannot be a row there. RangeChecks calls it through this wrapper and ignores the result, since
// only the exception and the call count matter to it.
jboolean verifyFinalAsIn(JNIEnv* env, jobject self, jbyteArray in, jint off, jint len) {
    return SESSION_METHOD(verifyFinal)(env, self, in, off, len);
}

using CryptoTest = SessionTest;

}  // namespace

TEST_F(CryptoTest, InOutMethodsCallTheirFunction) {
    const ByteVec result = run(16, 0x30);
    for (const InOutCase& c : inOutCases) {
        SCOPED_TRACE(c.fn);
        fake().calls.clear();
        fake().outputs[c.fn].bytes = toBytes(result);
        // Has the fake overwrite the input it is given. Without this, the later comparison of in
        // with its first contents would pass even if the library copied the input buffer back.
        fake().scribbleOnInput.insert(c.fn);
        jbyteArray in = jbytes(run(8, 1));
        jbyteArray out = jbytes(ByteVec(20, 0xEE));
        // Both ranges end exactly at the end of their arrays: input 3 + 5 = 8, output 4 + 16 = 20.
        // An off-by-one in either check would refuse this call.
        EXPECT_EQ(c.method(env, session, in, 3, 5, out, 4), 16);
        expectNoException();
        ASSERT_EQ(fake().countOf(c.fn), 1u);
        fake::Call call = callOf(c.fn, 0);
        // The recorded numbers are the session handle 0x100 and the input length. The input bytes
        // are recorded apart, in call.in.
        EXPECT_EQ(call.args, (std::vector<CK_ULONG>{0x100, 5}));
        EXPECT_EQ(call.in[0], toBytes(run(5, 4)));  // from the offset
        EXPECT_EQ(call.outCapacity, 16u);           // the whole tail: 20 - 4
        EXPECT_EQ(bytesOf(in), run(8, 1));          // given back without copy-back
        EXPECT_EQ(bytesOf(out), concat(ByteVec(4, 0xEE), result));  // bytes before the offset untouched
    }
}

// The ...2 methods answer a too-small output with the length the module
// needs; the others raise it.
TEST_F(CryptoTest, RequiredLengthRule) {
    for (const InOutCase& c : inOutCases) {
        SCOPED_TRACE(c.fn);
        fake().outputs[c.fn].bytes = toBytes(run(16, 0));
        jbyteArray out = jbytes(ByteVec(8));
        const jint got = c.method(env, session, jbytes(run(4, 0)), 0, 4, out, 8);  // capacity 0
        if (c.tooSmallReturnsLength) {
            // The 16 is the length the fake reports as needed, not a count of bytes written: the
            // output range is empty here. A caller can tell the two apart only by comparing the
            // result with the room it offered.
            EXPECT_EQ(got, 16);
            expectNoException();
        } else {
            EXPECT_EQ(got, 0);
            expectCode(CKR_BUFFER_TOO_SMALL);
        }
    }
    for (const OutCase& c : outCases) {
        SCOPED_TRACE(c.fn);
        fake().calls.clear();
        fake().outputs[c.fn].bytes = toBytes(run(16, 0x40));
        // Offset 3 in a 3-byte array is a valid range with capacity 0, so the call gets as far as
        // the module and the module's answer decides the result.
        const jint got = c.method(env, session, jbytes(ByteVec(3)), 3);
        if (c.tooSmallReturnsLength) {
            EXPECT_EQ(got, 16);
            expectNoException();
        } else {
            EXPECT_EQ(got, 0);
            expectCode(CKR_BUFFER_TOO_SMALL);
        }
        // With room the call succeeds, from the offset on.
        jbyteArray out = jbytes(ByteVec(18, 0xEE));
        // 18 - 2 leaves exactly the 16 bytes needed, so this is the smallest output that succeeds
        // at this offset.
        EXPECT_EQ(c.method(env, session, out, 2), 16);
        expectNoException();
        // Index -1 takes the last recorded call. The refused call above was recorded too, so index
        // 0 would give the one with capacity 0.
        EXPECT_EQ(callOf(c.fn, -1).outCapacity, 16u);
        EXPECT_EQ(callOf(c.fn, -1).args, std::vector<CK_ULONG>{0x100});
        EXPECT_EQ(bytesOf(out), concat({0xEE, 0xEE}, run(16, 0x40)));
    }
}

TEST_F(CryptoTest, InMethodsCallTheirFunction) {
    for (const InCase& c : inCases) {
        SCOPED_TRACE(c.fn);
        fake().scribbleOnInput.insert(c.fn);
        jbyteArray in = jbytes(run(8, 1));
        c.method(env, session, in, 3, 5);
        expectNoException();
        ASSERT_EQ(fake().countOf(c.fn), 1u);
        EXPECT_EQ(callOf(c.fn, 0).args, (std::vector<CK_ULONG>{0x100, 5}));
        EXPECT_EQ(callOf(c.fn, 0).in[0], toBytes(run(5, 4)));
        EXPECT_EQ(bytesOf(in), run(8, 1));
        // A one-shot code is used up by the next call of that function, so it cannot leak into
        // later calls as a sticky one would. The call before it has already shown that the same
        // method succeeds.
        fake().oneShotRv[c.fn] = {CKR_OPERATION_NOT_INITIALIZED};
        c.method(env, session, in, 0, 8);
        expectCode(CKR_OPERATION_NOT_INITIALIZED);
    }
}

// Every byte range is checked before the module is called.
TEST_F(CryptoTest, RangeChecks) {
    // An int array cast to jbyteArray compiles, because the cast checks nothing at run time. The
    // library has to find the wrong element type itself.
    jobject ints = env->NewIntArray(8);
    // A range past the end gives CKR_BUFFER_TOO_SMALL, while a null array, a wrong type or a
    // negative number gives CKR_DATA_INVALID. An empty range at the very end (8, 0) is accepted,
    // but 4 + 5 = 9 is past 8. Twice 0x7FFFFFFF would wrap to -2 in 32 bits and look small, so the
    // sum must not be formed that way.
    struct Range {
        jobject array;
        jint off, len;
        int code;  // 0: accepted
    } inputs[] = {{jbytes(ByteVec(8)), 3, 5, 0},
                  {jbytes(ByteVec(8)), 8, 0, 0},
                  {jbytes(ByteVec(8)), 4, 5, CKR_BUFFER_TOO_SMALL},
                  {jbytes(ByteVec(8)), 0x7FFFFFFF, 0x7FFFFFFF, CKR_BUFFER_TOO_SMALL},  // no overflow
                  {jbytes(ByteVec(8)), 1, 0x7FFFFFFF, CKR_BUFFER_TOO_SMALL},
                  {nullptr, 0, 0, CKR_DATA_INVALID},
                  {ints, 0, 1, CKR_DATA_INVALID},
                  {jbytes(ByteVec(8)), -1, 2, CKR_DATA_INVALID},
                  {jbytes(ByteVec(8)), 0, -1, CKR_DATA_INVALID}};
    // Compares the call count with the one taken just before the call. A refused range must leave
    // it unchanged, which proves that the check came before the module; an accepted one must raise
    // it by exactly one.
    auto expectOutcome = [&](int code, const char* fn, size_t before) {
        if (code == 0) {
            expectNoException();
            EXPECT_EQ(fake().countOf(fn), before + 1);
        } else {
            expectCode(code);
            EXPECT_EQ(fake().countOf(fn), before);
        }
    };
    for (const Range& r : inputs) {
        SCOPED_TRACE(testing::Message() << "input off " << r.off << " len " << r.len);
        auto in = static_cast<jbyteArray>(r.array);
        // Read again before every call, because counts add up over the rows and C_Verify is called
        // twice in each.
        size_t n = fake().countOf("C_Sign");
        SESSION_METHOD(sign)(env, session, in, r.off, r.len, jbytes(ByteVec(4)), 0);
        expectOutcome(r.code, "C_Sign", n);
        n = fake().countOf("C_SignUpdate");
        SESSION_METHOD(signUpdate)(env, session, in, r.off, r.len);
        expectOutcome(r.code, "C_SignUpdate", n);
        n = fake().countOf("C_Verify");
        SESSION_METHOD(verify)(env, session, in, r.off, r.len, jbytes(ByteVec(4)), 0, 4);
        expectOutcome(r.code, "C_Verify", n);
        n = fake().countOf("C_Verify");
        // verify has two input ranges. The row is tried first as the data and now as the
        // signature, each time with a valid partner, so a refusal can only come from the range
        // under test.
        SESSION_METHOD(verify)(env, session, jbytes(ByteVec(4)), 0, 4, in, r.off, r.len);
        expectOutcome(r.code, "C_Verify", n);
        n = fake().countOf("C_VerifyFinal");
        verifyFinalAsIn(env, session, in, r.off, r.len);
        expectOutcome(r.code, "C_VerifyFinal", n);
    }
    // Output ranges: the offset may reach the end (capacity 0), not beyond.
    struct Out {
        jobject array;
        jint off;
        int code;
    } outputs[] = {{jbytes(ByteVec(8)), 8, 0},
                   {jbytes(ByteVec(8)), 9, CKR_BUFFER_TOO_SMALL},
                   {jbytes(ByteVec(8)), -1, CKR_DATA_INVALID},
                   {nullptr, 0, CKR_DATA_INVALID},
                   {ints, 0, CKR_DATA_INVALID}};
    for (const Out& o : outputs) {
        SCOPED_TRACE(testing::Message() << "output off " << o.off);
        auto out = static_cast<jbyteArray>(o.array);
        size_t n = fake().countOf("C_Encrypt");
        SESSION_METHOD(encrypt)(env, session, jbytes(ByteVec(4)), 0, 4, out, o.off);
        expectOutcome(o.code, "C_Encrypt", n);
        n = fake().countOf("C_EncryptFinal");
        SESSION_METHOD(encryptFinal)(env, session, out, o.off);
        expectOutcome(o.code, "C_EncryptFinal", n);
        n = fake().countOf("C_DecryptVerifyUpdate");
        SESSION_METHOD(decryptVerifyUpdate)(env, session, jbytes(ByteVec(4)), 0, 4, out, o.off);
        expectOutcome(o.code, "C_DecryptVerifyUpdate", n);
    }
    // The input is checked before the output.
    SESSION_METHOD(digest)(env, session, nullptr, 0, 0, jbytes(ByteVec(1)), 2);
    expectCode(CKR_DATA_INVALID);
}

// What the module wrote reaches the output array even when it then fails.
TEST_F(CryptoTest, OutputCopiedBackWhenTheModuleFails) {
    fake().outputs["C_Sign"].bytes = toBytes(run(4, 0x61));
    fake().outputs["C_Sign"].failAfterWrite = CKR_DEVICE_ERROR;
    fake().scribbleOnInput.insert("C_Sign");
    jbyteArray in = jbytes(run(6, 1));
    jbyteArray out = jbytes(ByteVec(6, 0xEE));
    // The return value is 0 although four bytes were written, so after an exception it says
    // nothing about the output. Offset 1 leaves a capacity of 5, the module fills 4, and the last
    // byte keeps its 0xEE.
    EXPECT_EQ(SESSION_METHOD(sign)(env, session, in, 0, 6, out, 1), 0);
    expectCode(CKR_DEVICE_ERROR);
    EXPECT_EQ(bytesOf(in), run(6, 1));
    EXPECT_EQ(bytesOf(out), (ByteVec{0xEE, 0x61, 0x62, 0x63, 0x64, 0xEE}));
}

// Another Java thread writing outside an output range while a slow module
// call runs keeps its bytes, whether the call succeeds or fails.
TEST_F(CryptoTest, WritesOutsideTheOutputRangeDuringTheCallSurvive) {
    struct Case {
        const char* fn;
        // The sign also picks the method: below 0 runs sign, whose range is the whole tail, and
        // otherwise generateRandom gets off and len.
        jint off, len;    // the range: len < 0 for the whole tail (sign)
        CK_RV rv;
        ByteVec after;    // 0xEE: the array's own bytes, 0x11: the other thread's, 0x6x: the module's
    } cases[] = {
        {"C_Sign", 3, -1, CKR_OK, {0x11, 0x11, 0x11, 0x61, 0x62, 0xEE, 0xEE, 0xEE}},
        {"C_Sign", 3, -1, CKR_DEVICE_ERROR, {0x11, 0x11, 0x11, 0x61, 0x62, 0xEE, 0xEE, 0xEE}},
        {"C_GenerateRandom", 2, 2, CKR_OK, {0x11, 0x11, 0x61, 0x62, 0x11, 0x11, 0x11, 0x11}},
        // (this one fails before writing)
        {"C_GenerateRandom", 2, 2, CKR_DEVICE_ERROR, {0x11, 0x11, 0xEE, 0xEE, 0x11, 0x11, 0x11, 0x11}},
    };
    for (const Case& c : cases) {
        fake().outputs[c.fn].bytes = {0x61, 0x62};
        if (c.len < 0) {
            // Set on every sign row, so the CKR_OK row leaves no failure behind. The fake writes
            // its two bytes first and then returns this code, which is why both sign rows expect
            // the same array.
            fake().outputs[c.fn].failAfterWrite = c.rv;
        } else if (c.rv != CKR_OK) {
            // A sticky code fails the call before anything is written and stays set for later
            // rows. A row that expects success from the same function must therefore come before
            // the failing one.
            fake().stickyRv[c.fn] = c.rv;
        }
        // Keeps the call inside the module for 0.2 seconds, so that the other thread's writes fall
        // between the library's reading of the array and its copying back. Without the delay they
        // could land after the copy and the test would prove nothing.
        fake().delayMicros[c.fn] = 200000;
        // A JNI local reference is valid only in the thread that made it, so the writer thread
        // needs a global one. It is deleted at the end of each row, after the join.
        auto out = static_cast<jbyteArray>(env->NewGlobalRef(jbytes(ByteVec(8, 0xEE))));
        std::thread writer([&] {
            AttachedThread attached;
            // Waits until a call is inside the module. The guard is released on each turn and
            // before the array writes, so the lock is not held while the writer changes the array.
            for (;;) {
                std::lock_guard<std::recursive_mutex> g(fake().mutex);
                if (fake().inside > 0) break;
            }
            const jbyte other[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
            attached.env()->SetByteArrayRegion(out, 0, c.off, other);
            // Fills the part behind the range: for offset 2 and length 2 that is 4 bytes from
            // index 4. A sign range reaches the end, so there is nothing behind it to write.
            if (c.len >= 0) attached.env()->SetByteArrayRegion(out, c.off + c.len, 8 - c.off - c.len, other);
        });
        if (c.len < 0) {
            SESSION_METHOD(sign)(env, session, jbytes(ByteVec(4)), 0, 4, out, c.off);
        } else {
            SESSION_METHOD(generateRandom)(env, session, out, c.off, c.len);
        }
        // The array may be compared and its reference deleted only once the writer is done with
        // it.
        writer.join();
        if (c.rv == CKR_OK) {
            expectNoException();
        } else {
            expectCode(static_cast<int>(c.rv));
        }
        EXPECT_EQ(bytesOf(out), c.after) << c.fn << " rv " << c.rv;
        env->DeleteGlobalRef(out);
    }
}

// Ranges too large for the stack take the same path through the heap.
TEST_F(CryptoTest, LargeRangesReachTheModuleWhole) {
    const ByteVec data = run(6000, 3);
    const ByteVec produced = run(5000, 9);
    fake().outputs["C_Encrypt"].bytes = toBytes(produced);
    jbyteArray out = jbytes(ByteVec(5004, 0xEE));
    // The input range ends at 7 + 5990 = 5997, three bytes short of the array's end. The output
    // range has room for 5004 - 2 = 5002 bytes, two more than are produced, so the expected array
    // keeps 0xEE in its first two and last two places.
    EXPECT_EQ(SESSION_METHOD(encrypt)(env, session, jbytes(data), 7, 5990, out, 2), 5000);
    expectNoException();
    fake::Call c = callOf("C_Encrypt");
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, 5990}));
    EXPECT_EQ(c.in[0], toBytes(ByteVec(data.begin() + 7, data.end() - 3)));
    EXPECT_EQ(c.outCapacity, 5002u);
    ByteVec expected(5004, 0xEE);
    std::copy(produced.begin(), produced.end(), expected.begin() + 2);
    EXPECT_EQ(bytesOf(out), expected);
}

TEST_F(CryptoTest, VerifyResults) {
    jbyteArray data = jbytes(run(8, 0));
    jbyteArray sig = jbytes(run(8, 9));
    // The signature starts at offset 2 of an array that counts up from 9, so the module must see
    // the six bytes 11 to 16. The differing lengths, 8 and 6, would expose swapped arguments.
    auto verify = [&] { return SESSION_METHOD(verify)(env, session, data, 0, 8, sig, 2, 6); };
    auto verifyFinal = [&] { return SESSION_METHOD(verifyFinal)(env, session, sig, 0, 8); };
    auto verifyRecover = [&] {
        return SESSION_METHOD(verifyRecover)(env, session, sig, 0, 8, jbytes(ByteVec(8)), 0);
    };
    EXPECT_TRUE(verify());
    expectNoException();
    fake::Call c = callOf("C_Verify", 0);
    EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, 8, 6}));
    EXPECT_EQ(c.in[1], toBytes(run(6, 11)));
    EXPECT_TRUE(verifyFinal());
    expectNoException();
    fake().outputs["C_VerifyRecover"].bytes = {1, 2, 3};
    EXPECT_EQ(verifyRecover(), 3);
    expectNoException();

    // An invalid signature is an answer, not a failure.
    fake().stickyRv["C_Verify"] = CKR_SIGNATURE_INVALID;
    fake().stickyRv["C_VerifyFinal"] = CKR_SIGNATURE_INVALID;
    fake().stickyRv["C_VerifyRecover"] = CKR_SIGNATURE_INVALID;
    EXPECT_FALSE(verify());
    expectNoException();
    EXPECT_FALSE(verifyFinal());
    expectNoException();
    // For an invalid signature the result is -1, which cannot be mistaken for a recovered length.
    // A result of 0 comes with an exception in the last case below.
    EXPECT_EQ(verifyRecover(), -1);
    expectNoException();

    // A signature of the wrong length, and every other code, raises.
    fake().stickyRv["C_Verify"] = CKR_SIGNATURE_LEN_RANGE;
    fake().stickyRv["C_VerifyFinal"] = CKR_SIGNATURE_LEN_RANGE;
    fake().stickyRv["C_VerifyRecover"] = CKR_BUFFER_TOO_SMALL;
    // The return value is false here just as for an invalid signature. Only the pending exception
    // separates a failed check from a negative answer.
    EXPECT_FALSE(verify());
    expectCode(CKR_SIGNATURE_LEN_RANGE);
    EXPECT_FALSE(verifyFinal());
    expectCode(CKR_SIGNATURE_LEN_RANGE);
    EXPECT_EQ(verifyRecover(), 0);
    expectCode(CKR_BUFFER_TOO_SMALL);
}

TEST_F(CryptoTest, InitMethods) {
    for (const InitCase& c : initCases) {
        SCOPED_TRACE(c.fn);
        c.method(env, session, static_cast<jint>(CKM_AES_CBC), jbytes(run(16, 0)), key);
        expectNoException();
        ASSERT_EQ(fake().countOf(c.fn), 1u);
        fake::Call call = callOf(c.fn, 0);
        // The session handle is followed by the key's handle, 0x55. The mechanism and its encoded
        // parameter are recorded in fields of their own.
        EXPECT_EQ(call.args, (std::vector<CK_ULONG>{0x100, 0x55}));
        EXPECT_EQ(call.mechanism, CKM_AES_CBC);
        EXPECT_EQ(call.parameter, toBytes(run(16, 0)));

        // A null key or a key of handle 0 ends the method quietly.
        c.method(env, session, static_cast<jint>(CKM_AES_CBC), nullptr, nullptr);
        expectNoException();
        c.method(env, session, static_cast<jint>(CKM_AES_CBC), nullptr, objectPeer(session, 0));
        expectNoException();
        EXPECT_EQ(fake().countOf(c.fn), 1u);

        // Encoding failures and module codes raise.
        c.method(env, session, static_cast<jint>(CKM_RSA_PKCS), jbytes({1}), key);
        expectCode(CKR_MECHANISM_PARAM_INVALID);
        fake().oneShotRv[c.fn] = {CKR_KEY_TYPE_INCONSISTENT};
        c.method(env, session, static_cast<jint>(CKM_RSA_PKCS), nullptr, key);
        expectCode(CKR_KEY_TYPE_INCONSISTENT);
        // Of the five calls only the first and the last reached the module. The null key, the zero
        // handle and the bad parameter added nothing to the count.
        EXPECT_EQ(fake().countOf(c.fn), 2u);
    }
}

TEST_F(CryptoTest, DigestInitAndDigestKey) {
    SESSION_METHOD(digestInit)(env, session, static_cast<jint>(CKM_SHA256), nullptr);
    expectNoException();
    ASSERT_EQ(fake().countOf("C_DigestInit"), 1u);
    EXPECT_EQ(callOf("C_DigestInit", 0).args, std::vector<CK_ULONG>{0x100});
    EXPECT_EQ(callOf("C_DigestInit", 0).mechanism, CKM_SHA256);
    // An Integer is no valid parameter for this mechanism. The one-shot code is set only after
    // this call, so the exception comes from the library's own encoding.
    SESSION_METHOD(digestInit)(env, session, static_cast<jint>(CKM_SHA256), jinteger(1));
    expectCode(CKR_MECHANISM_PARAM_INVALID);
    fake().oneShotRv["C_DigestInit"] = {CKR_MECHANISM_INVALID};
    SESSION_METHOD(digestInit)(env, session, static_cast<jint>(CKM_SHA256), nullptr);
    expectCode(CKR_MECHANISM_INVALID);

    SESSION_METHOD(digestKey)(env, session, key);
    expectNoException();
    EXPECT_EQ(callOf("C_DigestKey", 0).args, (std::vector<CK_ULONG>{0x100, 0x55}));
    SESSION_METHOD(digestKey)(env, session, nullptr);
    SESSION_METHOD(digestKey)(env, session, objectPeer(session, 0));
    expectNoException();
    // Still the one call made with the real key: neither the null key nor the key of handle 0 got
    // through.
    EXPECT_EQ(fake().countOf("C_DigestKey"), 1u);
    fake().oneShotRv["C_DigestKey"] = {CKR_KEY_INDIGESTIBLE};
    SESSION_METHOD(digestKey)(env, session, key);
    expectCode(CKR_KEY_INDIGESTIBLE);
}

// The monitor is held around the call into a module that cannot lock for
// itself, and not around a self-locking one.
TEST_F(CryptoTest, MonitorFollowsTheModule) {
    // Clears the record, runs eight methods that should each make one module call, and returns a
    // copy of the calls. The copy is needed because the next run clears the record again. The size
    // check catches a method that returned early and would otherwise drop out of the monitor
    // checks.
    auto callEach = [&] {
        fake().calls.clear();
        SESSION_METHOD(signInit)(env, session, static_cast<jint>(CKM_RSA_PKCS), nullptr, key);
        SESSION_METHOD(digestInit)(env, session, static_cast<jint>(CKM_SHA256), nullptr);
        SESSION_METHOD(digestKey)(env, session, key);
        SESSION_METHOD(sign)(env, session, jbytes(ByteVec(4)), 0, 4, jbytes(ByteVec(4)), 0);
        SESSION_METHOD(signUpdate)(env, session, jbytes(ByteVec(4)), 0, 4);
        SESSION_METHOD(signFinal)(env, session, jbytes(ByteVec(4)), 0);
        SESSION_METHOD(verify)(env, session, jbytes(ByteVec(4)), 0, 4, jbytes(ByteVec(4)), 0, 4);
        SESSION_METHOD(verifyFinal)(env, session, jbytes(ByteVec(4)), 0, 4);
        expectNoException();
        std::vector<fake::Call> calls = fake().calls;
        EXPECT_EQ(calls.size(), 8u);
        return calls;
    };
    for (const fake::Call& c : callEach()) {
        // Confirms that the fake could tell the monitor's state at all; otherwise a false
        // monitorHeld would mean nothing.
        EXPECT_TRUE(c.monitorKnown);
        EXPECT_FALSE(c.monitorHeld) << c.fn;
    }
    // Opens again with a module that refuses OS locking and then accepts initialisation without
    // arguments. The same eight calls must now all run inside the monitor.
    open(fake::InitMode::CantLockThenOk);
    for (const fake::Call& c : callEach()) {
        EXPECT_TRUE(c.monitorHeld) << c.fn;
    }
}

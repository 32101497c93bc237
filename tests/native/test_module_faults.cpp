// Modules that break their contract: a Java exception left pending by a
// call that returned CKR_OK, and lengths beyond the room a module was offered.
#include <functional>
#include <string>

#include "crypto_support.h"
#include "javavalues.h"
#include "marshal/params.h"

namespace {

#define NATIVE(cls, name) framed<Java_com_zemtra_pkcs11_nat_##cls##_##name>

class ModuleFaults : public SessionTest {
protected:
    jobject slot() { return slotPeer(module->peer(), 1); }
};

// One method per way a result leaves the library: a record, a list of
// peers, a new peer, an output range, a parameter copy-back, an attribute.
struct PendingCase {
    const char* fn;
    std::function<bool()> neutral;  // the method's neutral result came back
};

}  // namespace

// The module answers CKR_OK but leaves an exception pending. The method ends
// with its neutral result and that exception, and makes no JNI call over it
// (the -Xcheck:jni warning fails the test).
TEST_F(ModuleFaults, ExceptionLeftPendingByTheModuleEndsTheMethod) {
    jbyteArray prfOutput = jbytes(ByteVec(12, 0xEE));  // no copy-back over the exception
    const PendingCase cases[] = {
        {"C_GetInfo", [&] { return NATIVE(NativePKCS11, getInfo)(env, module->peer()) == nullptr; }},
        {"C_GetSlotList",
         [&] { return NATIVE(NativePKCS11, getSlotList)(env, module->peer(), JNI_FALSE) == nullptr; }},
        {"C_WaitForSlotEvent",
         [&] { return NATIVE(NativePKCS11, waitForSlotEvent)(env, module->peer(), JNI_TRUE) == nullptr; }},
        {"C_GetTokenInfo", [&] { return NATIVE(NativePKCS11Slot, getTokenInfo)(env, slot()) == nullptr; }},
        {"C_GetMechanismList",
         [&] { return NATIVE(NativePKCS11Slot, getMechanismList)(env, slot()) == nullptr; }},
        {"C_OpenSession",
         [&] { return NATIVE(NativePKCS11Slot, openSession)(env, slot(), 4, nullptr) == nullptr; }},
        {"C_GetSessionInfo", [&] { return NATIVE(NativePKCS11Session, getInfo)(env, session) == nullptr; }},
        {"C_GenerateKey",
         [&] {
             return NATIVE(NativePKCS11Session, generateKey)(env, session, static_cast<jint>(CKM_AES_KEY_GEN),
                                                             nullptr, nullptr, nullptr) == nullptr;
         }},
        {"C_Encrypt",
         [&] {
             return NATIVE(NativePKCS11Session, encrypt)(env, session, jbytes(run(8, 1)), 0, 8,
                                                         jbytes(ByteVec(16)), 0) == 0;
         }},
        {"C_GetOperationState",
         [&] { return NATIVE(NativePKCS11Session, getOperationState)(env, session) == nullptr; }},
        {"C_GetFunctionStatus",
         [&] { return NATIVE(NativePKCS11Session, getFunctionStatus)(env, session) == JNI_FALSE; }},
        {"C_WrapKey",
         [&] {
             return NATIVE(NativePKCS11Session, wrapKey)(env, session, static_cast<jint>(CKM_AES_KEY_WRAP),
                                                         nullptr, key, key, jbytes(ByteVec(32)), 0) == 0;
         }},
        {"C_DeriveKey",
         [&] {
             jobject prf = tlsPrf(jbytes(run(4, 0)), jbytes(run(4, 9)), prfOutput);
             return NATIVE(NativePKCS11Session, deriveKey)(env, session, static_cast<jint>(CKM_TLS_PRF), prf, key,
                                                           nullptr, nullptr) == nullptr;
         }},
        {"C_GetAttributeValue",
         [&] {
             return NATIVE(NativePKCS11Session, getStringAttributeValue)(env, session, key,
                                                                         static_cast<jint>(CKA_LABEL)) == nullptr;
         }},
    };
    for (fake::InitMode mode : {fake::InitMode::AcceptOsLocking, fake::InitMode::CantLockThenOk}) {
        open(mode);
        fake().eventPending = true;
        fake().objects[0x55][CKA_LABEL] = {'k'};
        fake().outputs["C_GetOperationState"].bytes = run(8, 0);
        fake().outputs["C_Encrypt"].bytes = run(8, 0);
        fake().outputs["C_WrapKey"].bytes = run(8, 0);
        fake().parameterWrites["C_DeriveKey"].push_back({{offsetof(CK_TLS_PRF_PARAMS, pOutput)}, 0, run(12, 0)});
        for (const PendingCase& c : cases) {
            fake().throwIn = {c.fn};
            const size_t before = fake().countOf(c.fn);
            EXPECT_TRUE(c.neutral()) << c.fn;
            Pending p = takePending();
            EXPECT_EQ(p.className, "java.lang.IllegalStateException") << c.fn << ": " << p.message;
            EXPECT_EQ(fake().countOf(c.fn), before + 1) << c.fn << ": the method goes on after the pending exception";
        }
        fake().throwIn.clear();
        EXPECT_EQ(bytesOf(prfOutput), ByteVec(12, 0xEE));
    }
}

namespace {

// An output method called with an array and an offset; the name its
// refusals carry and whether CKR_BUFFER_TOO_SMALL returns the needed length.
struct OutputCase {
    const char* fn;
    const char* method;
    bool neededIsAnswer;
    std::function<jint(JNIEnv*, jobject, jobject, jbyteArray, jint)> call;  // (env, session, key, out, outOff)
};

#define IN_OUT(name) \
    [](JNIEnv* e, jobject s, jobject, jbyteArray out, jint off) { \
        return NATIVE(NativePKCS11Session, name)(e, s, jbytes(run(4, 1)), 0, 4, out, off); \
    }
#define OUT_ONLY(name) \
    [](JNIEnv* e, jobject s, jobject, jbyteArray out, jint off) { return NATIVE(NativePKCS11Session, name)(e, s, out, off); }

const OutputCase outputCases[] = {
    {"C_Encrypt", "encrypt", true, IN_OUT(encrypt)},
    {"C_EncryptUpdate", "encryptUpdate", true, IN_OUT(encryptUpdate)},
    {"C_EncryptFinal", "encryptFinal", true, OUT_ONLY(encryptFinal)},
    {"C_Decrypt", "decrypt", true, IN_OUT(decrypt)},
    {"C_DecryptUpdate", "decryptUpdate", true, IN_OUT(decryptUpdate)},
    {"C_DecryptFinal", "decryptFinal", true, OUT_ONLY(decryptFinal)},
    {"C_Digest", "digest", false, IN_OUT(digest)},
    {"C_DigestFinal", "digestFinal", false, OUT_ONLY(digestFinal)},
    {"C_Sign", "sign", false, IN_OUT(sign)},
    {"C_SignFinal", "signFinal", false, OUT_ONLY(signFinal)},
    {"C_SignRecover", "signRecover", false, IN_OUT(signRecover)},
    {"C_VerifyRecover", "verifyRecover", false, IN_OUT(verifyRecover)},
    {"C_DigestEncryptUpdate", "digestEncryptUpdate", false, IN_OUT(digestEncryptUpdate)},
    {"C_DecryptDigestUpdate", "decryptDigestUpdate", false, IN_OUT(decryptDigestUpdate)},
    {"C_SignEncryptUpdate", "signEncryptUpdate", false, IN_OUT(signEncryptUpdate)},
    {"C_DecryptVerifyUpdate", "decryptVerifyUpdate", false, IN_OUT(decryptVerifyUpdate)},
    {"C_WrapKey", "wrapKey", false,
     [](JNIEnv* e, jobject s, jobject k, jbyteArray out, jint off) {
         return NATIVE(NativePKCS11Session, wrapKey)(e, s, static_cast<jint>(CKM_AES_KEY_WRAP), nullptr, k, k, out, off);
     }},
};

// A CK_ULONG as the module writes one.
fake::Bytes wordBytes(CK_ULONG v) {
    fake::Bytes b(sizeof v);
    memcpy(b.data(), &v, sizeof v);
    return b;
}

std::string beyondRoom(const char* method, CK_ULONG reported, CK_ULONG room) {
    return std::string(method) + ": the module reported " + std::to_string(reported) + " bytes for a room of " +
           std::to_string(room);
}

}  // namespace

// CKR_OK with more than the room offered (4 bytes here, behind 4 bytes the
// module never sees) is refused; up to the room is the answer. The bytes
// before the range stay as they were.
TEST_F(ModuleFaults, OutputLengthBeyondTheRoomIsRefused) {
    const CK_ULONG room = 4;
    for (const OutputCase& c : outputCases) {
        for (CK_ULONG reported : {CK_ULONG{0}, room, room + 1, CK_ULONG{1} << 31, CK_ULONG{1} << 63}) {
            fake::Output& o = fake().outputs[c.fn];
            o.bytes = run(room, 0x40);
            o.reportedLen = static_cast<long long>(reported);
            o.okBeyondRoom = true;
            jbyteArray out = jbytes(ByteVec(8, 0xEE));
            const jint got = c.call(env, session, key, out, 4);
            const std::string what = std::string(c.method) + " reporting " + std::to_string(reported);
            if (reported <= room) {
                expectNoException();
                EXPECT_EQ(got, static_cast<jint>(reported)) << what;
            } else {
                EXPECT_EQ(got, 0) << what;
                expectMessage(beyondRoom(c.method, reported, room));
            }
            EXPECT_EQ(slice(toBytes(bytesOf(out)), 0, 4), toBytes(ByteVec(4, 0xEE))) << what;
        }
    }
}

// The length a module needs after CKR_BUFFER_TOO_SMALL is larger than the
// room and stays the answer of the encryption and decryption methods, but
// not when no Java int holds it (a module answering 0xFFFFFFF0 would reach
// Java as -16).
TEST_F(ModuleFaults, NeededLengthBeyondAJavaIntIsRefused) {
    for (const OutputCase& c : outputCases) {
        if (!c.neededIsAnswer) continue;
        for (CK_ULONG needed : {CK_ULONG{INT32_MAX}, CK_ULONG{1} << 31, CK_ULONG{0xFFFFFFF0}, CK_ULONG{1} << 63}) {
            fake().outputs[c.fn] = {};
            fake().outputs[c.fn].reportedLen = static_cast<long long>(needed);
            const jint got = c.call(env, session, key, jbytes(ByteVec(4)), 4);  // no room
            if (needed <= INT32_MAX) {
                expectNoException();
                EXPECT_EQ(got, INT32_MAX) << c.method;
            } else {
                EXPECT_EQ(got, 0) << c.method << " needing " << needed;
                expectMessage(std::string(c.method) + ": the module asked for " + std::to_string(needed) +
                              " bytes, more than a Java array holds");
            }
        }
    }
}

// The state's second read may not report more than the array made after
// the first.
TEST_F(ModuleFaults, OperationStateLongerThanItsFirstLengthIsRefused) {
    fake::Output& o = fake().outputs["C_GetOperationState"];
    o.bytes = run(9, 0x10);
    o.sizeQueryLen = 8;
    o.okBeyondRoom = true;
    EXPECT_EQ(NATIVE(NativePKCS11Session, getOperationState)(env, session), nullptr);
    expectMessage(beyondRoom("getOperationState", 9, 8));

    o.reportedLen = 8;
    auto state = NATIVE(NativePKCS11Session, getOperationState)(env, session);
    expectNoException();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(bytesOf(state), run(8, 0x10));
}

// The TLS PRF output length the module reports may not pass the output array.
TEST_F(ModuleFaults, PrfOutputLongerThanItsArrayIsRefused) {
    for (CK_ULONG reported : {CK_ULONG{12}, CK_ULONG{13}, CK_ULONG{1} << 40}) {
        fake().parameterWrites["C_DeriveKey"] = {
            {{offsetof(CK_TLS_PRF_PARAMS, pOutput)}, 0, run(12, 0x20)},
            {{offsetof(CK_TLS_PRF_PARAMS, pulOutputLen)}, 0, wordBytes(reported)},
        };
        jbyteArray output = jbytes(ByteVec(12));
        jobject prf = tlsPrf(jbytes(run(4, 0)), jbytes(run(4, 9)), output);
        jobject k = NATIVE(NativePKCS11Session, deriveKey)(env, session, static_cast<jint>(CKM_TLS_PRF), prf, key,
                                                           nullptr, nullptr);
        if (reported == 12) {
            expectNoException();
            EXPECT_NE(k, nullptr);
            EXPECT_EQ(bytesOf(output), run(12, 0x20));
        } else {
            EXPECT_EQ(k, nullptr);
            expectMessage(beyondRoom("deriveKey", reported, 12));
        }
    }
}

// Modules that break their contract: a Java exception left pending by a
// call that returned CKR_OK.
#include <functional>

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

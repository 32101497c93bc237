// Secrets in the encoding blocks: a template value and a password-based
// mechanism's password are wiped with their block, so no copy of them stays
// behind in the memory the call used.
#include <cstdint>
#include <functional>
#include <thread>

#include "crypto_support.h"

namespace {

using Secrets = SessionTest;

// A pattern no other part of the call writes.
ByteVec secretBytes() {
    ByteVec b(32);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(0x9D ^ (i * 37 + 11));
    return b;
}

// Whether [low, top) holds the pattern. It reads stack memory of frames
// that have returned, which the address sanitizer would take for a fault.
__attribute__((no_sanitize_address, noinline)) bool holds(const unsigned char* low, const unsigned char* top,
                                                          const ByteVec& pattern) {
    const unsigned char* p = pattern.data();
    const size_t n = pattern.size();
    for (const unsigned char* at = low; at + n <= top; ++at) {
        size_t i = 0;
        while (i < n && at[i] == p[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

// Runs `call` on a thread of its own, then looks through the stack below
// the point it returned to, where the call's blocks lived.
bool leftBehind(const std::function<void(JNIEnv*)>& call, const ByteVec& secret) {
    bool found = false;
    std::thread t([&] {
        AttachedThread attached;
        call(attached.env());
        takePending(attached.env());
        volatile unsigned char marker = 0;
        const auto* top = const_cast<const unsigned char*>(&marker);
        // Below the marker, outside any object: formed from the address.
        const auto* low = reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(top) - 256 * 1024);
        found = holds(low, top, secret);
    });
    t.join();
    return found;
}

}  // namespace

TEST_F(Secrets, BlocksAreWipedWhenTheyDie) {
    const ByteVec secret = secretBytes();
    jobject slot = env->NewGlobalRef(slotPeer(module->peer(), 1));
    auto sessionOn = [slot](JNIEnv* e) {
        jclass c = e->FindClass("com/zemtra/pkcs11/nat/NativePKCS11Session");
        return e->NewObject(c, e->GetMethodID(c, "<init>", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V"), slot,
                            jlong{0x100});
    };
    auto bytesOn = [&](JNIEnv* e) {
        jbyteArray a = e->NewByteArray(static_cast<jsize>(secret.size()));
        e->SetByteArrayRegion(a, 0, static_cast<jsize>(secret.size()), reinterpret_cast<const jbyte*>(secret.data()));
        return a;
    };
    const std::function<void(JNIEnv*)> calls[] = {
        [&](JNIEnv* e) {  // a template with a key value
            jintArray types = e->NewIntArray(1);
            const jint value = static_cast<jint>(CKA_VALUE);
            e->SetIntArrayRegion(types, 0, 1, &value);
            jobjectArray values = e->NewObjectArray(1, e->FindClass("java/lang/Object"), bytesOn(e));
            unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(e, sessionOn(e), types, values);
        },
        [&](JNIEnv* e) {  // a password-based mechanism's password
            jclass c = e->FindClass("com/zemtra/pkcs11/PKCS11MechPar_PBE");
            jobject p = e->NewObject(c, e->GetMethodID(c, "<init>", "([B[B[BI)V"), e->NewByteArray(8), bytesOn(e),
                                     e->NewByteArray(8), 1000);
            jobject k = e->NewObject(e->FindClass("com/zemtra/pkcs11/nat/NativePKCS11Object"),
                                     e->GetMethodID(e->FindClass("com/zemtra/pkcs11/nat/NativePKCS11Object"), "<init>",
                                                    "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;J)V"),
                                     sessionOn(e), jlong{0x55});
            unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(e, sessionOn(e),
                                                                       static_cast<jint>(CKM_PBE_SHA1_DES3_EDE_CBC), p, k);
        },
    };
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        EXPECT_FALSE(leftBehind(calls[i], secret)) << "call " << i;
    }
    EXPECT_EQ(fake().countOf("C_CreateObject"), 1u);
    EXPECT_EQ(fake().countOf("C_EncryptInit"), 1u);
    env->DeleteGlobalRef(slot);
}

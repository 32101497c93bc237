// The token's random-number generator.
#include "kryvel.h"

#include "frame/exception.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "session/buffers.h"

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_seedRandom(JNIEnv* env, jobject self,
                                                                                            jbyteArray seed, jint off,
                                                                                            jint len) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr, WalkStart::FirstWork)) return;
    BufferRange input(env, seed, off, len);
    if (!input) return;
    const auto n = static_cast<CK_ULONG>(len);
    const CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_SeedRandom(session, input.at(), n); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

// Exactly len bytes from off; the rest of the array keeps its bytes.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom(JNIEnv* env,
                                                                                                jobject self,
                                                                                                jbyteArray out,
                                                                                                jint off, jint len) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr, WalkStart::FirstWork)) return;
    BufferRange output(env, out, off, len, ArrayUse::Output);
    if (!output) return;
    const auto n = static_cast<CK_ULONG>(len);
    const CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GenerateRandom(session, output.at(), n); });
    output.finish(rv, n);
    if (rv != CKR_OK) raiseRv(env, rv);
}

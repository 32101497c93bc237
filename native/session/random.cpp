// The token's random-number generator.
#include "kryvel.h"

#include "frame/exception.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "session/buffers.h"

namespace {

// Exactly len bytes from off; the rest of the array keeps its bytes.
void generateRandomAt(JNIEnv* env, const SessionHandles& at, jbyteArray out, jint off, jint len) {
    // Built from the object in at before any module call, so a range that cannot be used ends the
    // function without drawing on the token.
    BufferRange output(env, out, off, len, ArrayUse::Output, arraysOf(at));
    if (!output) return;
    // The cast keeps the value only of a len that is not negative; -1 would become the largest
    // CK_ULONG. So it stands after the test of the range.
    const auto n = static_cast<CK_ULONG>(len);
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    const CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GenerateRandom(at.session, output.at(), n); });
    // Told of failure as well as success, and before raiseRv: once an exception is pending, few
    // JNI functions may still be called.
    output.finish(rv, n);
    if (rv != CKR_OK) raiseRv(env, rv);
}

}  // namespace

// The handles are read before the seed's range is opened, and input lives until the function ends,
// so its pointer holds through the call.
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

// Reads the handles from the Java object, then shares its body with generateRandomFast.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom(JNIEnv* env,
                                                                                                jobject self,
                                                                                                jbyteArray out,
                                                                                                jint off, jint len) {
    SessionHandles at;
    if (sessionOf(env, self, &at)) generateRandomAt(env, at, out, off, len);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandomWalk(
    JNIEnv* env, jobject self, jbyteArray out, jint off, jint len) {
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom(env, self, out, off, len);
}

// A static native: the handles come as two jlong values, so there is no session object to read
// them from.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandomFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jbyteArray out, jint off, jint len) {
    SessionHandles at;
    if (sessionFromJava(env, functionList, session, &at)) generateRandomAt(env, at, out, off, len);
}

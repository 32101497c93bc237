// Shared pieces of the mechanism, crypto and random-number tests: a
// session on the fake, Java parameter objects, and readers of the
// parameter bytes the fake recorded.
#ifndef KRYVEL_TESTS_CRYPTO_SUPPORT_H
#define KRYVEL_TESTS_CRYPTO_SUPPORT_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

using ByteVec = std::vector<unsigned char>;

// A session peer (handle 0x100) and a key peer (handle 0x55) on the fake,
// initialised with OS locking unless a test asks otherwise.
class SessionTest : public FakeTest {
protected:
    // The base call comes first because it resets the fake, and open() then writes initMode into
    // that state.
    void SetUp() override {
        FakeTest::SetUp();
        open(fake::InitMode::AcceptOsLocking);
    }
    void TearDown() override { module.reset(); }
    // Also callable from a test to switch the mode. The old module is finalised before the mode
    // changes, and the session and key peers are rebuilt because the old ones hang from the old
    // module peer.
    void open(fake::InitMode mode) {
        module.reset();
        // Must precede the ModulePeer constructor, whose second argument makes it call
        // libInitialize at once.
        fake().initMode = mode;
        module = std::make_unique<ModulePeer>(fakePath(), true);
        session = sessionPeer(slotPeer(module->peer(), 1), 0x100);
        key = objectPeer(session, 0x55);
        // Drops whatever loading and initialising recorded, so index 0 in callOf is the test's own
        // first call.
        fake().calls.clear();
    }
    std::unique_ptr<ModulePeer> module;
    jobject session = nullptr;
    jobject key = nullptr;
};

// The n-th recorded call of fn (the last for n < 0); a failure, not a
// crash, when there is none.
inline fake::Call callOf(const std::string& fn, int n = 0) {
    std::vector<fake::Call> calls = fakeState().callsOf(fn);
    // A negative n counts back from the end: with 3 calls, -1 gives index 2, -3 gives 0, and -4
    // gives -1, which is reported below.
    const long at = n < 0 ? static_cast<long>(calls.size()) + n : n;
    if (at < 0 || at >= static_cast<long>(calls.size())) {
        ADD_FAILURE() << "no call " << n << " of " << fn;
        return {};
    }
    return calls[static_cast<size_t>(at)];
}

// Reads a CK_ULONG in the host's byte order. memcpy lets the offset be unaligned. A word that
// would run past the end reads as 0, so check the size as well where 0 is a valid value.
inline CK_ULONG wordAt(const fake::Bytes& b, size_t at) {
    CK_ULONG v = 0;
    if (at + sizeof v <= b.size()) memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// All or nothing: of 10 bytes, offset 8 with n = 2 gives the last two, but n = 4 gives an empty
// result and not a shortened one.
inline fake::Bytes slice(const fake::Bytes& b, size_t at, size_t n) {
    if (at + n > b.size()) return {};
    return fake::Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

inline fake::Bytes toBytes(const ByteVec& v) { return fake::Bytes(v.begin(), v.end()); }

// n bytes first, first + 1, ...
inline ByteVec run(size_t n, unsigned char first) {
    ByteVec v(n);
    // The cast wraps at 256: run(4, 254) gives 254, 255, 0, 1.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(first + i);
    return v;
}

inline ByteVec concat(ByteVec a, const ByteVec& b) {
    const size_t n = a.size();
    a.resize(n + b.size());
    // The old size n is the offset of the appended part. An empty b is skipped because its data()
    // may be null.
    if (!b.empty()) memcpy(a.data() + n, b.data(), b.size());
    return a;
}

inline jobject jinteger(int v) { return newObject("java/lang/Integer", "(I)V", v); }

inline jobject version(int major, int minor) {
    return newObject("com/zemtra/pkcs11/CK_VERSION", "(II)V", major, minor);
}

inline jobject randomData(jbyteArray client, jbyteArray server) {
    return newObject("com/zemtra/pkcs11/CK_SSL3_RANDOM_DATA", "([B[B)V", client, server);
}

inline jobject keyMatOut(jbyteArray ivClient, jbyteArray ivServer) {
    return newObject("com/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT", "([B[B)V", ivClient, ivServer);
}

inline jobject keyMatParams(int ivBits, jobject random, jobject returned) {
    // The arguments are variadic, so their order and types must follow the signature; nothing
    // converts or checks them.
    return newObject("com/zemtra/pkcs11/CK_SSL3_KEY_MAT_PARAMS",
                     "(IIIZLcom/zemtra/pkcs11/CK_SSL3_RANDOM_DATA;Lcom/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT;)V", 160, 128,
                     ivBits, JNI_TRUE, random, returned);
}

inline jobject masterKeyParams(jobject random, jobject version) {
    return newObject("com/zemtra/pkcs11/CK_SSL3_MASTER_KEY_DERIVE_PARAMS",
                     "(Lcom/zemtra/pkcs11/CK_SSL3_RANDOM_DATA;Lcom/zemtra/pkcs11/CK_VERSION;)V", random, version);
}

// The lengths are passed apart from their arrays, so a test can give a length that disagrees with
// the array.
inline jobject ecdh1(int kdf, int sharedLen, jbyteArray shared, int publicLen, jbyteArray pub) {
    return newObject("com/zemtra/pkcs11/CK_ECDH1_DERIVE_PARAMS", "(II[BI[B)V", kdf, sharedLen, shared, publicLen, pub);
}

inline jobject tlsPrf(jbyteArray seed, jbyteArray label, jbyteArray output) {
    return newObject("com/zemtra/pkcs11/CK_TLS_PRF_PARAMS", "([B[B[B)V", seed, label, output);
}

inline jobject pbe(jbyteArray iv, jbyteArray password, jbyteArray salt, int iterations) {
    return newObject("com/zemtra/pkcs11/PKCS11MechPar_PBE", "([B[B[BI)V", iv, password, salt, iterations);
}

// The signature must be the field's declared type, such as "[B" for a byte[], or the lookup finds
// no field.
inline void setField(jobject obj, const char* name, const char* sig, jobject value, JNIEnv* env = jenv()) {
    jclass c = env->GetObjectClass(obj);
    env->SetObjectField(obj, env->GetFieldID(c, name, sig), value);
}

inline void setIntField(jobject obj, const char* name, int value, JNIEnv* env = jenv()) {
    jclass c = env->GetObjectClass(obj);
    env->SetIntField(obj, env->GetFieldID(c, name, "I"), value);
}

#endif

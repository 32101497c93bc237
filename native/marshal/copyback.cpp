// Copying module results out of the encoded mechanism into Java objects.
#include "marshal/copyback.h"

#include <algorithm>
#include <cstring>

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/peers.h"
#include "marshal/fields.h"

namespace {

// Copies the bytes out instead of dereferencing a T pointer, because `at` need not be aligned for
// T. T must be trivially copyable.
template <typename T>
T readUnaligned(const CK_BYTE* at) {
    T v;
    memcpy(&v, at, sizeof v);
    return v;
}

// The byte[] field `name` of obj (looked up in cls), or null.
jbyteArray arrayField(JNIEnv* env, jobject obj, jclass cls, const char* name) {
    // Null comes back both for a failed lookup and for a field that holds null. The caller tells
    // them apart with ExceptionCheck, and owns the local reference.
    jobject raw = nullptr;
    if (!objectFieldOf(env, obj, cls, name, "[B", &raw)) return nullptr;
    return static_cast<jbyteArray>(raw);
}

}  // namespace

// With a 16-byte array, length 8 copies 8 bytes and length 0 copies 16; with a 4-byte array,
// length 8 copies 4. A negative length copies nothing. The source must hold as many bytes as are
// copied, so 0 is only for a source at least as long as the array.
int decodeByteArray(JNIEnv* env, jbyteArray array, const CK_BYTE* source, int length) {
    const jsize size = env->GetArrayLength(array);
    // Never past the array's end, whatever the caller asked for; only those
    // bytes are written, so the array is never copied whole.
    const jsize n = length == 0 ? size : std::min<jsize>(std::max(length, 0), size);
    if (n > 0) env->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte*>(source));
    // This sees any pending exception, including one raised before the call, so callers should
    // come here with none pending.
    return env->ExceptionCheck() ? 0 : 1;
}

// A null structure or a null pInitVector counts as success with nothing to copy; 0 is kept for
// failures that leave an exception.
int decodePKCS11MechPar_PBE(JNIEnv* env, jobject parameter, const CK_PBE_PARAMS* params) {
    if (params == nullptr || params->pInitVector == nullptr) return 1;
    jfieldID id = instanceField(env, parameter, "iv", "[B");
    if (id == nullptr) return 0;
    LocalRef<jbyteArray> iv(env, static_cast<jbyteArray>(env->GetObjectField(parameter, id)));
    if (!iv || env->GetArrayLength(iv.get()) == 0) return 1;  // nowhere to put it
    // The fixed size bounds the read from pInitVector; a shorter array receives just the first
    // bytes.
    return decodeByteArray(env, iv.get(), params->pInitVector, pbeGeneratedIVSize);
}

// The row decides, not the parameter's class: a kind whose copy belongs after another call returns
// 1 untouched. The owner is passed as null, so a row marked InitOrGenerate must name a copy that
// does without one.
int decodeMechanism(JNIEnv* env, jobject parameter, const MechanismBlock& block) {
    const ParamKindRow& row = block.row();
    if (row.copyAfter != CopyBackAfter::InitOrGenerate) return 1;
    return row.copyBack(env, nullptr, parameter, block);
}

// The counterpart of decodeMechanism for derivations. The owner is handed on because new key peers
// are made from it. The row's function is called without a null test, so a row marked Derive has
// to name one.
int copyBackDerived(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block) {
    const ParamKindRow& row = block.row();
    if (row.copyAfter != CopyBackAfter::Derive) return 1;
    return row.copyBack(env, owner, parameter, block);
}

// A parameter of another class is left alone and reported as success. The cast relies on the block
// having been encoded for a kind whose structure is CK_PBE_PARAMS.
int copyBackPbeIV(JNIEnv* env, jobject, jobject parameter, const MechanismBlock& block) {
    const CK_MECHANISM* mech = block.get();
    if (mech == nullptr || mech->pParameter == nullptr) return 1;
    if (!instanceof(env, parameter, jparams::pbe)) return 1;
    return decodePKCS11MechPar_PBE(env, parameter, static_cast<const CK_PBE_PARAMS*>(mech->pParameter));
}

// Here the Java parameter is itself the byte[], and pParameter points at raw bytes, not at a
// structure. At most moduleIVSize bytes are read, however long the array is.
int copyBackModuleIV(JNIEnv* env, jobject, jobject parameter, const MechanismBlock& block) {
    const CK_MECHANISM* mech = block.get();
    if (mech == nullptr || mech->pParameter == nullptr) return 1;
    if (!instanceof(env, parameter, "[B")) return 1;
    auto array = static_cast<jbyteArray>(parameter);
    if (env->GetArrayLength(array) == 0) return 1;
    return decodeByteArray(env, array, static_cast<const CK_BYTE*>(mech->pParameter), moduleIVSize);
}

// The values go two objects deep: the parameter's `version` field is read first, then the bytes
// are stored in the object it refers to. That object is updated in place and never replaced.
int copyBackClientVersion(JNIEnv* env, jobject, jobject parameter, const MechanismBlock& block) {
    const CK_MECHANISM* mech = block.get();
    if (mech == nullptr || mech->pParameter == nullptr) return 1;
    const auto* params = static_cast<const CK_SSL3_MASTER_KEY_DERIVE_PARAMS*>(mech->pParameter);
    if (params->pVersion == nullptr) return 1;
    if (!instanceof(env, parameter, jparams::masterKey)) return 1;
    LocalRef<jclass> cls(env, findClass(env, jparams::masterKey));
    if (!cls) return 0;
    jobject raw = nullptr;
    if (!objectFieldOf(env, parameter, cls.get(), "version", jparams::versionSig, &raw)) return 0;
    LocalRef<jobject> version(env, raw);
    if (!instanceof(env, version.get(), jparams::version)) return 1;
    LocalRef<jclass> vcls(env, findClass(env, jparams::version));
    if (!vcls) return 0;
    // Both field IDs are resolved before either byte is stored, so a failed lookup cannot leave a
    // new major beside an old minor.
    jfieldID major = classField(env, vcls.get(), "major", "B");
    if (major == nullptr) return 0;
    jfieldID minor = classField(env, vcls.get(), "minor", "B");
    if (minor == nullptr) return 0;
    // The first byte is the major number, the second the minor: 03 01 gives major 3, minor 1.
    const auto* bytes = reinterpret_cast<const CK_BYTE*>(params->pVersion);
    env->SetByteField(version.get(), major, static_cast<jbyte>(bytes[0]));
    env->SetByteField(version.get(), minor, static_cast<jbyte>(bytes[1]));
    return 1;
}

namespace {

// Returns nothing: a failure shows only as a pending exception, which copyBackSSLKeyMatParams
// turns into 0. The work stops at the first failure, and fields stored before it keep their new
// values.
void storeKeyMaterial(JNIEnv* env, jobject owner, jobject parameter, const CK_MECHANISM* mech) {
    if (mech == nullptr || mech->pParameter == nullptr) return;
    const auto* params = static_cast<const CK_SSL3_KEY_MAT_PARAMS*>(mech->pParameter);
    // Kept as a byte pointer, because the members are read by offset through readUnaligned.
    const auto* keyOut = reinterpret_cast<const CK_BYTE*>(params->pReturnedKeyMaterial);
    if (keyOut == nullptr) return;
    if (!instanceof(env, parameter, jparams::keyMat)) return;
    LocalRef<jclass> cls(env, findClass(env, jparams::keyMat));
    if (!cls) return;
    jobject raw = nullptr;
    if (!objectFieldOf(env, parameter, cls.get(), "returnedKeyMaterial", jparams::keyMatOutSig, &raw)) return;
    LocalRef<jobject> returned(env, raw);
    if (!returned) return;
    LocalRef<jclass> outCls(env, findClass(env, jparams::keyMatOut));
    if (!outCls) return;

    // Each IV is ulIVSizeInBits / 8 bytes; an array gets what fits of it.
    const auto ivBytes = static_cast<int>(std::min<CK_ULONG>(params->ulIVSizeInBits >> 3, 1u << 20));
    // Pairs each Java field with the offset of the pointer the module's IV is read through, so one
    // loop serves both directions.
    const struct {
        const char* field;
        size_t pointerAt;
    } ivs[] = {{"ivClient", offsetof(CK_SSL3_KEY_MAT_OUT, pIVClient)},
               {"ivServer", offsetof(CK_SSL3_KEY_MAT_OUT, pIVServer)}};
    for (const auto& iv : ivs) {
        LocalRef<jbyteArray> array(env, arrayField(env, returned.get(), outCls.get(), iv.field));
        // Must come before the null test below, which would otherwise take a failed lookup for an
        // absent array and go on making JNI calls.
        if (env->ExceptionCheck()) return;
        const auto* source = readUnaligned<const CK_BYTE*>(keyOut + iv.pointerAt);
        // The test for ivBytes == 0 is essential: decodeByteArray reads a length of 0 as the whole
        // array and would copy bytes that are no IV. A size of 64 bits gives 8 bytes, but 0 to 7
        // bits give 0 and are skipped here.
        if (!array || source == nullptr || ivBytes == 0 || env->GetArrayLength(array.get()) == 0) continue;
        if (!decodeByteArray(env, array.get(), source, ivBytes)) return;
    }

    // These members are handles held in the structure itself, unlike the IV pointers above, so
    // each is read directly at its offset.
    const struct {
        const char* field;
        size_t handleAt;
    } keys[] = {{"clientMacSecret", offsetof(CK_SSL3_KEY_MAT_OUT, hClientMacSecret)},
                {"serverMacSecret", offsetof(CK_SSL3_KEY_MAT_OUT, hServerMacSecret)},
                {"clientKey", offsetof(CK_SSL3_KEY_MAT_OUT, hClientKey)},
                {"serverKey", offsetof(CK_SSL3_KEY_MAT_OUT, hServerKey)}};
    for (const auto& key : keys) {
        // Resolved before the peer is made, so a missing field creates no peer that nothing would
        // hold.
        jfieldID id = classField(env, outCls.get(), key.field, jparams::objectSig);
        if (id == nullptr) return;
        // A peer for every handle, 0 included.
        LocalRef<jobject> peer(env, newnativeobject(env, owner, readUnaligned<CK_OBJECT_HANDLE>(keyOut + key.handleAt)));
        // No JNI call may follow a failure that left an exception pending.
        if (env->ExceptionCheck()) return;
        // The field now keeps the peer reachable, so the LocalRef may drop its own reference at
        // the end of the pass.
        env->SetObjectField(returned.get(), id, peer.get());
    }
}

}  // namespace

int copyBackSSLKeyMatParams(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block) {
    storeKeyMaterial(env, owner, parameter, block.get());
    return env->ExceptionCheck() ? 0 : 1;
}

namespace {

// `length` bytes from the module's area into the byte[] field `name` of the
// parameter, from its start: only the region the module wrote.
int copyAreaBack(JNIEnv* env, jobject parameter, const char* javaClass, const char* name, const CK_BYTE* area,
                 CK_ULONG length) {
    if (area == nullptr || length == 0) return 1;
    jclass cls = knownClassIfPresent(env, javaClass);
    if (cls == nullptr) return env->ExceptionCheck() ? 0 : 1;
    LocalRef<jbyteArray> array(env, arrayField(env, parameter, cls, name));
    if (!array) return env->ExceptionCheck() ? 0 : 1;
    return decodeByteArray(env, array.get(), area, static_cast<int>(std::min<CK_ULONG>(length, 1u << 20)));
}

}  // namespace

int copyBackGcmMessage(JNIEnv* env, jobject, jobject parameter, const MechanismBlock& block) {
    const CK_MECHANISM* mech = block.get();
    if (mech == nullptr || mech->pParameter == nullptr) return 1;
    const auto* params = static_cast<const CK_GCM_MESSAGE_PARAMS*>(mech->pParameter);
    if (params->ivGenerator != CKG_NO_GENERATE &&
        !copyAreaBack(env, parameter, jparams::gcmMessage, "iv", params->pIv, params->ulIvLen)) {
        return 0;
    }
    return copyAreaBack(env, parameter, jparams::gcmMessage, "tag", params->pTag, (params->ulTagBits + 7) / 8);
}

int copyBackChaChaPolyMessage(JNIEnv* env, jobject, jobject parameter, const MechanismBlock& block) {
    const CK_MECHANISM* mech = block.get();
    if (mech == nullptr || mech->pParameter == nullptr) return 1;
    const auto* params = static_cast<const CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS*>(mech->pParameter);
    if (!copyAreaBack(env, parameter, jparams::chachaPolyMessage, "nonce", params->pNonce, params->ulNonceLen)) {
        return 0;
    }
    return copyAreaBack(env, parameter, jparams::chachaPolyMessage, "tag", params->pTag, poly1305TagSize);
}

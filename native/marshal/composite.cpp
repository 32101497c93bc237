// The composite mechanism parameters: password-based encryption, the SSL 3.0
// / TLS master-key and key-material derivations, and ECDH1 derivation.
// Structures first, their byte areas right behind them in a fixed order,
// nothing padded; the cursor keeps every write inside the sized block.
#include "marshal/composite.h"

#include <cstring>

#include "frame/checktext.h"
#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "marshal/fields.h"
#include "marshal/params.h"
#include "marshal/values.h"

namespace {

// The client and server randoms of a CK_SSL3_RANDOM_DATA, back to back.
int encodeRandoms(JNIEnv* env, jobject random, Cursor& out, CK_SSL3_RANDOM_DATA* info, const CheckSite& site) {
    LocalRef<jclass> cls(env, findClass(env, jparams::randomData));
    if (!cls) return 0;
    info->pClientRandom = out.position();
    if (!copyArrayField(env, random, cls.get(), "clientRandom", out, &info->ulClientRandomLen, site)) return 0;
    info->pServerRandom = out.position();
    return copyArrayField(env, random, cls.get(), "serverRandom", out, &info->ulServerRandomLen, site);
}

// The object field `name` when it holds an instance of `cls`: sizing counted
// its arrays only then. Null in *value otherwise (or with a lookup error).
bool nestedObject(JNIEnv* env, jobject obj, jclass cls, const char* name, const char* sig,
                  const char* nestedClass, jobject* value) {
    *value = nullptr;
    jobject raw = nullptr;
    if (!objectFieldOf(env, obj, cls, name, sig, &raw)) return false;
    if (instanceof(env, raw, nestedClass)) {
        *value = raw;
        return true;
    }
    if (raw != nullptr) env->DeleteLocalRef(raw);
    return true;
}

void storePointer(CK_BYTE* at, const void* p) { memcpy(at, &p, sizeof p); }

// "<mechanism>: <field><what>"
int fieldCheck(JNIEnv* env, const CheckSite& site, const char* field, const char* what) {
    if (env->ExceptionCheck()) return 0;
    CheckText text(env);
    return raiseCheck(env, site, text.subject(site).put(": ").put(field).put(what));
}

// A length field that must lie within the bytes of its array.
int lengthCheck(JNIEnv* env, const CheckSite& site, const char* field, jint value, jsize limit, const char* array) {
    if (env->ExceptionCheck()) return 0;
    CheckText text(env);
    text.subject(site).put(": ").put(field).put(" ").number(value).put(" lies outside 0 to ").number(limit);
    return raiseCheck(env, site, text.put(", the length of ").put(array));
}

}  // namespace

int encodePKCS11MechPar_PBE(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    if (!instanceof(env, parameter, jparams::pbe)) return raiseWrongJavaClass(env, site, jparams::pbe, parameter);
    LocalRef<jclass> cls(env, findClass(env, jparams::pbe));
    if (!cls) return 0;
    auto* s = reinterpret_cast<CK_PBE_PARAMS*>(out.take(sizeof(CK_PBE_PARAMS)));
    if (!taken(env, s)) return 0;
    // The IV area holds the current bytes of iv; the module writes the
    // generated IV over it.
    s->pInitVector = out.position();
    CK_ULONG ivLen = 0;
    if (!copyArrayField(env, parameter, cls.get(), "iv", out, &ivLen, site)) return 0;
    s->pPassword = out.position();
    if (!copyArrayField(env, parameter, cls.get(), "password", out, &s->ulPasswordLen, site)) return 0;
    s->pSalt = out.position();
    if (!copyArrayField(env, parameter, cls.get(), "salt", out, &s->ulSaltLen, site)) return 0;
    if (!intFieldOf(env, parameter, cls.get(), "iterations", &s->ulIteration)) return 0;
    *len = sizeof(CK_PBE_PARAMS);
    return 1;
}

int encodeSSL_MASTER_KEY_DERIVE(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    if (!instanceof(env, parameter, jparams::masterKey)) return raiseWrongJavaClass(env, site, jparams::masterKey, parameter);
    LocalRef<jclass> cls(env, findClass(env, jparams::masterKey));
    if (!cls) return 0;
    jobject raw = nullptr;
    if (!nestedObject(env, parameter, cls.get(), "random_data", jparams::randomDataSig, jparams::randomData,
                      &raw)) {
        return 0;
    }
    LocalRef<jobject> random(env, raw);
    // Without its randoms the object was sized 0: refuse before writing.
    if (!random) return fieldCheck(env, site, "random_data", " is null");

    auto* s = reinterpret_cast<CK_SSL3_MASTER_KEY_DERIVE_PARAMS*>(out.take(sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS)));
    if (!taken(env, s)) return 0;
    if (!encodeRandoms(env, random.get(), out, &s->RandomInfo, site)) return 0;
    CK_BYTE* version = out.take(sizeof(CK_VERSION));
    if (!taken(env, version)) return 0;
    s->pVersion = reinterpret_cast<CK_VERSION*>(version);

    jobject rawVersion = nullptr;
    if (!objectFieldOf(env, parameter, cls.get(), "version", jparams::versionSig, &rawVersion)) return 0;
    LocalRef<jobject> v(env, rawVersion);
    if (instanceof(env, v.get(), jparams::version)) {
        LocalRef<jclass> vcls(env, findClass(env, jparams::version));
        if (!vcls) return 0;
        jbyte major = 0, minor = 0;
        if (!byteFieldOf(env, v.get(), vcls.get(), "major", &major)) return 0;
        if (!byteFieldOf(env, v.get(), vcls.get(), "minor", &minor)) return 0;
        version[0] = static_cast<CK_BYTE>(major);
        version[1] = static_cast<CK_BYTE>(minor);
    }
    *len = sizeof(CK_SSL3_MASTER_KEY_DERIVE_PARAMS);
    return 1;
}

int encodeSSL_KEY_MAT(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    if (!instanceof(env, parameter, jparams::keyMat)) return raiseWrongJavaClass(env, site, jparams::keyMat, parameter);
    LocalRef<jclass> cls(env, findClass(env, jparams::keyMat));
    if (!cls) return 0;
    CK_ULONG macBits = 0, keyBits = 0;
    jint ivBits = 0;
    jbyte exportable = 0;
    if (!intFieldOf(env, parameter, cls.get(), "macSizeInBits", &macBits)) return 0;
    if (!intFieldOf(env, parameter, cls.get(), "keySizeInBits", &keyBits)) return 0;
    if (!rawIntFieldOf(env, parameter, cls.get(), "ivSizeInBits", &ivBits)) return 0;
    if (!byteFieldOf(env, parameter, cls.get(), "exportable", &exportable)) return 0;
    // The module writes two IVs of ivSizeInBits / 8 bytes: only sizes the
    // block keeps room for are let through.
    if (ivBits < 0 || ivBits > maxIVSizeInBits) {
        CheckText text(env);
        text.subject(site).put(": ivSizeInBits ").number(ivBits).put(" lies outside 0 to ").number(maxIVSizeInBits);
        return raiseCheck(env, site, text);
    }

    jobject raw = nullptr;
    if (!nestedObject(env, parameter, cls.get(), "randomData", jparams::randomDataSig, jparams::randomData, &raw)) {
        return 0;
    }
    LocalRef<jobject> random(env, raw);
    if (!random) return fieldCheck(env, site, "randomData", " is null");
    if (!nestedObject(env, parameter, cls.get(), "returnedKeyMaterial", jparams::keyMatOutSig, jparams::keyMatOut,
                      &raw)) {
        return 0;
    }
    LocalRef<jobject> returned(env, raw);
    if (!returned) return fieldCheck(env, site, "returnedKeyMaterial", " is null");  // sized 0 without it

    auto* s = reinterpret_cast<CK_SSL3_KEY_MAT_PARAMS*>(out.take(sizeof(CK_SSL3_KEY_MAT_PARAMS)));
    if (!taken(env, s)) return 0;
    s->ulMacSizeInBits = macBits;
    s->ulKeySizeInBits = keyBits;
    s->ulIVSizeInBits = toCkUlong(ivBits);
    s->bIsExport = static_cast<CK_BBOOL>(exportable);
    if (!encodeRandoms(env, random.get(), out, &s->RandomInfo, site)) return 0;

    // The CK_SSL3_KEY_MAT_OUT follows the randoms at any alignment: its
    // members are written as bytes. The handles stay 0 for the module.
    CK_BYTE* keyOut = out.take(sizeof(CK_SSL3_KEY_MAT_OUT));
    if (!taken(env, keyOut)) return 0;
    s->pReturnedKeyMaterial = reinterpret_cast<CK_SSL3_KEY_MAT_OUT*>(keyOut);
    CK_BYTE* ivClient = keyOut + sizeof(CK_SSL3_KEY_MAT_OUT);
    CK_BYTE* ivServer = ivClient + (static_cast<CK_ULONG>(ivBits) >> 3);
    storePointer(keyOut + offsetof(CK_SSL3_KEY_MAT_OUT, pIVClient), ivClient);
    storePointer(keyOut + offsetof(CK_SSL3_KEY_MAT_OUT, pIVServer), ivServer);
    *len = sizeof(CK_SSL3_KEY_MAT_PARAMS);
    return 1;
}

int encodedECDH1_DERIVE(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, const CheckSite& site) {
    if (!instanceof(env, parameter, jparams::ecdh1)) return raiseWrongJavaClass(env, site, jparams::ecdh1, parameter);
    LocalRef<jclass> cls(env, findClass(env, jparams::ecdh1));
    if (!cls) return 0;
    CK_ULONG kdf = 0;
    jint sharedLen = 0, publicLen = 0;
    jobject raw = nullptr;
    if (!intFieldOf(env, parameter, cls.get(), "kdf", &kdf)) return 0;
    if (!rawIntFieldOf(env, parameter, cls.get(), "sharedDataLen", &sharedLen)) return 0;
    if (!objectFieldOf(env, parameter, cls.get(), "sharedData", "[B", &raw)) return 0;
    LocalRef<jobject> shared(env, raw);
    if (!rawIntFieldOf(env, parameter, cls.get(), "publicDataLen", &publicLen)) return 0;
    if (!objectFieldOf(env, parameter, cls.get(), "publicData", "[B", &raw)) return 0;
    LocalRef<jobject> pub(env, raw);
    // The module reads these lengths: never more than the bytes copied.
    if (sharedLen < 0 || sharedLen > arrayLength(env, shared.get())) {
        return lengthCheck(env, site, "sharedDataLen", sharedLen, arrayLength(env, shared.get()), "sharedData");
    }
    if (publicLen < 0 || publicLen > arrayLength(env, pub.get())) {
        return lengthCheck(env, site, "publicDataLen", publicLen, arrayLength(env, pub.get()), "publicData");
    }

    auto* s = reinterpret_cast<CK_ECDH1_DERIVE_PARAMS*>(out.take(sizeof(CK_ECDH1_DERIVE_PARAMS)));
    if (!taken(env, s)) return 0;
    s->kdf = kdf;
    s->ulSharedDataLen = toCkUlong(sharedLen);
    s->pSharedData = nullptr;
    if (sharedLen != 0) {
        // The whole array is copied; the public data starts sharedDataLen
        // bytes on, over whatever of the array lies beyond that.
        s->pSharedData = out.position();
        Cursor area = out.rest();
        CK_ULONG copied = 0;
        if (!encodeByteArray(env, shared.get(), area, &copied, site)) return 0;
        out.take(static_cast<size_t>(sharedLen));  // fits: the copy above did
    }
    s->ulPublicDataLen = toCkUlong(publicLen);
    s->pPublicData = out.position();
    CK_ULONG copied = 0;
    if (!encodeByteArray(env, pub.get(), out, &copied, site)) return 0;
    *len = sizeof(CK_ECDH1_DERIVE_PARAMS);
    return 1;
}

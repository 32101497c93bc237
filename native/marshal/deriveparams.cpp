// The parameters of the newer key derivations: derivation from a data
// string, derivation by encryption of data, and PBKDF2. The PBKDF2
// password is a secret: the block's copy of it dies with the block, which
// is wiped whatever the call's outcome.
#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/peers.h"
#include "marshal/fields.h"
#include "marshal/kindencoders.h"
#include "marshal/params.h"

namespace {


// Derivation by encryption: the IV fills the structure's own array, the
// data follows the structure.
template <typename Params>
int encodeCbcEncryptData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, const CheckSite& site) {
    auto* s = takeStruct<Params>(env, out);
    if (s == nullptr) return 0;
    if (!copyFixedField(env, parameter, cls, "iv", s->iv, sizeof s->iv, site)) return 0;
    return copyAreaField(env, parameter, cls, "data", NullArray::Refused, out, &s->pData, &s->length, site);
}

}  // namespace

int encodeKeyDerivationStringData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*,
                                  MechanismBlock& block) {
    auto* s = takeStruct<CK_KEY_DERIVATION_STRING_DATA>(env, out);
    if (s == nullptr) return 0;
    return copyAreaField(env, parameter, cls, "data", NullArray::Refused, out, &s->pData, &s->ulLen, block.check());
}

int encodeAesCbcEncryptData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    return encodeCbcEncryptData<CK_AES_CBC_ENCRYPT_DATA_PARAMS>(env, parameter, cls, out, block.check());
}

int encodeDesCbcEncryptData(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    return encodeCbcEncryptData<CK_DES_CBC_ENCRYPT_DATA_PARAMS>(env, parameter, cls, out, block.check());
}

// The structure, the password length word, then the salt source data, the
// PRF data and the password.
int encodePbkdf2Params(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    CK_ULONG saltSource = 0, iterations = 0, prf = 0;
    if (!intFieldOf(env, parameter, cls, "saltSource", &saltSource)) return 0;
    if (!intFieldOf(env, parameter, cls, "iterations", &iterations)) return 0;
    if (!intFieldOf(env, parameter, cls, "prf", &prf)) return 0;
    auto* s = takeStruct<CK_PKCS5_PBKD2_PARAMS>(env, out);
    if (s == nullptr) return 0;
    auto* passwordLen = takeStruct<CK_ULONG>(env, out);
    if (passwordLen == nullptr) return 0;
    *passwordLen = 0;
    s->saltSource = saltSource;
    s->iterations = iterations;
    s->prf = prf;
    s->ulPasswordLen = passwordLen;
    if (!copyAreaField(env, parameter, cls, "saltSourceData", NullArray::NullPointer, out, &s->pSaltSourceData,
                       &s->ulSaltSourceDataLen, block.check())) {
        return 0;
    }
    if (!copyAreaField(env, parameter, cls, "prfData", NullArray::NullPointer, out, &s->pPrfData,
                       &s->ulPrfDataLen, block.check())) {
        return 0;
    }
    // The block is wiped when it dies, the password with it.
    return copyAreaField(env, parameter, cls, "password", NullArray::Refused, out, &s->pPassword, passwordLen,
                         block.check());
}

// The salt and the info follow the structure; a salt key is its handle.
int encodeHkdfParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    jboolean extract = JNI_FALSE, expand = JNI_FALSE;
    CK_ULONG prf = 0, saltType = 0;
    if (!booleanFieldOf(env, parameter, cls, "extract", &extract)) return 0;
    if (!booleanFieldOf(env, parameter, cls, "expand", &expand)) return 0;
    if (!intFieldOf(env, parameter, cls, "prfHashMechanism", &prf)) return 0;
    if (!intFieldOf(env, parameter, cls, "saltType", &saltType)) return 0;
    jobject raw = nullptr;
    if (!objectFieldOf(env, parameter, cls, "saltKey", jparams::objectSig, &raw)) return 0;
    LocalRef<jobject> saltKey(env, raw);
    CK_OBJECT_HANDLE saltHandle = 0;
    if (saltKey) {
        saltHandle = getObjectHandle(env, saltKey.get());
        if (env->ExceptionCheck()) return 0;
    }
    auto* s = takeStruct<CK_HKDF_PARAMS>(env, out);
    if (s == nullptr) return 0;
    s->bExtract = extract == JNI_TRUE ? CK_TRUE : CK_FALSE;
    s->bExpand = expand == JNI_TRUE ? CK_TRUE : CK_FALSE;
    s->prfHashMechanism = prf;
    s->ulSaltType = saltType;
    s->hSaltKey = saltHandle;
    if (!copyAreaField(env, parameter, cls, "salt", NullArray::NullPointer, out, &s->pSalt, &s->ulSaltLen,
                       block.check())) {
        return 0;
    }
    return copyAreaField(env, parameter, cls, "info", NullArray::NullPointer, out, &s->pInfo, &s->ulInfoLen,
                         block.check());
}

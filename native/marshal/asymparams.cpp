// The parameters of RSA-PSS, RSA-OAEP and EdDSA. An optional byte area
// given as null becomes a null pointer with length 0.
#include <cstring>

#include "frame/convert.h"
#include "frame/exception.h"
#include "marshal/fields.h"
#include "marshal/kindencoders.h"
#include "marshal/params.h"

// The three fields are read before any room is taken, so a failed lookup returns 0 with the cursor
// unmoved. The structure holds no pointers, so nothing follows it in the block, and the length
// argument is left untouched.
int encodeRsaPssParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock&) {
    CK_ULONG hashAlg = 0, mgf = 0, sLen = 0;
    if (!intFieldOf(env, parameter, cls, "hashAlg", &hashAlg)) return 0;
    if (!intFieldOf(env, parameter, cls, "mgf", &mgf)) return 0;
    if (!intFieldOf(env, parameter, cls, "sLen", &sLen)) return 0;
    auto* s = takeStruct<CK_RSA_PKCS_PSS_PARAMS>(env, out);
    if (s == nullptr) return 0;
    s->hashAlg = hashAlg;
    s->mgf = mgf;
    s->sLen = sLen;
    return 1;
}

// Taking the structure first moves the cursor past it, so the source bytes land directly behind
// it.
int encodeRsaOaepParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    CK_ULONG hashAlg = 0, mgf = 0, source = 0;
    if (!intFieldOf(env, parameter, cls, "hashAlg", &hashAlg)) return 0;
    if (!intFieldOf(env, parameter, cls, "mgf", &mgf)) return 0;
    if (!intFieldOf(env, parameter, cls, "source", &source)) return 0;
    auto* s = takeStruct<CK_RSA_PKCS_OAEP_PARAMS>(env, out);
    if (s == nullptr) return 0;
    s->hashAlg = hashAlg;
    s->mgf = mgf;
    s->source = source;
    // pSourceData is an untyped pointer, while copyAreaField fills a CK_BYTE_PTR, so the address
    // goes through this local.
    CK_BYTE_PTR data = nullptr;
    if (!copyAreaField(env, parameter, cls, "sourceData", NullArray::NullPointer, out, &data, &s->ulSourceDataLen,
                       block.check())) {
        return 0;
    }
    s->pSourceData = data;
    return 1;
}

// A null parameter is none at all (the row says so).
int encodeEdDsaParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    jboolean phFlag = JNI_FALSE;
    if (!booleanFieldOf(env, parameter, cls, "phFlag", &phFlag)) return 0;
    auto* s = takeStruct<CK_EDDSA_PARAMS>(env, out);
    if (s == nullptr) return 0;
    memset(s, 0, sizeof *s);  // the padding behind phFlag too
    s->phFlag = phFlag == JNI_TRUE ? CK_TRUE : CK_FALSE;
    return copyAreaField(env, parameter, cls, "contextData", NullArray::NullPointer, out, &s->pContextData,
                         &s->ulContextDataLen, block.check());
}

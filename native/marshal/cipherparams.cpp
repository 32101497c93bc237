// The parameters of the newer symmetric ciphers: AES-GCM, AES-CCM, AES-CTR
// and the initial value of AES key wrap. Structures first, the byte areas
// right behind them; lengths that describe an array come from the array,
// and the bit counts that must fit it are range-checked.
#include "frame/convert.h"
#include "frame/exception.h"
#include "marshal/fields.h"
#include "marshal/kindencoders.h"
#include "marshal/params.h"
#include "marshal/values.h"

namespace {

constexpr int paramInvalid = CKR_MECHANISM_PARAM_INVALID;

}  // namespace

int encodeGcmParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock&) {
    jint ivBits = 0, tagBits = 0;
    if (!rawIntFieldOf(env, parameter, cls, "ivBits", &ivBits)) return 0;
    if (!rawIntFieldOf(env, parameter, cls, "tagBits", &tagBits)) return 0;
    auto* s = takeStruct<CK_GCM_PARAMS>(env, out);
    if (s == nullptr) return 0;
    if (!copyAreaField(env, parameter, cls, "iv", NullArray::Refused, out, &s->pIv, &s->ulIvLen, paramInvalid)) {
        return 0;
    }
    if (!copyAreaField(env, parameter, cls, "aad", NullArray::NullPointer, out, &s->pAAD, &s->ulAADLen,
                       paramInvalid)) {
        return 0;
    }
    // The IV bits the module hashes must lie inside the IV it is given.
    if (ivBits < 0 || static_cast<CK_ULONG>(ivBits) > 8 * s->ulIvLen) return raiseRv(env, paramInvalid);
    if (tagBits < 0 || tagBits > 128) return raiseRv(env, paramInvalid);
    s->ulIvBits = toCkUlong(ivBits);
    s->ulTagBits = toCkUlong(tagBits);
    return 1;
}

int encodeCcmParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock&) {
    CK_ULONG dataLen = 0, macLen = 0;
    if (!intFieldOf(env, parameter, cls, "dataLen", &dataLen)) return 0;
    if (!intFieldOf(env, parameter, cls, "macLen", &macLen)) return 0;
    auto* s = takeStruct<CK_CCM_PARAMS>(env, out);
    if (s == nullptr) return 0;
    s->ulDataLen = dataLen;
    if (!copyAreaField(env, parameter, cls, "nonce", NullArray::Refused, out, &s->pNonce, &s->ulNonceLen,
                       paramInvalid)) {
        return 0;
    }
    if (!copyAreaField(env, parameter, cls, "aad", NullArray::NullPointer, out, &s->pAAD, &s->ulAADLen,
                       paramInvalid)) {
        return 0;
    }
    s->ulMACLen = macLen;
    return 1;
}

int encodeAesCtrParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock&) {
    jint counterBits = 0;
    if (!rawIntFieldOf(env, parameter, cls, "counterBits", &counterBits)) return 0;
    // The counter is part of the 128-bit block.
    if (counterBits < 1 || counterBits > 128) return raiseRv(env, paramInvalid);
    auto* s = takeStruct<CK_AES_CTR_PARAMS>(env, out);
    if (s == nullptr) return 0;
    s->ulCounterBits = toCkUlong(counterBits);
    return copyFixedField(env, parameter, cls, "cb", s->cb, sizeof s->cb, paramInvalid);
}

// The initial value as given, or none at all: modules refuse a pointer with
// length 0 where they expect the default value.
int encodeKeyWrapIV(JNIEnv* env, jobject parameter, jclass, Cursor& out, CK_ULONG* len, MechanismBlock& block) {
    if (parameter == nullptr) {
        block.get()->pParameter = nullptr;
        return 1;
    }
    return encodeByteArray(env, parameter, out, len, paramInvalid);
}

// The parameters of the newer symmetric ciphers: AES-GCM, AES-CCM and
// AES-CTR (the initial value of AES key wrap is a plain byte[]). Structures
// first, the byte areas right behind them; lengths that describe an array
// come from the array, and the bit counts that must fit it are range-checked.
#include "frame/checktext.h"
#include "frame/convert.h"
#include "frame/exception.h"
#include "marshal/fields.h"
#include "marshal/kindencoders.h"
#include "marshal/params.h"

namespace {

// A bit count outside the range its structure allows.
int bitsCheck(JNIEnv* env, const CheckSite& site, const char* field, jint value, long long most, const char* limit,
              long long least = 0) {
    CheckText text(env);
    text.subject(site).put(": ").put(field).put(" ").number(value).put(" lies outside ").number(least).put(" to ");
    return raiseCheck(env, site, text.number(most).put(limit));
}

}  // namespace

int encodeGcmParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    jint ivBits = 0, tagBits = 0;
    if (!rawIntFieldOf(env, parameter, cls, "ivBits", &ivBits)) return 0;
    if (!rawIntFieldOf(env, parameter, cls, "tagBits", &tagBits)) return 0;
    auto* s = takeStruct<CK_GCM_PARAMS>(env, out);
    if (s == nullptr) return 0;
    if (!copyAreaField(env, parameter, cls, "iv", NullArray::Refused, out, &s->pIv, &s->ulIvLen, block.check())) {
        return 0;
    }
    if (!copyAreaField(env, parameter, cls, "aad", NullArray::NullPointer, out, &s->pAAD, &s->ulAADLen,
                       block.check())) {
        return 0;
    }
    // The IV bits the module hashes must lie inside the IV it is given.
    if (ivBits < 0 || static_cast<CK_ULONG>(ivBits) > 8 * s->ulIvLen) {
        return bitsCheck(env, block.check(), "ivBits", ivBits, static_cast<long long>(8 * s->ulIvLen), ", the bits of iv");
    }
    if (tagBits < 0 || tagBits > 128) return bitsCheck(env, block.check(), "tagBits", tagBits, 128, "");
    s->ulIvBits = toCkUlong(ivBits);
    s->ulTagBits = toCkUlong(tagBits);
    return 1;
}

int encodeCcmParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    CK_ULONG dataLen = 0, macLen = 0;
    if (!intFieldOf(env, parameter, cls, "dataLen", &dataLen)) return 0;
    if (!intFieldOf(env, parameter, cls, "macLen", &macLen)) return 0;
    auto* s = takeStruct<CK_CCM_PARAMS>(env, out);
    if (s == nullptr) return 0;
    s->ulDataLen = dataLen;
    if (!copyAreaField(env, parameter, cls, "nonce", NullArray::Refused, out, &s->pNonce, &s->ulNonceLen,
                       block.check())) {
        return 0;
    }
    if (!copyAreaField(env, parameter, cls, "aad", NullArray::NullPointer, out, &s->pAAD, &s->ulAADLen,
                       block.check())) {
        return 0;
    }
    s->ulMACLen = macLen;
    return 1;
}

int encodeAesCtrParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    jint counterBits = 0;
    if (!rawIntFieldOf(env, parameter, cls, "counterBits", &counterBits)) return 0;
    // The counter is part of the 128-bit block.
    if (counterBits < 1 || counterBits > 128) return bitsCheck(env, block.check(), "counterBits", counterBits, 128, "", 1);
    auto* s = takeStruct<CK_AES_CTR_PARAMS>(env, out);
    if (s == nullptr) return 0;
    s->ulCounterBits = toCkUlong(counterBits);
    return copyFixedField(env, parameter, cls, "cb", s->cb, sizeof s->cb, block.check());
}

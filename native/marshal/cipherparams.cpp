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

namespace {

// A bit count of a field that must lie inside the bits of the array it describes.
int bitsWithin(JNIEnv* env, const CheckSite& site, const char* field, jint bits, CK_ULONG bytes, const char* limit,
               long long most = -1) {
    long long top = static_cast<long long>(8 * bytes);
    if (most >= 0 && most < top) top = most;
    if (bits >= 0 && bits <= top) return 1;
    return bitsCheck(env, site, field, bits, top, limit);
}

}  // namespace

// The IV and tag areas are the arrays' lengths: the module writes a
// generated IV over the first and the tag into the second.
int encodeGcmMessageParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    jint ivFixedBits = 0, tagBits = 0;
    CK_ULONG generator = 0;
    if (!rawIntFieldOf(env, parameter, cls, "ivFixedBits", &ivFixedBits)) return 0;
    if (!intFieldOf(env, parameter, cls, "ivGenerator", &generator)) return 0;
    if (!rawIntFieldOf(env, parameter, cls, "tagBits", &tagBits)) return 0;
    auto* s = takeStruct<CK_GCM_MESSAGE_PARAMS>(env, out);
    if (s == nullptr) return 0;
    if (!copyAreaField(env, parameter, cls, "iv", NullArray::Refused, out, &s->pIv, &s->ulIvLen, block.check())) {
        return 0;
    }
    CK_ULONG tagLen = 0;
    if (!copyAreaField(env, parameter, cls, "tag", NullArray::Refused, out, &s->pTag, &tagLen, block.check())) {
        return 0;
    }
    if (!bitsWithin(env, block.check(), "ivFixedBits", ivFixedBits, s->ulIvLen, ", the bits of iv")) return 0;
    if (!bitsWithin(env, block.check(), "tagBits", tagBits, tagLen, ", the bits of tag (128 at most)", 128)) return 0;
    s->ulIvFixedBits = toCkUlong(ivFixedBits);
    s->ivGenerator = generator;
    s->ulTagBits = toCkUlong(tagBits);
    return 1;
}

int encodeChaCha20Params(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    jint counterBits = 0, nonceBits = 0;
    if (!rawIntFieldOf(env, parameter, cls, "blockCounterBits", &counterBits)) return 0;
    if (!rawIntFieldOf(env, parameter, cls, "nonceBits", &nonceBits)) return 0;
    auto* s = takeStruct<CK_CHACHA20_PARAMS>(env, out);
    if (s == nullptr) return 0;
    CK_ULONG counterLen = 0, nonceLen = 0;
    if (!copyAreaField(env, parameter, cls, "blockCounter", NullArray::Refused, out, &s->pBlockCounter, &counterLen,
                       block.check())) {
        return 0;
    }
    if (!copyAreaField(env, parameter, cls, "nonce", NullArray::Refused, out, &s->pNonce, &nonceLen, block.check())) {
        return 0;
    }
    if (!bitsWithin(env, block.check(), "blockCounterBits", counterBits, counterLen, ", the bits of blockCounter")) {
        return 0;
    }
    if (!bitsWithin(env, block.check(), "nonceBits", nonceBits, nonceLen, ", the bits of nonce")) return 0;
    s->blockCounterBits = toCkUlong(counterBits);
    s->ulNonceBits = toCkUlong(nonceBits);
    return 1;
}

int encodeChaChaPolyParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    auto* s = takeStruct<CK_SALSA20_CHACHA20_POLY1305_PARAMS>(env, out);
    if (s == nullptr) return 0;
    if (!copyAreaField(env, parameter, cls, "nonce", NullArray::Refused, out, &s->pNonce, &s->ulNonceLen,
                       block.check())) {
        return 0;
    }
    return copyAreaField(env, parameter, cls, "aad", NullArray::NullPointer, out, &s->pAAD, &s->ulAADLen,
                         block.check());
}

// The module writes the 16-byte tag at pTag: the array must hold exactly that.
int encodeChaChaPolyMessageParams(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*,
                                  MechanismBlock& block) {
    auto* s = takeStruct<CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS>(env, out);
    if (s == nullptr) return 0;
    if (!copyAreaField(env, parameter, cls, "nonce", NullArray::Refused, out, &s->pNonce, &s->ulNonceLen,
                       block.check())) {
        return 0;
    }
    CK_ULONG tagLen = 0;
    if (!copyAreaField(env, parameter, cls, "tag", NullArray::Refused, out, &s->pTag, &tagLen, block.check())) {
        return 0;
    }
    if (tagLen == static_cast<CK_ULONG>(poly1305TagSize)) return 1;
    CheckText text(env);
    text.subject(block.check()).put(": tag takes ").number(poly1305TagSize).put(" bytes, got ");
    return raiseCheck(env, block.check(), text.number(static_cast<long long>(tagLen)));
}

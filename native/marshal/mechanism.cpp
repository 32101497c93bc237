// encodeMechanism and the encoders of the simple parameter kinds. The kind
// comes from mechpartypes, never from the Java object's class; the object
// then has to be of the class that kind expects.
#include "marshal/mechanism.h"

#include <cstring>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "marshal/composite.h"
#include "marshal/fields.h"
#include "marshal/mechtable.h"
#include "marshal/params.h"
#include "marshal/sizes.h"
#include "marshal/values.h"

namespace {

constexpr const char* noSpaceMessage = "no space for encoded mechanism / parameter!";
constexpr const char* unknownKindMessage = "unknown mechanism parameter type!";
constexpr const char* notImplementedMessage = "parameter encoding not yet implemented!";

// Bytes the module may write beyond the areas that the Java arrays sized:
// a generated PBE IV (8 bytes from pInitVector), a kind-14 IV (24 bytes
// from pParameter), the two key-material IVs (ulIVSizeInBits / 8 each).
size_t moduleRoom(int kind) {
    switch (kind) {
        case 13: return 8;
        case 14: return 24;
        case 25:
        case 26: return 2 * (maxIVSizeInBits / 8);
        default: return 0;
    }
}

long long layoutSizeOf(JNIEnv* env, jobject parameter) {
    const int size = mechSize(env, parameter);
    return size >= 0 ? size : 0;
}

int wrongClass(JNIEnv* env) { return raiseRv(env, CKR_MECHANISM_PARAM_INVALID); }

void storeWord(CK_BYTE* at, CK_ULONG v) { memcpy(at, &v, sizeof v); }

// Reads the int field `name` (looked up in cls) widened with its sign, and
// writes it as the next CK_ULONG of the structure.
int putIntField(JNIEnv* env, jobject parameter, jclass cls, const char* name, Cursor& out) {
    CK_ULONG value = 0;
    if (!intFieldOf(env, parameter, cls, name, &value)) return 0;
    CK_BYTE* p = out.take(sizeof(CK_ULONG));
    if (!taken(env, p)) return 0;
    storeWord(p, value);
    return 1;
}

// Kind 6: a key handle.
int encodeNativePKCS11Object(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len) {
    if (!instanceof(env, parameter, jnames::nativeObject)) return wrongClass(env);
    LocalRef<jclass> cls(env, findClass(env, jnames::nativeObject));
    if (!cls) return 0;
    jlong handle = 0;
    if (!longFieldOf(env, parameter, cls.get(), "objectID64", &handle)) return 0;
    CK_BYTE* p = out.take(sizeof(CK_OBJECT_HANDLE));
    if (!taken(env, p)) return 0;
    storeWord(p, static_cast<CK_OBJECT_HANDLE>(handle));
    *len = sizeof(CK_OBJECT_HANDLE);
    return 1;
}

// Kind 7, and the base of kinds 8 and 9: ulEffectiveBits.
int encodePKCS11MechPar_RC2(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len) {
    if (!instanceof(env, parameter, jparams::rc2)) return wrongClass(env);
    LocalRef<jclass> base(env, findClass(env, jparams::rc2));
    if (!base) return 0;
    if (!putIntField(env, parameter, base.get(), "bits", out)) return 0;
    *len = sizeof(CK_RC2_PARAMS);
    return 1;
}

// Kind 8: the IV fills the structure's own 8-byte array; a longer one does
// not fit and is refused, a shorter or null one leaves the rest zero.
int encodePKCS11MechPar_RC2_CBC(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len) {
    if (!instanceof(env, parameter, jparams::rc2Cbc)) return wrongClass(env);
    if (!encodePKCS11MechPar_RC2(env, parameter, out, len)) return 0;
    LocalRef<jclass> cls(env, findClass(env, jparams::rc2Cbc));
    if (!cls) return 0;
    jobject raw = nullptr;
    if (!objectFieldOf(env, parameter, cls.get(), "iv", "[B", &raw)) return 0;
    LocalRef<jobject> iv(env, raw);
    constexpr size_t ivSize = sizeof(CK_RC2_CBC_PARAMS::iv);
    if (arrayLength(env, iv.get()) > static_cast<jsize>(ivSize)) return wrongClass(env);
    CK_BYTE* area = out.take(ivSize);
    if (!taken(env, area)) return 0;
    memset(area, 0, ivSize);
    Cursor ivArea(area, ivSize);
    CK_ULONG copied = 0;
    if (!encodeByteArray(env, iv.get(), ivArea, &copied, CKR_MECHANISM_PARAM_INVALID)) return 0;
    *len = sizeof(CK_RC2_CBC_PARAMS);
    return 1;
}

// Kind 9: ulEffectiveBits, ulMacLength.
int encodePKCS11MechPar_RC2_GENMAC(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len) {
    if (!instanceof(env, parameter, jparams::rc2GenMac)) return wrongClass(env);
    if (!encodePKCS11MechPar_RC2(env, parameter, out, len)) return 0;
    LocalRef<jclass> cls(env, findClass(env, jparams::rc2GenMac));
    if (!cls) return 0;
    if (!putIntField(env, parameter, cls.get(), "macLength", out)) return 0;
    *len = sizeof(CK_RC2_MAC_GENERAL_PARAMS);
    return 1;
}

// Kind 10, and the base of kinds 11 and 12: ulWordsize, ulRounds.
int encodePKCS11MechPar_RC5(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len) {
    if (!instanceof(env, parameter, jparams::rc5)) return wrongClass(env);
    LocalRef<jclass> base(env, findClass(env, jparams::rc5));
    if (!base) return 0;
    if (!putIntField(env, parameter, base.get(), "wordSize", out)) return 0;
    if (!putIntField(env, parameter, base.get(), "rounds", out)) return 0;
    *len = sizeof(CK_RC5_PARAMS);
    return 1;
}

// Kind 11: pIv points at the IV bytes right behind the structure.
int encodePKCS11MechPar_RC5_CBC(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len) {
    if (!instanceof(env, parameter, jparams::rc5Cbc)) return wrongClass(env);
    CK_BYTE* start = out.position();
    if (!encodePKCS11MechPar_RC5(env, parameter, out, len)) return 0;
    if (!taken(env, out.take(sizeof(CK_RC5_CBC_PARAMS) - sizeof(CK_RC5_PARAMS)))) return 0;
    auto* s = reinterpret_cast<CK_RC5_CBC_PARAMS*>(start);
    s->pIv = out.position();
    s->ulIvLen = 0;
    LocalRef<jclass> cls(env, findClass(env, jparams::rc5Cbc));
    if (!cls) return 0;
    if (!copyArrayField(env, parameter, cls.get(), "iv", out, &s->ulIvLen, CKR_MECHANISM_PARAM_INVALID)) return 0;
    *len = sizeof(CK_RC5_CBC_PARAMS);
    return 1;
}

// Kind 12: ulWordsize, ulRounds, ulMacLength.
int encodePKCS11MechPar_RC5_GENMAC(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len) {
    if (!instanceof(env, parameter, jparams::rc5GenMac)) return wrongClass(env);
    if (!encodePKCS11MechPar_RC5(env, parameter, out, len)) return 0;
    LocalRef<jclass> cls(env, findClass(env, jparams::rc5GenMac));
    if (!cls) return 0;
    if (!putIntField(env, parameter, cls.get(), "macLength", out)) return 0;
    *len = sizeof(CK_RC5_MAC_GENERAL_PARAMS);
    return 1;
}

// Kind 17: major, minor.
int encodeCK_VERSION(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len) {
    if (!instanceof(env, parameter, jparams::version)) return wrongClass(env);
    LocalRef<jclass> cls(env, findClass(env, jparams::version));
    if (!cls) return 0;
    jbyte major = 0, minor = 0;
    if (!byteFieldOf(env, parameter, cls.get(), "major", &major)) return 0;
    if (!byteFieldOf(env, parameter, cls.get(), "minor", &minor)) return 0;
    CK_BYTE* p = out.take(sizeof(CK_VERSION));
    if (!taken(env, p)) return 0;
    p[0] = static_cast<CK_BYTE>(major);
    p[1] = static_cast<CK_BYTE>(minor);
    *len = sizeof(CK_VERSION);
    return 1;
}

// Kind 28: seed and label copied behind the structure, then the output
// area; the wanted output length lives in the MechanismBlock's own words.
int encodeTLS_PRF(JNIEnv* env, jobject parameter, Cursor& out, CK_ULONG* len, CK_ULONG* outputLen) {
    if (!instanceof(env, parameter, jparams::tlsPrf)) return wrongClass(env);
    LocalRef<jclass> cls(env, findClass(env, jparams::tlsPrf));
    if (!cls) return 0;
    auto* s = reinterpret_cast<CK_TLS_PRF_PARAMS*>(out.take(sizeof(CK_TLS_PRF_PARAMS)));
    if (!taken(env, s)) return 0;
    s->pSeed = out.position();
    if (!copyArrayField(env, parameter, cls.get(), "seed", out, &s->ulSeedLen, CKR_MECHANISM_PARAM_INVALID)) return 0;
    s->pLabel = out.position();
    if (!copyArrayField(env, parameter, cls.get(), "label", out, &s->ulLabelLen, CKR_MECHANISM_PARAM_INVALID)) return 0;
    jobject raw = nullptr;
    if (!objectFieldOf(env, parameter, cls.get(), "output", "[B", &raw)) return 0;
    LocalRef<jobject> output(env, raw);
    const auto wanted = static_cast<size_t>(arrayLength(env, output.get()));
    s->pOutput = out.position();
    if (!taken(env, out.take(wanted))) return 0;
    outputLen[0] = wanted;
    outputLen[1] = wanted;
    s->pulOutputLen = &outputLen[0];
    *len = sizeof(CK_TLS_PRF_PARAMS);
    return 1;
}

}  // namespace

MechanismBlock::MechanismBlock(JNIEnv* env, jint mechanism, jobject parameter)
    : kind_(mechpartype(mechanism)),
      layoutSize_(static_cast<size_t>(layoutSizeOf(env, parameter))),
      block_(static_cast<long long>(layoutSize_ + moduleRoom(kind_))) {}

int encodeMechanism(JNIEnv* env, jint mechanism, jobject parameter, MechanismBlock& block) {
    // Sizing may have left a lookup error of the JVM pending: nothing more is asked of it.
    if (env->ExceptionCheck()) return 0;
    CK_MECHANISM* mech = block.get();
    if (mech == nullptr) return raiseMessage(env, noSpaceMessage);
    Cursor layout = block.layout();
    if (layout.take(sizeof(CK_MECHANISM)) == nullptr) return raiseMessage(env, noSpaceMessage);
    mech->mechanism = toCkUlong(mechanism);
    mech->pParameter = layout.position();
    mech->ulParameterLen = 0;
    Cursor param = layout.rest();
    CK_ULONG* len = &mech->ulParameterLen;
    constexpr int code = CKR_MECHANISM_PARAM_INVALID;

    const int kind = block.kind();
    switch (kind) {
        case 0:
            if (parameter != nullptr) return wrongClass(env);
            mech->pParameter = nullptr;
            return 1;
        case 1:
        case 2:
            return encodeInteger(env, parameter, param, len, code);
        case 3:
        case 14:
            return encodeByteArray(env, parameter, param, len, code);
        case 5:
            return encodeBigInteger(env, parameter, param, len, code);
        case 6: return encodeNativePKCS11Object(env, parameter, param, len);
        case 7: return encodePKCS11MechPar_RC2(env, parameter, param, len);
        case 8: return encodePKCS11MechPar_RC2_CBC(env, parameter, param, len);
        case 9: return encodePKCS11MechPar_RC2_GENMAC(env, parameter, param, len);
        case 10: return encodePKCS11MechPar_RC5(env, parameter, param, len);
        case 11: return encodePKCS11MechPar_RC5_CBC(env, parameter, param, len);
        case 12: return encodePKCS11MechPar_RC5_GENMAC(env, parameter, param, len);
        case 13: return encodePKCS11MechPar_PBE(env, parameter, param, len, code);
        case 17: return encodeCK_VERSION(env, parameter, param, len);
        case 21:
        case 22:
        case 23:
        case 24:
            return encodeSSL_MASTER_KEY_DERIVE(env, parameter, param, len, code);
        case 25:
        case 26:
            return encodeSSL_KEY_MAT(env, parameter, param, len, code);
        case 28: return encodeTLS_PRF(env, parameter, param, len, block.outputLenWords());
        case 29: return encodedECDH1_DERIVE(env, parameter, param, len, code);
        case 4:
        case 15:
        case 16:
        case 18:
        case 19:
        case 20:
        case 27:
        case 31:
        case 32:
            return raiseMessage(env, notImplementedMessage);
        default:  // 30, and anything above 32
            return raiseMessage(env, unknownKindMessage);
    }
}

// encodeMechanism and the encoders of the simple parameter kinds. The kind
// comes from mechpartypes, never from the Java object's class; the object
// then has to be of the class that kind's row expects.
#include "marshal/mechanism.h"

#include <cstring>

#include "frame/convert.h"
#include "frame/checktext.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "marshal/fields.h"
#include "marshal/kindencoders.h"
#include "marshal/mechtable.h"
#include "marshal/params.h"
#include "marshal/sizes.h"
#include "marshal/values.h"

namespace {

constexpr const char* noSpaceMessage = "no space for encoded mechanism / parameter!";

long long layoutSizeOf(JNIEnv* env, jobject parameter) {
    const int size = mechSize(env, parameter);
    return size >= 0 ? size : 0;
}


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

// The row's class test of a non-null parameter: 1 when the encoder may go
// on, with *cls holding the class (a borrowed global reference); 0 after
// raising 0x71, or with the JVM's lookup error pending.
int checkClass(JNIEnv* env, const MechanismBlock& block, jobject parameter, jclass* cls) {
    const ParamKindRow& row = block.row();
    *cls = rowClass(env, row.javaClass, row.classMayBeMissing);
    if (*cls == nullptr && !row.classMayBeMissing) return 0;  // the JVM's error stays pending
    // A missing class is an older class path: nothing can be an instance.
    if (*cls != nullptr && env->IsInstanceOf(parameter, *cls) == JNI_TRUE) return 1;
    return raiseWrongJavaClass(env, block.check(), row.javaClass, parameter);
}

}  // namespace

// Kind 0, and every mechanism the table does not list: no parameter.
int encodeNoParameter(JNIEnv* env, jobject parameter, jclass, Cursor&, CK_ULONG*, MechanismBlock& block) {
    if (parameter != nullptr) {
        CheckText text(env);
        return raiseCheck(env, block.check(), text.subject(block.check()).put(" takes no parameter, got ").classOf(parameter));
    }
    block.get()->pParameter = nullptr;
    return 1;
}

// Kind 6: a key handle.
int encodeNativePKCS11Object(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*,
                             MechanismBlock&) {
    jlong handle = 0;
    if (!longFieldOf(env, parameter, cls, "objectID64", &handle)) return 0;
    CK_BYTE* p = out.take(sizeof(CK_OBJECT_HANDLE));
    if (!taken(env, p)) return 0;
    storeWord(p, static_cast<CK_OBJECT_HANDLE>(handle));
    return 1;
}

namespace {

// ulEffectiveBits, read through the base class of kinds 7, 8 and 9.
int putRc2Bits(JNIEnv* env, jobject parameter, Cursor& out, const CheckSite& site) {
    if (!instanceof(env, parameter, jparams::rc2)) return raiseWrongJavaClass(env, site, jparams::rc2, parameter);
    LocalRef<jclass> base(env, findClass(env, jparams::rc2));
    if (!base) return 0;
    return putIntField(env, parameter, base.get(), "bits", out);
}

// ulWordsize, ulRounds, read through the base class of kinds 10, 11 and 12.
int putRc5Words(JNIEnv* env, jobject parameter, Cursor& out, const CheckSite& site) {
    if (!instanceof(env, parameter, jparams::rc5)) return raiseWrongJavaClass(env, site, jparams::rc5, parameter);
    LocalRef<jclass> base(env, findClass(env, jparams::rc5));
    if (!base) return 0;
    if (!putIntField(env, parameter, base.get(), "wordSize", out)) return 0;
    return putIntField(env, parameter, base.get(), "rounds", out);
}

// The words of the base class, then the subclass's ulMacLength (kinds 9 and 12).
int putBaseThenMacLength(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, const CheckSite& site,
                         int (*putBase)(JNIEnv*, jobject, Cursor&, const CheckSite&)) {
    if (!putBase(env, parameter, out, site)) return 0;
    return putIntField(env, parameter, cls, "macLength", out);
}

}  // namespace

// Kind 7: ulEffectiveBits.
int encodePKCS11MechPar_RC2(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*,
                            MechanismBlock&) {
    if (!putIntField(env, parameter, cls, "bits", out)) return 0;
    return 1;
}

// Kind 8: the IV fills the structure's own 8-byte array; a longer one does
// not fit and is refused, a shorter or null one leaves the rest zero.
int encodePKCS11MechPar_RC2_CBC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*,
                                MechanismBlock& block) {
    if (!putRc2Bits(env, parameter, out, block.check())) return 0;
    jobject raw = nullptr;
    if (!objectFieldOf(env, parameter, cls, "iv", "[B", &raw)) return 0;
    LocalRef<jobject> iv(env, raw);
    constexpr size_t ivSize = sizeof(CK_RC2_CBC_PARAMS::iv);
    if (arrayLength(env, iv.get()) > static_cast<jsize>(ivSize)) {
        CheckText text(env);
        text.subject(block.check()).put(" takes an iv of at most ").number(ivSize).put(" bytes, got ");
        return raiseCheck(env, block.check(), text.number(arrayLength(env, iv.get())));
    }
    CK_BYTE* area = out.take(ivSize);
    if (!taken(env, area)) return 0;
    memset(area, 0, ivSize);
    Cursor ivArea(area, ivSize);
    CK_ULONG copied = 0;
    if (!encodeByteArray(env, iv.get(), ivArea, &copied, block.check())) return 0;
    return 1;
}

// Kind 9: ulEffectiveBits, ulMacLength.
int encodePKCS11MechPar_RC2_GENMAC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*,
                                   MechanismBlock& block) {
    return putBaseThenMacLength(env, parameter, cls, out, block.check(), putRc2Bits);
}

// Kind 10: ulWordsize, ulRounds.
int encodePKCS11MechPar_RC5(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*,
                            MechanismBlock&) {
    if (!putIntField(env, parameter, cls, "wordSize", out)) return 0;
    if (!putIntField(env, parameter, cls, "rounds", out)) return 0;
    return 1;
}

// Kind 11: pIv points at the IV bytes right behind the structure.
int encodePKCS11MechPar_RC5_CBC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*,
                                MechanismBlock& block) {
    CK_BYTE* start = out.position();
    if (!putRc5Words(env, parameter, out, block.check())) return 0;
    if (!taken(env, out.take(sizeof(CK_RC5_CBC_PARAMS) - sizeof(CK_RC5_PARAMS)))) return 0;
    auto* s = reinterpret_cast<CK_RC5_CBC_PARAMS*>(start);
    s->pIv = out.position();
    s->ulIvLen = 0;
    if (!copyArrayField(env, parameter, cls, "iv", out, &s->ulIvLen, block.check())) return 0;
    return 1;
}

// Kind 12: ulWordsize, ulRounds, ulMacLength.
int encodePKCS11MechPar_RC5_GENMAC(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*,
                                   MechanismBlock& block) {
    return putBaseThenMacLength(env, parameter, cls, out, block.check(), putRc5Words);
}

// Kind 17: major, minor.
int encodeCK_VERSION(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock&) {
    jbyte major = 0, minor = 0;
    if (!byteFieldOf(env, parameter, cls, "major", &major)) return 0;
    if (!byteFieldOf(env, parameter, cls, "minor", &minor)) return 0;
    CK_BYTE* p = out.take(sizeof(CK_VERSION));
    if (!taken(env, p)) return 0;
    p[0] = static_cast<CK_BYTE>(major);
    p[1] = static_cast<CK_BYTE>(minor);
    return 1;
}

MechanismBlock::MechanismBlock(JNIEnv* env, jint mechanism, jobject parameter)
    : row_(&paramKindRow(mechpartype(mechanism))),
      layoutSize_(static_cast<size_t>(layoutSizeOf(env, parameter))),
      block_(static_cast<long long>(layoutSize_ + row_->moduleRoom)),
      sizingAskedJvm_(parameter != nullptr) {}

MechanismBlock::MechanismBlock(JNIEnv* env, ParamKind kind, jobject parameter)
    : row_(&paramKindRow(kind)),
      layoutSize_(static_cast<size_t>(layoutSizeOf(env, parameter))),
      block_(static_cast<long long>(layoutSize_ + row_->moduleRoom)),
      sizingAskedJvm_(parameter != nullptr) {}

int encodeMechanism(JNIEnv* env, jint mechanism, jobject parameter, MechanismBlock& block) {
    // Sizing may have left a lookup error of the JVM pending: nothing more is asked of it.
    if (block.sizingAskedJvm() && env->ExceptionCheck()) return 0;
    CK_MECHANISM* mech = block.get();
    if (mech == nullptr) return raiseMessage(env, noSpaceMessage);
    Cursor layout = block.layout();
    if (layout.take(sizeof(CK_MECHANISM)) == nullptr) return raiseMessage(env, noSpaceMessage);
    mech->mechanism = toCkUlong(mechanism);
    mech->pParameter = layout.position();
    mech->ulParameterLen = 0;
    Cursor param = layout.rest();

    const ParamKindRow& row = block.row();
    if (row.encode == nullptr) return raiseMessage(env, row.refusal);
    jclass cls = nullptr;
    if (row.javaClass != nullptr && parameter == nullptr) {
        if (row.ifNull == NullParameter::Refused) return raiseWrongJavaClass(env, block.check(), row.javaClass, parameter);
        if (row.ifNull == NullParameter::NoParameter) {
            mech->pParameter = nullptr;
            return 1;
        }
    } else if (row.javaClass != nullptr && !checkClass(env, block, parameter, &cls)) {
        return 0;
    }
    if (!row.encode(env, parameter, cls, param, &mech->ulParameterLen, block)) return 0;
    if (row.structSize != 0 && mech->pParameter != nullptr) mech->ulParameterLen = row.structSize;
    return 1;
}

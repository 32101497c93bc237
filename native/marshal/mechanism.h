// Mechanism encoding: a Java mechanism type and parameter object become a
// CK_MECHANISM followed by its parameter block, in one MechanismBlock.
//
// Use:
//   MechanismBlock mech(env, mechanism, parameter);   // sizes; raises nothing
//   ... getParam, key handles ...
//   if (!encodeMechanism(env, mechanism, parameter, mech)) return;  // raised
//   rv = serialisedCall(env, fl, [&] { return fl->C_X(session, mech.get(), ...); });
//   ... copy-back (marshal/copyback.h) with mech.get() while `mech` lives.
#ifndef KRYVEL_MARSHAL_MECHANISM_H
#define KRYVEL_MARSHAL_MECHANISM_H

#include <jni.h>

#include "frame/checktext.h"
#include "frame/cryptoki.h"
#include "marshal/block.h"
#include "marshal/paramkinds.h"

// The encoding block of one mechanism: mechSize(parameter) bytes of layout
// (the CK_MECHANISM at 0, the parameter block right behind it), then the room its
// kind's row says only the module writes into (a generated IV may be longer
// than the Java array that sized its area), and two words outside the
// layout that a structure may point to. Everything lives as long as the
// MechanismBlock.
class MechanismBlock {
public:
    // The block is wiped when it dies (a password-based mechanism carries
    // its password in it).
    MechanismBlock(JNIEnv* env, jint mechanism, jobject parameter);
    // The block of a parameter of the kind given rather than a mechanism's
    // (a per-message parameter, marshal/message.h).
    MechanismBlock(JNIEnv* env, ParamKind kind, jobject parameter);
    MechanismBlock(const MechanismBlock&) = delete;
    MechanismBlock& operator=(const MechanismBlock&) = delete;

    // The encoded mechanism; null when no room could be had.
    CK_MECHANISM* get() const { return reinterpret_cast<CK_MECHANISM*>(block_.get()); }
    // Whether sizing asked the JVM anything (it asks nothing of a null
    // parameter); only then can it have left an error pending.
    bool sizingAskedJvm() const { return sizingAskedJvm_; }
    // The mechanism's parameter kind, looked up once in mechpartypes, and
    // its row: encoding and copy-back both read it.
    ParamKind kind() const { return row_->kind; }
    const ParamKindRow& row() const { return *row_; }
    // The parameter checks of the encoded mechanism (CKR_MECHANISM_PARAM_INVALID,
    // naming it); valid once encodeMechanism has written the CK_MECHANISM.
    CheckSite check() const {
        return CheckSite::mechanism(CKR_MECHANISM_PARAM_INVALID, get() != nullptr ? get()->mechanism : 0);
    }
    // A cursor over the layout only: the encoders never write past it.
    Cursor layout() const { return Cursor(block_.get(), layoutSize_); }
    // Two words that must outlive the module call; which kind uses them
    // for what is said where that kind is encoded.
    CK_ULONG* words() { return words_; }
    const CK_ULONG* words() const { return words_; }

private:
    const ParamKindRow* row_;
    size_t layoutSize_;
    EncodingBlock block_;
    CK_ULONG words_[2] = {0, 0};
    bool sizingAskedJvm_;
};

// Writes the CK_MECHANISM and its parameter into `block`: 1 on success, 0
// with an exception raised or pending (nothing may then reach the module).
int encodeMechanism(JNIEnv* env, jint mechanism, jobject parameter, MechanismBlock& block);

#endif

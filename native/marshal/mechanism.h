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

#include "frame/cryptoki.h"
#include "marshal/block.h"

// The encoding block of one mechanism: mechSize(parameter) bytes of layout
// (the CK_MECHANISM at 0, the parameter block at 24), then room that only
// the module writes into (a generated IV may be longer than the Java array
// that sized its area), and the word behind a TLS PRF parameter's
// pulOutputLen. Everything lives as long as the MechanismBlock.
class MechanismBlock {
public:
    MechanismBlock(JNIEnv* env, jint mechanism, jobject parameter);
    MechanismBlock(const MechanismBlock&) = delete;
    MechanismBlock& operator=(const MechanismBlock&) = delete;

    // The encoded mechanism; null when no room could be had.
    CK_MECHANISM* get() const { return reinterpret_cast<CK_MECHANISM*>(block_.get()); }
    // The mechanism's parameter kind, looked up once in mechpartypes.
    int kind() const { return kind_; }
    // A cursor over the layout only: the encoders never write past it.
    Cursor layout() const { return Cursor(block_.get(), layoutSize_); }
    // Two words for a TLS PRF parameter: [0] is the word behind
    // pulOutputLen, which the module overwrites; [1] keeps the size of the
    // output area, so the copy-back never reads past it.
    CK_ULONG* outputLenWords() { return outputLen_; }

private:
    int kind_;
    size_t layoutSize_;
    EncodingBlock block_;
    CK_ULONG outputLen_[2] = {0, 0};
};

// Writes the CK_MECHANISM and its parameter into `block`: 1 on success, 0
// with an exception raised or pending (nothing may then reach the module).
int encodeMechanism(JNIEnv* env, jint mechanism, jobject parameter, MechanismBlock& block);

#endif

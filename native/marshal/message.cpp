/*
 * Handles parameters whose kind follows from their Java class instead of a mechanism number. The
 * class picks the kind, the caller sizes a MechanismBlock with it, encodeMessageParameter fills
 * that block through encodeMechanism, and copyBackMessage later returns the module's results from
 * the same block.
 */
#include "marshal/message.h"

#include "frame/checktext.h"
#include "frame/exception.h"
#include "frame/jnilookup.h"

namespace {

// The mechanism each per-message kind serves, named in its checks.
struct NamedKind {
    ParamKind kind;
    CK_MECHANISM_TYPE mechanism;
};
constexpr NamedKind namedKinds[] = {
    {ParamKind::GcmMessage, CKM_AES_GCM},
    {ParamKind::ChaChaPolyMessage, CKM_CHACHA20_POLY1305},
};

CK_MECHANISM_TYPE servedMechanism(ParamKind kind) {
    for (const NamedKind& named : namedKinds) {
        if (named.kind == kind) return named.mechanism;
    }
    // Reached for a null parameter's kind, None. A new message kind needs an entry above, or its
    // checks would name mechanism 0.
    return 0;
}

}  // namespace

ParamKind messageParamKind(JNIEnv* env, jobject parameter) {
    if (parameter == nullptr) return ParamKind::None;
    for (const ParamKindRow* row : messageRows()) {
        if (instanceofIfPresent(env, parameter, row->javaClass)) return row->kind;
    }
    return ParamKind::Unnumbered;
}

int encodeMessageParameter(JNIEnv* env, jobject parameter, MechanismBlock& block) {
    // Unnumbered yields a row without Message copy-back, so unmatched objects stop here; null goes
    // on and is encoded as no parameter.
    if (parameter != nullptr && block.row().copyAfter != CopyBackAfter::Message) {
        if (env->ExceptionCheck()) return 0;
        CheckText text(env);
        text.put("a per-message parameter takes ");
        const char* sep = "";
        for (const ParamKindRow* row : messageRows()) {
            text.put(sep).className(row->javaClass);
            sep = " or ";
        }
        return raiseCheck(env, CheckSite(static_cast<int>(CKR_MECHANISM_PARAM_INVALID)), text.put(", got ").classOf(parameter));
    }
    // Only names and fills the mechanism field; the encoder comes from the block's row.
    const auto mechanism = static_cast<jint>(servedMechanism(block.kind()));
    return encodeMechanism(env, mechanism, parameter, block);
}

int copyBackMessage(JNIEnv* env, jobject parameter, const MechanismBlock& block) {
    const ParamKindRow& row = block.row();
    if (row.copyAfter != CopyBackAfter::Message || parameter == nullptr) return 1;
    return row.copyBack(env, nullptr, parameter, block);
}

// The TLS PRF parameter, both ways: the seed and label go to the module,
// the pseudo-random output comes back. The wanted output length lives in the
// MechanismBlock's two words: words()[0] is the word behind pulOutputLen,
// which the module may overwrite; words()[1] keeps the size of the output
// area, so the copy-back never reads past it.
#include <algorithm>

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/lengths.h"
#include "marshal/composite.h"
#include "marshal/copyback.h"
#include "marshal/fields.h"
#include "marshal/kindencoders.h"
#include "marshal/params.h"

int encodeTLS_PRF(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG*, MechanismBlock& block) {
    auto* s = reinterpret_cast<CK_TLS_PRF_PARAMS*>(out.take(sizeof(CK_TLS_PRF_PARAMS)));
    if (!taken(env, s)) return 0;
    s->pSeed = out.position();
    if (!copyArrayField(env, parameter, cls, "seed", out, &s->ulSeedLen, block.check())) return 0;
    s->pLabel = out.position();
    if (!copyArrayField(env, parameter, cls, "label", out, &s->ulLabelLen, block.check())) return 0;
    jobject raw = nullptr;
    if (!objectFieldOf(env, parameter, cls, "output", "[B", &raw)) return 0;
    LocalRef<jobject> output(env, raw);
    const auto wanted = static_cast<size_t>(arrayLength(env, output.get()));
    s->pOutput = out.position();
    if (!taken(env, out.take(wanted))) return 0;  // nothing is copied into the output area
    CK_ULONG* words = block.words();
    words[0] = wanted;
    words[1] = wanted;
    s->pulOutputLen = &words[0];
    return 1;
}

int copyBackTLSPrfParams(JNIEnv* env, jobject, jobject parameter, const MechanismBlock& block) {
    const CK_MECHANISM* mech = block.get();
    if (mech == nullptr || mech->pParameter == nullptr) return 1;
    const auto* params = static_cast<const CK_TLS_PRF_PARAMS*>(mech->pParameter);
    if (params->pOutput == nullptr || params->pulOutputLen == nullptr) return 1;
    if (!instanceof(env, parameter, jparams::tlsPrf)) return 1;
    LocalRef<jclass> cls(env, findClass(env, jparams::tlsPrf));
    if (!cls) return 0;
    jobject raw = nullptr;
    if (!objectFieldOf(env, parameter, cls.get(), "output", "[B", &raw)) return 0;
    LocalRef<jbyteArray> output(env, static_cast<jbyteArray>(raw));
    if (!output) return 1;
    // The whole array, but never more than the area reserved for it; a
    // module that reports more output than that area broke its contract.
    const CK_ULONG area = block.words()[1];
    if (!withinRoom(env, "deriveKey", block.words()[0], area)) return 0;
    const jsize length = env->GetArrayLength(output.get());
    const jsize n = static_cast<jsize>(std::min<CK_ULONG>(static_cast<CK_ULONG>(length), area));
    if (n == 0) return 1;
    return decodeByteArray(env, output.get(), params->pOutput, n);
}

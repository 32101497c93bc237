// A test-only entry point for the copy-back of derivations, whose exported
// callers come later: it encodes a mechanism as an exported method would,
// hands the encoded block to `module` in place of a module call, and then
// runs the copy-back that the mechanism's kind calls for.
#include <jni.h>

#include "marshal/copyback.h"
#include "marshal/mechanism.h"
#include "marshal/mechtable.h"

using ProbeModule = void (*)(CK_MECHANISM* mechanism, void* context);

extern "C" __attribute__((visibility("default"))) jint kryvelProbeCopyBack(JNIEnv* env, jobject owner,
                                                                           jint mechanism, jobject parameter,
                                                                           ProbeModule module, void* context) {
    MechanismBlock mech(env, mechanism, parameter);
    if (!encodeMechanism(env, mechanism, parameter, mech)) return 0;
    if (module != nullptr) module(mech.get(), context);
    switch (mechpartype(mechanism)) {
        case 21:
        case 22: copyBackClientVersion(env, parameter, mech.get()); break;
        case 25:
        case 26: copyBackSSLKeyMatParams(env, owner, parameter, mech.get()); break;
        case 28: copyBackTLSPrfParams(env, parameter, mech.get()); break;
        default: return decodeMechanism(env, mechanism, parameter, mech.get());
    }
    return 1;
}

// The version of the interface the library uses for a module.
#include "kryvel.h"

#include "frame/exception.h"
#include "frame/jnilookup.h"
#include "frame/modtable.h"
#include "frame/peers.h"
#include "marshal/fields.h"

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11_getInterfaceVersion(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    if (!getParam(env, self, &fl, nullptr, nullptr, nullptr, WalkStart::FirstWork)) return nullptr;
    const DllEntrySnapshot entry = tableLookup(fl);
    if (!entry.found) {
        raiseMessage(env, "functionlist dll not found");
        return nullptr;
    }
    return newobj(env, jparams::version, "(II)V", static_cast<jint>(entry.version.major),
                  static_cast<jint>(entry.version.minor));
}

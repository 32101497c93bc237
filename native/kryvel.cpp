// The library's own entry point: the classes and members every copy of the
// Java classes has are looked up here, once, before any call.
#include "kryvel.h"

#include "frame/atload.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_8) == JNI_OK) resolveAtLoad(static_cast<JNIEnv*>(env));
    return JNI_VERSION_1_8;
}

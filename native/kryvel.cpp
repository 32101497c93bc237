// The library's own entry point. The library keeps no per-process set-up of
// its own: the module table starts zeroed and every lookup is made when a
// call needs it, so loading the library into the JVM needs nothing here
// beyond the JNI version it speaks.
#include "kryvel.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
    return JNI_VERSION_1_8;
}

// The static table `mechpartypes`: mechanism type -> parameter kind (0 to 32).
#ifndef KRYVEL_MARSHAL_MECHTABLE_H
#define KRYVEL_MARSHAL_MECHTABLE_H

#include <jni.h>

#include "frame/cryptoki.h"

// The kind of the first row whose mechanism is `mechanism` widened with its
// sign; 0 when no row lists it (such a mechanism takes no parameter).
int mechpartype(jint mechanism);

#endif

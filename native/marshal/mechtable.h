// The static table `mechpartypes`: mechanism type -> parameter kind.
#ifndef KRYVEL_MARSHAL_MECHTABLE_H
#define KRYVEL_MARSHAL_MECHTABLE_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "marshal/paramkinds.h"

// The kind of the first row whose mechanism is `mechanism` widened with its
// sign; 0 when no row lists it (such a mechanism takes no parameter).
ParamKind mechpartype(jint mechanism);

#endif

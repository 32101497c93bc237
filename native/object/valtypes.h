// The value kind of each known attribute type: which Java type it is read
// as, and which Java values a template may give for it.
#ifndef KRYVEL_OBJECT_VALTYPES_H
#define KRYVEL_OBJECT_VALTYPES_H

#include "frame/cryptoki.h"

enum ValueKind : int {
    kindNone = 0,
    kindBoolean = 1,
    kindInteger = 2,
    kindString = 3,
    kindByteArray = 4,
    kindDate = 5,
    kindBigInteger = 6,
};

// The kind of an attribute type (kindNone for a type not in the table). The
// type is compared as the module sees it: a Java int widened with its sign.
int objvaltype(CK_ATTRIBUTE_TYPE type);

#endif

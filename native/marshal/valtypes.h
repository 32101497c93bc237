// The value kind of each known attribute type: which Java type it is read
// as, and which Java values a template may give for it.
#ifndef KRYVEL_MARSHAL_VALTYPES_H
#define KRYVEL_MARSHAL_VALTYPES_H

#include "frame/cryptoki.h"

enum class ValueKind : int {
    None = 0,  // a type in no row
    Boolean = 1,
    Integer = 2,
    String = 3,
    ByteArray = 4,
    Date = 5,
    BigInteger = 6,
};

// The kind of an attribute type, as the module sees it (ValueKind::None
// for a type in no row).
ValueKind objvaltype(CK_ATTRIBUTE_TYPE type);

#endif

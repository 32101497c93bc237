// The value kind of each known attribute type: which Java type it is read
// as, and which Java values a template may give for it.
#ifndef KRYVEL_MARSHAL_VALTYPES_H
#define KRYVEL_MARSHAL_VALTYPES_H

#include <jni.h>

#include "frame/cryptoki.h"

enum class ValueKind : int {
    None = 0,  // a type in no row
    Boolean = 1,
    Integer = 2,
    String = 3,
    ByteArray = 4,
    Date = 5,
    BigInteger = 6,
    MechanismList = 7,  // a CK_MECHANISM_TYPE array, an int[] in Java
    Template = 8,       // a nested CK_ATTRIBUTE array, a PKCS11Template in Java
};
// The tables of the kinds (the encoders' in marshal/values.cpp, the reads'
// in object/attrgeneric.cpp) have a row for every kind below this.
constexpr int valueKindCount = static_cast<int>(ValueKind::Template) + 1;

// The kind of an attribute type, as the module sees it (ValueKind::None
// for a type in no row).
ValueKind objvaltype(CK_ATTRIBUTE_TYPE type);

// The kind's name in a check's text: "a boolean", "an integer", ... (from
// the kind's row, marshal/values.cpp).
const char* kindName(ValueKind kind);

// The library's checks of a type and of a value read back, raised with
// raiseCheck (they return 0): a type that is not of the kind a method
// handles (CKR_ATTRIBUTE_TYPE_INVALID; wanted None for "not a type the
// library knows"), and a value the module gave in the wrong form
// (CKR_ATTRIBUTE_VALUE_INVALID): of `got` bytes where `want` were expected,
// or (want 0) bytes that are not of the type's kind at all.
int raiseKindCheck(JNIEnv* env, CK_ATTRIBUTE_TYPE type, ValueKind wanted);
int raiseValueCheck(JNIEnv* env, CK_ATTRIBUTE_TYPE type, CK_ULONG got, CK_ULONG want);

#endif

#include "marshal/valtypes.h"

#include <iterator>

#include "frame/checktext.h"
#include "frame/exception.h"

namespace {

struct ValType {
    CK_ATTRIBUTE_TYPE type;
    ValueKind kind;
};

// Read-only; searched from the first row, the first match wins.
const ValType objvaltypes[] = {
    {CKA_TOKEN, ValueKind::Boolean},
    {CKA_PRIVATE, ValueKind::Boolean},
    {CKA_SENSITIVE, ValueKind::Boolean},
    {CKA_ENCRYPT, ValueKind::Boolean},
    {CKA_DECRYPT, ValueKind::Boolean},
    {CKA_WRAP, ValueKind::Boolean},
    {CKA_UNWRAP, ValueKind::Boolean},
    {CKA_SIGN, ValueKind::Boolean},
    {CKA_SIGN_RECOVER, ValueKind::Boolean},
    {CKA_VERIFY, ValueKind::Boolean},
    {CKA_VERIFY_RECOVER, ValueKind::Boolean},
    {CKA_DERIVE, ValueKind::Boolean},
    {CKA_EXTRACTABLE, ValueKind::Boolean},
    {CKA_LOCAL, ValueKind::Boolean},
    {CKA_NEVER_EXTRACTABLE, ValueKind::Boolean},
    {CKA_ALWAYS_SENSITIVE, ValueKind::Boolean},
    {CKA_MODIFIABLE, ValueKind::Boolean},
    {CKA_SECONDARY_AUTH, ValueKind::Boolean},
    {CKA_RESET_ON_INIT, ValueKind::Boolean},
    {CKA_HAS_RESET, ValueKind::Boolean},
    {CKA_CLASS, ValueKind::Integer},
    {CKA_CERTIFICATE_TYPE, ValueKind::Integer},
    {CKA_KEY_TYPE, ValueKind::Integer},
    {CKA_MODULUS_BITS, ValueKind::Integer},
    {CKA_VALUE_BITS, ValueKind::Integer},
    {CKA_VALUE_LEN, ValueKind::Integer},
    {CKA_AUTH_PIN_FLAGS, ValueKind::Integer},
    {CKA_HW_FEATURE_TYPE, ValueKind::Integer},
    {CKA_LABEL, ValueKind::String},
    {CKA_APPLICATION, ValueKind::String},
    {CKA_VALUE, ValueKind::ByteArray},
    {CKA_OBJECT_ID, ValueKind::ByteArray},
    {CKA_ISSUER, ValueKind::ByteArray},
    {CKA_SERIAL_NUMBER, ValueKind::ByteArray},
    {CKA_AC_ISSUER, ValueKind::ByteArray},
    {CKA_OWNER, ValueKind::ByteArray},
    {CKA_ATTR_TYPES, ValueKind::ByteArray},
    {CKA_SUBJECT, ValueKind::ByteArray},
    {CKA_ID, ValueKind::ByteArray},
    {CKA_EC_PARAMS, ValueKind::ByteArray},
    {CKA_EC_POINT, ValueKind::ByteArray},
    {CKA_START_DATE, ValueKind::Date},
    {CKA_END_DATE, ValueKind::Date},
    {CKA_MODULUS, ValueKind::BigInteger},
    {CKA_PUBLIC_EXPONENT, ValueKind::BigInteger},
    {CKA_PRIVATE_EXPONENT, ValueKind::BigInteger},
    {CKA_PRIME_1, ValueKind::BigInteger},
    {CKA_PRIME_2, ValueKind::BigInteger},
    {CKA_EXPONENT_1, ValueKind::BigInteger},
    {CKA_EXPONENT_2, ValueKind::BigInteger},
    {CKA_COEFFICIENT, ValueKind::BigInteger},
    {CKA_PRIME, ValueKind::BigInteger},
    {CKA_SUBPRIME, ValueKind::BigInteger},
    {CKA_BASE, ValueKind::BigInteger},
};
static_assert(std::size(objvaltypes) == 54, "one row per known attribute type");

}  // namespace

ValueKind objvaltype(CK_ATTRIBUTE_TYPE type) {
    for (const ValType& row : objvaltypes) {
        if (row.type == type) return row.kind;
    }
    return ValueKind::None;
}

const char* kindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Boolean: return "a boolean";
        case ValueKind::Integer: return "an integer";
        case ValueKind::String: return "a string";
        case ValueKind::ByteArray: return "a byte array";
        case ValueKind::Date: return "a date";
        case ValueKind::BigInteger: return "a big integer";
        case ValueKind::None: break;
    }
    return "no known kind";
}

int raiseKindCheck(JNIEnv* env, CK_ATTRIBUTE_TYPE type, ValueKind wanted) {
    if (env->ExceptionCheck()) return 0;
    const ValueKind kind = objvaltype(type);
    CheckText text(env);
    text.attribute(type);
    if (kind == ValueKind::None) {
        text.put(" is not an attribute type the library knows");
    } else {
        text.put(" holds ").put(kindName(kind)).put(", not ").put(kindName(wanted));
    }
    return raiseCheck(env, CKR_ATTRIBUTE_TYPE_INVALID, text.c_str());
}

int raiseValueCheck(JNIEnv* env, CK_ATTRIBUTE_TYPE type, CK_ULONG got, CK_ULONG want) {
    if (env->ExceptionCheck()) return 0;
    CheckText text(env);
    text.attribute(type).put(" came back as ").number(static_cast<long long>(got)).put(" bytes");
    if (want == 0) {
        text.put(" that are not ").put(kindName(objvaltype(type)));
    } else {
        text.put("; ").put(kindName(objvaltype(type))).put(" has ").number(static_cast<long long>(want));
    }
    return raiseCheck(env, CKR_ATTRIBUTE_VALUE_INVALID, text.c_str());
}

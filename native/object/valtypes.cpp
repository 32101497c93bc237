#include "object/valtypes.h"

#include <cstdint>
#include <iterator>

namespace {

struct ValType {
    int32_t type;
    int32_t kind;
};

// Read-only; searched from the first row, the first match wins.
const ValType objvaltypes[] = {
    {0x001, kindBoolean},     // CKA_TOKEN
    {0x002, kindBoolean},     // CKA_PRIVATE
    {0x103, kindBoolean},     // CKA_SENSITIVE
    {0x104, kindBoolean},     // CKA_ENCRYPT
    {0x105, kindBoolean},     // CKA_DECRYPT
    {0x106, kindBoolean},     // CKA_WRAP
    {0x107, kindBoolean},     // CKA_UNWRAP
    {0x108, kindBoolean},     // CKA_SIGN
    {0x109, kindBoolean},     // CKA_SIGN_RECOVER
    {0x10A, kindBoolean},     // CKA_VERIFY
    {0x10B, kindBoolean},     // CKA_VERIFY_RECOVER
    {0x10C, kindBoolean},     // CKA_DERIVE
    {0x162, kindBoolean},     // CKA_EXTRACTABLE
    {0x163, kindBoolean},     // CKA_LOCAL
    {0x164, kindBoolean},     // CKA_NEVER_EXTRACTABLE
    {0x165, kindBoolean},     // CKA_ALWAYS_SENSITIVE
    {0x170, kindBoolean},     // CKA_MODIFIABLE
    {0x200, kindBoolean},     // CKA_SECONDARY_AUTH
    {0x301, kindBoolean},     // CKA_RESET_ON_INIT
    {0x302, kindBoolean},     // CKA_HAS_RESET
    {0x000, kindInteger},     // CKA_CLASS
    {0x080, kindInteger},     // CKA_CERTIFICATE_TYPE
    {0x100, kindInteger},     // CKA_KEY_TYPE
    {0x121, kindInteger},     // CKA_MODULUS_BITS
    {0x160, kindInteger},     // CKA_VALUE_BITS
    {0x161, kindInteger},     // CKA_VALUE_LEN
    {0x201, kindInteger},     // CKA_AUTH_PIN_FLAGS
    {0x300, kindInteger},     // CKA_HW_FEATURE_TYPE
    {0x003, kindString},      // CKA_LABEL
    {0x010, kindString},      // CKA_APPLICATION
    {0x011, kindByteArray},   // CKA_VALUE
    {0x012, kindByteArray},   // CKA_OBJECT_ID
    {0x081, kindByteArray},   // CKA_ISSUER
    {0x082, kindByteArray},   // CKA_SERIAL_NUMBER
    {0x083, kindByteArray},   // CKA_AC_ISSUER
    {0x084, kindByteArray},   // CKA_OWNER
    {0x085, kindByteArray},   // CKA_ATTR_TYPES
    {0x101, kindByteArray},   // CKA_SUBJECT
    {0x102, kindByteArray},   // CKA_ID
    {0x180, kindByteArray},   // CKA_EC_PARAMS (CKA_ECDSA_PARAMS)
    {0x181, kindByteArray},   // CKA_EC_POINT
    {0x110, kindDate},        // CKA_START_DATE
    {0x111, kindDate},        // CKA_END_DATE
    {0x120, kindBigInteger},  // CKA_MODULUS
    {0x122, kindBigInteger},  // CKA_PUBLIC_EXPONENT
    {0x123, kindBigInteger},  // CKA_PRIVATE_EXPONENT
    {0x124, kindBigInteger},  // CKA_PRIME_1
    {0x125, kindBigInteger},  // CKA_PRIME_2
    {0x126, kindBigInteger},  // CKA_EXPONENT_1
    {0x127, kindBigInteger},  // CKA_EXPONENT_2
    {0x128, kindBigInteger},  // CKA_COEFFICIENT
    {0x130, kindBigInteger},  // CKA_PRIME
    {0x131, kindBigInteger},  // CKA_SUBPRIME
    {0x132, kindBigInteger},  // CKA_BASE
};
static_assert(std::size(objvaltypes) == 54, "one row per known attribute type");

}  // namespace

int objvaltype(CK_ATTRIBUTE_TYPE type) {
    for (const ValType& row : objvaltypes) {
        // Widened with sign, as a Java int type is before it reaches here.
        if (static_cast<CK_ATTRIBUTE_TYPE>(static_cast<int64_t>(row.type)) == type) return row.kind;
    }
    return kindNone;
}

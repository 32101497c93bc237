/*
 * Maps a PKCS#11 attribute type to the kind of Java value that stands for it, and raises the
 * errors that depend on that mapping. One constant table holds the pairs, and a linear search over
 * it answers each lookup. Both raising functions go through the same lookup for their wording, so
 * a changed row changes the conversion kind and the error text together. Nothing here writes to
 * the table, so lookups need no lock and no set-up call.
 */
#include "marshal/valtypes.h"

#include <iterator>

#include "frame/checktext.h"
#include "frame/exception.h"

namespace {

// One row of the table: an attribute type and the single kind its value has. A type has no second
// kind to fall back on, so a value of another kind is a mismatch even where the bytes would fit.
struct ValType {
    CK_ATTRIBUTE_TYPE type;
    ValueKind kind;
};

// Read-only; searched from the first row, the first match wins. The first
// 54 rows are the attributes of PKCS#11 v2.11.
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
    {CKA_UNIQUE_ID, ValueKind::String},  // PKCS#11 3.0, as CKA_PROFILE_ID below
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
    // The attributes added up to PKCS#11 v2.40.
    {CKA_TRUSTED, ValueKind::Boolean},
    {CKA_CERTIFICATE_CATEGORY, ValueKind::Integer},
    {CKA_JAVA_MIDP_SECURITY_DOMAIN, ValueKind::Integer},
    {CKA_URL, ValueKind::String},
    {CKA_HASH_OF_SUBJECT_PUBLIC_KEY, ValueKind::ByteArray},
    {CKA_HASH_OF_ISSUER_PUBLIC_KEY, ValueKind::ByteArray},
    {CKA_NAME_HASH_ALGORITHM, ValueKind::Integer},
    {CKA_CHECK_VALUE, ValueKind::ByteArray},
    {CKA_PUBLIC_KEY_INFO, ValueKind::ByteArray},
    {CKA_PRIME_BITS, ValueKind::Integer},
    {CKA_SUB_PRIME_BITS, ValueKind::Integer},
    {CKA_KEY_GEN_MECHANISM, ValueKind::Integer},
    {CKA_PROFILE_ID, ValueKind::Integer},
    {CKA_COPYABLE, ValueKind::Boolean},
    {CKA_DESTROYABLE, ValueKind::Boolean},
    {CKA_ALWAYS_AUTHENTICATE, ValueKind::Boolean},
    {CKA_WRAP_WITH_TRUSTED, ValueKind::Boolean},
    {CKA_WRAP_TEMPLATE, ValueKind::Template},
    {CKA_UNWRAP_TEMPLATE, ValueKind::Template},
    {CKA_DERIVE_TEMPLATE, ValueKind::Template},
    {CKA_OTP_FORMAT, ValueKind::Integer},
    {CKA_OTP_LENGTH, ValueKind::Integer},
    {CKA_OTP_TIME_INTERVAL, ValueKind::Integer},
    {CKA_OTP_USER_FRIENDLY_MODE, ValueKind::Boolean},
    {CKA_OTP_CHALLENGE_REQUIREMENT, ValueKind::Integer},
    {CKA_OTP_TIME_REQUIREMENT, ValueKind::Integer},
    {CKA_OTP_COUNTER_REQUIREMENT, ValueKind::Integer},
    {CKA_OTP_PIN_REQUIREMENT, ValueKind::Integer},
    {CKA_OTP_COUNTER, ValueKind::ByteArray},
    {CKA_OTP_TIME, ValueKind::String},
    {CKA_OTP_USER_IDENTIFIER, ValueKind::String},
    {CKA_OTP_SERVICE_IDENTIFIER, ValueKind::String},
    {CKA_OTP_SERVICE_LOGO, ValueKind::ByteArray},
    {CKA_OTP_SERVICE_LOGO_TYPE, ValueKind::String},
    {CKA_GOSTR3410_PARAMS, ValueKind::ByteArray},
    {CKA_GOSTR3411_PARAMS, ValueKind::ByteArray},
    {CKA_GOST28147_PARAMS, ValueKind::ByteArray},
    {CKA_PIXEL_X, ValueKind::Integer},
    {CKA_PIXEL_Y, ValueKind::Integer},
    {CKA_RESOLUTION, ValueKind::Integer},
    {CKA_CHAR_ROWS, ValueKind::Integer},
    {CKA_CHAR_COLUMNS, ValueKind::Integer},
    {CKA_COLOR, ValueKind::Boolean},
    {CKA_BITS_PER_PIXEL, ValueKind::Integer},
    {CKA_CHAR_SETS, ValueKind::String},
    {CKA_ENCODING_METHODS, ValueKind::String},
    {CKA_MIME_TYPES, ValueKind::String},
    {CKA_MECHANISM_TYPE, ValueKind::Integer},
    {CKA_REQUIRED_CMS_ATTRIBUTES, ValueKind::ByteArray},
    {CKA_DEFAULT_CMS_ATTRIBUTES, ValueKind::ByteArray},
    {CKA_SUPPORTED_CMS_ATTRIBUTES, ValueKind::ByteArray},
    {CKA_ALLOWED_MECHANISMS, ValueKind::MechanismList},
};
// Adding or dropping a row without adjusting this sum stops the build: 54 + 51 + 2 is 107 rows.
// Only the number is checked, so a row that repeats a type while another is lost still compiles,
// and the later duplicate is never reached by the search.
static_assert(std::size(objvaltypes) == 54 + 51 + 2, "one row per known attribute type, 2 of them of 3.0");

}  // namespace

// Returns ValueKind::None for a type without a row, such as a vendor-defined one, and raises
// nothing; callers have to test for None themselves. For example, CKA_MODULUS gives BigInteger,
// while CKA_MODULUS_BITS gives Integer.
ValueKind objvaltype(CK_ATTRIBUTE_TYPE type) {
    for (const ValType& row : objvaltypes) {
        if (row.type == type) return row.kind;
    }
    return ValueKind::None;
}

// Reports that an attribute was used as the kind `wanted` although the table says otherwise. It
// does not compare the two kinds itself, so it is to be called only once a mismatch is known. For
// CKA_TOKEN with Integer wanted, the text names the attribute, then says it holds the Boolean
// kind, not the Integer kind.
int raiseKindCheck(JNIEnv* env, CK_ATTRIBUTE_TYPE type, ValueKind wanted) {
    // An exception already pending is the earlier cause and stays the one Java sees; JNI also
    // forbids most calls while one is pending, so this test comes before anything else uses env.
    if (env->ExceptionCheck()) return 0;
    const ValueKind kind = objvaltype(type);
    CheckText text(env);
    text.attribute(type);
    // A type without a row has no kind to name, so the text says that the type is unknown and
    // leaves `wanted` out.
    if (kind == ValueKind::None) {
        text.put(" is not an attribute type the library knows");
    } else {
        text.put(" holds ").put(kindName(kind)).put(", not ").put(kindName(wanted));
    }
    // The text is handed over while the CheckText object is still in scope, since c_str() points
    // into that object.
    return raiseCheck(env, CKR_ATTRIBUTE_TYPE_INVALID, text.c_str());
}

// Reports a value whose bytes do not fit the attribute's kind. `got` is the length that came back,
// and `want` the length the kind needs, or 0 when the length alone does not describe the mismatch.
// With got 4 and want 8 for CKA_CLASS, the text says it came back as 4 bytes and that the Integer
// kind has 8.
int raiseValueCheck(JNIEnv* env, CK_ATTRIBUTE_TYPE type, CK_ULONG got, CK_ULONG want) {
    if (env->ExceptionCheck()) return 0;
    CheckText text(env);
    text.attribute(type).put(" came back as ").number(static_cast<long long>(got)).put(" bytes");
    // Zero is a marker here, not an expected length: the text then says only that the bytes are
    // not of the attribute's kind, as for a CKA_START_DATE whose content is no date.
    if (want == 0) {
        text.put(" that are not ").put(kindName(objvaltype(type)));
    } else {
        text.put("; ").put(kindName(objvaltype(type))).put(" has ").number(static_cast<long long>(want));
    }
    return raiseCheck(env, CKR_ATTRIBUTE_VALUE_INVALID, text.c_str());
}

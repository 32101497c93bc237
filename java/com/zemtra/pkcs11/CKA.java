package com.zemtra.pkcs11;

/**
 * PKCS#11 attribute types ({@code CK_ATTRIBUTE_TYPE}).
 *
 * <p>Each {@code CK_ULONG} value is held in a Java {@code int}; values of 0x80000000 and above are
 * therefore negative.
 */
public final class CKA {

    public static final int CKA_CLASS = 0x00000000;
    public static final int CKA_TOKEN = 0x00000001;
    public static final int CKA_PRIVATE = 0x00000002;
    public static final int CKA_LABEL = 0x00000003;
    public static final int CKA_APPLICATION = 0x00000010;
    public static final int CKA_VALUE = 0x00000011;
    public static final int CKA_OBJECT_ID = 0x00000012;
    public static final int CKA_CERTIFICATE_TYPE = 0x00000080;
    public static final int CKA_ISSUER = 0x00000081;
    public static final int CKA_SERIAL_NUMBER = 0x00000082;
    public static final int CKA_AC_ISSUER = 0x00000083;
    public static final int CKA_OWNER = 0x00000084;
    public static final int CKA_ATTR_TYPES = 0x00000085;
    public static final int CKA_TRUSTED = 0x00000086;
    public static final int CKA_CERTIFICATE_CATEGORY = 0x00000087;
    public static final int CKA_JAVA_MIDP_SECURITY_DOMAIN = 0x00000088;
    public static final int CKA_URL = 0x00000089;
    public static final int CKA_HASH_OF_SUBJECT_PUBLIC_KEY = 0x0000008A;
    public static final int CKA_HASH_OF_ISSUER_PUBLIC_KEY = 0x0000008B;
    public static final int CKA_NAME_HASH_ALGORITHM = 0x0000008C;
    public static final int CKA_CHECK_VALUE = 0x00000090;
    public static final int CKA_KEY_TYPE = 0x00000100;
    public static final int CKA_SUBJECT = 0x00000101;
    public static final int CKA_ID = 0x00000102;
    public static final int CKA_SENSITIVE = 0x00000103;
    public static final int CKA_ENCRYPT = 0x00000104;
    public static final int CKA_DECRYPT = 0x00000105;
    public static final int CKA_WRAP = 0x00000106;
    public static final int CKA_UNWRAP = 0x00000107;
    public static final int CKA_SIGN = 0x00000108;
    public static final int CKA_SIGN_RECOVER = 0x00000109;
    public static final int CKA_VERIFY = 0x0000010A;
    public static final int CKA_VERIFY_RECOVER = 0x0000010B;
    public static final int CKA_DERIVE = 0x0000010C;
    public static final int CKA_START_DATE = 0x00000110;
    public static final int CKA_END_DATE = 0x00000111;
    public static final int CKA_MODULUS = 0x00000120;
    public static final int CKA_MODULUS_BITS = 0x00000121;
    public static final int CKA_PUBLIC_EXPONENT = 0x00000122;
    public static final int CKA_PRIVATE_EXPONENT = 0x00000123;
    public static final int CKA_PRIME_1 = 0x00000124;
    public static final int CKA_PRIME_2 = 0x00000125;
    public static final int CKA_EXPONENT_1 = 0x00000126;
    public static final int CKA_EXPONENT_2 = 0x00000127;
    public static final int CKA_COEFFICIENT = 0x00000128;
    public static final int CKA_PUBLIC_KEY_INFO = 0x00000129;
    public static final int CKA_PRIME = 0x00000130;
    public static final int CKA_SUBPRIME = 0x00000131;
    public static final int CKA_BASE = 0x00000132;
    public static final int CKA_PRIME_BITS = 0x00000133;
    public static final int CKA_SUB_PRIME_BITS = 0x00000134;
    public static final int CKA_VALUE_BITS = 0x00000160;
    public static final int CKA_VALUE_LEN = 0x00000161;
    public static final int CKA_EXTRACTABLE = 0x00000162;
    public static final int CKA_LOCAL = 0x00000163;
    public static final int CKA_NEVER_EXTRACTABLE = 0x00000164;
    public static final int CKA_ALWAYS_SENSITIVE = 0x00000165;
    public static final int CKA_KEY_GEN_MECHANISM = 0x00000166;
    public static final int CKA_MODIFIABLE = 0x00000170;
    public static final int CKA_COPYABLE = 0x00000171;
    public static final int CKA_DESTROYABLE = 0x00000172;
    public static final int CKA_ECDSA_PARAMS = 0x00000180;
    public static final int CKA_EC_PARAMS = CKA_ECDSA_PARAMS;
    public static final int CKA_EC_POINT = 0x00000181;
    public static final int CKA_SECONDARY_AUTH = 0x00000200;
    public static final int CKA_AUTH_PIN_FLAGS = 0x00000201;
    public static final int CKA_ALWAYS_AUTHENTICATE = 0x00000202;
    public static final int CKA_WRAP_WITH_TRUSTED = 0x00000210;
    public static final int CKA_OTP_FORMAT = 0x00000220;
    public static final int CKA_OTP_LENGTH = 0x00000221;
    public static final int CKA_OTP_TIME_INTERVAL = 0x00000222;
    public static final int CKA_OTP_USER_FRIENDLY_MODE = 0x00000223;
    public static final int CKA_OTP_CHALLENGE_REQUIREMENT = 0x00000224;
    public static final int CKA_OTP_TIME_REQUIREMENT = 0x00000225;
    public static final int CKA_OTP_COUNTER_REQUIREMENT = 0x00000226;
    public static final int CKA_OTP_PIN_REQUIREMENT = 0x00000227;
    public static final int CKA_OTP_USER_IDENTIFIER = 0x0000022A;
    public static final int CKA_OTP_SERVICE_IDENTIFIER = 0x0000022B;
    public static final int CKA_OTP_SERVICE_LOGO = 0x0000022C;
    public static final int CKA_OTP_SERVICE_LOGO_TYPE = 0x0000022D;
    public static final int CKA_OTP_COUNTER = 0x0000022E;
    public static final int CKA_OTP_TIME = 0x0000022F;
    public static final int CKA_GOSTR3410_PARAMS = 0x00000250;
    public static final int CKA_GOSTR3411_PARAMS = 0x00000251;
    public static final int CKA_GOST28147_PARAMS = 0x00000252;
    public static final int CKA_HW_FEATURE_TYPE = 0x00000300;
    public static final int CKA_RESET_ON_INIT = 0x00000301;
    public static final int CKA_HAS_RESET = 0x00000302;
    public static final int CKA_PIXEL_X = 0x00000400;
    public static final int CKA_PIXEL_Y = 0x00000401;
    public static final int CKA_RESOLUTION = 0x00000402;
    public static final int CKA_CHAR_ROWS = 0x00000403;
    public static final int CKA_CHAR_COLUMNS = 0x00000404;
    public static final int CKA_COLOR = 0x00000405;
    public static final int CKA_BITS_PER_PIXEL = 0x00000406;
    public static final int CKA_CHAR_SETS = 0x00000480;
    public static final int CKA_ENCODING_METHODS = 0x00000481;
    public static final int CKA_MIME_TYPES = 0x00000482;
    public static final int CKA_MECHANISM_TYPE = 0x00000500;
    public static final int CKA_REQUIRED_CMS_ATTRIBUTES = 0x00000501;
    public static final int CKA_DEFAULT_CMS_ATTRIBUTES = 0x00000502;
    public static final int CKA_SUPPORTED_CMS_ATTRIBUTES = 0x00000503;
    public static final int CKA_WRAP_TEMPLATE = 0x40000211;
    public static final int CKA_UNWRAP_TEMPLATE = 0x40000212;
    public static final int CKA_DERIVE_TEMPLATE = 0x40000213;
    public static final int CKA_ALLOWED_MECHANISMS = 0x40000600;
    public static final int CKA_VENDOR_DEFINED = 0x80000000;

    // PKCS#11 3.0
    public static final int CKA_UNIQUE_ID = 0x00000004;
    public static final int CKA_PROFILE_ID = 0x00000601;

    private CKA() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKA_CLASS:
            return "CKA_CLASS";
        case CKA_TOKEN:
            return "CKA_TOKEN";
        case CKA_PRIVATE:
            return "CKA_PRIVATE";
        case CKA_LABEL:
            return "CKA_LABEL";
        case CKA_APPLICATION:
            return "CKA_APPLICATION";
        case CKA_VALUE:
            return "CKA_VALUE";
        case CKA_OBJECT_ID:
            return "CKA_OBJECT_ID";
        case CKA_CERTIFICATE_TYPE:
            return "CKA_CERTIFICATE_TYPE";
        case CKA_ISSUER:
            return "CKA_ISSUER";
        case CKA_SERIAL_NUMBER:
            return "CKA_SERIAL_NUMBER";
        case CKA_AC_ISSUER:
            return "CKA_AC_ISSUER";
        case CKA_OWNER:
            return "CKA_OWNER";
        case CKA_ATTR_TYPES:
            return "CKA_ATTR_TYPES";
        case CKA_TRUSTED:
            return "CKA_TRUSTED";
        case CKA_CERTIFICATE_CATEGORY:
            return "CKA_CERTIFICATE_CATEGORY";
        case CKA_JAVA_MIDP_SECURITY_DOMAIN:
            return "CKA_JAVA_MIDP_SECURITY_DOMAIN";
        case CKA_URL:
            return "CKA_URL";
        case CKA_HASH_OF_SUBJECT_PUBLIC_KEY:
            return "CKA_HASH_OF_SUBJECT_PUBLIC_KEY";
        case CKA_HASH_OF_ISSUER_PUBLIC_KEY:
            return "CKA_HASH_OF_ISSUER_PUBLIC_KEY";
        case CKA_NAME_HASH_ALGORITHM:
            return "CKA_NAME_HASH_ALGORITHM";
        case CKA_CHECK_VALUE:
            return "CKA_CHECK_VALUE";
        case CKA_KEY_TYPE:
            return "CKA_KEY_TYPE";
        case CKA_SUBJECT:
            return "CKA_SUBJECT";
        case CKA_ID:
            return "CKA_ID";
        case CKA_SENSITIVE:
            return "CKA_SENSITIVE";
        case CKA_ENCRYPT:
            return "CKA_ENCRYPT";
        case CKA_DECRYPT:
            return "CKA_DECRYPT";
        case CKA_WRAP:
            return "CKA_WRAP";
        case CKA_UNWRAP:
            return "CKA_UNWRAP";
        case CKA_SIGN:
            return "CKA_SIGN";
        case CKA_SIGN_RECOVER:
            return "CKA_SIGN_RECOVER";
        case CKA_VERIFY:
            return "CKA_VERIFY";
        case CKA_VERIFY_RECOVER:
            return "CKA_VERIFY_RECOVER";
        case CKA_DERIVE:
            return "CKA_DERIVE";
        case CKA_START_DATE:
            return "CKA_START_DATE";
        case CKA_END_DATE:
            return "CKA_END_DATE";
        case CKA_MODULUS:
            return "CKA_MODULUS";
        case CKA_MODULUS_BITS:
            return "CKA_MODULUS_BITS";
        case CKA_PUBLIC_EXPONENT:
            return "CKA_PUBLIC_EXPONENT";
        case CKA_PRIVATE_EXPONENT:
            return "CKA_PRIVATE_EXPONENT";
        case CKA_PRIME_1:
            return "CKA_PRIME_1";
        case CKA_PRIME_2:
            return "CKA_PRIME_2";
        case CKA_EXPONENT_1:
            return "CKA_EXPONENT_1";
        case CKA_EXPONENT_2:
            return "CKA_EXPONENT_2";
        case CKA_COEFFICIENT:
            return "CKA_COEFFICIENT";
        case CKA_PUBLIC_KEY_INFO:
            return "CKA_PUBLIC_KEY_INFO";
        case CKA_PRIME:
            return "CKA_PRIME";
        case CKA_SUBPRIME:
            return "CKA_SUBPRIME";
        case CKA_BASE:
            return "CKA_BASE";
        case CKA_PRIME_BITS:
            return "CKA_PRIME_BITS";
        case CKA_SUB_PRIME_BITS:
            return "CKA_SUB_PRIME_BITS";
        case CKA_VALUE_BITS:
            return "CKA_VALUE_BITS";
        case CKA_VALUE_LEN:
            return "CKA_VALUE_LEN";
        case CKA_EXTRACTABLE:
            return "CKA_EXTRACTABLE";
        case CKA_LOCAL:
            return "CKA_LOCAL";
        case CKA_NEVER_EXTRACTABLE:
            return "CKA_NEVER_EXTRACTABLE";
        case CKA_ALWAYS_SENSITIVE:
            return "CKA_ALWAYS_SENSITIVE";
        case CKA_KEY_GEN_MECHANISM:
            return "CKA_KEY_GEN_MECHANISM";
        case CKA_MODIFIABLE:
            return "CKA_MODIFIABLE";
        case CKA_COPYABLE:
            return "CKA_COPYABLE";
        case CKA_DESTROYABLE:
            return "CKA_DESTROYABLE";
        case CKA_EC_PARAMS:
            return "CKA_EC_PARAMS";
        case CKA_EC_POINT:
            return "CKA_EC_POINT";
        case CKA_SECONDARY_AUTH:
            return "CKA_SECONDARY_AUTH";
        case CKA_AUTH_PIN_FLAGS:
            return "CKA_AUTH_PIN_FLAGS";
        case CKA_ALWAYS_AUTHENTICATE:
            return "CKA_ALWAYS_AUTHENTICATE";
        case CKA_WRAP_WITH_TRUSTED:
            return "CKA_WRAP_WITH_TRUSTED";
        case CKA_OTP_FORMAT:
            return "CKA_OTP_FORMAT";
        case CKA_OTP_LENGTH:
            return "CKA_OTP_LENGTH";
        case CKA_OTP_TIME_INTERVAL:
            return "CKA_OTP_TIME_INTERVAL";
        case CKA_OTP_USER_FRIENDLY_MODE:
            return "CKA_OTP_USER_FRIENDLY_MODE";
        case CKA_OTP_CHALLENGE_REQUIREMENT:
            return "CKA_OTP_CHALLENGE_REQUIREMENT";
        case CKA_OTP_TIME_REQUIREMENT:
            return "CKA_OTP_TIME_REQUIREMENT";
        case CKA_OTP_COUNTER_REQUIREMENT:
            return "CKA_OTP_COUNTER_REQUIREMENT";
        case CKA_OTP_PIN_REQUIREMENT:
            return "CKA_OTP_PIN_REQUIREMENT";
        case CKA_OTP_USER_IDENTIFIER:
            return "CKA_OTP_USER_IDENTIFIER";
        case CKA_OTP_SERVICE_IDENTIFIER:
            return "CKA_OTP_SERVICE_IDENTIFIER";
        case CKA_OTP_SERVICE_LOGO:
            return "CKA_OTP_SERVICE_LOGO";
        case CKA_OTP_SERVICE_LOGO_TYPE:
            return "CKA_OTP_SERVICE_LOGO_TYPE";
        case CKA_OTP_COUNTER:
            return "CKA_OTP_COUNTER";
        case CKA_OTP_TIME:
            return "CKA_OTP_TIME";
        case CKA_GOSTR3410_PARAMS:
            return "CKA_GOSTR3410_PARAMS";
        case CKA_GOSTR3411_PARAMS:
            return "CKA_GOSTR3411_PARAMS";
        case CKA_GOST28147_PARAMS:
            return "CKA_GOST28147_PARAMS";
        case CKA_HW_FEATURE_TYPE:
            return "CKA_HW_FEATURE_TYPE";
        case CKA_RESET_ON_INIT:
            return "CKA_RESET_ON_INIT";
        case CKA_HAS_RESET:
            return "CKA_HAS_RESET";
        case CKA_PIXEL_X:
            return "CKA_PIXEL_X";
        case CKA_PIXEL_Y:
            return "CKA_PIXEL_Y";
        case CKA_RESOLUTION:
            return "CKA_RESOLUTION";
        case CKA_CHAR_ROWS:
            return "CKA_CHAR_ROWS";
        case CKA_CHAR_COLUMNS:
            return "CKA_CHAR_COLUMNS";
        case CKA_COLOR:
            return "CKA_COLOR";
        case CKA_BITS_PER_PIXEL:
            return "CKA_BITS_PER_PIXEL";
        case CKA_CHAR_SETS:
            return "CKA_CHAR_SETS";
        case CKA_ENCODING_METHODS:
            return "CKA_ENCODING_METHODS";
        case CKA_MIME_TYPES:
            return "CKA_MIME_TYPES";
        case CKA_MECHANISM_TYPE:
            return "CKA_MECHANISM_TYPE";
        case CKA_REQUIRED_CMS_ATTRIBUTES:
            return "CKA_REQUIRED_CMS_ATTRIBUTES";
        case CKA_DEFAULT_CMS_ATTRIBUTES:
            return "CKA_DEFAULT_CMS_ATTRIBUTES";
        case CKA_SUPPORTED_CMS_ATTRIBUTES:
            return "CKA_SUPPORTED_CMS_ATTRIBUTES";
        case CKA_WRAP_TEMPLATE:
            return "CKA_WRAP_TEMPLATE";
        case CKA_UNWRAP_TEMPLATE:
            return "CKA_UNWRAP_TEMPLATE";
        case CKA_DERIVE_TEMPLATE:
            return "CKA_DERIVE_TEMPLATE";
        case CKA_ALLOWED_MECHANISMS:
            return "CKA_ALLOWED_MECHANISMS";
        case CKA_VENDOR_DEFINED:
            return "CKA_VENDOR_DEFINED";
        case CKA_UNIQUE_ID:
            return "CKA_UNIQUE_ID";
        case CKA_PROFILE_ID:
            return "CKA_PROFILE_ID";
        default:
            return null;
        }
    }
}

package com.zemtra.pkcs11;

/**
 * PKCS#11 return values ({@code CK_RV}).
 *
 * <p>Each {@code CK_ULONG} value is held in a Java {@code int}; values of 0x80000000 and above are
 * therefore negative.
 */
public final class CKR {

    public static final int CKR_OK = 0x00000000;
    public static final int CKR_CANCEL = 0x00000001;
    public static final int CKR_HOST_MEMORY = 0x00000002;
    public static final int CKR_SLOT_ID_INVALID = 0x00000003;
    public static final int CKR_GENERAL_ERROR = 0x00000005;
    public static final int CKR_FUNCTION_FAILED = 0x00000006;
    public static final int CKR_ARGUMENTS_BAD = 0x00000007;
    public static final int CKR_NO_EVENT = 0x00000008;
    public static final int CKR_NEED_TO_CREATE_THREADS = 0x00000009;
    public static final int CKR_CANT_LOCK = 0x0000000A;
    public static final int CKR_ATTRIBUTE_READ_ONLY = 0x00000010;
    public static final int CKR_ATTRIBUTE_SENSITIVE = 0x00000011;
    public static final int CKR_ATTRIBUTE_TYPE_INVALID = 0x00000012;
    public static final int CKR_ATTRIBUTE_VALUE_INVALID = 0x00000013;
    public static final int CKR_ACTION_PROHIBITED = 0x0000001B;
    public static final int CKR_DATA_INVALID = 0x00000020;
    public static final int CKR_DATA_LEN_RANGE = 0x00000021;
    public static final int CKR_DEVICE_ERROR = 0x00000030;
    public static final int CKR_DEVICE_MEMORY = 0x00000031;
    public static final int CKR_DEVICE_REMOVED = 0x00000032;
    public static final int CKR_ENCRYPTED_DATA_INVALID = 0x00000040;
    public static final int CKR_ENCRYPTED_DATA_LEN_RANGE = 0x00000041;
    public static final int CKR_FUNCTION_CANCELED = 0x00000050;
    public static final int CKR_FUNCTION_NOT_PARALLEL = 0x00000051;
    public static final int CKR_FUNCTION_NOT_SUPPORTED = 0x00000054;
    public static final int CKR_KEY_HANDLE_INVALID = 0x00000060;
    public static final int CKR_KEY_SIZE_RANGE = 0x00000062;
    public static final int CKR_KEY_TYPE_INCONSISTENT = 0x00000063;
    public static final int CKR_KEY_NOT_NEEDED = 0x00000064;
    public static final int CKR_KEY_CHANGED = 0x00000065;
    public static final int CKR_KEY_NEEDED = 0x00000066;
    public static final int CKR_KEY_INDIGESTIBLE = 0x00000067;
    public static final int CKR_KEY_FUNCTION_NOT_PERMITTED = 0x00000068;
    public static final int CKR_KEY_NOT_WRAPPABLE = 0x00000069;
    public static final int CKR_KEY_UNEXTRACTABLE = 0x0000006A;
    public static final int CKR_MECHANISM_INVALID = 0x00000070;
    public static final int CKR_MECHANISM_PARAM_INVALID = 0x00000071;
    public static final int CKR_OBJECT_HANDLE_INVALID = 0x00000082;
    public static final int CKR_OPERATION_ACTIVE = 0x00000090;
    public static final int CKR_OPERATION_NOT_INITIALIZED = 0x00000091;
    public static final int CKR_PIN_INCORRECT = 0x000000A0;
    public static final int CKR_PIN_INVALID = 0x000000A1;
    public static final int CKR_PIN_LEN_RANGE = 0x000000A2;
    public static final int CKR_PIN_EXPIRED = 0x000000A3;
    public static final int CKR_PIN_LOCKED = 0x000000A4;
    public static final int CKR_SESSION_CLOSED = 0x000000B0;
    public static final int CKR_SESSION_COUNT = 0x000000B1;
    public static final int CKR_SESSION_HANDLE_INVALID = 0x000000B3;
    public static final int CKR_SESSION_PARALLEL_NOT_SUPPORTED = 0x000000B4;
    public static final int CKR_SESSION_READ_ONLY = 0x000000B5;
    public static final int CKR_SESSION_EXISTS = 0x000000B6;
    public static final int CKR_SESSION_READ_ONLY_EXISTS = 0x000000B7;
    public static final int CKR_SESSION_READ_WRITE_SO_EXISTS = 0x000000B8;
    public static final int CKR_SIGNATURE_INVALID = 0x000000C0;
    public static final int CKR_SIGNATURE_LEN_RANGE = 0x000000C1;
    public static final int CKR_TEMPLATE_INCOMPLETE = 0x000000D0;
    public static final int CKR_TEMPLATE_INCONSISTENT = 0x000000D1;
    public static final int CKR_TOKEN_NOT_PRESENT = 0x000000E0;
    public static final int CKR_TOKEN_NOT_RECOGNIZED = 0x000000E1;
    public static final int CKR_TOKEN_WRITE_PROTECTED = 0x000000E2;
    public static final int CKR_UNWRAPPING_KEY_HANDLE_INVALID = 0x000000F0;
    public static final int CKR_UNWRAPPING_KEY_SIZE_RANGE = 0x000000F1;
    public static final int CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT = 0x000000F2;
    public static final int CKR_USER_ALREADY_LOGGED_IN = 0x00000100;
    public static final int CKR_USER_NOT_LOGGED_IN = 0x00000101;
    public static final int CKR_USER_PIN_NOT_INITIALIZED = 0x00000102;
    public static final int CKR_USER_TYPE_INVALID = 0x00000103;
    public static final int CKR_USER_ANOTHER_ALREADY_LOGGED_IN = 0x00000104;
    public static final int CKR_USER_TOO_MANY_TYPES = 0x00000105;
    public static final int CKR_WRAPPED_KEY_INVALID = 0x00000110;
    public static final int CKR_WRAPPED_KEY_LEN_RANGE = 0x00000112;
    public static final int CKR_WRAPPING_KEY_HANDLE_INVALID = 0x00000113;
    public static final int CKR_WRAPPING_KEY_SIZE_RANGE = 0x00000114;
    public static final int CKR_WRAPPING_KEY_TYPE_INCONSISTENT = 0x00000115;
    public static final int CKR_RANDOM_SEED_NOT_SUPPORTED = 0x00000120;
    public static final int CKR_RANDOM_NO_RNG = 0x00000121;
    public static final int CKR_DOMAIN_PARAMS_INVALID = 0x00000130;
    public static final int CKR_CURVE_NOT_SUPPORTED = 0x00000140;
    public static final int CKR_BUFFER_TOO_SMALL = 0x00000150;
    public static final int CKR_SAVED_STATE_INVALID = 0x00000160;
    public static final int CKR_INFORMATION_SENSITIVE = 0x00000170;
    public static final int CKR_STATE_UNSAVEABLE = 0x00000180;
    public static final int CKR_CRYPTOKI_NOT_INITIALIZED = 0x00000190;
    public static final int CKR_CRYPTOKI_ALREADY_INITIALIZED = 0x00000191;
    public static final int CKR_MUTEX_BAD = 0x000001A0;
    public static final int CKR_MUTEX_NOT_LOCKED = 0x000001A1;
    public static final int CKR_NEW_PIN_MODE = 0x000001B0;
    public static final int CKR_NEXT_OTP = 0x000001B1;
    public static final int CKR_EXCEEDED_MAX_ITERATIONS = 0x000001C0;
    public static final int CKR_FIPS_SELF_TEST_FAILED = 0x000001C1;
    public static final int CKR_LIBRARY_LOAD_FAILED = 0x000001C2;
    public static final int CKR_PIN_TOO_WEAK = 0x000001C3;
    public static final int CKR_PUBLIC_KEY_INVALID = 0x000001C4;
    public static final int CKR_FUNCTION_REJECTED = 0x00000200;
    public static final int CKR_VENDOR_DEFINED = 0x80000000;

    // PKCS#11 3.0
    public static final int CKR_AEAD_DECRYPT_FAILED = 0x00000035;
    public static final int CKR_TOKEN_RESOURCE_EXCEEDED = 0x00000201;
    public static final int CKR_OPERATION_CANCEL_FAILED = 0x00000202;
    public static final int CKR_KEY_EXHAUSTED = 0x00000203;

    private CKR() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKR_OK:
            return "CKR_OK";
        case CKR_CANCEL:
            return "CKR_CANCEL";
        case CKR_HOST_MEMORY:
            return "CKR_HOST_MEMORY";
        case CKR_SLOT_ID_INVALID:
            return "CKR_SLOT_ID_INVALID";
        case CKR_GENERAL_ERROR:
            return "CKR_GENERAL_ERROR";
        case CKR_FUNCTION_FAILED:
            return "CKR_FUNCTION_FAILED";
        case CKR_ARGUMENTS_BAD:
            return "CKR_ARGUMENTS_BAD";
        case CKR_NO_EVENT:
            return "CKR_NO_EVENT";
        case CKR_NEED_TO_CREATE_THREADS:
            return "CKR_NEED_TO_CREATE_THREADS";
        case CKR_CANT_LOCK:
            return "CKR_CANT_LOCK";
        case CKR_ATTRIBUTE_READ_ONLY:
            return "CKR_ATTRIBUTE_READ_ONLY";
        case CKR_ATTRIBUTE_SENSITIVE:
            return "CKR_ATTRIBUTE_SENSITIVE";
        case CKR_ATTRIBUTE_TYPE_INVALID:
            return "CKR_ATTRIBUTE_TYPE_INVALID";
        case CKR_ATTRIBUTE_VALUE_INVALID:
            return "CKR_ATTRIBUTE_VALUE_INVALID";
        case CKR_ACTION_PROHIBITED:
            return "CKR_ACTION_PROHIBITED";
        case CKR_DATA_INVALID:
            return "CKR_DATA_INVALID";
        case CKR_DATA_LEN_RANGE:
            return "CKR_DATA_LEN_RANGE";
        case CKR_DEVICE_ERROR:
            return "CKR_DEVICE_ERROR";
        case CKR_DEVICE_MEMORY:
            return "CKR_DEVICE_MEMORY";
        case CKR_DEVICE_REMOVED:
            return "CKR_DEVICE_REMOVED";
        case CKR_ENCRYPTED_DATA_INVALID:
            return "CKR_ENCRYPTED_DATA_INVALID";
        case CKR_ENCRYPTED_DATA_LEN_RANGE:
            return "CKR_ENCRYPTED_DATA_LEN_RANGE";
        case CKR_FUNCTION_CANCELED:
            return "CKR_FUNCTION_CANCELED";
        case CKR_FUNCTION_NOT_PARALLEL:
            return "CKR_FUNCTION_NOT_PARALLEL";
        case CKR_FUNCTION_NOT_SUPPORTED:
            return "CKR_FUNCTION_NOT_SUPPORTED";
        case CKR_KEY_HANDLE_INVALID:
            return "CKR_KEY_HANDLE_INVALID";
        case CKR_KEY_SIZE_RANGE:
            return "CKR_KEY_SIZE_RANGE";
        case CKR_KEY_TYPE_INCONSISTENT:
            return "CKR_KEY_TYPE_INCONSISTENT";
        case CKR_KEY_NOT_NEEDED:
            return "CKR_KEY_NOT_NEEDED";
        case CKR_KEY_CHANGED:
            return "CKR_KEY_CHANGED";
        case CKR_KEY_NEEDED:
            return "CKR_KEY_NEEDED";
        case CKR_KEY_INDIGESTIBLE:
            return "CKR_KEY_INDIGESTIBLE";
        case CKR_KEY_FUNCTION_NOT_PERMITTED:
            return "CKR_KEY_FUNCTION_NOT_PERMITTED";
        case CKR_KEY_NOT_WRAPPABLE:
            return "CKR_KEY_NOT_WRAPPABLE";
        case CKR_KEY_UNEXTRACTABLE:
            return "CKR_KEY_UNEXTRACTABLE";
        case CKR_MECHANISM_INVALID:
            return "CKR_MECHANISM_INVALID";
        case CKR_MECHANISM_PARAM_INVALID:
            return "CKR_MECHANISM_PARAM_INVALID";
        case CKR_OBJECT_HANDLE_INVALID:
            return "CKR_OBJECT_HANDLE_INVALID";
        case CKR_OPERATION_ACTIVE:
            return "CKR_OPERATION_ACTIVE";
        case CKR_OPERATION_NOT_INITIALIZED:
            return "CKR_OPERATION_NOT_INITIALIZED";
        case CKR_PIN_INCORRECT:
            return "CKR_PIN_INCORRECT";
        case CKR_PIN_INVALID:
            return "CKR_PIN_INVALID";
        case CKR_PIN_LEN_RANGE:
            return "CKR_PIN_LEN_RANGE";
        case CKR_PIN_EXPIRED:
            return "CKR_PIN_EXPIRED";
        case CKR_PIN_LOCKED:
            return "CKR_PIN_LOCKED";
        case CKR_SESSION_CLOSED:
            return "CKR_SESSION_CLOSED";
        case CKR_SESSION_COUNT:
            return "CKR_SESSION_COUNT";
        case CKR_SESSION_HANDLE_INVALID:
            return "CKR_SESSION_HANDLE_INVALID";
        case CKR_SESSION_PARALLEL_NOT_SUPPORTED:
            return "CKR_SESSION_PARALLEL_NOT_SUPPORTED";
        case CKR_SESSION_READ_ONLY:
            return "CKR_SESSION_READ_ONLY";
        case CKR_SESSION_EXISTS:
            return "CKR_SESSION_EXISTS";
        case CKR_SESSION_READ_ONLY_EXISTS:
            return "CKR_SESSION_READ_ONLY_EXISTS";
        case CKR_SESSION_READ_WRITE_SO_EXISTS:
            return "CKR_SESSION_READ_WRITE_SO_EXISTS";
        case CKR_SIGNATURE_INVALID:
            return "CKR_SIGNATURE_INVALID";
        case CKR_SIGNATURE_LEN_RANGE:
            return "CKR_SIGNATURE_LEN_RANGE";
        case CKR_TEMPLATE_INCOMPLETE:
            return "CKR_TEMPLATE_INCOMPLETE";
        case CKR_TEMPLATE_INCONSISTENT:
            return "CKR_TEMPLATE_INCONSISTENT";
        case CKR_TOKEN_NOT_PRESENT:
            return "CKR_TOKEN_NOT_PRESENT";
        case CKR_TOKEN_NOT_RECOGNIZED:
            return "CKR_TOKEN_NOT_RECOGNIZED";
        case CKR_TOKEN_WRITE_PROTECTED:
            return "CKR_TOKEN_WRITE_PROTECTED";
        case CKR_UNWRAPPING_KEY_HANDLE_INVALID:
            return "CKR_UNWRAPPING_KEY_HANDLE_INVALID";
        case CKR_UNWRAPPING_KEY_SIZE_RANGE:
            return "CKR_UNWRAPPING_KEY_SIZE_RANGE";
        case CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT:
            return "CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT";
        case CKR_USER_ALREADY_LOGGED_IN:
            return "CKR_USER_ALREADY_LOGGED_IN";
        case CKR_USER_NOT_LOGGED_IN:
            return "CKR_USER_NOT_LOGGED_IN";
        case CKR_USER_PIN_NOT_INITIALIZED:
            return "CKR_USER_PIN_NOT_INITIALIZED";
        case CKR_USER_TYPE_INVALID:
            return "CKR_USER_TYPE_INVALID";
        case CKR_USER_ANOTHER_ALREADY_LOGGED_IN:
            return "CKR_USER_ANOTHER_ALREADY_LOGGED_IN";
        case CKR_USER_TOO_MANY_TYPES:
            return "CKR_USER_TOO_MANY_TYPES";
        case CKR_WRAPPED_KEY_INVALID:
            return "CKR_WRAPPED_KEY_INVALID";
        case CKR_WRAPPED_KEY_LEN_RANGE:
            return "CKR_WRAPPED_KEY_LEN_RANGE";
        case CKR_WRAPPING_KEY_HANDLE_INVALID:
            return "CKR_WRAPPING_KEY_HANDLE_INVALID";
        case CKR_WRAPPING_KEY_SIZE_RANGE:
            return "CKR_WRAPPING_KEY_SIZE_RANGE";
        case CKR_WRAPPING_KEY_TYPE_INCONSISTENT:
            return "CKR_WRAPPING_KEY_TYPE_INCONSISTENT";
        case CKR_RANDOM_SEED_NOT_SUPPORTED:
            return "CKR_RANDOM_SEED_NOT_SUPPORTED";
        case CKR_RANDOM_NO_RNG:
            return "CKR_RANDOM_NO_RNG";
        case CKR_DOMAIN_PARAMS_INVALID:
            return "CKR_DOMAIN_PARAMS_INVALID";
        case CKR_CURVE_NOT_SUPPORTED:
            return "CKR_CURVE_NOT_SUPPORTED";
        case CKR_BUFFER_TOO_SMALL:
            return "CKR_BUFFER_TOO_SMALL";
        case CKR_SAVED_STATE_INVALID:
            return "CKR_SAVED_STATE_INVALID";
        case CKR_INFORMATION_SENSITIVE:
            return "CKR_INFORMATION_SENSITIVE";
        case CKR_STATE_UNSAVEABLE:
            return "CKR_STATE_UNSAVEABLE";
        case CKR_CRYPTOKI_NOT_INITIALIZED:
            return "CKR_CRYPTOKI_NOT_INITIALIZED";
        case CKR_CRYPTOKI_ALREADY_INITIALIZED:
            return "CKR_CRYPTOKI_ALREADY_INITIALIZED";
        case CKR_MUTEX_BAD:
            return "CKR_MUTEX_BAD";
        case CKR_MUTEX_NOT_LOCKED:
            return "CKR_MUTEX_NOT_LOCKED";
        case CKR_NEW_PIN_MODE:
            return "CKR_NEW_PIN_MODE";
        case CKR_NEXT_OTP:
            return "CKR_NEXT_OTP";
        case CKR_EXCEEDED_MAX_ITERATIONS:
            return "CKR_EXCEEDED_MAX_ITERATIONS";
        case CKR_FIPS_SELF_TEST_FAILED:
            return "CKR_FIPS_SELF_TEST_FAILED";
        case CKR_LIBRARY_LOAD_FAILED:
            return "CKR_LIBRARY_LOAD_FAILED";
        case CKR_PIN_TOO_WEAK:
            return "CKR_PIN_TOO_WEAK";
        case CKR_PUBLIC_KEY_INVALID:
            return "CKR_PUBLIC_KEY_INVALID";
        case CKR_FUNCTION_REJECTED:
            return "CKR_FUNCTION_REJECTED";
        case CKR_VENDOR_DEFINED:
            return "CKR_VENDOR_DEFINED";
        case CKR_AEAD_DECRYPT_FAILED:
            return "CKR_AEAD_DECRYPT_FAILED";
        case CKR_TOKEN_RESOURCE_EXCEEDED:
            return "CKR_TOKEN_RESOURCE_EXCEEDED";
        case CKR_OPERATION_CANCEL_FAILED:
            return "CKR_OPERATION_CANCEL_FAILED";
        case CKR_KEY_EXHAUSTED:
            return "CKR_KEY_EXHAUSTED";
        default:
            return null;
        }
    }

    /**
     * Describes a return value for messages: its name and value, as in {@code CKR_PIN_INCORRECT (0x000000A0)};
     * a vendor-defined value as the offset from {@code CKR_VENDOR_DEFINED}, as in {@code CKR_VENDOR_DEFINED+0x1};
     * a standard value without a name as {@code 0x00000123}.
     *
     * @param code the {@code CK_RV}, reduced to its low 32 bits
     */
    public static String describe(int code) {
        if (code < 0) {
            return "CKR_VENDOR_DEFINED+0x" + Integer.toHexString(code - CKR_VENDOR_DEFINED).toUpperCase();
        }
        String hex = String.format("0x%08X", code);
        String name = name(code);
        return name == null ? hex : name + " (" + hex + ")";
    }
}

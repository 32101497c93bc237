package com.zemtra.pkcs11;

/**
 * PKCS#11 flags: slot, token, session, mechanism, slot-event and initialisation flags. Values of different
 * groups overlap (for example {@code CKF_TOKEN_PRESENT}, {@code CKF_RNG}, {@code CKF_HW} and {@code CKF_DONT_BLOCK}
 * are all 1), so their names are given per group.
 *
 * <p>Each {@code CK_ULONG} value is held in a Java {@code int}; values of 0x80000000 and above are
 * therefore negative.
 */
public final class CKF {

    // Slot flags (PKCS11SlotInfo.getFlags).
    public static final int CKF_TOKEN_PRESENT = 0x00000001;
    public static final int CKF_REMOVABLE_DEVICE = 0x00000002;
    public static final int CKF_HW_SLOT = 0x00000004;

    // Marks attribute types whose value is an array of attributes.
    public static final int CKF_ARRAY_ATTRIBUTE = 0x40000000;

    // Token flags (PKCS11TokenInfo.getFlags).
    public static final int CKF_RNG = 0x00000001;
    public static final int CKF_WRITE_PROTECTED = 0x00000002;
    public static final int CKF_LOGIN_REQUIRED = 0x00000004;
    public static final int CKF_USER_PIN_INITIALIZED = 0x00000008;
    public static final int CKF_RESTORE_KEY_NOT_NEEDED = 0x00000020;
    public static final int CKF_CLOCK_ON_TOKEN = 0x00000040;
    public static final int CKF_PROTECTED_AUTHENTICATION_PATH = 0x00000100;
    public static final int CKF_DUAL_CRYPTO_OPERATIONS = 0x00000200;
    public static final int CKF_TOKEN_INITIALIZED = 0x00000400;
    public static final int CKF_SECONDARY_AUTHENTICATION = 0x00000800;
    public static final int CKF_USER_PIN_COUNT_LOW = 0x00010000;
    public static final int CKF_USER_PIN_FINAL_TRY = 0x00020000;
    public static final int CKF_USER_PIN_LOCKED = 0x00040000;
    public static final int CKF_USER_PIN_TO_BE_CHANGED = 0x00080000;
    public static final int CKF_SO_PIN_COUNT_LOW = 0x00100000;
    public static final int CKF_SO_PIN_FINAL_TRY = 0x00200000;
    public static final int CKF_SO_PIN_LOCKED = 0x00400000;
    public static final int CKF_SO_PIN_TO_BE_CHANGED = 0x00800000;

    // Session flags (NativePKCS11Slot.openSession, PKCS11SessionInfo.getFlags).
    public static final int CKF_RW_SESSION = 0x00000002;
    public static final int CKF_SERIAL_SESSION = 0x00000004;

    // Mechanism flags (PKCS11MechanismInfo.getFlags).
    public static final int CKF_HW = 0x00000001;
    public static final int CKF_ENCRYPT = 0x00000100;
    public static final int CKF_DECRYPT = 0x00000200;
    public static final int CKF_DIGEST = 0x00000400;
    public static final int CKF_SIGN = 0x00000800;
    public static final int CKF_SIGN_RECOVER = 0x00001000;
    public static final int CKF_VERIFY = 0x00002000;
    public static final int CKF_VERIFY_RECOVER = 0x00004000;
    public static final int CKF_GENERATE = 0x00008000;
    public static final int CKF_GENERATE_KEY_PAIR = 0x00010000;
    public static final int CKF_WRAP = 0x00020000;
    public static final int CKF_UNWRAP = 0x00040000;
    public static final int CKF_DERIVE = 0x00080000;
    public static final int CKF_EXTENSION = 0x80000000;
    public static final int CKF_EC_F_P = 0x00100000;
    public static final int CKF_EC_NAMEDCURVE = 0x00800000;
    public static final int CKF_EC_UNCOMPRESS = 0x01000000;
    public static final int CKF_EC_COMPRESS = 0x02000000;
    // Mechanism flags of PKCS#11 3.0: the message-based operations, and the search of objects.
    public static final int CKF_MESSAGE_ENCRYPT = 0x00000002;
    public static final int CKF_MESSAGE_DECRYPT = 0x00000004;
    public static final int CKF_MESSAGE_SIGN = 0x00000008;
    public static final int CKF_MESSAGE_VERIFY = 0x00000010;
    public static final int CKF_MULTI_MESSAGE = 0x00000020;
    public static final int CKF_FIND_OBJECTS = 0x00000040;

    // The last part of a message (NativePKCS11Session.encryptMessageNext, decryptMessageNext).
    public static final int CKF_END_OF_MESSAGE = 0x00000001;

    // The salt of an HKDF derivation (CK_HKDF_PARAMS.saltType).
    public static final int CKF_HKDF_SALT_NULL = 0x00000001;
    public static final int CKF_HKDF_SALT_DATA = 0x00000002;
    public static final int CKF_HKDF_SALT_KEY = 0x00000004;

    // Interface flag: the interface may be used in a child process after fork.
    public static final int CKF_INTERFACE_FORK_SAFE = 0x00000001;

    // Slot-event flag.
    public static final int CKF_DONT_BLOCK = 0x00000001;

    // Initialisation flags.
    public static final int CKF_LIBRARY_CANT_CREATE_OS_THREADS = 0x00000001;
    public static final int CKF_OS_LOCKING_OK = 0x00000002;

    private CKF() {
    }

    private static final int[] SLOT_FLAGS = {
        CKF_TOKEN_PRESENT,
        CKF_REMOVABLE_DEVICE,
        CKF_HW_SLOT,
    };
    private static final String[] SLOT_NAMES = {
        "TOKEN_PRESENT",
        "REMOVABLE_DEVICE",
        "HW_SLOT",
    };

    private static final int[] TOKEN_FLAGS = {
        CKF_RNG,
        CKF_WRITE_PROTECTED,
        CKF_LOGIN_REQUIRED,
        CKF_USER_PIN_INITIALIZED,
        CKF_RESTORE_KEY_NOT_NEEDED,
        CKF_CLOCK_ON_TOKEN,
        CKF_PROTECTED_AUTHENTICATION_PATH,
        CKF_DUAL_CRYPTO_OPERATIONS,
        CKF_TOKEN_INITIALIZED,
        CKF_SECONDARY_AUTHENTICATION,
        CKF_USER_PIN_COUNT_LOW,
        CKF_USER_PIN_FINAL_TRY,
        CKF_USER_PIN_LOCKED,
        CKF_USER_PIN_TO_BE_CHANGED,
        CKF_SO_PIN_COUNT_LOW,
        CKF_SO_PIN_FINAL_TRY,
        CKF_SO_PIN_LOCKED,
        CKF_SO_PIN_TO_BE_CHANGED,
    };
    private static final String[] TOKEN_NAMES = {
        "RNG",
        "WRITE_PROTECTED",
        "LOGIN_REQUIRED",
        "USER_PIN_INITIALIZED",
        "RESTORE_KEY_NOT_NEEDED",
        "CLOCK_ON_TOKEN",
        "PROTECTED_AUTHENTICATION_PATH",
        "DUAL_CRYPTO_OPERATIONS",
        "TOKEN_INITIALIZED",
        "SECONDARY_AUTHENTICATION",
        "USER_PIN_COUNT_LOW",
        "USER_PIN_FINAL_TRY",
        "USER_PIN_LOCKED",
        "USER_PIN_TO_BE_CHANGED",
        "SO_PIN_COUNT_LOW",
        "SO_PIN_FINAL_TRY",
        "SO_PIN_LOCKED",
        "SO_PIN_TO_BE_CHANGED",
    };

    private static final int[] SESSION_FLAGS = {
        CKF_RW_SESSION,
        CKF_SERIAL_SESSION,
    };
    private static final String[] SESSION_NAMES = {
        "RW_SESSION",
        "SERIAL_SESSION",
    };

    private static final int[] MECHANISM_FLAGS = {
        CKF_HW,
        CKF_MESSAGE_ENCRYPT,
        CKF_MESSAGE_DECRYPT,
        CKF_MESSAGE_SIGN,
        CKF_MESSAGE_VERIFY,
        CKF_MULTI_MESSAGE,
        CKF_FIND_OBJECTS,
        CKF_ENCRYPT,
        CKF_DECRYPT,
        CKF_DIGEST,
        CKF_SIGN,
        CKF_SIGN_RECOVER,
        CKF_VERIFY,
        CKF_VERIFY_RECOVER,
        CKF_GENERATE,
        CKF_GENERATE_KEY_PAIR,
        CKF_WRAP,
        CKF_UNWRAP,
        CKF_DERIVE,
        CKF_EXTENSION,
        CKF_EC_F_P,
        CKF_EC_NAMEDCURVE,
        CKF_EC_UNCOMPRESS,
        CKF_EC_COMPRESS,
    };
    private static final String[] MECHANISM_NAMES = {
        "HW",
        "MESSAGE_ENCRYPT",
        "MESSAGE_DECRYPT",
        "MESSAGE_SIGN",
        "MESSAGE_VERIFY",
        "MULTI_MESSAGE",
        "FIND_OBJECTS",
        "ENCRYPT",
        "DECRYPT",
        "DIGEST",
        "SIGN",
        "SIGN_RECOVER",
        "VERIFY",
        "VERIFY_RECOVER",
        "GENERATE",
        "GENERATE_KEY_PAIR",
        "WRAP",
        "UNWRAP",
        "DERIVE",
        "EXTENSION",
        "EC_F_P",
        "EC_NAMEDCURVE",
        "EC_UNCOMPRESS",
        "EC_COMPRESS",
    };

    /**
     * Names the slot flags set in {@code flags} without their {@code CKF_} prefix, joined by {@code |}
     * (as in {@code TOKEN_PRESENT|REMOVABLE_DEVICE}); bits without a name follow in hex; no flags give {@code "none"}.
     */
    public static String describeSlotFlags(int flags) {
        return describe(flags, SLOT_FLAGS, SLOT_NAMES);
    }

    /**
     * Names the token flags set in {@code flags} without their {@code CKF_} prefix, joined by {@code |}
     * (as in {@code RNG|WRITE_PROTECTED}); bits without a name follow in hex; no flags give {@code "none"}.
     */
    public static String describeTokenFlags(int flags) {
        return describe(flags, TOKEN_FLAGS, TOKEN_NAMES);
    }

    /**
     * Names the session flags set in {@code flags} without their {@code CKF_} prefix, joined by {@code |}
     * (as in {@code RW_SESSION|SERIAL_SESSION}); bits without a name follow in hex; no flags give {@code "none"}.
     */
    public static String describeSessionFlags(int flags) {
        return describe(flags, SESSION_FLAGS, SESSION_NAMES);
    }

    /**
     * Names the mechanism flags set in {@code flags} without their {@code CKF_} prefix, joined by {@code |}
     * (as in {@code HW|ENCRYPT}); bits without a name follow in hex; no flags give {@code "none"}.
     */
    public static String describeMechanismFlags(int flags) {
        return describe(flags, MECHANISM_FLAGS, MECHANISM_NAMES);
    }

    private static String describe(int flags, int[] values, String[] names) {
        StringBuilder text = new StringBuilder();
        int rest = flags;
        for (int i = 0; i < values.length; i++) {
            if ((flags & values[i]) != 0) {
                text.append(text.length() == 0 ? "" : "|").append(names[i]);
                rest &= ~values[i];
            }
        }
        if (rest != 0) {
            text.append(text.length() == 0 ? "" : "|").append(String.format("0x%08X", rest));
        }
        return text.length() == 0 ? "none" : text.toString();
    }
}

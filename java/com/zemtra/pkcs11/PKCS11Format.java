package com.zemtra.pkcs11;

/**
 * Text forms of the values in the information records, as their {@code toString} methods and the inspector
 * show them. All methods are pure functions, safe from any thread.
 */
public final class PKCS11Format {

    private PKCS11Format() {
    }

    /**
     * Shows a packed version.
     *
     * @param packed a version packed as {@code major * 256 + minor}
     * @return the version as {@code "2.20"} (minor with at least two digits)
     */
    public static String version(int packed) {
        return String.format("%d.%02d", (packed >> 8) & 0xFF, packed & 0xFF);
    }

    /**
     * Shows flags or a code in hex.
     *
     * @param value the flags or code
     * @return eight hex digits, as {@code "0x00000401"}
     */
    public static String hex(int value) {
        return String.format("0x%08X", value);
    }

    /**
     * Shows a count or size that may be {@link PKCS11Constants#CK_UNAVAILABLE_INFORMATION} (-1).
     *
     * @param value the count or size
     * @return {@code "unavailable"} for -1; the value unsigned otherwise
     */
    public static String count(int value) {
        return value == PKCS11Constants.CK_UNAVAILABLE_INFORMATION ? "unavailable" : Integer.toUnsignedString(value);
    }

    /**
     * Shows a maximum count, which may also be {@link PKCS11Constants#CK_EFFECTIVELY_INFINITE} (0).
     *
     * @param value the maximum count
     * @return {@code "unlimited"} for 0, otherwise as {@link #count}
     */
    public static String maxCount(int value) {
        return value == PKCS11Constants.CK_EFFECTIVELY_INFINITE ? "unlimited" : count(value);
    }

    /** The name of a constant, or its value in hex when it has none. */
    static String named(String name, int value) {
        return name != null ? name : hex(value);
    }

    /** A string between double quotes, or {@code null}. */
    static String quote(String text) {
        return text == null ? "null" : '"' + text + '"';
    }

    /** Bytes in hex, as {@code "0A1B2C"}, or {@code "null"}. */
    static String bytes(byte[] data) {
        if (data == null) {
            return "null";
        }
        StringBuilder text = new StringBuilder(2 * data.length);
        for (byte b : data) {
            text.append(Character.forDigit((b >> 4) & 0xF, 16)).append(Character.forDigit(b & 0xF, 16));
        }
        return text.toString().toUpperCase();
    }

    /** The length of secret bytes without their content, as {@code "(6 bytes)"}, or {@code "null"}. */
    static String secret(byte[] data) {
        return data == null ? "null" : "(" + data.length + " bytes)";
    }
}

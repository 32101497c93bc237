package com.zemtra.pkcs11;

/**
 * Text forms of the values in the information records.
 */
public final class PKCS11Format {

    private PKCS11Format() {
    }

    /**
     * A version packed as {@code major * 256 + minor}, as {@code "2.20"} (minor with at least two digits).
     */
    public static String version(int packed) {
        return String.format("%d.%02d", (packed >> 8) & 0xFF, packed & 0xFF);
    }

    /** Flags or a code as eight hex digits, as {@code "0x00000401"}. */
    public static String hex(int value) {
        return String.format("0x%08X", value);
    }

    /**
     * A count or size that may be {@link PKCS11Constants#CK_UNAVAILABLE_INFORMATION} (-1), which shows as
     * {@code "unavailable"}; other values show unsigned.
     */
    public static String count(int value) {
        return value == PKCS11Constants.CK_UNAVAILABLE_INFORMATION ? "unavailable" : Integer.toUnsignedString(value);
    }

    /**
     * A maximum count, which may also be {@link PKCS11Constants#CK_EFFECTIVELY_INFINITE} (0), shown as
     * {@code "unlimited"}.
     */
    public static String maxCount(int value) {
        return value == PKCS11Constants.CK_EFFECTIVELY_INFINITE ? "unlimited" : count(value);
    }

    /** A string between double quotes, or {@code null}. */
    /** The name of a constant, or its value in hex when it has none. */
    static String named(String name, int value) {
        return name != null ? name : hex(value);
    }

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

package com.zemtra.pkcs11;

/**
 * PKCS#11 hardware feature types ({@code CK_HW_FEATURE_TYPE}).
 *
 * <p>Each {@code CK_ULONG} value is held in a Java {@code int}; values of 0x80000000 and above are
 * therefore negative.
 */
public final class CKH {

    public static final int CKH_MONOTONIC_COUNTER = 0x00000001;
    public static final int CKH_CLOCK = 0x00000002;
    public static final int CKH_USER_INTERFACE = 0x00000003;
    public static final int CKH_VENDOR_DEFINED = 0x80000000;

    private CKH() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKH_MONOTONIC_COUNTER:
            return "CKH_MONOTONIC_COUNTER";
        case CKH_CLOCK:
            return "CKH_CLOCK";
        case CKH_USER_INTERFACE:
            return "CKH_USER_INTERFACE";
        case CKH_VENDOR_DEFINED:
            return "CKH_VENDOR_DEFINED";
        default:
            return null;
        }
    }
}

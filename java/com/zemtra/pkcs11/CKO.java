package com.zemtra.pkcs11;

/**
 * PKCS#11 object classes ({@code CK_OBJECT_CLASS}).
 *
 * <p>Each {@code CK_ULONG} value is held in a Java {@code int}; values of 0x80000000 and above are
 * therefore negative.
 */
public final class CKO {

    public static final int CKO_DATA = 0x00000000;
    public static final int CKO_CERTIFICATE = 0x00000001;
    public static final int CKO_PUBLIC_KEY = 0x00000002;
    public static final int CKO_PRIVATE_KEY = 0x00000003;
    public static final int CKO_SECRET_KEY = 0x00000004;
    public static final int CKO_HW_FEATURE = 0x00000005;
    public static final int CKO_DOMAIN_PARAMETERS = 0x00000006;
    public static final int CKO_MECHANISM = 0x00000007;
    public static final int CKO_OTP_KEY = 0x00000008;
    public static final int CKO_VENDOR_DEFINED = 0x80000000;

    // PKCS#11 3.0
    public static final int CKO_PROFILE = 0x00000009;

    private CKO() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKO_DATA:
            return "CKO_DATA";
        case CKO_CERTIFICATE:
            return "CKO_CERTIFICATE";
        case CKO_PUBLIC_KEY:
            return "CKO_PUBLIC_KEY";
        case CKO_PRIVATE_KEY:
            return "CKO_PRIVATE_KEY";
        case CKO_SECRET_KEY:
            return "CKO_SECRET_KEY";
        case CKO_HW_FEATURE:
            return "CKO_HW_FEATURE";
        case CKO_DOMAIN_PARAMETERS:
            return "CKO_DOMAIN_PARAMETERS";
        case CKO_MECHANISM:
            return "CKO_MECHANISM";
        case CKO_OTP_KEY:
            return "CKO_OTP_KEY";
        case CKO_VENDOR_DEFINED:
            return "CKO_VENDOR_DEFINED";
        case CKO_PROFILE:
            return "CKO_PROFILE";
        default:
            return null;
        }
    }
}

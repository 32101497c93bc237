package com.zemtra.pkcs11;

/**
 * PKCS#11 certificate types ({@code CK_CERTIFICATE_TYPE}).
 *
 * <p>Each {@code CK_ULONG} value is held in a Java {@code int}; values of 0x80000000 and above are
 * therefore negative.
 */
public final class CKC {

    public static final int CKC_X_509 = 0x00000000;
    public static final int CKC_X_509_ATTR_CERT = 0x00000001;
    public static final int CKC_WTLS = 0x00000002;
    public static final int CKC_VENDOR_DEFINED = 0x80000000;

    private CKC() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKC_X_509:
            return "CKC_X_509";
        case CKC_X_509_ATTR_CERT:
            return "CKC_X_509_ATTR_CERT";
        case CKC_WTLS:
            return "CKC_WTLS";
        case CKC_VENDOR_DEFINED:
            return "CKC_VENDOR_DEFINED";
        default:
            return null;
        }
    }
}

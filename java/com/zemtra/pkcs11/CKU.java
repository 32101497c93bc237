package com.zemtra.pkcs11;

/**
 * PKCS#11 user types ({@code CK_USER_TYPE}).
 */
public final class CKU {

    public static final int CKU_SO = 0x00000000;
    public static final int CKU_USER = 0x00000001;
    public static final int CKU_CONTEXT_SPECIFIC = 0x00000002;

    private CKU() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKU_SO:
            return "CKU_SO";
        case CKU_USER:
            return "CKU_USER";
        case CKU_CONTEXT_SPECIFIC:
            return "CKU_CONTEXT_SPECIFIC";
        default:
            return null;
        }
    }
}

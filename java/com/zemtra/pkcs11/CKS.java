package com.zemtra.pkcs11;

/**
 * PKCS#11 session states ({@code CK_STATE}).
 */
public final class CKS {

    public static final int CKS_RO_PUBLIC_SESSION = 0x00000000;
    public static final int CKS_RO_USER_FUNCTIONS = 0x00000001;
    public static final int CKS_RW_PUBLIC_SESSION = 0x00000002;
    public static final int CKS_RW_USER_FUNCTIONS = 0x00000003;
    public static final int CKS_RW_SO_FUNCTIONS = 0x00000004;

    private CKS() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKS_RO_PUBLIC_SESSION:
            return "CKS_RO_PUBLIC_SESSION";
        case CKS_RO_USER_FUNCTIONS:
            return "CKS_RO_USER_FUNCTIONS";
        case CKS_RW_PUBLIC_SESSION:
            return "CKS_RW_PUBLIC_SESSION";
        case CKS_RW_USER_FUNCTIONS:
            return "CKS_RW_USER_FUNCTIONS";
        case CKS_RW_SO_FUNCTIONS:
            return "CKS_RW_SO_FUNCTIONS";
        default:
            return null;
        }
    }
}

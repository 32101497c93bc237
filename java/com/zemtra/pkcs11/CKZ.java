package com.zemtra.pkcs11;

/**
 * PKCS#11 sources of the encoding parameter of RSA OAEP ({@code CK_RSA_PKCS_OAEP_SOURCE_TYPE}) and of the
 * salt of PBKDF2 ({@code CK_PKCS5_PBKDF2_SALT_SOURCE_TYPE}).
 */
public final class CKZ {

    public static final int CKZ_DATA_SPECIFIED = 0x00000001;
    public static final int CKZ_SALT_SPECIFIED = 0x00000001;

    private CKZ() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKZ_DATA_SPECIFIED:
            return "CKZ_DATA_SPECIFIED";
        default:
            return null;
        }
    }
}

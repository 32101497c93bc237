package com.zemtra.pkcs11;

/**
 * PKCS#11 mask generation functions ({@code CK_RSA_PKCS_MGF_TYPE}).
 */
public final class CKG {

    public static final int CKG_MGF1_SHA1 = 0x00000001;
    public static final int CKG_MGF1_SHA224 = 0x00000005;
    public static final int CKG_MGF1_SHA256 = 0x00000002;
    public static final int CKG_MGF1_SHA384 = 0x00000003;
    public static final int CKG_MGF1_SHA512 = 0x00000004;

    private CKG() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKG_MGF1_SHA1:
            return "CKG_MGF1_SHA1";
        case CKG_MGF1_SHA224:
            return "CKG_MGF1_SHA224";
        case CKG_MGF1_SHA256:
            return "CKG_MGF1_SHA256";
        case CKG_MGF1_SHA384:
            return "CKG_MGF1_SHA384";
        case CKG_MGF1_SHA512:
            return "CKG_MGF1_SHA512";
        default:
            return null;
        }
    }
}

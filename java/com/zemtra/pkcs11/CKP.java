package com.zemtra.pkcs11;

/**
 * PKCS#11 pseudo-random functions of PBKDF2 ({@code CK_PKCS5_PBKD2_PSEUDO_RANDOM_FUNCTION_TYPE}).
 */
public final class CKP {

    public static final int CKP_PKCS5_PBKD2_HMAC_SHA1 = 0x00000001;
    public static final int CKP_PKCS5_PBKD2_HMAC_GOSTR3411 = 0x00000002;
    public static final int CKP_PKCS5_PBKD2_HMAC_SHA224 = 0x00000003;
    public static final int CKP_PKCS5_PBKD2_HMAC_SHA256 = 0x00000004;
    public static final int CKP_PKCS5_PBKD2_HMAC_SHA384 = 0x00000005;
    public static final int CKP_PKCS5_PBKD2_HMAC_SHA512 = 0x00000006;
    public static final int CKP_PKCS5_PBKD2_HMAC_SHA512_224 = 0x00000007;
    public static final int CKP_PKCS5_PBKD2_HMAC_SHA512_256 = 0x00000008;

    private CKP() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     */
    public static String name(int value) {
        switch (value) {
        case CKP_PKCS5_PBKD2_HMAC_SHA1:
            return "CKP_PKCS5_PBKD2_HMAC_SHA1";
        case CKP_PKCS5_PBKD2_HMAC_GOSTR3411:
            return "CKP_PKCS5_PBKD2_HMAC_GOSTR3411";
        case CKP_PKCS5_PBKD2_HMAC_SHA224:
            return "CKP_PKCS5_PBKD2_HMAC_SHA224";
        case CKP_PKCS5_PBKD2_HMAC_SHA256:
            return "CKP_PKCS5_PBKD2_HMAC_SHA256";
        case CKP_PKCS5_PBKD2_HMAC_SHA384:
            return "CKP_PKCS5_PBKD2_HMAC_SHA384";
        case CKP_PKCS5_PBKD2_HMAC_SHA512:
            return "CKP_PKCS5_PBKD2_HMAC_SHA512";
        case CKP_PKCS5_PBKD2_HMAC_SHA512_224:
            return "CKP_PKCS5_PBKD2_HMAC_SHA512_224";
        case CKP_PKCS5_PBKD2_HMAC_SHA512_256:
            return "CKP_PKCS5_PBKD2_HMAC_SHA512_256";
        default:
            return null;
        }
    }
}

package com.zemtra.pkcs11;

/**
 * PKCS#11 key derivation functions ({@code CK_EC_KDF_TYPE}, {@code CK_X9_42_DH_KDF_TYPE}), used in the {@code kdf}
 * field of {@link CK_ECDH1_DERIVE_PARAMS} and {@link CK_ECMQV_DERIVE_PARAMS}.
 */
public final class CKD {

    public static final int CKD_NULL = 0x00000001;
    public static final int CKD_SHA1_KDF = 0x00000002;
    public static final int CKD_SHA1_KDF_ASN1 = 0x00000003;
    public static final int CKD_SHA1_KDF_CONCATENATE = 0x00000004;
    public static final int CKD_SHA224_KDF = 0x00000005;
    public static final int CKD_SHA256_KDF = 0x00000006;
    public static final int CKD_SHA384_KDF = 0x00000007;
    public static final int CKD_SHA512_KDF = 0x00000008;
    public static final int CKD_CPDIVERSIFY_KDF = 0x00000009;

    private CKD() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKD_NULL:
            return "CKD_NULL";
        case CKD_SHA1_KDF:
            return "CKD_SHA1_KDF";
        case CKD_SHA1_KDF_ASN1:
            return "CKD_SHA1_KDF_ASN1";
        case CKD_SHA1_KDF_CONCATENATE:
            return "CKD_SHA1_KDF_CONCATENATE";
        case CKD_SHA224_KDF:
            return "CKD_SHA224_KDF";
        case CKD_SHA256_KDF:
            return "CKD_SHA256_KDF";
        case CKD_SHA384_KDF:
            return "CKD_SHA384_KDF";
        case CKD_SHA512_KDF:
            return "CKD_SHA512_KDF";
        case CKD_CPDIVERSIFY_KDF:
            return "CKD_CPDIVERSIFY_KDF";
        default:
            return null;
        }
    }
}

package com.zemtra.pkcs11;

/**
 * PKCS#11 mask generation functions ({@code CK_RSA_PKCS_MGF_TYPE}) and the IV generators of message-based
 * encryption ({@code CK_GENERATOR_FUNCTION}, PKCS#11 3.0), whose values overlap: {@link #name} names the first,
 * {@link #generatorName} the second.
 */
public final class CKG {

    public static final int CKG_MGF1_SHA1 = 0x00000001;
    public static final int CKG_MGF1_SHA224 = 0x00000005;
    public static final int CKG_MGF1_SHA256 = 0x00000002;
    public static final int CKG_MGF1_SHA384 = 0x00000003;
    public static final int CKG_MGF1_SHA512 = 0x00000004;

    // IV generators (CK_GCM_MESSAGE_PARAMS.ivGenerator).
    public static final int CKG_NO_GENERATE = 0x00000000;
    public static final int CKG_GENERATE = 0x00000001;
    public static final int CKG_GENERATE_COUNTER = 0x00000002;
    public static final int CKG_GENERATE_RANDOM = 0x00000003;
    public static final int CKG_GENERATE_COUNTER_XOR = 0x00000004;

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

    /**
     * Returns the PKCS#11 name of an IV generator, or {@code null} when the value has no name here.
     */
    public static String generatorName(int value) {
        switch (value) {
        case CKG_NO_GENERATE:
            return "CKG_NO_GENERATE";
        case CKG_GENERATE:
            return "CKG_GENERATE";
        case CKG_GENERATE_COUNTER:
            return "CKG_GENERATE_COUNTER";
        case CKG_GENERATE_RANDOM:
            return "CKG_GENERATE_RANDOM";
        case CKG_GENERATE_COUNTER_XOR:
            return "CKG_GENERATE_COUNTER_XOR";
        default:
            return null;
        }
    }
}

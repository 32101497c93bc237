package com.zemtra.pkcs11;

/**
 * PKCS#11 key types ({@code CK_KEY_TYPE}).
 *
 * <p>Each {@code CK_ULONG} value is held in a Java {@code int}; values of 0x80000000 and above are
 * therefore negative.
 */
public final class CKK {

    public static final int CKK_RSA = 0x00000000;
    public static final int CKK_DSA = 0x00000001;
    public static final int CKK_DH = 0x00000002;
    public static final int CKK_ECDSA = 0x00000003;
    public static final int CKK_EC = CKK_ECDSA;
    public static final int CKK_X9_42_DH = 0x00000004;
    public static final int CKK_KEA = 0x00000005;
    public static final int CKK_GENERIC_SECRET = 0x00000010;
    public static final int CKK_RC2 = 0x00000011;
    public static final int CKK_RC4 = 0x00000012;
    public static final int CKK_DES = 0x00000013;
    public static final int CKK_DES2 = 0x00000014;
    public static final int CKK_DES3 = 0x00000015;
    public static final int CKK_CAST = 0x00000016;
    public static final int CKK_CAST3 = 0x00000017;
    public static final int CKK_CAST128 = 0x00000018;
    public static final int CKK_RC5 = 0x00000019;
    public static final int CKK_IDEA = 0x0000001A;
    public static final int CKK_SKIPJACK = 0x0000001B;
    public static final int CKK_BATON = 0x0000001C;
    public static final int CKK_JUNIPER = 0x0000001D;
    public static final int CKK_CDMF = 0x0000001E;
    public static final int CKK_AES = 0x0000001F;
    public static final int CKK_BLOWFISH = 0x00000020;
    public static final int CKK_TWOFISH = 0x00000021;
    public static final int CKK_SECURID = 0x00000022;
    public static final int CKK_HOTP = 0x00000023;
    public static final int CKK_ACTI = 0x00000024;
    public static final int CKK_CAMELLIA = 0x00000025;
    public static final int CKK_ARIA = 0x00000026;
    public static final int CKK_MD5_HMAC = 0x00000027;
    public static final int CKK_SHA_1_HMAC = 0x00000028;
    public static final int CKK_RIPEMD128_HMAC = 0x00000029;
    public static final int CKK_RIPEMD160_HMAC = 0x0000002A;
    public static final int CKK_SHA256_HMAC = 0x0000002B;
    public static final int CKK_SHA384_HMAC = 0x0000002C;
    public static final int CKK_SHA512_HMAC = 0x0000002D;
    public static final int CKK_SHA224_HMAC = 0x0000002E;
    public static final int CKK_SEED = 0x0000002F;
    public static final int CKK_GOSTR3410 = 0x00000030;
    public static final int CKK_GOSTR3411 = 0x00000031;
    public static final int CKK_GOST28147 = 0x00000032;
    public static final int CKK_EC_EDWARDS = 0x00000040;
    public static final int CKK_EC_MONTGOMERY = 0x00000041;
    public static final int CKK_VENDOR_DEFINED = 0x80000000;

    // PKCS#11 3.0
    public static final int CKK_CHACHA20 = 0x00000033;
    public static final int CKK_POLY1305 = 0x00000034;
    public static final int CKK_AES_XTS = 0x00000035;
    public static final int CKK_SHA3_224_HMAC = 0x00000036;
    public static final int CKK_SHA3_256_HMAC = 0x00000037;
    public static final int CKK_SHA3_384_HMAC = 0x00000038;
    public static final int CKK_SHA3_512_HMAC = 0x00000039;
    public static final int CKK_SALSA20 = 0x0000003E;
    public static final int CKK_HKDF = 0x00000042;

    private CKK() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKK_RSA:
            return "CKK_RSA";
        case CKK_DSA:
            return "CKK_DSA";
        case CKK_DH:
            return "CKK_DH";
        case CKK_EC:
            return "CKK_EC";
        case CKK_X9_42_DH:
            return "CKK_X9_42_DH";
        case CKK_KEA:
            return "CKK_KEA";
        case CKK_GENERIC_SECRET:
            return "CKK_GENERIC_SECRET";
        case CKK_RC2:
            return "CKK_RC2";
        case CKK_RC4:
            return "CKK_RC4";
        case CKK_DES:
            return "CKK_DES";
        case CKK_DES2:
            return "CKK_DES2";
        case CKK_DES3:
            return "CKK_DES3";
        case CKK_CAST:
            return "CKK_CAST";
        case CKK_CAST3:
            return "CKK_CAST3";
        case CKK_CAST128:
            return "CKK_CAST128";
        case CKK_RC5:
            return "CKK_RC5";
        case CKK_IDEA:
            return "CKK_IDEA";
        case CKK_SKIPJACK:
            return "CKK_SKIPJACK";
        case CKK_BATON:
            return "CKK_BATON";
        case CKK_JUNIPER:
            return "CKK_JUNIPER";
        case CKK_CDMF:
            return "CKK_CDMF";
        case CKK_AES:
            return "CKK_AES";
        case CKK_BLOWFISH:
            return "CKK_BLOWFISH";
        case CKK_TWOFISH:
            return "CKK_TWOFISH";
        case CKK_SECURID:
            return "CKK_SECURID";
        case CKK_HOTP:
            return "CKK_HOTP";
        case CKK_ACTI:
            return "CKK_ACTI";
        case CKK_CAMELLIA:
            return "CKK_CAMELLIA";
        case CKK_ARIA:
            return "CKK_ARIA";
        case CKK_MD5_HMAC:
            return "CKK_MD5_HMAC";
        case CKK_SHA_1_HMAC:
            return "CKK_SHA_1_HMAC";
        case CKK_RIPEMD128_HMAC:
            return "CKK_RIPEMD128_HMAC";
        case CKK_RIPEMD160_HMAC:
            return "CKK_RIPEMD160_HMAC";
        case CKK_SHA256_HMAC:
            return "CKK_SHA256_HMAC";
        case CKK_SHA384_HMAC:
            return "CKK_SHA384_HMAC";
        case CKK_SHA512_HMAC:
            return "CKK_SHA512_HMAC";
        case CKK_SHA224_HMAC:
            return "CKK_SHA224_HMAC";
        case CKK_SEED:
            return "CKK_SEED";
        case CKK_GOSTR3410:
            return "CKK_GOSTR3410";
        case CKK_GOSTR3411:
            return "CKK_GOSTR3411";
        case CKK_GOST28147:
            return "CKK_GOST28147";
        case CKK_EC_EDWARDS:
            return "CKK_EC_EDWARDS";
        case CKK_EC_MONTGOMERY:
            return "CKK_EC_MONTGOMERY";
        case CKK_VENDOR_DEFINED:
            return "CKK_VENDOR_DEFINED";
        case CKK_CHACHA20:
            return "CKK_CHACHA20";
        case CKK_POLY1305:
            return "CKK_POLY1305";
        case CKK_AES_XTS:
            return "CKK_AES_XTS";
        case CKK_SHA3_224_HMAC:
            return "CKK_SHA3_224_HMAC";
        case CKK_SHA3_256_HMAC:
            return "CKK_SHA3_256_HMAC";
        case CKK_SHA3_384_HMAC:
            return "CKK_SHA3_384_HMAC";
        case CKK_SHA3_512_HMAC:
            return "CKK_SHA3_512_HMAC";
        case CKK_SALSA20:
            return "CKK_SALSA20";
        case CKK_HKDF:
            return "CKK_HKDF";
        default:
            return null;
        }
    }
}

package com.zemtra.pkcs11;

/**
 * PKCS#11 mechanism types ({@code CK_MECHANISM_TYPE}).
 *
 * <p>Each {@code CK_ULONG} value is held in a Java {@code int}; values of 0x80000000 and above are
 * therefore negative.
 */
public final class CKM {

    public static final int CKM_RSA_PKCS_KEY_PAIR_GEN = 0x00000000;
    public static final int CKM_RSA_PKCS = 0x00000001;
    public static final int CKM_RSA_9796 = 0x00000002;
    public static final int CKM_RSA_X_509 = 0x00000003;
    public static final int CKM_MD2_RSA_PKCS = 0x00000004;
    public static final int CKM_MD5_RSA_PKCS = 0x00000005;
    public static final int CKM_SHA1_RSA_PKCS = 0x00000006;
    public static final int CKM_RIPEMD128_RSA_PKCS = 0x00000007;
    public static final int CKM_RIPEMD160_RSA_PKCS = 0x00000008;
    public static final int CKM_RSA_PKCS_OAEP = 0x00000009;
    public static final int CKM_RSA_X9_31_KEY_PAIR_GEN = 0x0000000A;
    public static final int CKM_RSA_X9_31 = 0x0000000B;
    public static final int CKM_SHA1_RSA_X9_31 = 0x0000000C;
    public static final int CKM_RSA_PKCS_PSS = 0x0000000D;
    public static final int CKM_SHA1_RSA_PKCS_PSS = 0x0000000E;
    public static final int CKM_DSA_KEY_PAIR_GEN = 0x00000010;
    public static final int CKM_DSA = 0x00000011;
    public static final int CKM_DSA_SHA1 = 0x00000012;
    public static final int CKM_DSA_SHA224 = 0x00000013;
    public static final int CKM_DSA_SHA256 = 0x00000014;
    public static final int CKM_DSA_SHA384 = 0x00000015;
    public static final int CKM_DSA_SHA512 = 0x00000016;
    public static final int CKM_DH_PKCS_KEY_PAIR_GEN = 0x00000020;
    public static final int CKM_DH_PKCS_DERIVE = 0x00000021;
    public static final int CKM_X9_42_DH_KEY_PAIR_GEN = 0x00000030;
    public static final int CKM_X9_42_DH_DERIVE = 0x00000031;
    public static final int CKM_X9_42_DH_HYBRID_DERIVE = 0x00000032;
    public static final int CKM_X9_42_MQV_DERIVE = 0x00000033;
    public static final int CKM_SHA256_RSA_PKCS = 0x00000040;
    public static final int CKM_SHA384_RSA_PKCS = 0x00000041;
    public static final int CKM_SHA512_RSA_PKCS = 0x00000042;
    public static final int CKM_SHA256_RSA_PKCS_PSS = 0x00000043;
    public static final int CKM_SHA384_RSA_PKCS_PSS = 0x00000044;
    public static final int CKM_SHA512_RSA_PKCS_PSS = 0x00000045;
    public static final int CKM_SHA512_224 = 0x00000048;
    public static final int CKM_SHA512_224_HMAC = 0x00000049;
    public static final int CKM_SHA512_224_HMAC_GENERAL = 0x0000004A;
    public static final int CKM_SHA512_224_KEY_DERIVATION = 0x0000004B;
    public static final int CKM_SHA512_256 = 0x0000004C;
    public static final int CKM_SHA512_256_HMAC = 0x0000004D;
    public static final int CKM_SHA512_256_HMAC_GENERAL = 0x0000004E;
    public static final int CKM_SHA512_256_KEY_DERIVATION = 0x0000004F;
    public static final int CKM_SHA512_T = 0x00000050;
    public static final int CKM_SHA512_T_HMAC = 0x00000051;
    public static final int CKM_SHA512_T_HMAC_GENERAL = 0x00000052;
    public static final int CKM_SHA512_T_KEY_DERIVATION = 0x00000053;
    public static final int CKM_RC2_KEY_GEN = 0x00000100;
    public static final int CKM_RC2_ECB = 0x00000101;
    public static final int CKM_RC2_CBC = 0x00000102;
    public static final int CKM_RC2_MAC = 0x00000103;
    public static final int CKM_RC2_MAC_GENERAL = 0x00000104;
    public static final int CKM_RC2_CBC_PAD = 0x00000105;
    public static final int CKM_RC4_KEY_GEN = 0x00000110;
    public static final int CKM_RC4 = 0x00000111;
    public static final int CKM_DES_KEY_GEN = 0x00000120;
    public static final int CKM_DES_ECB = 0x00000121;
    public static final int CKM_DES_CBC = 0x00000122;
    public static final int CKM_DES_MAC = 0x00000123;
    public static final int CKM_DES_MAC_GENERAL = 0x00000124;
    public static final int CKM_DES_CBC_PAD = 0x00000125;
    public static final int CKM_DES2_KEY_GEN = 0x00000130;
    public static final int CKM_DES3_KEY_GEN = 0x00000131;
    public static final int CKM_DES3_ECB = 0x00000132;
    public static final int CKM_DES3_CBC = 0x00000133;
    public static final int CKM_DES3_MAC = 0x00000134;
    public static final int CKM_DES3_MAC_GENERAL = 0x00000135;
    public static final int CKM_DES3_CBC_PAD = 0x00000136;
    public static final int CKM_DES3_CMAC_GENERAL = 0x00000137;
    public static final int CKM_DES3_CMAC = 0x00000138;
    public static final int CKM_CDMF_KEY_GEN = 0x00000140;
    public static final int CKM_CDMF_ECB = 0x00000141;
    public static final int CKM_CDMF_CBC = 0x00000142;
    public static final int CKM_CDMF_MAC = 0x00000143;
    public static final int CKM_CDMF_MAC_GENERAL = 0x00000144;
    public static final int CKM_CDMF_CBC_PAD = 0x00000145;
    public static final int CKM_DES_OFB64 = 0x00000150;
    public static final int CKM_DES_OFB8 = 0x00000151;
    public static final int CKM_DES_CFB64 = 0x00000152;
    public static final int CKM_DES_CFB8 = 0x00000153;
    public static final int CKM_MD2 = 0x00000200;
    public static final int CKM_MD2_HMAC = 0x00000201;
    public static final int CKM_MD2_HMAC_GENERAL = 0x00000202;
    public static final int CKM_MD5 = 0x00000210;
    public static final int CKM_MD5_HMAC = 0x00000211;
    public static final int CKM_MD5_HMAC_GENERAL = 0x00000212;
    public static final int CKM_SHA_1 = 0x00000220;
    public static final int CKM_SHA_1_HMAC = 0x00000221;
    public static final int CKM_SHA_1_HMAC_GENERAL = 0x00000222;
    public static final int CKM_RIPEMD128 = 0x00000230;
    public static final int CKM_RIPEMD128_HMAC = 0x00000231;
    public static final int CKM_RIPEMD128_HMAC_GENERAL = 0x00000232;
    public static final int CKM_RIPEMD160 = 0x00000240;
    public static final int CKM_RIPEMD160_HMAC = 0x00000241;
    public static final int CKM_RIPEMD160_HMAC_GENERAL = 0x00000242;
    public static final int CKM_SHA256 = 0x00000250;
    public static final int CKM_SHA256_HMAC = 0x00000251;
    public static final int CKM_SHA256_HMAC_GENERAL = 0x00000252;
    public static final int CKM_SHA384 = 0x00000260;
    public static final int CKM_SHA384_HMAC = 0x00000261;
    public static final int CKM_SHA384_HMAC_GENERAL = 0x00000262;
    public static final int CKM_SHA512 = 0x00000270;
    public static final int CKM_SHA512_HMAC = 0x00000271;
    public static final int CKM_SHA512_HMAC_GENERAL = 0x00000272;
    public static final int CKM_SECURID_KEY_GEN = 0x00000280;
    public static final int CKM_SECURID = 0x00000282;
    public static final int CKM_HOTP_KEY_GEN = 0x00000290;
    public static final int CKM_HOTP = 0x00000291;
    public static final int CKM_ACTI = 0x000002A0;
    public static final int CKM_ACTI_KEY_GEN = 0x000002A1;
    public static final int CKM_CAST_KEY_GEN = 0x00000300;
    public static final int CKM_CAST_ECB = 0x00000301;
    public static final int CKM_CAST_CBC = 0x00000302;
    public static final int CKM_CAST_MAC = 0x00000303;
    public static final int CKM_CAST_MAC_GENERAL = 0x00000304;
    public static final int CKM_CAST_CBC_PAD = 0x00000305;
    public static final int CKM_CAST3_KEY_GEN = 0x00000310;
    public static final int CKM_CAST3_ECB = 0x00000311;
    public static final int CKM_CAST3_CBC = 0x00000312;
    public static final int CKM_CAST3_MAC = 0x00000313;
    public static final int CKM_CAST3_MAC_GENERAL = 0x00000314;
    public static final int CKM_CAST3_CBC_PAD = 0x00000315;
    public static final int CKM_CAST5_KEY_GEN = 0x00000320;
    public static final int CKM_CAST128_KEY_GEN = CKM_CAST5_KEY_GEN;
    public static final int CKM_CAST5_ECB = 0x00000321;
    public static final int CKM_CAST128_ECB = CKM_CAST5_ECB;
    public static final int CKM_CAST5_CBC = 0x00000322;
    public static final int CKM_CAST128_CBC = CKM_CAST5_CBC;
    public static final int CKM_CAST5_MAC = 0x00000323;
    public static final int CKM_CAST128_MAC = CKM_CAST5_MAC;
    public static final int CKM_CAST5_MAC_GENERAL = 0x00000324;
    public static final int CKM_CAST128_MAC_GENERAL = CKM_CAST5_MAC_GENERAL;
    public static final int CKM_CAST5_CBC_PAD = 0x00000325;
    public static final int CKM_CAST128_CBC_PAD = CKM_CAST5_CBC_PAD;
    public static final int CKM_RC5_KEY_GEN = 0x00000330;
    public static final int CKM_RC5_ECB = 0x00000331;
    public static final int CKM_RC5_CBC = 0x00000332;
    public static final int CKM_RC5_MAC = 0x00000333;
    public static final int CKM_RC5_MAC_GENERAL = 0x00000334;
    public static final int CKM_RC5_CBC_PAD = 0x00000335;
    public static final int CKM_IDEA_KEY_GEN = 0x00000340;
    public static final int CKM_IDEA_ECB = 0x00000341;
    public static final int CKM_IDEA_CBC = 0x00000342;
    public static final int CKM_IDEA_MAC = 0x00000343;
    public static final int CKM_IDEA_MAC_GENERAL = 0x00000344;
    public static final int CKM_IDEA_CBC_PAD = 0x00000345;
    public static final int CKM_GENERIC_SECRET_KEY_GEN = 0x00000350;
    public static final int CKM_CONCATENATE_BASE_AND_KEY = 0x00000360;
    public static final int CKM_CONCATENATE_BASE_AND_DATA = 0x00000362;
    public static final int CKM_CONCATENATE_DATA_AND_BASE = 0x00000363;
    public static final int CKM_XOR_BASE_AND_DATA = 0x00000364;
    public static final int CKM_EXTRACT_KEY_FROM_KEY = 0x00000365;
    public static final int CKM_SSL3_PRE_MASTER_KEY_GEN = 0x00000370;
    public static final int CKM_SSL3_MASTER_KEY_DERIVE = 0x00000371;
    public static final int CKM_SSL3_KEY_AND_MAC_DERIVE = 0x00000372;
    public static final int CKM_SSL3_MASTER_KEY_DERIVE_DH = 0x00000373;
    public static final int CKM_TLS_PRE_MASTER_KEY_GEN = 0x00000374;
    public static final int CKM_TLS_MASTER_KEY_DERIVE = 0x00000375;
    public static final int CKM_TLS_KEY_AND_MAC_DERIVE = 0x00000376;
    public static final int CKM_TLS_MASTER_KEY_DERIVE_DH = 0x00000377;
    public static final int CKM_TLS_PRF = 0x00000378;
    public static final int CKM_SSL3_MD5_MAC = 0x00000380;
    public static final int CKM_SSL3_SHA1_MAC = 0x00000381;
    public static final int CKM_MD5_KEY_DERIVATION = 0x00000390;
    public static final int CKM_MD2_KEY_DERIVATION = 0x00000391;
    public static final int CKM_SHA1_KEY_DERIVATION = 0x00000392;
    public static final int CKM_SHA256_KEY_DERIVATION = 0x00000393;
    public static final int CKM_SHA384_KEY_DERIVATION = 0x00000394;
    public static final int CKM_SHA512_KEY_DERIVATION = 0x00000395;
    public static final int CKM_PBE_MD2_DES_CBC = 0x000003A0;
    public static final int CKM_PBE_MD5_DES_CBC = 0x000003A1;
    public static final int CKM_PBE_MD5_CAST_CBC = 0x000003A2;
    public static final int CKM_PBE_MD5_CAST3_CBC = 0x000003A3;
    public static final int CKM_PBE_MD5_CAST5_CBC = 0x000003A4;
    public static final int CKM_PBE_MD5_CAST128_CBC = CKM_PBE_MD5_CAST5_CBC;
    public static final int CKM_PBE_SHA1_CAST5_CBC = 0x000003A5;
    public static final int CKM_PBE_SHA1_CAST128_CBC = CKM_PBE_SHA1_CAST5_CBC;
    public static final int CKM_PBE_SHA1_RC4_128 = 0x000003A6;
    public static final int CKM_PBE_SHA1_RC4_40 = 0x000003A7;
    public static final int CKM_PBE_SHA1_DES3_EDE_CBC = 0x000003A8;
    public static final int CKM_PBE_SHA1_DES2_EDE_CBC = 0x000003A9;
    public static final int CKM_PBE_SHA1_RC2_128_CBC = 0x000003AA;
    public static final int CKM_PBE_SHA1_RC2_40_CBC = 0x000003AB;
    public static final int CKM_PKCS5_PBKD2 = 0x000003B0;
    public static final int CKM_PBA_SHA1_WITH_SHA1_HMAC = 0x000003C0;
    public static final int CKM_WTLS_PRE_MASTER_KEY_GEN = 0x000003D0;
    public static final int CKM_WTLS_MASTER_KEY_DERIVE = 0x000003D1;
    public static final int CKM_WTLS_MASTER_KEY_DERIVE_DH_ECC = 0x000003D2;
    public static final int CKM_WTLS_PRF = 0x000003D3;
    public static final int CKM_WTLS_SERVER_KEY_AND_MAC_DERIVE = 0x000003D4;
    public static final int CKM_WTLS_CLIENT_KEY_AND_MAC_DERIVE = 0x000003D5;
    public static final int CKM_TLS10_MAC_SERVER = 0x000003D6;
    public static final int CKM_TLS10_MAC_CLIENT = 0x000003D7;
    public static final int CKM_TLS12_MAC = 0x000003D8;
    public static final int CKM_TLS12_KDF = 0x000003D9;
    public static final int CKM_TLS12_MASTER_KEY_DERIVE = 0x000003E0;
    public static final int CKM_TLS12_KEY_AND_MAC_DERIVE = 0x000003E1;
    public static final int CKM_TLS12_MASTER_KEY_DERIVE_DH = 0x000003E2;
    public static final int CKM_TLS12_KEY_SAFE_DERIVE = 0x000003E3;
    public static final int CKM_TLS_MAC = 0x000003E4;
    public static final int CKM_TLS_KDF = 0x000003E5;
    public static final int CKM_KEY_WRAP_LYNKS = 0x00000400;
    public static final int CKM_KEY_WRAP_SET_OAEP = 0x00000401;
    public static final int CKM_CMS_SIG = 0x00000500;
    public static final int CKM_KIP_DERIVE = 0x00000510;
    public static final int CKM_KIP_WRAP = 0x00000511;
    public static final int CKM_KIP_MAC = 0x00000512;
    public static final int CKM_ARIA_KEY_GEN = 0x00000560;
    public static final int CKM_ARIA_ECB = 0x00000561;
    public static final int CKM_ARIA_CBC = 0x00000562;
    public static final int CKM_ARIA_MAC = 0x00000563;
    public static final int CKM_ARIA_MAC_GENERAL = 0x00000564;
    public static final int CKM_ARIA_CBC_PAD = 0x00000565;
    public static final int CKM_ARIA_ECB_ENCRYPT_DATA = 0x00000566;
    public static final int CKM_ARIA_CBC_ENCRYPT_DATA = 0x00000567;
    public static final int CKM_SEED_KEY_GEN = 0x00000650;
    public static final int CKM_SEED_ECB = 0x00000651;
    public static final int CKM_SEED_CBC = 0x00000652;
    public static final int CKM_SEED_MAC = 0x00000653;
    public static final int CKM_SEED_MAC_GENERAL = 0x00000654;
    public static final int CKM_SEED_CBC_PAD = 0x00000655;
    public static final int CKM_SEED_ECB_ENCRYPT_DATA = 0x00000656;
    public static final int CKM_SEED_CBC_ENCRYPT_DATA = 0x00000657;
    public static final int CKM_SKIPJACK_KEY_GEN = 0x00001000;
    public static final int CKM_SKIPJACK_ECB64 = 0x00001001;
    public static final int CKM_SKIPJACK_CBC64 = 0x00001002;
    public static final int CKM_SKIPJACK_OFB64 = 0x00001003;
    public static final int CKM_SKIPJACK_CFB64 = 0x00001004;
    public static final int CKM_SKIPJACK_CFB32 = 0x00001005;
    public static final int CKM_SKIPJACK_CFB16 = 0x00001006;
    public static final int CKM_SKIPJACK_CFB8 = 0x00001007;
    public static final int CKM_SKIPJACK_WRAP = 0x00001008;
    public static final int CKM_SKIPJACK_PRIVATE_WRAP = 0x00001009;
    public static final int CKM_SKIPJACK_RELAYX = 0x0000100A;
    public static final int CKM_KEA_KEY_PAIR_GEN = 0x00001010;
    public static final int CKM_KEA_KEY_DERIVE = 0x00001011;
    public static final int CKM_FORTEZZA_TIMESTAMP = 0x00001020;
    public static final int CKM_BATON_KEY_GEN = 0x00001030;
    public static final int CKM_BATON_ECB128 = 0x00001031;
    public static final int CKM_BATON_ECB96 = 0x00001032;
    public static final int CKM_BATON_CBC128 = 0x00001033;
    public static final int CKM_BATON_COUNTER = 0x00001034;
    public static final int CKM_BATON_SHUFFLE = 0x00001035;
    public static final int CKM_BATON_WRAP = 0x00001036;
    public static final int CKM_ECDSA_KEY_PAIR_GEN = 0x00001040;
    public static final int CKM_EC_KEY_PAIR_GEN = CKM_ECDSA_KEY_PAIR_GEN;
    public static final int CKM_ECDSA = 0x00001041;
    public static final int CKM_ECDSA_SHA1 = 0x00001042;
    public static final int CKM_ECDSA_SHA224 = 0x00001043;
    public static final int CKM_ECDSA_SHA256 = 0x00001044;
    public static final int CKM_ECDSA_SHA384 = 0x00001045;
    public static final int CKM_ECDSA_SHA512 = 0x00001046;
    public static final int CKM_ECDH1_DERIVE = 0x00001050;
    public static final int CKM_ECDH1_COFACTOR_DERIVE = 0x00001051;
    public static final int CKM_ECMQV_DERIVE = 0x00001052;
    public static final int CKM_ECDH_AES_KEY_WRAP = 0x00001053;
    public static final int CKM_RSA_AES_KEY_WRAP = 0x00001054;
    public static final int CKM_EC_EDWARDS_KEY_PAIR_GEN = 0x00001055;
    public static final int CKM_EC_MONTGOMERY_KEY_PAIR_GEN = 0x00001056;
    public static final int CKM_EDDSA = 0x00001057;
    public static final int CKM_JUNIPER_KEY_GEN = 0x00001060;
    public static final int CKM_JUNIPER_ECB128 = 0x00001061;
    public static final int CKM_JUNIPER_CBC128 = 0x00001062;
    public static final int CKM_JUNIPER_COUNTER = 0x00001063;
    public static final int CKM_JUNIPER_SHUFFLE = 0x00001064;
    public static final int CKM_JUNIPER_WRAP = 0x00001065;
    public static final int CKM_FASTHASH = 0x00001070;
    public static final int CKM_AES_KEY_GEN = 0x00001080;
    public static final int CKM_AES_ECB = 0x00001081;
    public static final int CKM_AES_CBC = 0x00001082;
    public static final int CKM_AES_MAC = 0x00001083;
    public static final int CKM_AES_MAC_GENERAL = 0x00001084;
    public static final int CKM_AES_CBC_PAD = 0x00001085;
    public static final int CKM_AES_CTR = 0x00001086;
    public static final int CKM_AES_GCM = 0x00001087;
    public static final int CKM_AES_CCM = 0x00001088;
    public static final int CKM_AES_CTS = 0x00001089;
    public static final int CKM_AES_CMAC = 0x0000108A;
    public static final int CKM_AES_CMAC_GENERAL = 0x0000108B;
    public static final int CKM_AES_XCBC_MAC = 0x0000108C;
    public static final int CKM_AES_XCBC_MAC_96 = 0x0000108D;
    public static final int CKM_AES_GMAC = 0x0000108E;
    public static final int CKM_BLOWFISH_KEY_GEN = 0x00001090;
    public static final int CKM_BLOWFISH_CBC = 0x00001091;
    public static final int CKM_TWOFISH_KEY_GEN = 0x00001092;
    public static final int CKM_TWOFISH_CBC = 0x00001093;
    public static final int CKM_BLOWFISH_CBC_PAD = 0x00001094;
    public static final int CKM_TWOFISH_CBC_PAD = 0x00001095;
    public static final int CKM_DES_ECB_ENCRYPT_DATA = 0x00001100;
    public static final int CKM_DES_CBC_ENCRYPT_DATA = 0x00001101;
    public static final int CKM_DES3_ECB_ENCRYPT_DATA = 0x00001102;
    public static final int CKM_DES3_CBC_ENCRYPT_DATA = 0x00001103;
    public static final int CKM_AES_ECB_ENCRYPT_DATA = 0x00001104;
    public static final int CKM_AES_CBC_ENCRYPT_DATA = 0x00001105;
    public static final int CKM_GOSTR3410_KEY_PAIR_GEN = 0x00001200;
    public static final int CKM_GOSTR3410 = 0x00001201;
    public static final int CKM_GOSTR3410_WITH_GOSTR3411 = 0x00001202;
    public static final int CKM_GOSTR3410_KEY_WRAP = 0x00001203;
    public static final int CKM_GOSTR3410_DERIVE = 0x00001204;
    public static final int CKM_GOSTR3411 = 0x00001210;
    public static final int CKM_GOSTR3411_HMAC = 0x00001211;
    public static final int CKM_GOST28147_KEY_GEN = 0x00001220;
    public static final int CKM_GOST28147_ECB = 0x00001221;
    public static final int CKM_GOST28147 = 0x00001222;
    public static final int CKM_GOST28147_MAC = 0x00001223;
    public static final int CKM_GOST28147_KEY_WRAP = 0x00001224;
    public static final int CKM_DSA_PARAMETER_GEN = 0x00002000;
    public static final int CKM_DH_PKCS_PARAMETER_GEN = 0x00002001;
    public static final int CKM_X9_42_DH_PARAMETER_GEN = 0x00002002;
    public static final int CKM_DSA_PROBABLISTIC_PARAMETER_GEN = 0x00002003;
    public static final int CKM_DSA_SHAWE_TAYLOR_PARAMETER_GEN = 0x00002004;
    public static final int CKM_AES_OFB = 0x00002104;
    public static final int CKM_AES_CFB64 = 0x00002105;
    public static final int CKM_AES_CFB8 = 0x00002106;
    public static final int CKM_AES_CFB128 = 0x00002107;
    public static final int CKM_AES_CFB1 = 0x00002108;
    public static final int CKM_VENDOR_DEFINED = 0x80000000;
    public static final int CKM_SHA224 = 0x00000255;
    public static final int CKM_SHA224_HMAC = 0x00000256;
    public static final int CKM_SHA224_HMAC_GENERAL = 0x00000257;
    public static final int CKM_SHA224_RSA_PKCS = 0x00000046;
    public static final int CKM_SHA224_RSA_PKCS_PSS = 0x00000047;
    public static final int CKM_SHA224_KEY_DERIVATION = 0x00000396;
    public static final int CKM_CAMELLIA_KEY_GEN = 0x00000550;
    public static final int CKM_CAMELLIA_ECB = 0x00000551;
    public static final int CKM_CAMELLIA_CBC = 0x00000552;
    public static final int CKM_CAMELLIA_MAC = 0x00000553;
    public static final int CKM_CAMELLIA_MAC_GENERAL = 0x00000554;
    public static final int CKM_CAMELLIA_CBC_PAD = 0x00000555;
    public static final int CKM_CAMELLIA_ECB_ENCRYPT_DATA = 0x00000556;
    public static final int CKM_CAMELLIA_CBC_ENCRYPT_DATA = 0x00000557;
    public static final int CKM_CAMELLIA_CTR = 0x00000558;
    public static final int CKM_AES_KEY_WRAP = 0x00002109;
    public static final int CKM_AES_KEY_WRAP_PAD = 0x0000210A;
    public static final int CKM_RSA_PKCS_TPM_1_1 = 0x00004001;
    public static final int CKM_RSA_PKCS_OAEP_TPM_1_1 = 0x00004002;

    // PKCS#11 3.0
    public static final int CKM_SHA3_256_RSA_PKCS = 0x00000060;
    public static final int CKM_SHA3_384_RSA_PKCS = 0x00000061;
    public static final int CKM_SHA3_512_RSA_PKCS = 0x00000062;
    public static final int CKM_SHA3_256_RSA_PKCS_PSS = 0x00000063;
    public static final int CKM_SHA3_384_RSA_PKCS_PSS = 0x00000064;
    public static final int CKM_SHA3_512_RSA_PKCS_PSS = 0x00000065;
    public static final int CKM_SHA3_224_RSA_PKCS = 0x00000066;
    public static final int CKM_SHA3_224_RSA_PKCS_PSS = 0x00000067;
    public static final int CKM_SHA3_256 = 0x000002B0;
    public static final int CKM_SHA3_256_HMAC = 0x000002B1;
    public static final int CKM_SHA3_256_HMAC_GENERAL = 0x000002B2;
    public static final int CKM_SHA3_256_KEY_GEN = 0x000002B3;
    public static final int CKM_SHA3_224 = 0x000002B5;
    public static final int CKM_SHA3_224_HMAC = 0x000002B6;
    public static final int CKM_SHA3_224_HMAC_GENERAL = 0x000002B7;
    public static final int CKM_SHA3_224_KEY_GEN = 0x000002B8;
    public static final int CKM_SHA3_384 = 0x000002C0;
    public static final int CKM_SHA3_384_HMAC = 0x000002C1;
    public static final int CKM_SHA3_384_HMAC_GENERAL = 0x000002C2;
    public static final int CKM_SHA3_384_KEY_GEN = 0x000002C3;
    public static final int CKM_SHA3_512 = 0x000002D0;
    public static final int CKM_SHA3_512_HMAC = 0x000002D1;
    public static final int CKM_SHA3_512_HMAC_GENERAL = 0x000002D2;
    public static final int CKM_SHA3_512_KEY_GEN = 0x000002D3;
    public static final int CKM_ECDSA_SHA3_224 = 0x00001047;
    public static final int CKM_ECDSA_SHA3_256 = 0x00001048;
    public static final int CKM_ECDSA_SHA3_384 = 0x00001049;
    public static final int CKM_ECDSA_SHA3_512 = 0x0000104A;
    public static final int CKM_AES_XTS = 0x00001071;
    public static final int CKM_AES_XTS_KEY_GEN = 0x00001072;
    public static final int CKM_CHACHA20_KEY_GEN = 0x00001225;
    public static final int CKM_CHACHA20 = 0x00001226;
    public static final int CKM_POLY1305_KEY_GEN = 0x00001227;
    public static final int CKM_POLY1305 = 0x00001228;
    public static final int CKM_SALSA20 = 0x00004020;
    public static final int CKM_CHACHA20_POLY1305 = 0x00004021;
    public static final int CKM_SALSA20_POLY1305 = 0x00004022;
    public static final int CKM_XEDDSA = 0x00004029;
    public static final int CKM_HKDF_DERIVE = 0x0000402A;
    public static final int CKM_HKDF_DATA = 0x0000402B;
    public static final int CKM_HKDF_KEY_GEN = 0x0000402C;
    public static final int CKM_SALSA20_KEY_GEN = 0x0000402D;

    private CKM() {
    }

    /**
     * Returns the PKCS#11 name of a value, or {@code null} when the value has no name here.
     * Where two names share a value the usual one is returned.
     */
    public static String name(int value) {
        switch (value) {
        case CKM_RSA_PKCS_KEY_PAIR_GEN:
            return "CKM_RSA_PKCS_KEY_PAIR_GEN";
        case CKM_RSA_PKCS:
            return "CKM_RSA_PKCS";
        case CKM_RSA_9796:
            return "CKM_RSA_9796";
        case CKM_RSA_X_509:
            return "CKM_RSA_X_509";
        case CKM_MD2_RSA_PKCS:
            return "CKM_MD2_RSA_PKCS";
        case CKM_MD5_RSA_PKCS:
            return "CKM_MD5_RSA_PKCS";
        case CKM_SHA1_RSA_PKCS:
            return "CKM_SHA1_RSA_PKCS";
        case CKM_RIPEMD128_RSA_PKCS:
            return "CKM_RIPEMD128_RSA_PKCS";
        case CKM_RIPEMD160_RSA_PKCS:
            return "CKM_RIPEMD160_RSA_PKCS";
        case CKM_RSA_PKCS_OAEP:
            return "CKM_RSA_PKCS_OAEP";
        case CKM_RSA_X9_31_KEY_PAIR_GEN:
            return "CKM_RSA_X9_31_KEY_PAIR_GEN";
        case CKM_RSA_X9_31:
            return "CKM_RSA_X9_31";
        case CKM_SHA1_RSA_X9_31:
            return "CKM_SHA1_RSA_X9_31";
        case CKM_RSA_PKCS_PSS:
            return "CKM_RSA_PKCS_PSS";
        case CKM_SHA1_RSA_PKCS_PSS:
            return "CKM_SHA1_RSA_PKCS_PSS";
        case CKM_DSA_KEY_PAIR_GEN:
            return "CKM_DSA_KEY_PAIR_GEN";
        case CKM_DSA:
            return "CKM_DSA";
        case CKM_DSA_SHA1:
            return "CKM_DSA_SHA1";
        case CKM_DSA_SHA224:
            return "CKM_DSA_SHA224";
        case CKM_DSA_SHA256:
            return "CKM_DSA_SHA256";
        case CKM_DSA_SHA384:
            return "CKM_DSA_SHA384";
        case CKM_DSA_SHA512:
            return "CKM_DSA_SHA512";
        case CKM_DH_PKCS_KEY_PAIR_GEN:
            return "CKM_DH_PKCS_KEY_PAIR_GEN";
        case CKM_DH_PKCS_DERIVE:
            return "CKM_DH_PKCS_DERIVE";
        case CKM_X9_42_DH_KEY_PAIR_GEN:
            return "CKM_X9_42_DH_KEY_PAIR_GEN";
        case CKM_X9_42_DH_DERIVE:
            return "CKM_X9_42_DH_DERIVE";
        case CKM_X9_42_DH_HYBRID_DERIVE:
            return "CKM_X9_42_DH_HYBRID_DERIVE";
        case CKM_X9_42_MQV_DERIVE:
            return "CKM_X9_42_MQV_DERIVE";
        case CKM_SHA256_RSA_PKCS:
            return "CKM_SHA256_RSA_PKCS";
        case CKM_SHA384_RSA_PKCS:
            return "CKM_SHA384_RSA_PKCS";
        case CKM_SHA512_RSA_PKCS:
            return "CKM_SHA512_RSA_PKCS";
        case CKM_SHA256_RSA_PKCS_PSS:
            return "CKM_SHA256_RSA_PKCS_PSS";
        case CKM_SHA384_RSA_PKCS_PSS:
            return "CKM_SHA384_RSA_PKCS_PSS";
        case CKM_SHA512_RSA_PKCS_PSS:
            return "CKM_SHA512_RSA_PKCS_PSS";
        case CKM_SHA512_224:
            return "CKM_SHA512_224";
        case CKM_SHA512_224_HMAC:
            return "CKM_SHA512_224_HMAC";
        case CKM_SHA512_224_HMAC_GENERAL:
            return "CKM_SHA512_224_HMAC_GENERAL";
        case CKM_SHA512_224_KEY_DERIVATION:
            return "CKM_SHA512_224_KEY_DERIVATION";
        case CKM_SHA512_256:
            return "CKM_SHA512_256";
        case CKM_SHA512_256_HMAC:
            return "CKM_SHA512_256_HMAC";
        case CKM_SHA512_256_HMAC_GENERAL:
            return "CKM_SHA512_256_HMAC_GENERAL";
        case CKM_SHA512_256_KEY_DERIVATION:
            return "CKM_SHA512_256_KEY_DERIVATION";
        case CKM_SHA512_T:
            return "CKM_SHA512_T";
        case CKM_SHA512_T_HMAC:
            return "CKM_SHA512_T_HMAC";
        case CKM_SHA512_T_HMAC_GENERAL:
            return "CKM_SHA512_T_HMAC_GENERAL";
        case CKM_SHA512_T_KEY_DERIVATION:
            return "CKM_SHA512_T_KEY_DERIVATION";
        case CKM_RC2_KEY_GEN:
            return "CKM_RC2_KEY_GEN";
        case CKM_RC2_ECB:
            return "CKM_RC2_ECB";
        case CKM_RC2_CBC:
            return "CKM_RC2_CBC";
        case CKM_RC2_MAC:
            return "CKM_RC2_MAC";
        case CKM_RC2_MAC_GENERAL:
            return "CKM_RC2_MAC_GENERAL";
        case CKM_RC2_CBC_PAD:
            return "CKM_RC2_CBC_PAD";
        case CKM_RC4_KEY_GEN:
            return "CKM_RC4_KEY_GEN";
        case CKM_RC4:
            return "CKM_RC4";
        case CKM_DES_KEY_GEN:
            return "CKM_DES_KEY_GEN";
        case CKM_DES_ECB:
            return "CKM_DES_ECB";
        case CKM_DES_CBC:
            return "CKM_DES_CBC";
        case CKM_DES_MAC:
            return "CKM_DES_MAC";
        case CKM_DES_MAC_GENERAL:
            return "CKM_DES_MAC_GENERAL";
        case CKM_DES_CBC_PAD:
            return "CKM_DES_CBC_PAD";
        case CKM_DES2_KEY_GEN:
            return "CKM_DES2_KEY_GEN";
        case CKM_DES3_KEY_GEN:
            return "CKM_DES3_KEY_GEN";
        case CKM_DES3_ECB:
            return "CKM_DES3_ECB";
        case CKM_DES3_CBC:
            return "CKM_DES3_CBC";
        case CKM_DES3_MAC:
            return "CKM_DES3_MAC";
        case CKM_DES3_MAC_GENERAL:
            return "CKM_DES3_MAC_GENERAL";
        case CKM_DES3_CBC_PAD:
            return "CKM_DES3_CBC_PAD";
        case CKM_DES3_CMAC_GENERAL:
            return "CKM_DES3_CMAC_GENERAL";
        case CKM_DES3_CMAC:
            return "CKM_DES3_CMAC";
        case CKM_CDMF_KEY_GEN:
            return "CKM_CDMF_KEY_GEN";
        case CKM_CDMF_ECB:
            return "CKM_CDMF_ECB";
        case CKM_CDMF_CBC:
            return "CKM_CDMF_CBC";
        case CKM_CDMF_MAC:
            return "CKM_CDMF_MAC";
        case CKM_CDMF_MAC_GENERAL:
            return "CKM_CDMF_MAC_GENERAL";
        case CKM_CDMF_CBC_PAD:
            return "CKM_CDMF_CBC_PAD";
        case CKM_DES_OFB64:
            return "CKM_DES_OFB64";
        case CKM_DES_OFB8:
            return "CKM_DES_OFB8";
        case CKM_DES_CFB64:
            return "CKM_DES_CFB64";
        case CKM_DES_CFB8:
            return "CKM_DES_CFB8";
        case CKM_MD2:
            return "CKM_MD2";
        case CKM_MD2_HMAC:
            return "CKM_MD2_HMAC";
        case CKM_MD2_HMAC_GENERAL:
            return "CKM_MD2_HMAC_GENERAL";
        case CKM_MD5:
            return "CKM_MD5";
        case CKM_MD5_HMAC:
            return "CKM_MD5_HMAC";
        case CKM_MD5_HMAC_GENERAL:
            return "CKM_MD5_HMAC_GENERAL";
        case CKM_SHA_1:
            return "CKM_SHA_1";
        case CKM_SHA_1_HMAC:
            return "CKM_SHA_1_HMAC";
        case CKM_SHA_1_HMAC_GENERAL:
            return "CKM_SHA_1_HMAC_GENERAL";
        case CKM_RIPEMD128:
            return "CKM_RIPEMD128";
        case CKM_RIPEMD128_HMAC:
            return "CKM_RIPEMD128_HMAC";
        case CKM_RIPEMD128_HMAC_GENERAL:
            return "CKM_RIPEMD128_HMAC_GENERAL";
        case CKM_RIPEMD160:
            return "CKM_RIPEMD160";
        case CKM_RIPEMD160_HMAC:
            return "CKM_RIPEMD160_HMAC";
        case CKM_RIPEMD160_HMAC_GENERAL:
            return "CKM_RIPEMD160_HMAC_GENERAL";
        case CKM_SHA256:
            return "CKM_SHA256";
        case CKM_SHA256_HMAC:
            return "CKM_SHA256_HMAC";
        case CKM_SHA256_HMAC_GENERAL:
            return "CKM_SHA256_HMAC_GENERAL";
        case CKM_SHA384:
            return "CKM_SHA384";
        case CKM_SHA384_HMAC:
            return "CKM_SHA384_HMAC";
        case CKM_SHA384_HMAC_GENERAL:
            return "CKM_SHA384_HMAC_GENERAL";
        case CKM_SHA512:
            return "CKM_SHA512";
        case CKM_SHA512_HMAC:
            return "CKM_SHA512_HMAC";
        case CKM_SHA512_HMAC_GENERAL:
            return "CKM_SHA512_HMAC_GENERAL";
        case CKM_SECURID_KEY_GEN:
            return "CKM_SECURID_KEY_GEN";
        case CKM_SECURID:
            return "CKM_SECURID";
        case CKM_HOTP_KEY_GEN:
            return "CKM_HOTP_KEY_GEN";
        case CKM_HOTP:
            return "CKM_HOTP";
        case CKM_ACTI:
            return "CKM_ACTI";
        case CKM_ACTI_KEY_GEN:
            return "CKM_ACTI_KEY_GEN";
        case CKM_CAST_KEY_GEN:
            return "CKM_CAST_KEY_GEN";
        case CKM_CAST_ECB:
            return "CKM_CAST_ECB";
        case CKM_CAST_CBC:
            return "CKM_CAST_CBC";
        case CKM_CAST_MAC:
            return "CKM_CAST_MAC";
        case CKM_CAST_MAC_GENERAL:
            return "CKM_CAST_MAC_GENERAL";
        case CKM_CAST_CBC_PAD:
            return "CKM_CAST_CBC_PAD";
        case CKM_CAST3_KEY_GEN:
            return "CKM_CAST3_KEY_GEN";
        case CKM_CAST3_ECB:
            return "CKM_CAST3_ECB";
        case CKM_CAST3_CBC:
            return "CKM_CAST3_CBC";
        case CKM_CAST3_MAC:
            return "CKM_CAST3_MAC";
        case CKM_CAST3_MAC_GENERAL:
            return "CKM_CAST3_MAC_GENERAL";
        case CKM_CAST3_CBC_PAD:
            return "CKM_CAST3_CBC_PAD";
        case CKM_CAST5_KEY_GEN:
            return "CKM_CAST5_KEY_GEN";
        case CKM_CAST5_ECB:
            return "CKM_CAST5_ECB";
        case CKM_CAST5_CBC:
            return "CKM_CAST5_CBC";
        case CKM_CAST5_MAC:
            return "CKM_CAST5_MAC";
        case CKM_CAST5_MAC_GENERAL:
            return "CKM_CAST5_MAC_GENERAL";
        case CKM_CAST5_CBC_PAD:
            return "CKM_CAST5_CBC_PAD";
        case CKM_RC5_KEY_GEN:
            return "CKM_RC5_KEY_GEN";
        case CKM_RC5_ECB:
            return "CKM_RC5_ECB";
        case CKM_RC5_CBC:
            return "CKM_RC5_CBC";
        case CKM_RC5_MAC:
            return "CKM_RC5_MAC";
        case CKM_RC5_MAC_GENERAL:
            return "CKM_RC5_MAC_GENERAL";
        case CKM_RC5_CBC_PAD:
            return "CKM_RC5_CBC_PAD";
        case CKM_IDEA_KEY_GEN:
            return "CKM_IDEA_KEY_GEN";
        case CKM_IDEA_ECB:
            return "CKM_IDEA_ECB";
        case CKM_IDEA_CBC:
            return "CKM_IDEA_CBC";
        case CKM_IDEA_MAC:
            return "CKM_IDEA_MAC";
        case CKM_IDEA_MAC_GENERAL:
            return "CKM_IDEA_MAC_GENERAL";
        case CKM_IDEA_CBC_PAD:
            return "CKM_IDEA_CBC_PAD";
        case CKM_GENERIC_SECRET_KEY_GEN:
            return "CKM_GENERIC_SECRET_KEY_GEN";
        case CKM_CONCATENATE_BASE_AND_KEY:
            return "CKM_CONCATENATE_BASE_AND_KEY";
        case CKM_CONCATENATE_BASE_AND_DATA:
            return "CKM_CONCATENATE_BASE_AND_DATA";
        case CKM_CONCATENATE_DATA_AND_BASE:
            return "CKM_CONCATENATE_DATA_AND_BASE";
        case CKM_XOR_BASE_AND_DATA:
            return "CKM_XOR_BASE_AND_DATA";
        case CKM_EXTRACT_KEY_FROM_KEY:
            return "CKM_EXTRACT_KEY_FROM_KEY";
        case CKM_SSL3_PRE_MASTER_KEY_GEN:
            return "CKM_SSL3_PRE_MASTER_KEY_GEN";
        case CKM_SSL3_MASTER_KEY_DERIVE:
            return "CKM_SSL3_MASTER_KEY_DERIVE";
        case CKM_SSL3_KEY_AND_MAC_DERIVE:
            return "CKM_SSL3_KEY_AND_MAC_DERIVE";
        case CKM_SSL3_MASTER_KEY_DERIVE_DH:
            return "CKM_SSL3_MASTER_KEY_DERIVE_DH";
        case CKM_TLS_PRE_MASTER_KEY_GEN:
            return "CKM_TLS_PRE_MASTER_KEY_GEN";
        case CKM_TLS_MASTER_KEY_DERIVE:
            return "CKM_TLS_MASTER_KEY_DERIVE";
        case CKM_TLS_KEY_AND_MAC_DERIVE:
            return "CKM_TLS_KEY_AND_MAC_DERIVE";
        case CKM_TLS_MASTER_KEY_DERIVE_DH:
            return "CKM_TLS_MASTER_KEY_DERIVE_DH";
        case CKM_TLS_PRF:
            return "CKM_TLS_PRF";
        case CKM_SSL3_MD5_MAC:
            return "CKM_SSL3_MD5_MAC";
        case CKM_SSL3_SHA1_MAC:
            return "CKM_SSL3_SHA1_MAC";
        case CKM_MD5_KEY_DERIVATION:
            return "CKM_MD5_KEY_DERIVATION";
        case CKM_MD2_KEY_DERIVATION:
            return "CKM_MD2_KEY_DERIVATION";
        case CKM_SHA1_KEY_DERIVATION:
            return "CKM_SHA1_KEY_DERIVATION";
        case CKM_SHA256_KEY_DERIVATION:
            return "CKM_SHA256_KEY_DERIVATION";
        case CKM_SHA384_KEY_DERIVATION:
            return "CKM_SHA384_KEY_DERIVATION";
        case CKM_SHA512_KEY_DERIVATION:
            return "CKM_SHA512_KEY_DERIVATION";
        case CKM_PBE_MD2_DES_CBC:
            return "CKM_PBE_MD2_DES_CBC";
        case CKM_PBE_MD5_DES_CBC:
            return "CKM_PBE_MD5_DES_CBC";
        case CKM_PBE_MD5_CAST_CBC:
            return "CKM_PBE_MD5_CAST_CBC";
        case CKM_PBE_MD5_CAST3_CBC:
            return "CKM_PBE_MD5_CAST3_CBC";
        case CKM_PBE_MD5_CAST5_CBC:
            return "CKM_PBE_MD5_CAST5_CBC";
        case CKM_PBE_SHA1_CAST5_CBC:
            return "CKM_PBE_SHA1_CAST5_CBC";
        case CKM_PBE_SHA1_RC4_128:
            return "CKM_PBE_SHA1_RC4_128";
        case CKM_PBE_SHA1_RC4_40:
            return "CKM_PBE_SHA1_RC4_40";
        case CKM_PBE_SHA1_DES3_EDE_CBC:
            return "CKM_PBE_SHA1_DES3_EDE_CBC";
        case CKM_PBE_SHA1_DES2_EDE_CBC:
            return "CKM_PBE_SHA1_DES2_EDE_CBC";
        case CKM_PBE_SHA1_RC2_128_CBC:
            return "CKM_PBE_SHA1_RC2_128_CBC";
        case CKM_PBE_SHA1_RC2_40_CBC:
            return "CKM_PBE_SHA1_RC2_40_CBC";
        case CKM_PKCS5_PBKD2:
            return "CKM_PKCS5_PBKD2";
        case CKM_PBA_SHA1_WITH_SHA1_HMAC:
            return "CKM_PBA_SHA1_WITH_SHA1_HMAC";
        case CKM_WTLS_PRE_MASTER_KEY_GEN:
            return "CKM_WTLS_PRE_MASTER_KEY_GEN";
        case CKM_WTLS_MASTER_KEY_DERIVE:
            return "CKM_WTLS_MASTER_KEY_DERIVE";
        case CKM_WTLS_MASTER_KEY_DERIVE_DH_ECC:
            return "CKM_WTLS_MASTER_KEY_DERIVE_DH_ECC";
        case CKM_WTLS_PRF:
            return "CKM_WTLS_PRF";
        case CKM_WTLS_SERVER_KEY_AND_MAC_DERIVE:
            return "CKM_WTLS_SERVER_KEY_AND_MAC_DERIVE";
        case CKM_WTLS_CLIENT_KEY_AND_MAC_DERIVE:
            return "CKM_WTLS_CLIENT_KEY_AND_MAC_DERIVE";
        case CKM_TLS10_MAC_SERVER:
            return "CKM_TLS10_MAC_SERVER";
        case CKM_TLS10_MAC_CLIENT:
            return "CKM_TLS10_MAC_CLIENT";
        case CKM_TLS12_MAC:
            return "CKM_TLS12_MAC";
        case CKM_TLS12_KDF:
            return "CKM_TLS12_KDF";
        case CKM_TLS12_MASTER_KEY_DERIVE:
            return "CKM_TLS12_MASTER_KEY_DERIVE";
        case CKM_TLS12_KEY_AND_MAC_DERIVE:
            return "CKM_TLS12_KEY_AND_MAC_DERIVE";
        case CKM_TLS12_MASTER_KEY_DERIVE_DH:
            return "CKM_TLS12_MASTER_KEY_DERIVE_DH";
        case CKM_TLS12_KEY_SAFE_DERIVE:
            return "CKM_TLS12_KEY_SAFE_DERIVE";
        case CKM_TLS_MAC:
            return "CKM_TLS_MAC";
        case CKM_TLS_KDF:
            return "CKM_TLS_KDF";
        case CKM_KEY_WRAP_LYNKS:
            return "CKM_KEY_WRAP_LYNKS";
        case CKM_KEY_WRAP_SET_OAEP:
            return "CKM_KEY_WRAP_SET_OAEP";
        case CKM_CMS_SIG:
            return "CKM_CMS_SIG";
        case CKM_KIP_DERIVE:
            return "CKM_KIP_DERIVE";
        case CKM_KIP_WRAP:
            return "CKM_KIP_WRAP";
        case CKM_KIP_MAC:
            return "CKM_KIP_MAC";
        case CKM_ARIA_KEY_GEN:
            return "CKM_ARIA_KEY_GEN";
        case CKM_ARIA_ECB:
            return "CKM_ARIA_ECB";
        case CKM_ARIA_CBC:
            return "CKM_ARIA_CBC";
        case CKM_ARIA_MAC:
            return "CKM_ARIA_MAC";
        case CKM_ARIA_MAC_GENERAL:
            return "CKM_ARIA_MAC_GENERAL";
        case CKM_ARIA_CBC_PAD:
            return "CKM_ARIA_CBC_PAD";
        case CKM_ARIA_ECB_ENCRYPT_DATA:
            return "CKM_ARIA_ECB_ENCRYPT_DATA";
        case CKM_ARIA_CBC_ENCRYPT_DATA:
            return "CKM_ARIA_CBC_ENCRYPT_DATA";
        case CKM_SEED_KEY_GEN:
            return "CKM_SEED_KEY_GEN";
        case CKM_SEED_ECB:
            return "CKM_SEED_ECB";
        case CKM_SEED_CBC:
            return "CKM_SEED_CBC";
        case CKM_SEED_MAC:
            return "CKM_SEED_MAC";
        case CKM_SEED_MAC_GENERAL:
            return "CKM_SEED_MAC_GENERAL";
        case CKM_SEED_CBC_PAD:
            return "CKM_SEED_CBC_PAD";
        case CKM_SEED_ECB_ENCRYPT_DATA:
            return "CKM_SEED_ECB_ENCRYPT_DATA";
        case CKM_SEED_CBC_ENCRYPT_DATA:
            return "CKM_SEED_CBC_ENCRYPT_DATA";
        case CKM_SKIPJACK_KEY_GEN:
            return "CKM_SKIPJACK_KEY_GEN";
        case CKM_SKIPJACK_ECB64:
            return "CKM_SKIPJACK_ECB64";
        case CKM_SKIPJACK_CBC64:
            return "CKM_SKIPJACK_CBC64";
        case CKM_SKIPJACK_OFB64:
            return "CKM_SKIPJACK_OFB64";
        case CKM_SKIPJACK_CFB64:
            return "CKM_SKIPJACK_CFB64";
        case CKM_SKIPJACK_CFB32:
            return "CKM_SKIPJACK_CFB32";
        case CKM_SKIPJACK_CFB16:
            return "CKM_SKIPJACK_CFB16";
        case CKM_SKIPJACK_CFB8:
            return "CKM_SKIPJACK_CFB8";
        case CKM_SKIPJACK_WRAP:
            return "CKM_SKIPJACK_WRAP";
        case CKM_SKIPJACK_PRIVATE_WRAP:
            return "CKM_SKIPJACK_PRIVATE_WRAP";
        case CKM_SKIPJACK_RELAYX:
            return "CKM_SKIPJACK_RELAYX";
        case CKM_KEA_KEY_PAIR_GEN:
            return "CKM_KEA_KEY_PAIR_GEN";
        case CKM_KEA_KEY_DERIVE:
            return "CKM_KEA_KEY_DERIVE";
        case CKM_FORTEZZA_TIMESTAMP:
            return "CKM_FORTEZZA_TIMESTAMP";
        case CKM_BATON_KEY_GEN:
            return "CKM_BATON_KEY_GEN";
        case CKM_BATON_ECB128:
            return "CKM_BATON_ECB128";
        case CKM_BATON_ECB96:
            return "CKM_BATON_ECB96";
        case CKM_BATON_CBC128:
            return "CKM_BATON_CBC128";
        case CKM_BATON_COUNTER:
            return "CKM_BATON_COUNTER";
        case CKM_BATON_SHUFFLE:
            return "CKM_BATON_SHUFFLE";
        case CKM_BATON_WRAP:
            return "CKM_BATON_WRAP";
        case CKM_EC_KEY_PAIR_GEN:
            return "CKM_EC_KEY_PAIR_GEN";
        case CKM_ECDSA:
            return "CKM_ECDSA";
        case CKM_ECDSA_SHA1:
            return "CKM_ECDSA_SHA1";
        case CKM_ECDSA_SHA224:
            return "CKM_ECDSA_SHA224";
        case CKM_ECDSA_SHA256:
            return "CKM_ECDSA_SHA256";
        case CKM_ECDSA_SHA384:
            return "CKM_ECDSA_SHA384";
        case CKM_ECDSA_SHA512:
            return "CKM_ECDSA_SHA512";
        case CKM_ECDH1_DERIVE:
            return "CKM_ECDH1_DERIVE";
        case CKM_ECDH1_COFACTOR_DERIVE:
            return "CKM_ECDH1_COFACTOR_DERIVE";
        case CKM_ECMQV_DERIVE:
            return "CKM_ECMQV_DERIVE";
        case CKM_ECDH_AES_KEY_WRAP:
            return "CKM_ECDH_AES_KEY_WRAP";
        case CKM_RSA_AES_KEY_WRAP:
            return "CKM_RSA_AES_KEY_WRAP";
        case CKM_EC_EDWARDS_KEY_PAIR_GEN:
            return "CKM_EC_EDWARDS_KEY_PAIR_GEN";
        case CKM_EC_MONTGOMERY_KEY_PAIR_GEN:
            return "CKM_EC_MONTGOMERY_KEY_PAIR_GEN";
        case CKM_EDDSA:
            return "CKM_EDDSA";
        case CKM_JUNIPER_KEY_GEN:
            return "CKM_JUNIPER_KEY_GEN";
        case CKM_JUNIPER_ECB128:
            return "CKM_JUNIPER_ECB128";
        case CKM_JUNIPER_CBC128:
            return "CKM_JUNIPER_CBC128";
        case CKM_JUNIPER_COUNTER:
            return "CKM_JUNIPER_COUNTER";
        case CKM_JUNIPER_SHUFFLE:
            return "CKM_JUNIPER_SHUFFLE";
        case CKM_JUNIPER_WRAP:
            return "CKM_JUNIPER_WRAP";
        case CKM_FASTHASH:
            return "CKM_FASTHASH";
        case CKM_AES_KEY_GEN:
            return "CKM_AES_KEY_GEN";
        case CKM_AES_ECB:
            return "CKM_AES_ECB";
        case CKM_AES_CBC:
            return "CKM_AES_CBC";
        case CKM_AES_MAC:
            return "CKM_AES_MAC";
        case CKM_AES_MAC_GENERAL:
            return "CKM_AES_MAC_GENERAL";
        case CKM_AES_CBC_PAD:
            return "CKM_AES_CBC_PAD";
        case CKM_AES_CTR:
            return "CKM_AES_CTR";
        case CKM_AES_GCM:
            return "CKM_AES_GCM";
        case CKM_AES_CCM:
            return "CKM_AES_CCM";
        case CKM_AES_CTS:
            return "CKM_AES_CTS";
        case CKM_AES_CMAC:
            return "CKM_AES_CMAC";
        case CKM_AES_CMAC_GENERAL:
            return "CKM_AES_CMAC_GENERAL";
        case CKM_AES_XCBC_MAC:
            return "CKM_AES_XCBC_MAC";
        case CKM_AES_XCBC_MAC_96:
            return "CKM_AES_XCBC_MAC_96";
        case CKM_AES_GMAC:
            return "CKM_AES_GMAC";
        case CKM_BLOWFISH_KEY_GEN:
            return "CKM_BLOWFISH_KEY_GEN";
        case CKM_BLOWFISH_CBC:
            return "CKM_BLOWFISH_CBC";
        case CKM_TWOFISH_KEY_GEN:
            return "CKM_TWOFISH_KEY_GEN";
        case CKM_TWOFISH_CBC:
            return "CKM_TWOFISH_CBC";
        case CKM_BLOWFISH_CBC_PAD:
            return "CKM_BLOWFISH_CBC_PAD";
        case CKM_TWOFISH_CBC_PAD:
            return "CKM_TWOFISH_CBC_PAD";
        case CKM_DES_ECB_ENCRYPT_DATA:
            return "CKM_DES_ECB_ENCRYPT_DATA";
        case CKM_DES_CBC_ENCRYPT_DATA:
            return "CKM_DES_CBC_ENCRYPT_DATA";
        case CKM_DES3_ECB_ENCRYPT_DATA:
            return "CKM_DES3_ECB_ENCRYPT_DATA";
        case CKM_DES3_CBC_ENCRYPT_DATA:
            return "CKM_DES3_CBC_ENCRYPT_DATA";
        case CKM_AES_ECB_ENCRYPT_DATA:
            return "CKM_AES_ECB_ENCRYPT_DATA";
        case CKM_AES_CBC_ENCRYPT_DATA:
            return "CKM_AES_CBC_ENCRYPT_DATA";
        case CKM_GOSTR3410_KEY_PAIR_GEN:
            return "CKM_GOSTR3410_KEY_PAIR_GEN";
        case CKM_GOSTR3410:
            return "CKM_GOSTR3410";
        case CKM_GOSTR3410_WITH_GOSTR3411:
            return "CKM_GOSTR3410_WITH_GOSTR3411";
        case CKM_GOSTR3410_KEY_WRAP:
            return "CKM_GOSTR3410_KEY_WRAP";
        case CKM_GOSTR3410_DERIVE:
            return "CKM_GOSTR3410_DERIVE";
        case CKM_GOSTR3411:
            return "CKM_GOSTR3411";
        case CKM_GOSTR3411_HMAC:
            return "CKM_GOSTR3411_HMAC";
        case CKM_GOST28147_KEY_GEN:
            return "CKM_GOST28147_KEY_GEN";
        case CKM_GOST28147_ECB:
            return "CKM_GOST28147_ECB";
        case CKM_GOST28147:
            return "CKM_GOST28147";
        case CKM_GOST28147_MAC:
            return "CKM_GOST28147_MAC";
        case CKM_GOST28147_KEY_WRAP:
            return "CKM_GOST28147_KEY_WRAP";
        case CKM_DSA_PARAMETER_GEN:
            return "CKM_DSA_PARAMETER_GEN";
        case CKM_DH_PKCS_PARAMETER_GEN:
            return "CKM_DH_PKCS_PARAMETER_GEN";
        case CKM_X9_42_DH_PARAMETER_GEN:
            return "CKM_X9_42_DH_PARAMETER_GEN";
        case CKM_DSA_PROBABLISTIC_PARAMETER_GEN:
            return "CKM_DSA_PROBABLISTIC_PARAMETER_GEN";
        case CKM_DSA_SHAWE_TAYLOR_PARAMETER_GEN:
            return "CKM_DSA_SHAWE_TAYLOR_PARAMETER_GEN";
        case CKM_AES_OFB:
            return "CKM_AES_OFB";
        case CKM_AES_CFB64:
            return "CKM_AES_CFB64";
        case CKM_AES_CFB8:
            return "CKM_AES_CFB8";
        case CKM_AES_CFB128:
            return "CKM_AES_CFB128";
        case CKM_AES_CFB1:
            return "CKM_AES_CFB1";
        case CKM_VENDOR_DEFINED:
            return "CKM_VENDOR_DEFINED";
        case CKM_SHA224:
            return "CKM_SHA224";
        case CKM_SHA224_HMAC:
            return "CKM_SHA224_HMAC";
        case CKM_SHA224_HMAC_GENERAL:
            return "CKM_SHA224_HMAC_GENERAL";
        case CKM_SHA224_RSA_PKCS:
            return "CKM_SHA224_RSA_PKCS";
        case CKM_SHA224_RSA_PKCS_PSS:
            return "CKM_SHA224_RSA_PKCS_PSS";
        case CKM_SHA224_KEY_DERIVATION:
            return "CKM_SHA224_KEY_DERIVATION";
        case CKM_CAMELLIA_KEY_GEN:
            return "CKM_CAMELLIA_KEY_GEN";
        case CKM_CAMELLIA_ECB:
            return "CKM_CAMELLIA_ECB";
        case CKM_CAMELLIA_CBC:
            return "CKM_CAMELLIA_CBC";
        case CKM_CAMELLIA_MAC:
            return "CKM_CAMELLIA_MAC";
        case CKM_CAMELLIA_MAC_GENERAL:
            return "CKM_CAMELLIA_MAC_GENERAL";
        case CKM_CAMELLIA_CBC_PAD:
            return "CKM_CAMELLIA_CBC_PAD";
        case CKM_CAMELLIA_ECB_ENCRYPT_DATA:
            return "CKM_CAMELLIA_ECB_ENCRYPT_DATA";
        case CKM_CAMELLIA_CBC_ENCRYPT_DATA:
            return "CKM_CAMELLIA_CBC_ENCRYPT_DATA";
        case CKM_CAMELLIA_CTR:
            return "CKM_CAMELLIA_CTR";
        case CKM_AES_KEY_WRAP:
            return "CKM_AES_KEY_WRAP";
        case CKM_AES_KEY_WRAP_PAD:
            return "CKM_AES_KEY_WRAP_PAD";
        case CKM_RSA_PKCS_TPM_1_1:
            return "CKM_RSA_PKCS_TPM_1_1";
        case CKM_RSA_PKCS_OAEP_TPM_1_1:
            return "CKM_RSA_PKCS_OAEP_TPM_1_1";
        case CKM_SHA3_256_RSA_PKCS:
            return "CKM_SHA3_256_RSA_PKCS";
        case CKM_SHA3_384_RSA_PKCS:
            return "CKM_SHA3_384_RSA_PKCS";
        case CKM_SHA3_512_RSA_PKCS:
            return "CKM_SHA3_512_RSA_PKCS";
        case CKM_SHA3_256_RSA_PKCS_PSS:
            return "CKM_SHA3_256_RSA_PKCS_PSS";
        case CKM_SHA3_384_RSA_PKCS_PSS:
            return "CKM_SHA3_384_RSA_PKCS_PSS";
        case CKM_SHA3_512_RSA_PKCS_PSS:
            return "CKM_SHA3_512_RSA_PKCS_PSS";
        case CKM_SHA3_224_RSA_PKCS:
            return "CKM_SHA3_224_RSA_PKCS";
        case CKM_SHA3_224_RSA_PKCS_PSS:
            return "CKM_SHA3_224_RSA_PKCS_PSS";
        case CKM_SHA3_256:
            return "CKM_SHA3_256";
        case CKM_SHA3_256_HMAC:
            return "CKM_SHA3_256_HMAC";
        case CKM_SHA3_256_HMAC_GENERAL:
            return "CKM_SHA3_256_HMAC_GENERAL";
        case CKM_SHA3_256_KEY_GEN:
            return "CKM_SHA3_256_KEY_GEN";
        case CKM_SHA3_224:
            return "CKM_SHA3_224";
        case CKM_SHA3_224_HMAC:
            return "CKM_SHA3_224_HMAC";
        case CKM_SHA3_224_HMAC_GENERAL:
            return "CKM_SHA3_224_HMAC_GENERAL";
        case CKM_SHA3_224_KEY_GEN:
            return "CKM_SHA3_224_KEY_GEN";
        case CKM_SHA3_384:
            return "CKM_SHA3_384";
        case CKM_SHA3_384_HMAC:
            return "CKM_SHA3_384_HMAC";
        case CKM_SHA3_384_HMAC_GENERAL:
            return "CKM_SHA3_384_HMAC_GENERAL";
        case CKM_SHA3_384_KEY_GEN:
            return "CKM_SHA3_384_KEY_GEN";
        case CKM_SHA3_512:
            return "CKM_SHA3_512";
        case CKM_SHA3_512_HMAC:
            return "CKM_SHA3_512_HMAC";
        case CKM_SHA3_512_HMAC_GENERAL:
            return "CKM_SHA3_512_HMAC_GENERAL";
        case CKM_SHA3_512_KEY_GEN:
            return "CKM_SHA3_512_KEY_GEN";
        case CKM_ECDSA_SHA3_224:
            return "CKM_ECDSA_SHA3_224";
        case CKM_ECDSA_SHA3_256:
            return "CKM_ECDSA_SHA3_256";
        case CKM_ECDSA_SHA3_384:
            return "CKM_ECDSA_SHA3_384";
        case CKM_ECDSA_SHA3_512:
            return "CKM_ECDSA_SHA3_512";
        case CKM_AES_XTS:
            return "CKM_AES_XTS";
        case CKM_AES_XTS_KEY_GEN:
            return "CKM_AES_XTS_KEY_GEN";
        case CKM_CHACHA20_KEY_GEN:
            return "CKM_CHACHA20_KEY_GEN";
        case CKM_CHACHA20:
            return "CKM_CHACHA20";
        case CKM_POLY1305_KEY_GEN:
            return "CKM_POLY1305_KEY_GEN";
        case CKM_POLY1305:
            return "CKM_POLY1305";
        case CKM_SALSA20:
            return "CKM_SALSA20";
        case CKM_CHACHA20_POLY1305:
            return "CKM_CHACHA20_POLY1305";
        case CKM_SALSA20_POLY1305:
            return "CKM_SALSA20_POLY1305";
        case CKM_XEDDSA:
            return "CKM_XEDDSA";
        case CKM_HKDF_DERIVE:
            return "CKM_HKDF_DERIVE";
        case CKM_HKDF_DATA:
            return "CKM_HKDF_DATA";
        case CKM_HKDF_KEY_GEN:
            return "CKM_HKDF_KEY_GEN";
        case CKM_SALSA20_KEY_GEN:
            return "CKM_SALSA20_KEY_GEN";
        default:
            return null;
        }
    }
}

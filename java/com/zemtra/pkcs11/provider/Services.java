package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import java.security.Key;
import java.security.NoSuchAlgorithmException;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.ProviderException;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.function.Function;

/**
 * The provider's services, one row each: type, algorithm and aliases, what the token must offer, and the
 * engine. A configured provider registers the rows its token allows, in the order of the table; a new
 * service is a new row.
 */
final class Services {
    private Services() {
    }

    /** What a row needs of the token. */
    @FunctionalInterface
    interface Needs {
        boolean metBy(Token t);
    }

    static final Needs ALWAYS = t -> true;
    static final Needs RNG = t -> (t.flags() & CKF.CKF_RNG) != 0;

    /** Every one of the mechanisms. */
    static Needs all(int... mechanisms) {
        return t -> {
            for (int m : mechanisms) {
                if (!t.has(m)) {
                    return false;
                }
            }
            return true;
        };
    }

    /** At least one of the mechanisms. */
    static Needs any(int... mechanisms) {
        return t -> {
            for (int m : mechanisms) {
                if (t.has(m)) {
                    return true;
                }
            }
            return false;
        };
    }

    record Row(String type, String algorithm, List<String> aliases, Needs needs, Function<Token, Object> engine) {
        /** The row with more aliases. */
        Row also(List<String> more) {
            List<String> all = new ArrayList<>(aliases);
            all.addAll(more);
            return new Row(type, algorithm, List.copyOf(all), needs, engine);
        }
    }

    /** The aliases of an object identifier, as the JDK names them: the first also as "OID.", the others bare. */
    static List<String> oid(String first, String... others) {
        List<String> names = new ArrayList<>(List.of(first, "OID." + first));
        names.addAll(List.of(others));
        return names;
    }

    static Row row(String type, String algorithm, Needs needs, Function<Token, Object> engine) {
        return new Row(type, algorithm, List.of(), needs, engine);
    }

    static Row digest(String algorithm, List<String> aliases, int mechanism, int length) {
        return new Row("MessageDigest", algorithm, aliases, all(mechanism), t -> new P11Digest(t, mechanism, length));
    }

    static Row hmac(String algorithm, int mechanism, int length) {
        return row("Mac", algorithm, all(mechanism), t -> new P11Mac(t, mechanism, length));
    }

    /** Generic secrets for the HMAC of that mechanism. */
    static Row hmacKeys(String algorithm, int hmac, int length) {
        return row("KeyGenerator", algorithm, all(hmac, CKM.CKM_GENERIC_SECRET_KEY_GEN), t -> new Generators.Secret(t,
                CKM.CKM_GENERIC_SECRET_KEY_GEN, CKK.CKK_GENERIC_SECRET, algorithm, length));
    }

    /** Generic secrets for an HMAC the token may lack (the JDK's provider makes these keys too). */
    static Row secretKeys(String algorithm, int length) {
        return row("KeyGenerator", algorithm, all(CKM.CKM_GENERIC_SECRET_KEY_GEN), t -> new Generators.Secret(t,
                CKM.CKM_GENERIC_SECRET_KEY_GEN, CKK.CKK_GENERIC_SECRET, algorithm, length));
    }

    /** AES of one key size in a mode without padding, named as the JDK names it, with its identifier. */
    static Row aesSized(int bits, String mode, String oid, int mechanism, Function<Token, P11Cipher> engine) {
        return new Row("Cipher", "AES_" + bits + "/" + mode + "/NoPadding", oid(oid), all(mechanism),
                t -> engine.apply(t).sized(bits / 8));
    }

    /** A signature on the combined mechanism, or on the raw one with the digest made here; combined 0: raw only. */
    static Row signature(String algorithm, P11Signature.Family family, String hash, boolean p1363, int combined,
            int raw) {
        return row("Signature", algorithm, combined == 0 ? all(raw) : any(combined, raw),
                t -> new P11Signature(t, family, hash, p1363, combined, raw));
    }

    private static final List<String> RSA_KEYS = oid("1.2.840.113549.1.1", "1.2.840.113549.1.1.1");
    private static final List<String> DSA_KEYS = oid("1.2.840.10040.4.1", "1.3.14.3.2.12");

    /** An object identifier's aliases and more names. */
    static List<String> oidAnd(String oid, String... names) {
        List<String> all = oid(oid);
        all.addAll(List.of(names));
        return all;
    }

    private static final P11Signature.Family RSA = P11Signature.Family.RSA;
    private static final P11Signature.Family ECDSA = P11Signature.Family.ECDSA;
    private static final P11Signature.Family PSS = P11Signature.Family.PSS;
    private static final P11Signature.Family EDDSA = P11Signature.Family.EDDSA;
    private static final P11Signature.Family DSA = P11Signature.Family.DSA;
    private static final P11BlockCipher.Mode ECB = P11BlockCipher.Mode.ECB;
    private static final P11BlockCipher.Mode CBC = P11BlockCipher.Mode.CBC;
    private static final P11BlockCipher.Mode DES3_ECB = P11BlockCipher.Mode.DES3_ECB;

    static final List<Row> ROWS = List.of(
            digest("SHA-1", List.of("SHA1", "SHA"), CKM.CKM_SHA_1, 20).also(oid("1.3.14.3.2.26")),
            hmac("HmacSHA1", CKM.CKM_SHA_1_HMAC, 20).also(oid("1.2.840.113549.2.7")),
            hmacKeys("HmacSHA1", CKM.CKM_SHA_1_HMAC, 20).also(oid("1.2.840.113549.2.7")),
            digest("SHA-224", List.of("SHA224"), CKM.CKM_SHA224, 28).also(oid("2.16.840.1.101.3.4.2.4")),
            hmac("HmacSHA224", CKM.CKM_SHA224_HMAC, 28).also(oid("1.2.840.113549.2.8")),
            hmacKeys("HmacSHA224", CKM.CKM_SHA224_HMAC, 28).also(oid("1.2.840.113549.2.8")),
            digest("SHA-256", List.of("SHA256"), CKM.CKM_SHA256, 32).also(oid("2.16.840.1.101.3.4.2.1")),
            hmac("HmacSHA256", CKM.CKM_SHA256_HMAC, 32).also(oid("1.2.840.113549.2.9")),
            hmacKeys("HmacSHA256", CKM.CKM_SHA256_HMAC, 32).also(oid("1.2.840.113549.2.9")),
            digest("SHA-384", List.of("SHA384"), CKM.CKM_SHA384, 48).also(oid("2.16.840.1.101.3.4.2.2")),
            hmac("HmacSHA384", CKM.CKM_SHA384_HMAC, 48).also(oid("1.2.840.113549.2.10")),
            hmacKeys("HmacSHA384", CKM.CKM_SHA384_HMAC, 48).also(oid("1.2.840.113549.2.10")),
            digest("SHA-512", List.of("SHA512"), CKM.CKM_SHA512, 64).also(oid("2.16.840.1.101.3.4.2.3")),
            hmac("HmacSHA512", CKM.CKM_SHA512_HMAC, 64).also(oid("1.2.840.113549.2.11")),
            hmacKeys("HmacSHA512", CKM.CKM_SHA512_HMAC, 64).also(oid("1.2.840.113549.2.11")),
            digest("MD5", List.of(), CKM.CKM_MD5, 16),
            hmac("HmacMD5", CKM.CKM_MD5_HMAC, 16),
            hmacKeys("HmacMD5", CKM.CKM_MD5_HMAC, 16),
            secretKeys("HmacSHA512/224", 28).also(oid("1.2.840.113549.2.12")),
            secretKeys("HmacSHA512/256", 32).also(oid("1.2.840.113549.2.13")),
            secretKeys("HmacSHA3-224", 28).also(oid("2.16.840.1.101.3.4.2.13")),
            secretKeys("HmacSHA3-256", 32).also(oid("2.16.840.1.101.3.4.2.14")),
            secretKeys("HmacSHA3-384", 48).also(oid("2.16.840.1.101.3.4.2.15")),
            secretKeys("HmacSHA3-512", 64).also(oid("2.16.840.1.101.3.4.2.16")),
            row("SecureRandom", "PKCS11", RNG, P11Random::new),

            signature("SHA1withRSA", RSA, "SHA-1", false, CKM.CKM_SHA1_RSA_PKCS, CKM.CKM_RSA_PKCS)
                    .also(oid("1.2.840.113549.1.1.5", "1.3.14.3.2.29")),
            signature("SHA1withECDSA", ECDSA, "SHA-1", false, CKM.CKM_ECDSA_SHA1, CKM.CKM_ECDSA)
                    .also(oid("1.2.840.10045.4.1")),
            signature("SHA1withECDSAinP1363Format", ECDSA, "SHA-1", true, CKM.CKM_ECDSA_SHA1, CKM.CKM_ECDSA),
            signature("SHA224withRSA", RSA, "SHA-224", false, CKM.CKM_SHA224_RSA_PKCS, CKM.CKM_RSA_PKCS)
                    .also(oid("1.2.840.113549.1.1.14")),
            signature("SHA224withECDSA", ECDSA, "SHA-224", false, CKM.CKM_ECDSA_SHA224, CKM.CKM_ECDSA)
                    .also(oid("1.2.840.10045.4.3.1")),
            signature("SHA224withECDSAinP1363Format", ECDSA, "SHA-224", true, CKM.CKM_ECDSA_SHA224, CKM.CKM_ECDSA),
            signature("SHA256withRSA", RSA, "SHA-256", false, CKM.CKM_SHA256_RSA_PKCS, CKM.CKM_RSA_PKCS)
                    .also(oid("1.2.840.113549.1.1.11")),
            signature("SHA256withECDSA", ECDSA, "SHA-256", false, CKM.CKM_ECDSA_SHA256, CKM.CKM_ECDSA)
                    .also(oid("1.2.840.10045.4.3.2")),
            signature("SHA256withECDSAinP1363Format", ECDSA, "SHA-256", true, CKM.CKM_ECDSA_SHA256, CKM.CKM_ECDSA),
            signature("SHA256withRSASSA-PSS", PSS, "SHA-256", false, CKM.CKM_SHA256_RSA_PKCS_PSS,
                    CKM.CKM_RSA_PKCS_PSS),
            signature("SHA384withRSA", RSA, "SHA-384", false, CKM.CKM_SHA384_RSA_PKCS, CKM.CKM_RSA_PKCS)
                    .also(oid("1.2.840.113549.1.1.12")),
            signature("SHA384withECDSA", ECDSA, "SHA-384", false, CKM.CKM_ECDSA_SHA384, CKM.CKM_ECDSA)
                    .also(oid("1.2.840.10045.4.3.3")),
            signature("SHA384withECDSAinP1363Format", ECDSA, "SHA-384", true, CKM.CKM_ECDSA_SHA384, CKM.CKM_ECDSA),
            signature("SHA384withRSASSA-PSS", PSS, "SHA-384", false, CKM.CKM_SHA384_RSA_PKCS_PSS,
                    CKM.CKM_RSA_PKCS_PSS),
            signature("SHA512withRSA", RSA, "SHA-512", false, CKM.CKM_SHA512_RSA_PKCS, CKM.CKM_RSA_PKCS)
                    .also(oid("1.2.840.113549.1.1.13")),
            signature("SHA512withECDSA", ECDSA, "SHA-512", false, CKM.CKM_ECDSA_SHA512, CKM.CKM_ECDSA)
                    .also(oid("1.2.840.10045.4.3.4")),
            signature("SHA512withECDSAinP1363Format", ECDSA, "SHA-512", true, CKM.CKM_ECDSA_SHA512, CKM.CKM_ECDSA),
            signature("SHA512withRSASSA-PSS", PSS, "SHA-512", false, CKM.CKM_SHA512_RSA_PKCS_PSS,
                    CKM.CKM_RSA_PKCS_PSS),
            signature("SHA3-224withRSA", RSA, "SHA3-224", false, 0, CKM.CKM_RSA_PKCS)
                    .also(oid("2.16.840.1.101.3.4.3.13")),
            signature("SHA3-224withECDSA", ECDSA, "SHA3-224", false, 0, CKM.CKM_ECDSA)
                    .also(oid("2.16.840.1.101.3.4.3.9")),
            signature("SHA3-224withECDSAinP1363Format", ECDSA, "SHA3-224", true, 0, CKM.CKM_ECDSA),
            signature("SHA3-256withRSA", RSA, "SHA3-256", false, 0, CKM.CKM_RSA_PKCS)
                    .also(oid("2.16.840.1.101.3.4.3.14")),
            signature("SHA3-256withECDSA", ECDSA, "SHA3-256", false, 0, CKM.CKM_ECDSA)
                    .also(oid("2.16.840.1.101.3.4.3.10")),
            signature("SHA3-256withECDSAinP1363Format", ECDSA, "SHA3-256", true, 0, CKM.CKM_ECDSA),
            signature("SHA3-384withRSA", RSA, "SHA3-384", false, 0, CKM.CKM_RSA_PKCS)
                    .also(oid("2.16.840.1.101.3.4.3.15")),
            signature("SHA3-384withECDSA", ECDSA, "SHA3-384", false, 0, CKM.CKM_ECDSA)
                    .also(oid("2.16.840.1.101.3.4.3.11")),
            signature("SHA3-384withECDSAinP1363Format", ECDSA, "SHA3-384", true, 0, CKM.CKM_ECDSA),
            signature("SHA3-512withRSA", RSA, "SHA3-512", false, 0, CKM.CKM_RSA_PKCS)
                    .also(oid("2.16.840.1.101.3.4.3.16")),
            signature("SHA3-512withECDSA", ECDSA, "SHA3-512", false, 0, CKM.CKM_ECDSA)
                    .also(oid("2.16.840.1.101.3.4.3.12")),
            signature("SHA3-512withECDSAinP1363Format", ECDSA, "SHA3-512", true, 0, CKM.CKM_ECDSA),
            signature("SHA1withRSASSA-PSS", PSS, "SHA-1", false, CKM.CKM_SHA1_RSA_PKCS_PSS, CKM.CKM_RSA_PKCS_PSS),
            signature("SHA224withRSASSA-PSS", PSS, "SHA-224", false, CKM.CKM_SHA224_RSA_PKCS_PSS,
                    CKM.CKM_RSA_PKCS_PSS),
            signature("MD2withRSA", RSA, "MD2", false, CKM.CKM_MD2_RSA_PKCS, CKM.CKM_RSA_PKCS)
                    .also(oid("1.2.840.113549.1.1.2")),
            signature("MD5withRSA", RSA, "MD5", false, CKM.CKM_MD5_RSA_PKCS, CKM.CKM_RSA_PKCS)
                    .also(oid("1.2.840.113549.1.1.4")),
            signature("SHA1withDSA", DSA, "SHA-1", false, CKM.CKM_DSA_SHA1, CKM.CKM_DSA)
                    .also(oidAnd("1.2.840.10040.4.3", "1.3.14.3.2.13", "1.3.14.3.2.27", "DSA", "DSAWithSHA1", "DSS",
                            "SHA-1/DSA", "SHA/DSA", "SHA1/DSA", "SHAwithDSA")),
            new Row("Signature", "DSAinP1363Format", List.of("SHA1withDSAinP1363Format"),
                    any(CKM.CKM_DSA_SHA1, CKM.CKM_DSA),
                    t -> new P11Signature(t, DSA, "SHA-1", true, CKM.CKM_DSA_SHA1, CKM.CKM_DSA)),
            signature("SHA224withDSA", DSA, "SHA-224", false, CKM.CKM_DSA_SHA224, CKM.CKM_DSA)
                    .also(oid("2.16.840.1.101.3.4.3.1")),
            signature("SHA224withDSAinP1363Format", DSA, "SHA-224", true, CKM.CKM_DSA_SHA224, CKM.CKM_DSA),
            signature("SHA256withDSA", DSA, "SHA-256", false, CKM.CKM_DSA_SHA256, CKM.CKM_DSA)
                    .also(oid("2.16.840.1.101.3.4.3.2")),
            signature("SHA256withDSAinP1363Format", DSA, "SHA-256", true, CKM.CKM_DSA_SHA256, CKM.CKM_DSA),
            signature("SHA384withDSA", DSA, "SHA-384", false, CKM.CKM_DSA_SHA384, CKM.CKM_DSA)
                    .also(oid("2.16.840.1.101.3.4.3.3")),
            signature("SHA384withDSAinP1363Format", DSA, "SHA-384", true, CKM.CKM_DSA_SHA384, CKM.CKM_DSA),
            signature("SHA512withDSA", DSA, "SHA-512", false, CKM.CKM_DSA_SHA512, CKM.CKM_DSA)
                    .also(oid("2.16.840.1.101.3.4.3.4")),
            signature("SHA512withDSAinP1363Format", DSA, "SHA-512", true, CKM.CKM_DSA_SHA512, CKM.CKM_DSA),
            new Row("Signature", "RawDSA", List.of("NONEwithDSA"), all(CKM.CKM_DSA),
                    t -> new P11Signature(t, DSA, null, false, 0, CKM.CKM_DSA)),
            new Row("Signature", "RawDSAinP1363Format", List.of("NONEwithDSAinP1363Format"), all(CKM.CKM_DSA),
                    t -> new P11Signature(t, DSA, null, true, 0, CKM.CKM_DSA)),
            signature("NONEwithRSA", RSA, null, false, 0, CKM.CKM_RSA_PKCS),
            signature("NONEwithECDSA", ECDSA, null, false, 0, CKM.CKM_ECDSA),
            signature("NONEwithECDSAinP1363Format", ECDSA, null, true, 0, CKM.CKM_ECDSA),
            new Row("Signature", "RSASSA-PSS", oidAnd("1.2.840.113549.1.1.10", "PSS"), all(CKM.CKM_RSA_PKCS_PSS),
                    t -> new P11Signature(t, PSS, null, false, 0, CKM.CKM_RSA_PKCS_PSS)),
            signature("Ed25519", EDDSA, null, false, 0, CKM.CKM_EDDSA),
            signature("EdDSA", EDDSA, null, false, 0, CKM.CKM_EDDSA),

            row("Cipher", "AES/ECB/NoPadding", all(CKM.CKM_AES_ECB),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.ECB)),
            row("Cipher", "AES/CBC/NoPadding", all(CKM.CKM_AES_CBC),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.CBC)),
            row("Cipher", "AES/CBC/PKCS5Padding", all(CKM.CKM_AES_CBC_PAD),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.CBC_PAD)),
            new Row("Cipher", "AES/ECB/PKCS5Padding", List.of("AES"), all(CKM.CKM_AES_ECB),
                    t -> new P11PaddedCipher(new P11BlockCipher(t, P11BlockCipher.Mode.ECB))),
            aesSized(128, "ECB", "2.16.840.1.101.3.4.1.1", CKM.CKM_AES_ECB, t -> new P11BlockCipher(t, ECB)),
            aesSized(128, "CBC", "2.16.840.1.101.3.4.1.2", CKM.CKM_AES_CBC, t -> new P11BlockCipher(t, CBC)),
            aesSized(128, "GCM", "2.16.840.1.101.3.4.1.6", CKM.CKM_AES_GCM, P11AeadCipher::new),
            aesSized(192, "ECB", "2.16.840.1.101.3.4.1.21", CKM.CKM_AES_ECB, t -> new P11BlockCipher(t, ECB)),
            aesSized(192, "CBC", "2.16.840.1.101.3.4.1.22", CKM.CKM_AES_CBC, t -> new P11BlockCipher(t, CBC)),
            aesSized(192, "GCM", "2.16.840.1.101.3.4.1.26", CKM.CKM_AES_GCM, P11AeadCipher::new),
            aesSized(256, "ECB", "2.16.840.1.101.3.4.1.41", CKM.CKM_AES_ECB, t -> new P11BlockCipher(t, ECB)),
            aesSized(256, "CBC", "2.16.840.1.101.3.4.1.42", CKM.CKM_AES_CBC, t -> new P11BlockCipher(t, CBC)),
            aesSized(256, "GCM", "2.16.840.1.101.3.4.1.46", CKM.CKM_AES_GCM, P11AeadCipher::new),
            row("Cipher", "DESede/ECB/NoPadding", all(CKM.CKM_DES3_ECB), t -> new P11BlockCipher(t, DES3_ECB)),
            new Row("Cipher", "DESede/ECB/PKCS5Padding", List.of("DESede", "TripleDES"), all(CKM.CKM_DES3_ECB),
                    t -> new P11PaddedCipher(new P11BlockCipher(t, DES3_ECB))),
            row("Cipher", "DESede/CBC/NoPadding", all(CKM.CKM_DES3_CBC),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.DES3_CBC)),
            row("Cipher", "DESede/CBC/PKCS5Padding", all(CKM.CKM_DES3_CBC_PAD),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.DES3_CBC_PAD)),
            row("Cipher", "AES/CTR/NoPadding", all(CKM.CKM_AES_CTR),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.CTR)),
            row("Cipher", "AES/GCM/NoPadding", all(CKM.CKM_AES_GCM),
                    t -> new P11AeadCipher(t)),
            row("Cipher", "ChaCha20-Poly1305", all(CKM.CKM_CHACHA20_POLY1305), P11ChaChaCipher::new)
                    .also(oid("1.2.840.113549.1.9.16.3.18")),
            new Row("Cipher", "AES/KW/NoPadding", List.of("AESWrap"), all(CKM.CKM_AES_KEY_WRAP),
                    t -> new P11KeyWrapCipher(t, false)),
            new Row("Cipher", "AES/KWP/NoPadding", List.of("AESWrapPad"), all(CKM.CKM_AES_KEY_WRAP_PAD),
                    t -> new P11KeyWrapCipher(t, true)),
            new Row("Cipher", "RSA/ECB/PKCS1Padding", List.of("RSA"), all(CKM.CKM_RSA_PKCS),
                    t -> new P11RsaCipher(t, P11RsaCipher.Padding.PKCS1, null)),
            row("Cipher", "RSA/ECB/NoPadding", all(CKM.CKM_RSA_X_509),
                    t -> new P11RsaCipher(t, P11RsaCipher.Padding.RAW, null)),
            row("Cipher", "RSA/ECB/OAEPPadding", all(CKM.CKM_RSA_PKCS_OAEP),
                    t -> new P11RsaCipher(t, P11RsaCipher.Padding.OAEP, null)),
            row("Cipher", "RSA/ECB/OAEPWithSHA-1AndMGF1Padding", all(CKM.CKM_RSA_PKCS_OAEP),
                    t -> new P11RsaCipher(t, P11RsaCipher.Padding.OAEP, "SHA-1")),
            row("Cipher", "RSA/ECB/OAEPWithSHA-256AndMGF1Padding", all(CKM.CKM_RSA_PKCS_OAEP),
                    t -> new P11RsaCipher(t, P11RsaCipher.Padding.OAEP, "SHA-256")),

            row("KeyAgreement", "ECDH", all(CKM.CKM_ECDH1_DERIVE), P11KeyAgreement::new),
            new Row("KeyAgreement", "DH", List.of("DiffieHellman"), all(CKM.CKM_DH_PKCS_DERIVE),
                    t -> new P11KeyAgreement(t, true)),
            row("KeyPairGenerator", "RSA", all(CKM.CKM_RSA_PKCS_KEY_PAIR_GEN),
                    t -> new Generators.Pair(t, CKK.CKK_RSA)).also(RSA_KEYS),
            row("KeyPairGenerator", "EC", all(CKM.CKM_EC_KEY_PAIR_GEN), t -> new Generators.Pair(t, CKK.CKK_EC)),
            row("KeyPairGenerator", "Ed25519", all(CKM.CKM_EC_EDWARDS_KEY_PAIR_GEN),
                    t -> new Generators.Pair(t, CKK.CKK_EC_EDWARDS)),
            row("KeyPairGenerator", "DSA", all(CKM.CKM_DSA_KEY_PAIR_GEN), t -> new Generators.Pair(t, CKK.CKK_DSA))
                    .also(DSA_KEYS),
            new Row("KeyPairGenerator", "DH", List.of("DiffieHellman"), all(CKM.CKM_DH_PKCS_KEY_PAIR_GEN),
                    t -> new Generators.Pair(t, CKK.CKK_DH)),
            row("KeyGenerator", "AES", all(CKM.CKM_AES_KEY_GEN),
                    t -> new Generators.Secret(t, CKM.CKM_AES_KEY_GEN, CKK.CKK_AES, "AES", 16)),
            new Row("KeyGenerator", "DESede", List.of("TripleDES"), all(CKM.CKM_DES3_KEY_GEN),
                    t -> new Generators.Secret(t, CKM.CKM_DES3_KEY_GEN, CKK.CKK_DES3, "DESede", 24)),
            row("KeyFactory", "RSA", ALWAYS, t -> new Keys.Factory(t, "RSA")).also(RSA_KEYS),
            row("KeyFactory", "EC", ALWAYS, t -> new Keys.Factory(t, "EC")),
            row("KeyFactory", "Ed25519", ALWAYS, t -> new Keys.Factory(t, "Ed25519")),
            row("KeyFactory", "DSA", any(CKM.CKM_DSA, CKM.CKM_DSA_KEY_PAIR_GEN), t -> new Keys.Factory(t, "DSA"))
                    .also(DSA_KEYS),
            new Row("KeyFactory", "DH", List.of("DiffieHellman"),
                    any(CKM.CKM_DH_PKCS_DERIVE, CKM.CKM_DH_PKCS_KEY_PAIR_GEN), t -> new Keys.Factory(t, "DH")),
            row("SecretKeyFactory", "AES", ALWAYS, Keys.SecretFactory::new).also(oid("2.16.840.1.101.3.4.1")),
            new Row("AlgorithmParameters", "EC", oidAnd("1.2.840.10045.2.1", "EllipticCurve"),
                    any(CKM.CKM_EC_KEY_PAIR_GEN, CKM.CKM_ECDSA, CKM.CKM_ECDH1_DERIVE),
                    t -> new JdkParameters("EC", "SunEC")),
            row("AlgorithmParameters", "GCM", all(CKM.CKM_AES_GCM), t -> new JdkParameters("GCM", "SunJCE")),
            row("AlgorithmParameters", "ChaCha20-Poly1305", all(CKM.CKM_CHACHA20_POLY1305),
                    t -> new JdkParameters("ChaCha20-Poly1305", "SunJCE")),
            new Row("SecretKeyFactory", "DESede", List.of("TripleDES"),
                    any(CKM.CKM_DES3_KEY_GEN, CKM.CKM_DES3_ECB, CKM.CKM_DES3_CBC),
                    t -> new Keys.SecretFactory(t, "DESede")),
            row("KeyStore", "PKCS11", ALWAYS, P11KeyStore::new));

    /** The services of the rows the token allows, in the order of the table. */
    static List<Provider.Service> of(Provider provider, Token token) {
        List<Provider.Service> services = new ArrayList<>();
        for (Row r : ROWS) {
            if (r.needs.metBy(token)) {
                services.add(new P11Service(provider, token, r));
            }
        }
        return services;
    }

    private static final Map<String, String> KEY_ATTRIBUTES = Map.of(
            "SupportedKeyClasses", "java.security.interfaces.RSAPublicKey|java.security.interfaces.ECPublicKey"
                    + "|java.security.interfaces.EdECPublicKey|javax.crypto.SecretKey",
            "SupportedKeyFormats", "RAW|X.509");

    /** A service whose engine is made by a function of the token, and that says which keys it takes. */
    private static final class P11Service extends Provider.Service {
        private final Token token;
        private final Function<Token, Object> engine;
        private final boolean takesKeys;

        P11Service(Provider provider, Token token, Row row) {
            this(provider, token, row, takesKeys(row.type));
        }

        private P11Service(Provider provider, Token token, Row row, boolean takesKeys) {
            super(provider, row.type, row.algorithm, KryvelProvider.class.getName() + "$" + row.type, row.aliases,
                    takesKeys ? KEY_ATTRIBUTES : Map.of());
            this.token = token;
            this.engine = row.engine;
            this.takesKeys = takesKeys;
        }

        private static boolean takesKeys(String type) {
            return type.equals("Signature") || type.equals("Cipher") || type.equals("Mac")
                    || type.equals("KeyAgreement");
        }

        @Override
        public Object newInstance(Object parameter) throws NoSuchAlgorithmException {
            try {
                return engine.apply(token);
            } catch (ProviderException e) {
                throw new NoSuchAlgorithmException(e.getMessage(), e);
            }
        }

        /** Other providers' private keys are refused, so the JCA's delayed selection moves on. */
        @Override
        public boolean supportsParameter(Object parameter) {
            if (!takesKeys || parameter == null) {
                return true;
            }
            if (!(parameter instanceof Key)) {
                return false;
            }
            if (parameter instanceof P11Key) {
                return ((P11Key) parameter).token == token;
            }
            return !(parameter instanceof PrivateKey);
        }
    }
}

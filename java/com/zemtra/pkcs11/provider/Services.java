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

    /** A signature on the combined mechanism, or on the raw one with the digest made here; combined 0: raw only. */
    static Row signature(String algorithm, P11Signature.Family family, String hash, boolean p1363, int combined,
            int raw) {
        return row("Signature", algorithm, combined == 0 ? all(raw) : any(combined, raw),
                t -> new P11Signature(t, family, hash, p1363, combined, raw));
    }

    private static final P11Signature.Family RSA = P11Signature.Family.RSA;
    private static final P11Signature.Family ECDSA = P11Signature.Family.ECDSA;
    private static final P11Signature.Family PSS = P11Signature.Family.PSS;
    private static final P11Signature.Family EDDSA = P11Signature.Family.EDDSA;

    static final List<Row> ROWS = List.of(
            digest("SHA-1", List.of("SHA1", "SHA"), CKM.CKM_SHA_1, 20),
            hmac("HmacSHA1", CKM.CKM_SHA_1_HMAC, 20),
            hmacKeys("HmacSHA1", CKM.CKM_SHA_1_HMAC, 20),
            digest("SHA-224", List.of("SHA224"), CKM.CKM_SHA224, 28),
            hmac("HmacSHA224", CKM.CKM_SHA224_HMAC, 28),
            hmacKeys("HmacSHA224", CKM.CKM_SHA224_HMAC, 28),
            digest("SHA-256", List.of("SHA256"), CKM.CKM_SHA256, 32),
            hmac("HmacSHA256", CKM.CKM_SHA256_HMAC, 32),
            hmacKeys("HmacSHA256", CKM.CKM_SHA256_HMAC, 32),
            digest("SHA-384", List.of("SHA384"), CKM.CKM_SHA384, 48),
            hmac("HmacSHA384", CKM.CKM_SHA384_HMAC, 48),
            hmacKeys("HmacSHA384", CKM.CKM_SHA384_HMAC, 48),
            digest("SHA-512", List.of("SHA512"), CKM.CKM_SHA512, 64),
            hmac("HmacSHA512", CKM.CKM_SHA512_HMAC, 64),
            hmacKeys("HmacSHA512", CKM.CKM_SHA512_HMAC, 64),
            row("SecureRandom", "PKCS11", RNG, P11Random::new),

            signature("SHA1withRSA", RSA, "SHA-1", false, CKM.CKM_SHA1_RSA_PKCS, CKM.CKM_RSA_PKCS),
            signature("SHA1withECDSA", ECDSA, "SHA-1", false, CKM.CKM_ECDSA_SHA1, CKM.CKM_ECDSA),
            signature("SHA1withECDSAinP1363Format", ECDSA, "SHA-1", true, CKM.CKM_ECDSA_SHA1, CKM.CKM_ECDSA),
            signature("SHA224withRSA", RSA, "SHA-224", false, CKM.CKM_SHA224_RSA_PKCS, CKM.CKM_RSA_PKCS),
            signature("SHA224withECDSA", ECDSA, "SHA-224", false, CKM.CKM_ECDSA_SHA224, CKM.CKM_ECDSA),
            signature("SHA224withECDSAinP1363Format", ECDSA, "SHA-224", true, CKM.CKM_ECDSA_SHA224, CKM.CKM_ECDSA),
            signature("SHA256withRSA", RSA, "SHA-256", false, CKM.CKM_SHA256_RSA_PKCS, CKM.CKM_RSA_PKCS),
            signature("SHA256withECDSA", ECDSA, "SHA-256", false, CKM.CKM_ECDSA_SHA256, CKM.CKM_ECDSA),
            signature("SHA256withECDSAinP1363Format", ECDSA, "SHA-256", true, CKM.CKM_ECDSA_SHA256, CKM.CKM_ECDSA),
            signature("SHA256withRSASSA-PSS", PSS, "SHA-256", false, CKM.CKM_SHA256_RSA_PKCS_PSS,
                    CKM.CKM_RSA_PKCS_PSS),
            signature("SHA384withRSA", RSA, "SHA-384", false, CKM.CKM_SHA384_RSA_PKCS, CKM.CKM_RSA_PKCS),
            signature("SHA384withECDSA", ECDSA, "SHA-384", false, CKM.CKM_ECDSA_SHA384, CKM.CKM_ECDSA),
            signature("SHA384withECDSAinP1363Format", ECDSA, "SHA-384", true, CKM.CKM_ECDSA_SHA384, CKM.CKM_ECDSA),
            signature("SHA384withRSASSA-PSS", PSS, "SHA-384", false, CKM.CKM_SHA384_RSA_PKCS_PSS,
                    CKM.CKM_RSA_PKCS_PSS),
            signature("SHA512withRSA", RSA, "SHA-512", false, CKM.CKM_SHA512_RSA_PKCS, CKM.CKM_RSA_PKCS),
            signature("SHA512withECDSA", ECDSA, "SHA-512", false, CKM.CKM_ECDSA_SHA512, CKM.CKM_ECDSA),
            signature("SHA512withECDSAinP1363Format", ECDSA, "SHA-512", true, CKM.CKM_ECDSA_SHA512, CKM.CKM_ECDSA),
            signature("SHA512withRSASSA-PSS", PSS, "SHA-512", false, CKM.CKM_SHA512_RSA_PKCS_PSS,
                    CKM.CKM_RSA_PKCS_PSS),
            signature("NONEwithRSA", RSA, null, false, 0, CKM.CKM_RSA_PKCS),
            signature("NONEwithECDSA", ECDSA, null, false, 0, CKM.CKM_ECDSA),
            signature("NONEwithECDSAinP1363Format", ECDSA, null, true, 0, CKM.CKM_ECDSA),
            new Row("Signature", "RSASSA-PSS", List.of("PSS"), all(CKM.CKM_RSA_PKCS_PSS),
                    t -> new P11Signature(t, PSS, null, false, 0, CKM.CKM_RSA_PKCS_PSS)),
            signature("Ed25519", EDDSA, null, false, 0, CKM.CKM_EDDSA),
            signature("EdDSA", EDDSA, null, false, 0, CKM.CKM_EDDSA),

            row("Cipher", "AES/ECB/NoPadding", all(CKM.CKM_AES_ECB),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.ECB)),
            row("Cipher", "AES/CBC/NoPadding", all(CKM.CKM_AES_CBC),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.CBC)),
            row("Cipher", "AES/CBC/PKCS5Padding", all(CKM.CKM_AES_CBC_PAD),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.CBC_PAD)),
            row("Cipher", "AES/CTR/NoPadding", all(CKM.CKM_AES_CTR),
                    t -> new P11BlockCipher(t, P11BlockCipher.Mode.CTR)),
            row("Cipher", "AES/GCM/NoPadding", all(CKM.CKM_AES_GCM),
                    t -> new P11AeadCipher(t)),
            new Row("Cipher", "AES/KW/NoPadding", List.of("AESWrap"), all(CKM.CKM_AES_KEY_WRAP),
                    t -> new P11KeyWrapCipher(t, false)),
            new Row("Cipher", "AES/KWP/NoPadding", List.of("AESWrapPad"), all(CKM.CKM_AES_KEY_WRAP_PAD),
                    t -> new P11KeyWrapCipher(t, true)),
            row("Cipher", "RSA/ECB/PKCS1Padding", all(CKM.CKM_RSA_PKCS),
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
            row("KeyPairGenerator", "RSA", all(CKM.CKM_RSA_PKCS_KEY_PAIR_GEN),
                    t -> new Generators.Pair(t, CKK.CKK_RSA)),
            row("KeyPairGenerator", "EC", all(CKM.CKM_EC_KEY_PAIR_GEN), t -> new Generators.Pair(t, CKK.CKK_EC)),
            row("KeyPairGenerator", "Ed25519", all(CKM.CKM_EC_EDWARDS_KEY_PAIR_GEN),
                    t -> new Generators.Pair(t, CKK.CKK_EC_EDWARDS)),
            row("KeyGenerator", "AES", all(CKM.CKM_AES_KEY_GEN),
                    t -> new Generators.Secret(t, CKM.CKM_AES_KEY_GEN, CKK.CKK_AES, "AES", 16)),
            row("KeyFactory", "RSA", ALWAYS, t -> new Keys.Factory(t, "RSA")),
            row("KeyFactory", "EC", ALWAYS, t -> new Keys.Factory(t, "EC")),
            row("KeyFactory", "Ed25519", ALWAYS, t -> new Keys.Factory(t, "Ed25519")),
            row("SecretKeyFactory", "AES", ALWAYS, Keys.SecretFactory::new),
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

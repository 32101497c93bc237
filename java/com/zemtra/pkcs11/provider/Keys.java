package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.math.BigInteger;
import java.security.GeneralSecurityException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyFactory;
import java.security.KeyFactorySpi;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.interfaces.DSAPrivateKey;
import java.security.interfaces.ECPrivateKey;
import java.security.interfaces.ECPublicKey;
import java.security.interfaces.EdECPrivateKey;
import java.security.interfaces.RSAPrivateCrtKey;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.KeySpec;
import java.security.spec.DSAPrivateKeySpec;
import java.security.spec.DSAPublicKeySpec;
import java.security.spec.ECPrivateKeySpec;
import java.security.spec.ECPublicKeySpec;
import java.security.spec.EdECPrivateKeySpec;
import java.security.spec.EdECPublicKeySpec;
import java.security.spec.NamedParameterSpec;
import java.security.spec.RSAPrivateCrtKeySpec;
import java.security.spec.RSAPrivateKeySpec;
import java.security.spec.RSAPublicKeySpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Set;
import javax.crypto.SecretKey;
import javax.crypto.SecretKeyFactorySpi;
import javax.crypto.interfaces.DHPrivateKey;
import javax.crypto.spec.DESedeKeySpec;
import javax.crypto.spec.DHPrivateKeySpec;
import javax.crypto.spec.DHPublicKeySpec;
import javax.crypto.spec.SecretKeySpec;

/** Public keys read from the token, private keys written to it, and the key factories. */
final class Keys {
    private Keys() {
    }

    /** The JDK's public key object for a token public key. */
    static PublicKey publicOf(Token token, NativePKCS11Object h, int keyType) throws PKCS11Exception,
            GeneralSecurityException {
        if (keyType == CKK.CKK_DSA) {
            return Dsa.publicKey(token, h);
        }
        if (keyType == CKK.CKK_DH) {
            return Dh.publicKey(token, h);
        }
        if (keyType == CKK.CKK_RSA) {
            Object[] v = token.call(s -> s.getAttributeValues(h, new int[] {CKA.CKA_MODULUS, CKA.CKA_PUBLIC_EXPONENT}, 2));
            return KeyFactory.getInstance("RSA", "SunRsaSign").generatePublic(
                    new RSAPublicKeySpec((BigInteger) v[0], (BigInteger) v[1]));
        }
        Object[] v = token.call(s -> s.getAttributeValues(h, new int[] {CKA.CKA_EC_PARAMS, CKA.CKA_EC_POINT}, 2));
        if (keyType == CKK.CKK_EC_EDWARDS) {
            return Curves.ed25519((byte[]) v[1]);
        }
        return Curves.publicKey(Curves.spec((byte[]) v[0]), (byte[]) v[1]);
    }

    /**
     * The template of another provider's private key as a token object: private, sensitive, not extractable,
     * with the usage of its type.
     */
    static Map<Integer, Object> privateTemplate(PrivateKey k) throws InvalidKeyException {
        Map<Integer, Object> t = new LinkedHashMap<>();
        t.put(CKA.CKA_CLASS, CKO.CKO_PRIVATE_KEY);
        t.put(CKA.CKA_PRIVATE, true);
        t.put(CKA.CKA_SENSITIVE, true);
        t.put(CKA.CKA_EXTRACTABLE, false);
        try {
            if (k instanceof RSAPrivateCrtKey) {
                RSAPrivateCrtKey r = (RSAPrivateCrtKey) k;
                t.put(CKA.CKA_KEY_TYPE, CKK.CKK_RSA);
                t.put(CKA.CKA_MODULUS, r.getModulus());
                t.put(CKA.CKA_PUBLIC_EXPONENT, r.getPublicExponent());
                t.put(CKA.CKA_PRIVATE_EXPONENT, r.getPrivateExponent());
                t.put(CKA.CKA_PRIME_1, r.getPrimeP());
                t.put(CKA.CKA_PRIME_2, r.getPrimeQ());
                t.put(CKA.CKA_EXPONENT_1, r.getPrimeExponentP());
                t.put(CKA.CKA_EXPONENT_2, r.getPrimeExponentQ());
                t.put(CKA.CKA_COEFFICIENT, r.getCrtCoefficient());
            } else if (k instanceof ECPrivateKey) {
                ECPrivateKey e = (ECPrivateKey) k;
                t.put(CKA.CKA_KEY_TYPE, CKK.CKK_EC);
                t.put(CKA.CKA_EC_PARAMS, Curves.encode(e.getParams()));
                byte[] s = new byte[(e.getParams().getOrder().bitLength() + 7) / 8];
                Der.putUnsigned(e.getS(), s, 0, s.length);
                t.put(CKA.CKA_VALUE, s);
            } else if (k instanceof DSAPrivateKey) {
                DSAPrivateKey d = (DSAPrivateKey) k;
                t.put(CKA.CKA_KEY_TYPE, CKK.CKK_DSA);
                Dsa.put(d.getParams(), t);
                t.put(CKA.CKA_VALUE, Dsa.unsigned(d.getX()));
            } else if (k instanceof DHPrivateKey) {
                DHPrivateKey d = (DHPrivateKey) k;
                t.put(CKA.CKA_KEY_TYPE, CKK.CKK_DH);
                Dh.put(d.getParams(), t);
                t.put(CKA.CKA_VALUE, Dsa.unsigned(d.getX()));
            } else if (k instanceof EdECPrivateKey && ((EdECPrivateKey) k).getBytes().isPresent()) {
                t.put(CKA.CKA_KEY_TYPE, CKK.CKK_EC_EDWARDS);
                t.put(CKA.CKA_EC_PARAMS, Curves.ED25519_OID);
                t.put(CKA.CKA_VALUE, ((EdECPrivateKey) k).getBytes().get());
            } else {
                throw new InvalidKeyException("cannot write a private key of class " + k.getClass().getName());
            }
        } catch (GeneralSecurityException e) {
            throw Errors.invalidKey(e.getMessage(), e);
        }
        Generators.privateUsage((Integer) t.get(CKA.CKA_KEY_TYPE), t);
        return t;
    }

    /** Another provider's private key written to the token (a session object unless onToken). */
    static P11Key.Private createPrivate(Token token, PrivateKey k, boolean onToken, String label, byte[] id)
            throws InvalidKeyException {
        Map<Integer, Object> t = privateTemplate(k);
        t.put(CKA.CKA_TOKEN, onToken);
        if (label != null) {
            t.put(CKA.CKA_LABEL, label);
        }
        if (id != null) {
            t.put(CKA.CKA_ID, id);
        }
        int type = (Integer) t.get(CKA.CKA_KEY_TYPE);
        t = token.template("import", CKO.CKO_PRIVATE_KEY, type, t);
        int[] types = TokenKeys.types(t);
        Object[] values = TokenKeys.values(t);
        try {
            NativePKCS11Object h = token.call(s -> s.createObject(types, values));
            return token.privateKey(h, type, onToken ? P11Key.Origin.TOKEN : P11Key.Origin.GENERATED, id, onToken,
                    true, false, false);
        } catch (PKCS11Exception e) {
            throw Errors.invalidKey("the token refused the private key: " + e.getMessage(), e);
        }
    }

    /** KeyFactory for RSA, EC, Ed25519, DSA and DH: public keys are the JDK's, private keys the token's. */
    static final class Factory extends KeyFactorySpi {
        private final Token token;
        private final String algorithm;
        private final String jdkProvider;
        private final int keyType;
        private final boolean tokenUsesPrivate;

        Factory(Token token, String algorithm) {
            this.token = token;
            this.algorithm = algorithm;
            this.tokenUsesPrivate = USED_BY.getOrDefault(algorithm, Services.ALWAYS).metBy(token);
            this.jdkProvider = algorithm.equals("RSA") ? "SunRsaSign" : algorithm.equals("DSA") ? "SUN"
                    : algorithm.equals("DH") ? "SunJCE" : "SunEC";
            this.keyType = algorithm.equals("RSA") ? CKK.CKK_RSA : algorithm.equals("EC") ? CKK.CKK_EC
                    : algorithm.equals("DSA") ? CKK.CKK_DSA : algorithm.equals("DH") ? CKK.CKK_DH
                    : CKK.CKK_EC_EDWARDS;
        }

        private KeyFactory jdk() throws InvalidKeySpecException {
            try {
                return KeyFactory.getInstance(algorithm, jdkProvider);
            } catch (GeneralSecurityException e) {
                throw new InvalidKeySpecException(e);
            }
        }

        @Override
        protected PublicKey engineGeneratePublic(KeySpec keySpec) throws InvalidKeySpecException {
            return jdk().generatePublic(keySpec);
        }

        @Override
        protected PrivateKey engineGeneratePrivate(KeySpec keySpec) throws InvalidKeySpecException {
            PrivateKey k = jdk().generatePrivate(keySpec);
            if (!tokenUsesPrivate) {
                return k;
            }
            try {
                return createPrivate(token, k, false, null, null);
            } catch (InvalidKeyException e) {
                throw new InvalidKeySpecException(e.getMessage(), e);
            }
        }

        /**
         * For a token private key and the KeySpec class of a public key ({@code X509EncodedKeySpec},
         * {@code RSAPublicKeySpec}, {@code ECPublicKeySpec}, {@code EdECPublicKeySpec}): that KeySpec of its public
         * key, for a key entry
         * without a certificate. Else the private key's own values where the token gives them out.
         */
        @Override
        protected <T extends KeySpec> T engineGetKeySpec(Key key, Class<T> keySpec) throws InvalidKeySpecException {
            if (key instanceof P11Key.Private && PUBLIC_SPECS.contains(keySpec)) {
                return jdk().getKeySpec(publicOf((P11Key.Private) key), keySpec);
            }
            if (key instanceof P11Key.Private) {
                return jdk().getKeySpec(readPrivate((P11Key.Private) key), keySpec);
            }
            if (key instanceof P11Key) {
                throw new InvalidKeySpecException("the token does not give out this key");
            }
            return jdk().getKeySpec(key, keySpec);
        }

        /**
         * The kinds a token may lack every mechanism of (the factories are offered on every token): there a
         * private key stays the JDK's, which the JDK's own providers sign with, not a session object nothing uses.
         */
        private static final Map<String, Services.Needs> USED_BY = Map.of(
                "EC", Services.any(CKM.CKM_EC_KEY_PAIR_GEN, CKM.CKM_ECDSA, CKM.CKM_ECDSA_SHA1, CKM.CKM_ECDSA_SHA224,
                        CKM.CKM_ECDSA_SHA256, CKM.CKM_ECDSA_SHA384, CKM.CKM_ECDSA_SHA512, CKM.CKM_ECDH1_DERIVE),
                "Ed25519", Services.any(CKM.CKM_EC_EDWARDS_KEY_PAIR_GEN, CKM.CKM_EDDSA));

        private static final Set<Class<?>> PUBLIC_SPECS = Set.of(X509EncodedKeySpec.class, RSAPublicKeySpec.class,
                ECPublicKeySpec.class, EdECPublicKeySpec.class, DSAPublicKeySpec.class, DHPublicKeySpec.class);

        /**
         * The public key of a token private key: for RSA from the private key's own modulus and public exponent,
         * else the token's public key object of the same type and CKA_ID.
         */
        private PublicKey publicOf(P11Key.Private k) throws InvalidKeySpecException {
            if (k.keyType != keyType) {
                throw new InvalidKeySpecException("not a " + algorithm + " key: " + k.getAlgorithm());
            }
            try {
                if (keyType == CKK.CKK_RSA) {
                    Object[] v = token.call(s -> s.getAttributeValues(k.handle(), new int[] {CKA.CKA_MODULUS,
                        CKA.CKA_PUBLIC_EXPONENT}, 2), k);
                    if (v[0] instanceof BigInteger && v[1] instanceof BigInteger) {
                        return jdk().generatePublic(new RSAPublicKeySpec((BigInteger) v[0], (BigInteger) v[1]));
                    }
                } else if (k.id != null && k.id.length > 0) {
                    for (NativePKCS11Object h : token.find(new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_ID},
                            new Object[] {CKO.CKO_PUBLIC_KEY, keyType, k.id})) {
                        PublicKey pub = Keys.publicOf(token, h, keyType);
                        if (fits(k, pub)) {
                            return pub;
                        }
                    }
                    // a module that takes no public key object of the kind: the key's certificate carries it
                    for (NativePKCS11Object h : token.find(new int[] {CKA.CKA_CLASS, CKA.CKA_ID},
                            new Object[] {CKO.CKO_CERTIFICATE, k.id})) {
                        byte[] der = token.call(s -> s.getByteArrayAttributeValue(h, CKA.CKA_VALUE));
                        PublicKey pub = der == null ? null : java.security.cert.CertificateFactory.getInstance("X.509")
                                .generateCertificate(new java.io.ByteArrayInputStream(der)).getPublicKey();
                        if (fits(k, pub)) {
                            return pub;
                        }
                    }
                }
            } catch (PKCS11Exception | GeneralSecurityException e) {
                throw new InvalidKeySpecException("cannot read the public key: " + e.getMessage(), e);
            }
            throw new InvalidKeySpecException("the token holds no public key for this private key (no public key"
                    + " object of its type with its CKA_ID, nor a certificate)");
        }

        /** Whether a public key is of the private key's type (and an EC key's curve). */
        private boolean fits(P11Key.Private k, PublicKey pub) {
            if (keyType == CKK.CKK_EC) {
                return pub instanceof ECPublicKey && (!(k instanceof P11Key.ECPrivate) || ((ECPublicKey) pub).getParams()
                        .getOrder().equals(((P11Key.ECPrivate) k).getParams().getOrder()));
            }
            return pub instanceof java.security.interfaces.EdECPublicKey;
        }

        /** The JDK's copy of a token private key that is readable, its values read from the token. */
        private PrivateKey readPrivate(P11Key.Private k) throws InvalidKeySpecException {
            if (k.keyType != keyType) {
                throw new InvalidKeySpecException("not a " + algorithm + " key: " + k.getAlgorithm());
            }
            if (!k.readable()) {
                throw new InvalidKeySpecException("the key is sensitive or not extractable on the token");
            }
            byte[] value = null;
            try {
                KeySpec values;
                if (keyType == CKK.CKK_RSA) {
                    Object[] v = token.call(s -> s.getAttributeValues(k.handle(), new int[] {CKA.CKA_MODULUS,
                        CKA.CKA_PUBLIC_EXPONENT, CKA.CKA_PRIVATE_EXPONENT, CKA.CKA_PRIME_1, CKA.CKA_PRIME_2,
                        CKA.CKA_EXPONENT_1, CKA.CKA_EXPONENT_2, CKA.CKA_COEFFICIENT}, 8), k);
                    values = rsaValues(v);
                } else {
                    value = token.call(s -> s.getByteArrayAttributeValue(k.handle(), CKA.CKA_VALUE), k);
                    values = keyType == CKK.CKK_EC
                            ? new ECPrivateKeySpec(new BigInteger(1, value), ((P11Key.ECPrivate) k).getParams())
                            : keyType == CKK.CKK_DSA ? dsaValue(value, ((P11Key.DSAPrivate) k).getParams())
                            : keyType == CKK.CKK_DH ? dhValue(value, ((P11Key.DHPrivate) k).getParams())
                            : new EdECPrivateKeySpec(NamedParameterSpec.ED25519, value);
                }
                return jdk().generatePrivate(values);
            } catch (PKCS11Exception e) {
                throw new InvalidKeySpecException("the token does not give out the key's values: " + e.getMessage(),
                        e);
            } finally {
                if (value != null) {
                    Arrays.fill(value, (byte) 0);
                }
            }
        }

        private static KeySpec dhValue(byte[] x, javax.crypto.spec.DHParameterSpec p) {
            return new DHPrivateKeySpec(new BigInteger(1, x), p.getP(), p.getG());
        }

        private static KeySpec dsaValue(byte[] x, java.security.interfaces.DSAParams p) {
            return new DSAPrivateKeySpec(new BigInteger(1, x), p.getP(), p.getQ(), p.getG());
        }

        /** The CRT form where the token holds every part, else the modulus and private exponent alone. */
        private static KeySpec rsaValues(Object[] v) throws InvalidKeySpecException {
            BigInteger[] b = new BigInteger[v.length];
            for (int i = 0; i < v.length; i++) {
                b[i] = v[i] instanceof BigInteger && ((BigInteger) v[i]).signum() > 0 ? (BigInteger) v[i] : null;
            }
            if (b[0] == null || b[2] == null) {
                throw new InvalidKeySpecException("the token gives no modulus or private exponent");
            }
            for (BigInteger part : b) {
                if (part == null) {
                    return new RSAPrivateKeySpec(b[0], b[2]);
                }
            }
            return new RSAPrivateCrtKeySpec(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
        }

        @Override
        protected Key engineTranslateKey(Key key) throws InvalidKeyException {
            if (key instanceof P11Key) {
                return key;
            }
            if (key instanceof PublicKey) {
                try {
                    return jdk().translateKey(key);
                } catch (GeneralSecurityException e) {
                    throw Errors.invalidKey(e.getMessage(), e);
                }
            }
            if (key instanceof PrivateKey) {
                if (!tokenUsesPrivate) {
                    try {
                        return jdk().translateKey(key);
                    } catch (GeneralSecurityException e) {
                        throw Errors.invalidKey(e.getMessage(), e);
                    }
                }
                return createPrivate(token, (PrivateKey) key, false, null, null);
            }
            throw new InvalidKeyException("not a " + algorithm + " key");
        }
    }

    /**
     * SecretKeyFactory for AES and DESede: a SecretKeySpec (or the JDK's DESedeKeySpec) becomes a session
     * key of the token.
     */
    static final class SecretFactory extends SecretKeyFactorySpi {
        private final Token token;
        private final String algorithm;

        SecretFactory(Token token) {
            this(token, "AES");
        }

        SecretFactory(Token token, String algorithm) {
            this.token = token;
            this.algorithm = algorithm;
        }

        @Override
        protected SecretKey engineGenerateSecret(KeySpec keySpec) throws InvalidKeySpecException {
            SecretKeySpec secret;
            if (keySpec instanceof SecretKeySpec) {
                secret = (SecretKeySpec) keySpec;
            } else if (keySpec instanceof DESedeKeySpec && algorithm.equals("DESede")) {
                secret = new SecretKeySpec(((DESedeKeySpec) keySpec).getKey(), algorithm);
            } else {
                throw new InvalidKeySpecException(algorithm + " takes a SecretKeySpec");
            }
            try {
                return engineTranslateKey(secret);
            } catch (InvalidKeyException e) {
                throw new InvalidKeySpecException(e.getMessage(), e);
            }
        }

        @Override
        protected KeySpec engineGetKeySpec(SecretKey key, @SuppressWarnings("rawtypes") Class keySpec)
                throws InvalidKeySpecException {
            byte[] value = key.getEncoded();
            if (value == null) {
                throw new InvalidKeySpecException("the key is not readable");
            }
            try {
                if (keySpec == DESedeKeySpec.class && algorithm.equals("DESede")) {
                    return new DESedeKeySpec(value);
                }
            } catch (InvalidKeyException e) {
                throw new InvalidKeySpecException(e.getMessage(), e);
            }
            return new SecretKeySpec(value, algorithm);
        }

        @Override
        protected SecretKey engineTranslateKey(SecretKey key) throws InvalidKeyException {
            if (SecretKinds.keyType(key.getAlgorithm()) != SecretKinds.keyType(algorithm)) {
                throw new InvalidKeyException("not a key for " + algorithm + ": " + key.getAlgorithm());
            }
            return (SecretKey) token.imports.create(key);
        }
    }
}

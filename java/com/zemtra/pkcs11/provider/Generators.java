package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.math.BigInteger;
import java.security.GeneralSecurityException;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.InvalidParameterException;
import java.security.KeyPair;
import java.security.KeyPairGeneratorSpi;
import java.security.ProviderException;
import java.security.PublicKey;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.DSAParameterSpec;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.ECParameterSpec;
import java.security.spec.NamedParameterSpec;
import java.security.spec.RSAKeyGenParameterSpec;
import java.util.LinkedHashMap;
import java.util.Map;
import javax.crypto.KeyGeneratorSpi;
import javax.crypto.SecretKey;
import javax.crypto.spec.DHParameterSpec;

/**
 * Key and key pair generation on the token. Private and secret keys are private, sensitive and not
 * extractable, with the usage flags of their type; the configuration's attributes blocks change that. They
 * are session objects unless the configuration asks for token keys.
 */
final class Generators {
    private Generators() {
    }

    static void secretUsage(int keyType, Map<Integer, Object> t) {
        if (SecretKinds.ciphers(keyType)) {
            t.put(CKA.CKA_ENCRYPT, true);
            t.put(CKA.CKA_DECRYPT, true);
            t.put(CKA.CKA_WRAP, true);
            t.put(CKA.CKA_UNWRAP, true);
        } else {
            t.put(CKA.CKA_SIGN, true);
            t.put(CKA.CKA_VERIFY, true);
        }
    }

    /** Private keys sign; RSA ones decrypt and unwrap too, EC ones derive; DH ones only derive. */
    static void privateUsage(int keyType, Map<Integer, Object> t) {
        if (keyType == CKK.CKK_DH) {
            t.put(CKA.CKA_DERIVE, true);
            return;
        }
        t.put(CKA.CKA_SIGN, true);
        if (keyType == CKK.CKK_RSA) {
            t.put(CKA.CKA_DECRYPT, true);
            t.put(CKA.CKA_UNWRAP, true);
        } else if (keyType == CKK.CKK_EC) {
            t.put(CKA.CKA_DERIVE, true);
        }
    }

    /** A random CKA_ID for a new token key, so it can be found again. */
    static byte[] newId(Token token) {
        byte[] id = new byte[16];
        new SecureRandom().nextBytes(id);
        return id;
    }

    /** KeyGenerator: AES (16, 24 or 32 bytes) and the HMAC keys (the hash's length by default). */
    static final class Secret extends KeyGeneratorSpi {
        private final Token token;
        private final int mechanism;
        private final int keyType;
        private final String algorithm;
        private int bytes;

        Secret(Token token, int mechanism, int keyType, String algorithm, int defaultBytes) {
            this.token = token;
            this.mechanism = mechanism;
            this.keyType = keyType;
            this.algorithm = algorithm;
            this.bytes = defaultBytes;
        }

        @Override
        protected void engineInit(SecureRandom random) {
        }

        @Override
        protected void engineInit(AlgorithmParameterSpec params, SecureRandom random)
                throws InvalidAlgorithmParameterException {
            throw new InvalidAlgorithmParameterException("no parameters; give a size");
        }

        @Override
        protected void engineInit(int keysize, SecureRandom random) {
            SecretKinds.Kind kind = SecretKinds.of(keyType);
            if (kind.fixedBytes() != 0) {
                // DES and DESede: the sizes the JDK names them by, parity bits counted or not
                if (!kind.generatorBits().contains(keysize)) {
                    throw new InvalidParameterException("unsupported key size " + keysize);
                }
                return;
            }
            if (keysize <= 0 || keysize % 8 != 0
                    || keyType == CKK.CKK_AES && keysize != 128 && keysize != 192 && keysize != 256) {
                throw new InvalidParameterException("unsupported key size " + keysize);
            }
            try {
                token.checkKeySize(mechanism == CKM.CKM_AES_KEY_GEN ? CKM.CKM_AES_KEY_GEN : mechanism, keysize / 8,
                        "bytes");
            } catch (InvalidKeyException e) {
                throw new InvalidParameterException(e.getMessage());
            }
            bytes = keysize / 8;
        }

        @Override
        protected SecretKey engineGenerateKey() {
            Map<Integer, Object> t = new LinkedHashMap<>();
            t.put(CKA.CKA_CLASS, CKO.CKO_SECRET_KEY);
            t.put(CKA.CKA_KEY_TYPE, keyType);
            if (SecretKinds.of(keyType).fixedBytes() == 0) {
                t.put(CKA.CKA_VALUE_LEN, bytes); // the other kinds' length is their type's
            }
            t.put(CKA.CKA_TOKEN, token.config.tokenKeys);
            t.put(CKA.CKA_PRIVATE, true);
            t.put(CKA.CKA_SENSITIVE, true);
            t.put(CKA.CKA_EXTRACTABLE, false);
            secretUsage(keyType, t);
            byte[] id = token.config.tokenKeys ? newId(token) : null;
            if (id != null) {
                t.put(CKA.CKA_ID, id);
            }
            Map<Integer, Object> tt = token.template("generate", CKO.CKO_SECRET_KEY, keyType, t);
            int[] types = TokenKeys.types(tt);
            Object[] values = TokenKeys.values(tt);
            try {
                NativePKCS11Object h = token.call(s -> s.generateKey(mechanism, null, types, values));
                return new P11Key.Secret(token, h, keyType, algorithm, bytes * 8, P11Key.Origin.GENERATED, id,
                        Boolean.TRUE.equals(tt.get(CKA.CKA_TOKEN)), !Boolean.FALSE.equals(tt.get(CKA.CKA_SENSITIVE)),
                        Boolean.TRUE.equals(tt.get(CKA.CKA_EXTRACTABLE)));
            } catch (PKCS11Exception e) {
                throw Errors.provider("key generation", e);
            }
        }
    }

    /** KeyPairGenerator: RSA, EC, Ed25519, DSA and DH. */
    static final class Pair extends KeyPairGeneratorSpi {
        private final Token token;
        private final int keyType;
        private int rsaBits = 2048;
        private BigInteger exponent = RSAKeyGenParameterSpec.F4;
        private byte[] ecParams;
        private ECParameterSpec ecSpec;
        /** DSA's domain parameters; the JDK's of its default size unless given. */
        private DSAParameterSpec dsaParams;
        /** DH's group; the JDK's of its default size unless given. */
        private DHParameterSpec dhParams;

        Pair(Token token, int keyType) {
            this.token = token;
            this.keyType = keyType;
            if (keyType == CKK.CKK_EC) {
                setCurve("secp256r1");
            }
        }

        private int mechanism() {
            return keyType == CKK.CKK_RSA ? CKM.CKM_RSA_PKCS_KEY_PAIR_GEN
                    : keyType == CKK.CKK_EC ? CKM.CKM_EC_KEY_PAIR_GEN
                    : keyType == CKK.CKK_DSA ? CKM.CKM_DSA_KEY_PAIR_GEN
                    : keyType == CKK.CKK_DH ? CKM.CKM_DH_PKCS_KEY_PAIR_GEN : CKM.CKM_EC_EDWARDS_KEY_PAIR_GEN;
        }

        private void setCurve(String name) {
            try {
                ecSpec = Curves.named(name);
                ecParams = Curves.encode(ecSpec);
            } catch (GeneralSecurityException e) {
                throw new InvalidParameterException("unknown curve " + name);
            }
        }

        /** The JDK's default size, or 1024 bits where the token takes no more (SoftHSM2). */
        private int defaultDsaBits() {
            try {
                token.checkKeySize(mechanism(), 2048, "bits");
                return 2048;
            } catch (InvalidKeyException e) {
                return 1024;
            }
        }

        @Override
        public void initialize(int keysize, SecureRandom random) {
            try {
                if (keyType == CKK.CKK_RSA) {
                    token.checkKeySize(mechanism(), keysize, "bits");
                    rsaBits = keysize;
                } else if (keyType == CKK.CKK_DSA) {
                    token.checkKeySize(mechanism(), keysize, "bits");
                    dsaParams = Dsa.defaults(keysize);
                } else if (keyType == CKK.CKK_DH) {
                    token.checkKeySize(mechanism(), keysize, "bits");
                    dhParams = Dh.defaults(keysize);
                } else if (keyType == CKK.CKK_EC) {
                    String name = keysize == 256 ? "secp256r1" : keysize == 384 ? "secp384r1"
                            : keysize == 521 ? "secp521r1" : null;
                    if (name == null) {
                        throw new InvalidParameterException("no named curve of " + keysize + " bits");
                    }
                    token.checkKeySize(mechanism(), keysize, "bits");
                    setCurve(name);
                } else if (keysize != 255 && keysize != 256) {
                    throw new InvalidParameterException("Ed25519 keys are 255 bits");
                }
            } catch (InvalidKeyException e) {
                throw new InvalidParameterException(e.getMessage());
            }
        }

        @Override
        public void initialize(AlgorithmParameterSpec params, SecureRandom random)
                throws InvalidAlgorithmParameterException {
            if (keyType == CKK.CKK_RSA) {
                if (!(params instanceof RSAKeyGenParameterSpec)) {
                    throw new InvalidAlgorithmParameterException("RSA takes an RSAKeyGenParameterSpec");
                }
                RSAKeyGenParameterSpec r = (RSAKeyGenParameterSpec) params;
                try {
                    token.checkKeySize(mechanism(), r.getKeysize(), "bits");
                } catch (InvalidKeyException e) {
                    throw new InvalidAlgorithmParameterException(e.getMessage(), e);
                }
                rsaBits = r.getKeysize();
                exponent = r.getPublicExponent();
                return;
            }
            if (keyType == CKK.CKK_DH) {
                if (!(params instanceof DHParameterSpec)) {
                    throw new InvalidAlgorithmParameterException("DH takes a DHParameterSpec");
                }
                dhParams = (DHParameterSpec) params;
                return;
            }
            if (keyType == CKK.CKK_DSA) {
                if (!(params instanceof DSAParameterSpec)) {
                    throw new InvalidAlgorithmParameterException("DSA takes a DSAParameterSpec");
                }
                dsaParams = (DSAParameterSpec) params;
                return;
            }
            if (keyType == CKK.CKK_EC_EDWARDS) {
                if (params instanceof NamedParameterSpec
                        && "Ed25519".equalsIgnoreCase(((NamedParameterSpec) params).getName())) {
                    return;
                }
                throw new InvalidAlgorithmParameterException("only Ed25519 is supported");
            }
            String name;
            if (params instanceof ECGenParameterSpec) {
                name = ((ECGenParameterSpec) params).getName();
            } else if (params instanceof NamedParameterSpec) {
                name = ((NamedParameterSpec) params).getName();
            } else if (params instanceof ECParameterSpec) {
                try {
                    ecParams = Curves.encode((ECParameterSpec) params);
                    ecSpec = Curves.spec(ecParams);
                } catch (GeneralSecurityException | RuntimeException e) {
                    throw new InvalidAlgorithmParameterException("only named curves are supported", e);
                }
                return;
            } else {
                throw new InvalidAlgorithmParameterException("EC takes an ECGenParameterSpec, a NamedParameterSpec "
                        + "or a named curve's ECParameterSpec");
            }
            try {
                setCurve(name);
            } catch (InvalidParameterException e) {
                throw new InvalidAlgorithmParameterException(e.getMessage());
            }
        }

        @Override
        public KeyPair generateKeyPair() {
            Map<Integer, Object> pub = new LinkedHashMap<>();
            Map<Integer, Object> priv = new LinkedHashMap<>();
            boolean onToken = token.config.tokenKeys;
            byte[] id = onToken ? newId(token) : null;
            pub.put(CKA.CKA_CLASS, CKO.CKO_PUBLIC_KEY);
            pub.put(CKA.CKA_KEY_TYPE, keyType);
            pub.put(CKA.CKA_TOKEN, onToken);
            if (keyType != CKK.CKK_DH) {
                pub.put(CKA.CKA_VERIFY, true);
            }
            priv.put(CKA.CKA_CLASS, CKO.CKO_PRIVATE_KEY);
            priv.put(CKA.CKA_KEY_TYPE, keyType);
            priv.put(CKA.CKA_TOKEN, onToken);
            priv.put(CKA.CKA_PRIVATE, true);
            priv.put(CKA.CKA_SENSITIVE, true);
            priv.put(CKA.CKA_EXTRACTABLE, false);
            privateUsage(keyType, priv);
            if (id != null) {
                pub.put(CKA.CKA_ID, id);
                priv.put(CKA.CKA_ID, id);
            }
            if (keyType == CKK.CKK_RSA) {
                pub.put(CKA.CKA_MODULUS_BITS, rsaBits);
                pub.put(CKA.CKA_PUBLIC_EXPONENT, exponent);
                pub.put(CKA.CKA_ENCRYPT, true);
                pub.put(CKA.CKA_WRAP, true);
            } else if (keyType == CKK.CKK_DSA) {
                if (dsaParams == null) {
                    dsaParams = Dsa.defaults(defaultDsaBits());
                }
                Dsa.put(dsaParams, pub);
            } else if (keyType == CKK.CKK_DH) {
                if (dhParams == null) {
                    dhParams = Dh.defaults(2048);
                }
                Dh.put(dhParams, pub);
                pub.put(CKA.CKA_DERIVE, true);
            } else {
                pub.put(CKA.CKA_EC_PARAMS, keyType == CKK.CKK_EC ? ecParams : Curves.ED25519_OID);
                if (keyType == CKK.CKK_EC) {
                    pub.put(CKA.CKA_DERIVE, true);
                }
            }
            Map<Integer, Object> pt = token.template("generate", CKO.CKO_PUBLIC_KEY, keyType, pub);
            Map<Integer, Object> kt = token.template("generate", CKO.CKO_PRIVATE_KEY, keyType, priv);
            int[] pTypes = TokenKeys.types(pt);
            Object[] pValues = TokenKeys.values(pt);
            int[] kTypes = TokenKeys.types(kt);
            Object[] kValues = TokenKeys.values(kt);
            try {
                PKCS11Object[] pair = token.call(s -> s.generateKeyPair(mechanism(), null, pTypes, pValues, kTypes,
                        kValues));
                NativePKCS11Object pubH = (NativePKCS11Object) pair[0];
                NativePKCS11Object privH = (NativePKCS11Object) pair[1];
                PublicKey publicKey = Keys.publicOf(token, pubH, keyType);
                boolean sens = !Boolean.FALSE.equals(kt.get(CKA.CKA_SENSITIVE));
                boolean extr = Boolean.TRUE.equals(kt.get(CKA.CKA_EXTRACTABLE));
                boolean tok = Boolean.TRUE.equals(kt.get(CKA.CKA_TOKEN));
                P11Key.Private privateKey;
                if (keyType == CKK.CKK_RSA) {
                    privateKey = new P11Key.RSAPrivate(token, privH,
                            ((java.security.interfaces.RSAPublicKey) publicKey).getModulus(), P11Key.Origin.GENERATED,
                            id, tok, sens, extr, false);
                } else if (keyType == CKK.CKK_EC) {
                    privateKey = new P11Key.ECPrivate(token, privH, ecSpec, P11Key.Origin.GENERATED, id, tok, sens,
                            extr, false);
                } else if (keyType == CKK.CKK_DSA) {
                    privateKey = new P11Key.DSAPrivate(token, privH, dsaParams, P11Key.Origin.GENERATED, id, tok,
                            sens, extr, false);
                } else if (keyType == CKK.CKK_DH) {
                    privateKey = new P11Key.DHPrivate(token, privH, dhParams, P11Key.Origin.GENERATED, id, tok,
                            sens, extr, false);
                } else {
                    privateKey = new P11Key.EdPrivate(token, privH, P11Key.Origin.GENERATED, id, tok, sens, extr,
                            false);
                }
                if (!onToken && !Boolean.TRUE.equals(pt.get(CKA.CKA_TOKEN))) {
                    token.destroyQuietly(pubH); // the JDK key object carries it
                } else {
                    token.imports.adopt(publicKey, pubH); // it verifies with the token's object, never imported
                }
                return new KeyPair(publicKey, privateKey);
            } catch (PKCS11Exception e) {
                int c = e.getErrorCode();
                if (!Boolean.TRUE.equals(kt.get(CKA.CKA_TOKEN))
                        && (c == CKR.CKR_ATTRIBUTE_VALUE_INVALID || c == CKR.CKR_TEMPLATE_INCONSISTENT)) {
                    // never retried as token objects: an ephemeral key would then persist on the token
                    throw new ProviderException("key pair generation: the token refuses session keys (CKA_TOKEN "
                            + "false): " + e.getMessage() + "; configure tokenKeys = true to generate token objects",
                            e);
                }
                throw Errors.provider("key pair generation", e);
            } catch (GeneralSecurityException e) {
                throw new ProviderException("the token's public key is unreadable", e);
            }
        }
    }
}

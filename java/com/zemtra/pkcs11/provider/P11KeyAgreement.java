package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKD;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CK_ECDH1_DERIVE_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.SecureRandom;
import java.security.interfaces.ECPublicKey;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import javax.crypto.KeyAgreementSpi;
import javax.crypto.SecretKey;
import javax.crypto.ShortBufferException;
import javax.crypto.spec.SecretKeySpec;

/**
 * ECDH with a token private key. The derived session key is made readable (not sensitive, extractable),
 * read once and destroyed, so the shared secret reaches the caller without any configuration.
 */
final class P11KeyAgreement extends KeyAgreementSpi {
    private final Token token;
    private P11Key.ECPrivate key;
    /** The secret doPhase derived, until generateSecret hands it out. */
    private byte[] secret;

    P11KeyAgreement(Token token) {
        this.token = token;
    }

    @Override
    protected void engineInit(Key k, SecureRandom random) throws InvalidKeyException {
        P11Key p = token.imports.get(k);
        if (!(p instanceof P11Key.ECPrivate)) {
            throw new InvalidKeyException("ECDH needs an EC private key of the token");
        }
        token.checkKeySize(CKM.CKM_ECDH1_DERIVE, p.bits, "bits");
        key = (P11Key.ECPrivate) p;
        forget();
    }

    @Override
    protected void engineInit(Key k, AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (params != null) {
            throw new InvalidAlgorithmParameterException("ECDH takes no parameters");
        }
        engineInit(k, random);
    }

    @Override
    protected Key engineDoPhase(Key k, boolean lastPhase) throws InvalidKeyException {
        if (key == null) {
            throw new IllegalStateException("not initialised");
        }
        if (!lastPhase) {
            throw new IllegalStateException("ECDH has only one phase");
        }
        if (!(k instanceof ECPublicKey)) {
            throw new InvalidKeyException("ECDH needs the other party's EC public key");
        }
        ECPublicKey pub = (ECPublicKey) k;
        if (pub.getParams().getCurve().getField().getFieldSize()
                != key.getParams().getCurve().getField().getFieldSize()) {
            throw new InvalidKeyException("the public key is on another curve");
        }
        forget();
        try {
            secret = derive(Curves.uncompressed(pub));
        } catch (PKCS11Exception e) {
            Exception x = Errors.atInit(e, key);
            if (x instanceof InvalidAlgorithmParameterException) {
                throw Errors.invalidKey(x.getMessage(), x);
            }
            throw Errors.as(x, InvalidKeyException.class);
        }
        return null;
    }

    /**
     * The shared secret, derived here so that the token's refusal of the key or the point comes from
     * doPhase: the derived session key is readable, read once and destroyed.
     */
    private byte[] derive(byte[] peerPoint) throws PKCS11Exception {
        int len = Curves.fieldBytes(key.getParams());
        Map<Integer, Object> t = new LinkedHashMap<>();
        t.put(CKA.CKA_CLASS, CKO.CKO_SECRET_KEY);
        t.put(CKA.CKA_KEY_TYPE, CKK.CKK_GENERIC_SECRET);
        t.put(CKA.CKA_TOKEN, false);
        t.put(CKA.CKA_SENSITIVE, false);
        t.put(CKA.CKA_EXTRACTABLE, true);
        t.put(CKA.CKA_VALUE_LEN, len);
        int[] types = TokenKeys.types(t);
        Object[] values = TokenKeys.values(t);
        CK_ECDH1_DERIVE_PARAMS params = new CK_ECDH1_DERIVE_PARAMS(CKD.CKD_NULL, null, peerPoint);
        P11Key k = key;
        return token.call(s -> {
            NativePKCS11Object derived = s.deriveKey(CKM.CKM_ECDH1_DERIVE, params, k.handle(), types, values);
            try {
                return s.getByteArrayAttributeValue(derived, CKA.CKA_VALUE);
            } finally {
                try {
                    s.destroyObject(derived);
                } catch (PKCS11Exception e) {
                    // a session object; it dies with its session at the latest
                }
            }
        }, k);
    }

    /** Wipes a secret derived and not yet taken. */
    private void forget() {
        if (secret != null) {
            Arrays.fill(secret, (byte) 0);
            secret = null;
        }
    }

    @Override
    protected byte[] engineGenerateSecret() {
        if (secret == null) {
            throw new IllegalStateException("doPhase has not been called");
        }
        byte[] s = secret;
        secret = null;
        return s;
    }

    @Override
    protected int engineGenerateSecret(byte[] out, int off) throws ShortBufferException {
        if (secret == null) {
            throw new IllegalStateException("doPhase has not been called");
        }
        int len = secret.length;
        if (out.length - off < len) {
            throw new ShortBufferException("the secret needs " + len + " bytes");
        }
        byte[] s = engineGenerateSecret();
        System.arraycopy(s, 0, out, off, s.length);
        Arrays.fill(s, (byte) 0);
        return s.length;
    }

    @Override
    protected SecretKey engineGenerateSecret(String algorithm) {
        byte[] s = engineGenerateSecret();
        try {
            return new SecretKeySpec(s, algorithm);
        } finally {
            Arrays.fill(s, (byte) 0);
        }
    }
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKD;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CK_ECDH1_DERIVE_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.math.BigInteger;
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
import javax.crypto.interfaces.DHPublicKey;
import javax.crypto.spec.DHParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * ECDH or Diffie-Hellman with a token private key. The derived session key is made readable (not
 * sensitive, extractable), read once and destroyed, so the shared secret reaches the caller without any
 * configuration.
 */
final class P11KeyAgreement extends KeyAgreementSpi {
    private final Token token;
    /** Diffie-Hellman (CKM_DH_PKCS_DERIVE), else ECDH. */
    private final boolean dh;
    private P11Key.Private key;
    /** The secret doPhase derived, until generateSecret hands it out. */
    private byte[] secret;

    P11KeyAgreement(Token token) {
        this(token, false);
    }

    P11KeyAgreement(Token token, boolean dh) {
        this.token = token;
        this.dh = dh;
    }

    private String name() {
        return dh ? "DH" : "ECDH";
    }

    private int mechanism() {
        return dh ? CKM.CKM_DH_PKCS_DERIVE : CKM.CKM_ECDH1_DERIVE;
    }

    @Override
    protected void engineInit(Key k, SecureRandom random) throws InvalidKeyException {
        P11Key p = token.imports.get(k);
        if (!(dh ? p instanceof P11Key.DHPrivate : p instanceof P11Key.ECPrivate)) {
            throw new InvalidKeyException(name() + " needs " + (dh ? "a DH" : "an EC") + " private key of the token");
        }
        token.checkKeySize(mechanism(), p.bits, "bits");
        key = (P11Key.Private) p;
        forget();
    }

    @Override
    protected void engineInit(Key k, AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (params != null) {
            throw new InvalidAlgorithmParameterException(name() + " takes no parameters");
        }
        engineInit(k, random);
    }

    @Override
    protected Key engineDoPhase(Key k, boolean lastPhase) throws InvalidKeyException {
        if (key == null) {
            throw new IllegalStateException("not initialised");
        }
        if (!lastPhase) {
            throw new IllegalStateException(name() + " has only one phase");
        }
        Object peer = dh ? peerValue(k) : peerPoint(k);
        forget();
        try {
            secret = derive(peer);
        } catch (PKCS11Exception e) {
            Exception x = Errors.atInit(e, key);
            if (x instanceof InvalidAlgorithmParameterException) {
                throw Errors.invalidKey(x.getMessage(), x);
            }
            throw Errors.as(x, InvalidKeyException.class);
        }
        return null;
    }

    private byte[] peerPoint(Key k) throws InvalidKeyException {
        if (!(k instanceof ECPublicKey)) {
            throw new InvalidKeyException("ECDH needs the other party's EC public key");
        }
        ECPublicKey pub = (ECPublicKey) k;
        if (pub.getParams().getCurve().getField().getFieldSize()
                != ((P11Key.ECPrivate) key).getParams().getCurve().getField().getFieldSize()) {
            throw new InvalidKeyException("the public key is on another curve");
        }
        return Curves.uncompressed(pub);
    }

    /** The other party's public value, in the group of the key (else the JDK's DH refuses it too). */
    private BigInteger peerValue(Key k) throws InvalidKeyException {
        if (!(k instanceof DHPublicKey)) {
            throw new InvalidKeyException("DH needs the other party's DH public key");
        }
        DHPublicKey pub = (DHPublicKey) k;
        DHParameterSpec own = ((P11Key.DHPrivate) key).getParams();
        if (!pub.getParams().getP().equals(own.getP()) || !pub.getParams().getG().equals(own.getG())) {
            throw new InvalidKeyException("the public key is of another group");
        }
        BigInteger y = pub.getY();
        if (y.compareTo(BigInteger.ONE) <= 0 || y.compareTo(own.getP().subtract(BigInteger.ONE)) >= 0) {
            throw new InvalidKeyException("the public value is outside 2 .. p-2");
        }
        return y;
    }

    /** The bytes of the shared secret: the field's, or the prime's with its leading zeros, as the JDK gives it. */
    private int secretLength() {
        return dh ? (((P11Key.DHPrivate) key).getParams().getP().bitLength() + 7) / 8
                : Curves.fieldBytes(((P11Key.ECPrivate) key).getParams());
    }

    /**
     * The shared secret, derived here so that the token's refusal of the key or the point comes from
     * doPhase: the derived session key is readable, read once and destroyed.
     */
    private byte[] derive(Object peer) throws PKCS11Exception {
        int len = secretLength();
        Map<Integer, Object> t = new LinkedHashMap<>();
        t.put(CKA.CKA_CLASS, CKO.CKO_SECRET_KEY);
        t.put(CKA.CKA_KEY_TYPE, CKK.CKK_GENERIC_SECRET);
        t.put(CKA.CKA_TOKEN, false);
        t.put(CKA.CKA_SENSITIVE, false);
        t.put(CKA.CKA_EXTRACTABLE, true);
        t.put(CKA.CKA_VALUE_LEN, len);
        int[] types = TokenKeys.types(t);
        Object[] values = TokenKeys.values(t);
        Object params = dh ? peer : new CK_ECDH1_DERIVE_PARAMS(CKD.CKD_NULL, null, (byte[]) peer);
        P11Key k = key;
        int m = mechanism();
        return token.call(s -> {
            NativePKCS11Object derived = s.deriveKey(m, params, k.handle(), types, values);
            try {
                byte[] v = s.getByteArrayAttributeValue(derived, CKA.CKA_VALUE);
                // a secret with leading zero bytes may come without them: put back, as the JDK gives it
                if (v.length >= len) {
                    return v;
                }
                byte[] padded = new byte[len];
                System.arraycopy(v, 0, padded, len - v.length, v.length);
                Arrays.fill(v, (byte) 0);
                return padded;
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

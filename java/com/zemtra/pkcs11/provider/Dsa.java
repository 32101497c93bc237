package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.math.BigInteger;
import java.security.GeneralSecurityException;
import java.security.KeyFactory;
import java.security.KeyPairGenerator;
import java.security.ProviderException;
import java.security.PublicKey;
import java.security.interfaces.DSAKey;
import java.security.interfaces.DSAParams;
import java.security.spec.DSAParameterSpec;
import java.security.spec.DSAPublicKeySpec;
import java.util.Map;

/** DSA's domain parameters and public keys between the JDK's classes and the token's attributes. */
final class Dsa {
    private Dsa() {
    }

    static final int[] DOMAIN = {CKA.CKA_PRIME, CKA.CKA_SUBPRIME, CKA.CKA_BASE};

    /** The JDK's own domain parameters of a size (those its DSA generator uses, without a search). */
    static DSAParameterSpec defaults(int bits) {
        try {
            KeyPairGenerator g = KeyPairGenerator.getInstance("DSA", "SUN");
            g.initialize(bits);
            DSAParams p = ((DSAKey) g.generateKeyPair().getPublic()).getParams();
            return new DSAParameterSpec(p.getP(), p.getQ(), p.getG());
        } catch (GeneralSecurityException e) {
            throw new ProviderException("the JDK has no DSA parameters of " + bits + " bits", e);
        }
    }

    /** Puts the domain parameters into a template. */
    static void put(DSAParams p, Map<Integer, Object> t) {
        t.put(CKA.CKA_PRIME, p.getP());
        t.put(CKA.CKA_SUBPRIME, p.getQ());
        t.put(CKA.CKA_BASE, p.getG());
    }

    /** The domain parameters of a token key object. */
    static DSAParameterSpec params(Calls token, NativePKCS11Object h) throws PKCS11Exception {
        Object[] v = token.call(s -> s.getAttributeValues(h, DOMAIN, 3));
        return new DSAParameterSpec((BigInteger) v[0], (BigInteger) v[1], (BigInteger) v[2]);
    }

    /** The JDK's public key for a token public key object. */
    static PublicKey publicKey(Calls token, NativePKCS11Object h) throws PKCS11Exception,
            GeneralSecurityException {
        DSAParameterSpec p = params(token, h);
        byte[] y = token.call(s -> s.getByteArrayAttributeValue(h, CKA.CKA_VALUE));
        return KeyFactory.getInstance("DSA", "SUN").generatePublic(new DSAPublicKeySpec(new BigInteger(1, y),
                p.getP(), p.getQ(), p.getG()));
    }

    /** A positive integer's big-endian bytes, without a sign byte. */
    static byte[] unsigned(BigInteger v) {
        byte[] b = v.toByteArray();
        return b.length > 1 && b[0] == 0 ? java.util.Arrays.copyOfRange(b, 1, b.length) : b;
    }

    /** The bytes of q, half of a signature in P1363 form. */
    static int qBytes(DSAParams p) {
        return (p.getQ().bitLength() + 7) / 8;
    }
}

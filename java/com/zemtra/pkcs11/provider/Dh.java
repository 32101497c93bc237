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
import java.util.Map;
import javax.crypto.interfaces.DHKey;
import javax.crypto.spec.DHParameterSpec;
import javax.crypto.spec.DHPublicKeySpec;

/** Diffie-Hellman's group parameters and public keys between the JDK's classes and the token's attributes. */
final class Dh {
    private Dh() {
    }

    /** The JDK's own group of a size (the one its DH generator uses, without a search). */
    static DHParameterSpec defaults(int bits) {
        try {
            KeyPairGenerator g = KeyPairGenerator.getInstance("DH", "SunJCE");
            g.initialize(bits);
            return ((DHKey) g.generateKeyPair().getPublic()).getParams();
        } catch (GeneralSecurityException e) {
            throw new ProviderException("the JDK has no DH group of " + bits + " bits", e);
        }
    }

    static void put(DHParameterSpec p, Map<Integer, Object> t) {
        t.put(CKA.CKA_PRIME, p.getP());
        t.put(CKA.CKA_BASE, p.getG());
    }

    /** The group of a token key object. */
    static DHParameterSpec params(Calls token, NativePKCS11Object h) throws PKCS11Exception {
        Object[] v = token.call(s -> s.getAttributeValues(h, new int[] {CKA.CKA_PRIME, CKA.CKA_BASE}, 2));
        return new DHParameterSpec((BigInteger) v[0], (BigInteger) v[1]);
    }

    /** The JDK's public key for a token public key object. */
    static PublicKey publicKey(Calls token, NativePKCS11Object h) throws PKCS11Exception,
            GeneralSecurityException {
        DHParameterSpec p = params(token, h);
        byte[] y = token.call(s -> s.getByteArrayAttributeValue(h, CKA.CKA_VALUE));
        return KeyFactory.getInstance("DH", "SunJCE").generatePublic(new DHPublicKeySpec(new BigInteger(1, y),
                p.getP(), p.getG()));
    }
}

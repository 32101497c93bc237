package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKM;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.NoSuchAlgorithmException;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.PublicKey;
import java.security.Security;
import java.security.Signature;
import javax.crypto.Cipher;
import javax.crypto.SecretKey;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Keys the JDK wrapped, unwrapped by the provider: private keys become session objects of the token and sign
 * what the JDK verifies; public keys are decrypted and decoded; wrong requests fail as the JCA says.
 */
class KeyUnwrapTest {
    private static final byte[] MESSAGE = "unwrapped keys sign this".getBytes();
    private static final SecretKey KEK = new SecretKeySpec(ServicesTest.data(32), "AES");

    private static KeyPair jdkPair(String alg) throws Exception {
        return KeyPairGenerator.getInstance(alg, alg.equals("RSA") ? "SunRsaSign" : "SunEC").generateKeyPair();
    }

    private static byte[] jdkWrap(String transformation, Key k) throws Exception {
        Cipher w = Cipher.getInstance(transformation, "SunJCE");
        w.init(Cipher.WRAP_MODE, KEK);
        return w.wrap(k);
    }

    private static Cipher unwrapper(KryvelProvider p, String transformation) throws Exception {
        Cipher u = Cipher.getInstance(transformation, p);
        u.init(Cipher.UNWRAP_MODE, KEK);
        return u;
    }

    /** The key signs (through the given provider) what the JDK verifies with the public key. */
    static void assertSigns(Provider signer, PrivateKey k, PublicKey pub, String sigAlg)
            throws Exception {
        Signature s = Signature.getInstance(sigAlg, signer);
        s.initSign(k);
        s.update(MESSAGE);
        Signature check = Signature.getInstance(sigAlg, sigAlg.endsWith("RSA") ? "SunRsaSign" : "SunEC");
        check.initVerify(pub);
        check.update(MESSAGE);
        assertTrue(check.verify(s.sign()), sigAlg + " with " + k);
    }

    @ParameterizedTest
    @CsvSource({
        "RSA, RSA, SHA256withRSA",
        "EC, EC, SHA256withECDSA",
        "Ed25519, EdDSA, Ed25519",
        "Ed25519, Ed25519, Ed25519",
    })
    void privateKeysUnwrapIntoSessionObjectsThatSign(String alg, String asked, String sigAlg) throws Exception {
        KryvelProvider p = JcaToken.shared();
        KeyPair pair = jdkPair(alg);
        for (String transformation : new String[] {"AES/KWP/NoPadding", "AES/KW/NoPadding"}) {
            if (p.getService("Cipher", transformation) == null
                    || transformation.contains("KW/") && pair.getPrivate().getEncoded().length % 8 != 0) {
                continue; // plain key wrap takes whole 8-byte blocks only
            }
            Cipher u = unwrapper(p, transformation);
            byte[] wrapped = jdkWrap(transformation, pair.getPrivate());
            Key k;
            try {
                k = u.unwrap(wrapped, asked, Cipher.PRIVATE_KEY);
            } catch (InvalidKeyException e) {
                if (!alg.equals("Ed25519")) {
                    throw e;
                }
                // SoftHSM2 2.6 has no PKCS#8 form for EdDSA keys (it wraps none either): a refusal is fine
                assertTrue(e.getMessage().contains("cannot unwrap"), e.getMessage());
                continue;
            }
            P11Key key = (P11Key) k;
            assertEquals(alg.equals("Ed25519") ? "EdDSA" : alg, k.getAlgorithm());
            Object[] v = p.token().call(s -> s.getAttributeValues(key.handle(), new int[] {CKA.CKA_TOKEN,
                CKA.CKA_PRIVATE, CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE, CKA.CKA_SIGN}, 5));
            assertArrayEquals(new Object[] {false, true, true, false, true}, v, transformation);
            assertSigns(p, (PrivateKey) k, pair.getPublic(), sigAlg);
            p.token().destroyQuietly(key.handle());
        }
    }

    @Test
    void publicKeysAreDecryptedAndDecodedWhereTheTokenDecrypts() throws Exception {
        KryvelProvider p = JcaToken.shared();
        KeyPair pair = jdkPair("EC");
        byte[] iv = ServicesTest.data(16);
        Cipher w = Cipher.getInstance("AES/CBC/PKCS5Padding", "SunJCE");
        w.init(Cipher.WRAP_MODE, KEK, new IvParameterSpec(iv));
        byte[] wrapped = w.wrap(pair.getPublic());
        Cipher u = Cipher.getInstance("AES/CBC/PKCS5Padding", p);
        u.init(Cipher.UNWRAP_MODE, KEK, new IvParameterSpec(iv));
        assertEquals(pair.getPublic(), u.unwrap(wrapped, "EC", Cipher.PUBLIC_KEY));
        if (p.getService("Cipher", "AES/KWP/NoPadding") != null
                && !p.token().hasFlag(CKM.CKM_AES_KEY_WRAP_PAD, CKF.CKF_DECRYPT)) {
            byte[] kwp = jdkWrap("AES/KWP/NoPadding", pair.getPublic());
            InvalidKeyException x = assertThrows(InvalidKeyException.class,
                    () -> unwrapper(p, "AES/KWP/NoPadding").unwrap(kwp, "EC", Cipher.PUBLIC_KEY));
            assertTrue(x.getMessage().contains("cannot decrypt a wrapped public key"), x.getMessage());
        }
    }

    @Test
    void wrongRequestsFailWithoutLeakingASession() throws Exception {
        KryvelProvider p = JcaToken.provider("unwrap", "maxSessions = 1", "sessionTimeout = 500ms");
        JcaToken.keyStore(p);
        if (p.getService("Cipher", "AES/KWP/NoPadding") == null) {
            return;
        }
        KeyPair rsa = jdkPair("RSA");
        byte[] wrapped = jdkWrap("AES/KWP/NoPadding", rsa.getPrivate());
        Cipher u = unwrapper(p, "AES/KWP/NoPadding");
        // an RSA key asked for as EC, bytes that are no wrapped key, a key wrapped with another key
        assertThrows(InvalidKeyException.class, () -> u.unwrap(wrapped, "EC", Cipher.PRIVATE_KEY));
        assertThrows(InvalidKeyException.class, () -> u.unwrap(new byte[40], "RSA", Cipher.PRIVATE_KEY));
        Cipher other = Cipher.getInstance("AES/KWP/NoPadding", p);
        other.init(Cipher.UNWRAP_MODE, new SecretKeySpec(ServicesTest.data(16), "AES"));
        assertThrows(InvalidKeyException.class, () -> other.unwrap(wrapped, "RSA", Cipher.PRIVATE_KEY));
        assertThrows(InvalidKeyException.class, () -> u.unwrap(new byte[40], "AES", Cipher.SECRET_KEY),
                "a secret key as well");
        NoSuchAlgorithmException dsa = assertThrows(NoSuchAlgorithmException.class,
                () -> u.unwrap(wrapped, "DSA", Cipher.PRIVATE_KEY));
        assertTrue(dsa.getMessage().contains("DSA"), dsa.getMessage());
        // the one session is free again: the right request works
        assertSigns(p, (PrivateKey) u.unwrap(wrapped, "RSA", Cipher.PRIVATE_KEY), rsa.getPublic(), "SHA256withRSA");
    }

    @Test
    void extractableTokenPrivateKeysWrapForTheJdkAndBack() throws Exception {
        KryvelProvider p = KeysTest.readable();
        if (p.getService("Cipher", "AES/KWP/NoPadding") == null) {
            return;
        }
        KeyPair pair = KeyPairGenerator.getInstance("EC", p).generateKeyPair();
        Cipher w = Cipher.getInstance("AES/KWP/NoPadding", p);
        w.init(Cipher.WRAP_MODE, KEK);
        byte[] wrapped = w.wrap(pair.getPrivate());
        Cipher j = Cipher.getInstance("AES/KWP/NoPadding", "SunJCE");
        j.init(Cipher.UNWRAP_MODE, KEK);
        assertSigns(Security.getProvider("SunEC"), (PrivateKey) j.unwrap(wrapped, "EC", Cipher.PRIVATE_KEY),
                pair.getPublic(), "SHA256withECDSA");
        Key back = unwrapper(p, "AES/KWP/NoPadding").unwrap(wrapped, "EC", Cipher.PRIVATE_KEY);
        assertSigns(p, (PrivateKey) back, pair.getPublic(), "SHA256withECDSA");
        p.token().destroyQuietly(((P11Key) back).handle());
        p.token().destroyQuietly(((P11Key) pair.getPrivate()).handle());
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.security.Key;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PrivateKey;
import java.security.Security;
import java.security.interfaces.RSAPrivateCrtKey;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.KeySpec;
import java.security.spec.PKCS8EncodedKeySpec;
import java.security.spec.RSAPrivateCrtKeySpec;
import java.security.spec.RSAPrivateKeySpec;
import javax.crypto.Cipher;
import javax.crypto.KeyGenerator;
import javax.crypto.SecretKey;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The keys model: generated keys' attributes, the configuration's changes to them, the import cache. */
class KeysTest {
    @Test
    void generatedKeysArePrivateSensitiveAndSessionObjects() throws Exception {
        KryvelProvider p = JcaToken.shared();
        KeyPair pair = KeyPairGenerator.getInstance("RSA", p).generateKeyPair();
        P11Key k = (P11Key) pair.getPrivate();
        Object[] v = p.token().call(s -> s.getAttributeValues(k.handle(), new int[] {CKA.CKA_PRIVATE,
            CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE, CKA.CKA_TOKEN, CKA.CKA_SIGN, CKA.CKA_DECRYPT, CKA.CKA_UNWRAP}, 7));
        assertArrayEquals(new Object[] {true, true, false, false, true, true, true}, v);
        SecretKey aes = KeyGenerator.getInstance("AES", p).generateKey();
        P11Key a = (P11Key) aes;
        Object[] w = p.token().call(s -> s.getAttributeValues(a.handle(), new int[] {CKA.CKA_SENSITIVE,
            CKA.CKA_EXTRACTABLE, CKA.CKA_ENCRYPT, CKA.CKA_WRAP, CKA.CKA_TOKEN}, 5));
        assertArrayEquals(new Object[] {true, false, true, true, false}, w);
    }

    @Test
    void attributesBlocksAndTokenKeysChangeWhatIsGenerated() throws Exception {
        KryvelProvider p = JcaToken.provider("attrs", "tokenKeys = true",
                "attributes(generate, CKO_SECRET_KEY, CKK_AES) = {", "  CKA_SENSITIVE = false",
                "  CKA_EXTRACTABLE = true", "}");
        JcaToken.keyStore(p);
        SecretKey aes = KeyGenerator.getInstance("AES", p).generateKey();
        assertNotNull(aes.getEncoded(), "readable as the configuration asked");
        Cipher c = Cipher.getInstance("AES/ECB/NoPadding", p);
        c.init(Cipher.ENCRYPT_MODE, aes);
        Cipher j = Cipher.getInstance("AES/ECB/NoPadding", "SunJCE");
        j.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(aes.getEncoded(), "AES"));
        assertArrayEquals(j.doFinal(new byte[16]), c.doFinal(new byte[16]));
        P11Key k = (P11Key) aes;
        assertTrue(k.tokenObject);
        assertEquals(true, p.token().call(s -> s.getBoolAttributeValue(k.handle(), CKA.CKA_TOKEN)));
        p.token().destroyQuietly(k.handle());
        // RSA keys are left alone by a block for AES
        P11Key r = (P11Key) KeyPairGenerator.getInstance("EC", p).generateKeyPair().getPrivate();
        assertNull(r.getEncoded());
        assertTrue(r.tokenObject);
        p.token().destroyQuietly(r.handle());
    }

    @Test
    void importedKeysAreCachedPerKeyObjectAndDestroyedWhenCollected() throws Exception {
        KryvelProvider p = JcaToken.provider("imports");
        JcaToken.keyStore(p);
        SecretKeySpec kept = new SecretKeySpec(new byte[16], "AES");
        Cipher c = Cipher.getInstance("AES/ECB/NoPadding", p);
        c.init(Cipher.ENCRYPT_MODE, kept);
        P11Key first = p.token().imports.get(kept);
        c.init(Cipher.ENCRYPT_MODE, kept);
        assertEquals(first, p.token().imports.get(kept), "imported once per key object");
        for (int i = 0; i < 300; i++) {
            c.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(new byte[16], "AES")); // dropped at once
        }
        int size = 0;
        for (int i = 0; i < 50; i++) {
            System.gc();
            Thread.sleep(20);
            c.init(Cipher.ENCRYPT_MODE, kept); // an import call lets the cache destroy what was collected
            size = p.token().imports.size();
            if (size < 10) {
                break;
            }
        }
        assertTrue(size < 10, "objects of collected keys are destroyed: " + size + " left");
        assertEquals(16, c.doFinal(new byte[16]).length);
        assertFalse(first.handle().objectID64 == 0);
    }

    private static KryvelProvider readable;

    /** A provider whose generated private keys are readable: not sensitive, extractable. */
    static synchronized KryvelProvider readable() throws Exception {
        if (readable == null) {
            readable = JcaToken.provider("readable", "attributes(generate, CKO_PRIVATE_KEY, *) = {",
                    "  CKA_SENSITIVE = false", "  CKA_EXTRACTABLE = true", "}");
            JcaToken.keyStore(readable);
        }
        return readable;
    }

    @ParameterizedTest
    @CsvSource({
        "RSA, SHA256withRSA, java.security.spec.RSAPrivateCrtKeySpec",
        "RSA, SHA256withRSA, java.security.spec.RSAPrivateKeySpec",
        "RSA, SHA256withRSA, java.security.spec.PKCS8EncodedKeySpec",
        "EC, SHA256withECDSA, java.security.spec.ECPrivateKeySpec",
        "EC, SHA256withECDSA, java.security.spec.PKCS8EncodedKeySpec",
        "Ed25519, Ed25519, java.security.spec.EdECPrivateKeySpec",
        "Ed25519, Ed25519, java.security.spec.PKCS8EncodedKeySpec",
    })
    void readableTokenPrivateKeysGiveTheirValues(String alg, String sigAlg, Class<? extends KeySpec> form)
            throws Exception {
        KryvelProvider p = readable();
        if (p.getService("KeyPairGenerator", alg) == null) {
            return;
        }
        KeyPair pair = KeyPairGenerator.getInstance(alg, p).generateKeyPair();
        KeySpec values = KeyFactory.getInstance(alg, p).getKeySpec(pair.getPrivate(), form);
        assertTrue(form.isInstance(values), values.getClass().getName());
        // the JDK's key made of those values signs what the token's public key verifies
        String jdk = alg.equals("RSA") ? "SunRsaSign" : "SunEC";
        PrivateKey copy = KeyFactory.getInstance(alg, jdk).generatePrivate(values);
        KeyUnwrapTest.assertSigns(Security.getProvider(jdk), copy, pair.getPublic(), sigAlg);
        p.token().destroyQuietly(((P11Key) pair.getPrivate()).handle());
    }

    @Test
    void sensitiveOrForeignPrivateKeysGiveNoValues() throws Exception {
        KryvelProvider p = JcaToken.shared();
        Key sensitive = KeyPairGenerator.getInstance("RSA", p).generateKeyPair().getPrivate();
        KeyFactory rsa = KeyFactory.getInstance("RSA", p);
        for (Class<? extends KeySpec> form : java.util.List.of(RSAPrivateKeySpec.class, PKCS8EncodedKeySpec.class)) {
            InvalidKeySpecException x = assertThrows(InvalidKeySpecException.class, () -> rsa.getKeySpec(sensitive, form));
            assertTrue(x.getMessage().contains("sensitive or not extractable"), x.getMessage());
        }
        Key ec = KeyPairGenerator.getInstance("EC", readable()).generateKeyPair().getPrivate();
        assertThrows(InvalidKeySpecException.class, () -> rsa.getKeySpec(ec, PKCS8EncodedKeySpec.class),
                "an EC key is no RSA key");
        assertThrows(InvalidKeySpecException.class,
                () -> KeyFactory.getInstance("EC", p).getKeySpec(ec, RSAPrivateKeySpec.class));
    }

    @Test
    void aReadableRsaKeyWithoutCrtPartsGivesModulusAndExponent() throws Exception {
        KryvelProvider p = readable();
        KeyPair jdk = KeyPairGenerator.getInstance("RSA", "SunRsaSign").generateKeyPair();
        RSAPrivateCrtKey full = (RSAPrivateCrtKey) jdk.getPrivate();
        int[] types = {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_SENSITIVE,
            CKA.CKA_EXTRACTABLE, CKA.CKA_SIGN, CKA.CKA_MODULUS, CKA.CKA_PUBLIC_EXPONENT, CKA.CKA_PRIVATE_EXPONENT};
        Object[] values = {CKO.CKO_PRIVATE_KEY, CKK.CKK_RSA, false, true, false, true, true, full.getModulus(),
            full.getPublicExponent(), full.getPrivateExponent()};
        NativePKCS11Object h = p.token().call(s -> s.createObject(types, values));
        Key k = p.token().keyOf(h, P11Key.Origin.GENERATED);
        KeyFactory rsa = KeyFactory.getInstance("RSA", p);
        RSAPrivateKeySpec read = rsa.getKeySpec(k, RSAPrivateKeySpec.class);
        assertEquals(full.getModulus(), read.getModulus());
        assertEquals(full.getPrivateExponent(), read.getPrivateExponent());
        assertThrows(InvalidKeySpecException.class, () -> rsa.getKeySpec(k, RSAPrivateCrtKeySpec.class));
        p.token().destroyQuietly(h);
    }
}

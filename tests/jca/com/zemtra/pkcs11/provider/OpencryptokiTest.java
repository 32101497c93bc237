package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.security.KeyPair;
import java.security.KeyStore;
import java.security.NoSuchAlgorithmException;
import java.security.Security;
import java.security.Signature;
import java.security.spec.PSSParameterSpec;
import java.util.Collections;
import java.util.List;
import javax.crypto.Cipher;
import javax.crypto.KeyGenerator;
import javax.crypto.SecretKey;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The provider on opencryptoki's soft token, made by scripts/opencryptoki-token.sh with its own pkcsslotd: key
 * store listing and writes, RSA signatures the JDK verifies, AES against SunJCE, a TLS 1.3 server on a token key.
 * The soft token has no EC mechanisms: the EC services are absent, and EC keys stay the JDK's.
 */
class OpencryptokiTest {
    private static final String RUN = Long.toString(System.nanoTime(), 36);
    private static KryvelProvider p;
    private static KeyStore ks;
    private static KeyPair rsa;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.provider("ock");
        ks = JcaToken.keyStore(p);
        rsa = OnModule.keyPair(p, "RSA");
        OnModule.writtenAndReadBack(p, ks, rsa, "rsa-" + RUN, JcaToken.provider("ock-reader"));
    }

    @AfterAll
    static void removeProvider() {
        Security.removeProvider(p.getName());
    }

    @Test
    void keyStoreListsWritesAndDeletesEntries() throws Exception {
        String secret = "aes-" + RUN;
        SecretKey aes = KeyGenerator.getInstance("AES", p).generateKey();
        ks.setKeyEntry(secret, aes, null, null);
        KeyStore back = JcaToken.keyStore(JcaToken.provider("ock-list"));
        List<String> aliases = Collections.list(back.aliases());
        assertTrue(aliases.containsAll(List.of("rsa-" + RUN, secret)), aliases.toString());
        assertTrue(back.entryInstanceOf(secret, KeyStore.SecretKeyEntry.class));
        assertTrue(back.entryInstanceOf("rsa-" + RUN, KeyStore.PrivateKeyEntry.class));
        assertEquals(1, back.getCertificateChain("rsa-" + RUN).length);

        back.deleteEntry(secret);
        assertFalse(JcaToken.keyStore(JcaToken.provider("ock-deleted")).containsAlias(secret));
    }

    @ParameterizedTest
    @CsvSource({"SHA256withRSA", "SHA1withRSA", "SHA384withRSA", "SHA512withRSA", "RSASSA-PSS", "SHA256withRSASSA-PSS"})
    void rsaSignaturesVerifiedByTheJdk(String alg) throws Exception {
        PSSParameterSpec pss = alg.contains("RSASSA-PSS") ? OnModule.PSS_SHA256 : null;
        OnModule.signedAndVerifiedByJdk(p, rsa.getPrivate(), rsa.getPublic(), alg, pss);
    }

    /** Each AES mode on a key imported from SunJCE's bytes and on one made on the token, against SunJCE. */
    @ParameterizedTest
    @CsvSource({
        "AES/CBC/NoPadding, 16, 48",
        "AES/CBC/PKCS5Padding, 16, 37",
        "AES/CBC/PKCS5Padding, 32, 48",
        "AES/ECB/NoPadding, 32, 64",
        "AES/ECB/PKCS5Padding, 16, 21",
    })
    void aesAgreesWithSunJce(String transformation, int keyBytes, int length) throws Exception {
        byte[] keyValue = new byte[keyBytes];
        new java.security.SecureRandom().nextBytes(keyValue);
        SecretKeySpec key = new SecretKeySpec(keyValue, "AES");
        byte[] data = new byte[length];
        new java.security.SecureRandom().nextBytes(data);
        IvParameterSpec iv = transformation.contains("CBC") ? new IvParameterSpec(new byte[16]) : null;

        Cipher token = Cipher.getInstance(transformation, p);
        token.init(Cipher.ENCRYPT_MODE, key, iv);
        byte[] sealed = token.doFinal(data);
        Cipher jdk = Cipher.getInstance(transformation, "SunJCE");
        jdk.init(Cipher.ENCRYPT_MODE, key, iv);
        assertArrayEquals(jdk.doFinal(data), sealed);
        token.init(Cipher.DECRYPT_MODE, key, iv);
        assertArrayEquals(data, token.doFinal(sealed));

        KeyGenerator g = KeyGenerator.getInstance("AES", p);
        g.init(keyBytes * 8);
        SecretKey made = g.generateKey();
        token.init(Cipher.ENCRYPT_MODE, made, iv);
        byte[] madeSealed = token.doFinal(data);
        token.init(Cipher.DECRYPT_MODE, made, iv);
        assertArrayEquals(data, token.doFinal(madeSealed));
    }

    @Test
    void tls13ServerOnATokenKey() throws Exception {
        OnModule.tls13Server(p, ks, "rsa-" + RUN);
    }

    /**
     * Without EC mechanisms on the token the provider has no EC service but its KeyFactory, which leaves private
     * keys to the JDK there: with the provider first in the JCA's list an EC key read from its encoding signs.
     */
    @Test
    void ecServicesAreAbsentNotFailing() throws Exception {
        for (String[] s : new String[][] {{"Signature", "SHA256withECDSA"}, {"KeyPairGenerator", "EC"},
            {"KeyAgreement", "ECDH"}, {"AlgorithmParameters", "EC"}}) {
            assertNull(p.getService(s[0], s[1]), s[0] + " " + s[1]);
        }
        assertThrows(NoSuchAlgorithmException.class, () -> Signature.getInstance("SHA256withECDSA", p));
        KeyPair ec = java.security.KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        Security.insertProviderAt(p, 1);
        try {
            java.security.KeyFactory kf = java.security.KeyFactory.getInstance("EC");
            java.security.PrivateKey key = kf.generatePrivate(
                    new java.security.spec.PKCS8EncodedKeySpec(ec.getPrivate().getEncoded()));
            java.security.PublicKey pub = kf.generatePublic(
                    new java.security.spec.X509EncodedKeySpec(ec.getPublic().getEncoded()));
            Signature s = Signature.getInstance("SHA256withECDSA");
            s.initSign(key);
            s.update(new byte[] {1, 2, 3});
            byte[] sig = s.sign();
            s.initVerify(pub);
            s.update(new byte[] {1, 2, 3});
            assertTrue(s.verify(sig));
        } finally {
            Security.removeProvider(p.getName());
        }
    }
}

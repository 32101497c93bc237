package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.SecureRandom;
import java.security.Signature;
import java.security.SignatureException;
import java.security.interfaces.ECKey;
import java.security.interfaces.RSAKey;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.PSSParameterSpec;
import java.security.spec.RSAPublicKeySpec;
import java.util.Arrays;
import java.util.Random;
import javax.crypto.AEADBadTagException;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.KeyAgreement;
import javax.crypto.KeyGenerator;
import javax.crypto.Mac;
import javax.crypto.SecretKey;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Every service against the JDK's own software providers with the same key material, both ways: what the
 * provider signs or encrypts the JDK verifies or decrypts, and the reverse.
 */
class ServicesTest {
    private static final byte[] MESSAGE = "a message of forty-one bytes, give or take".getBytes();
    private static KryvelProvider p;
    private static KeyPair tokenRsa;
    private static KeyPair tokenEc;
    private static KeyPair jdkRsa;
    private static KeyPair jdkEc;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.shared();
        KeyPairGenerator rsa = KeyPairGenerator.getInstance("RSA", p);
        rsa.initialize(2048);
        tokenRsa = rsa.generateKeyPair();
        KeyPairGenerator ec = KeyPairGenerator.getInstance("EC", p);
        ec.initialize(new ECGenParameterSpec("secp256r1"));
        tokenEc = ec.generateKeyPair();
        KeyPairGenerator jr = KeyPairGenerator.getInstance("RSA", "SunRsaSign");
        jr.initialize(2048);
        jdkRsa = jr.generateKeyPair();
        KeyPairGenerator je = KeyPairGenerator.getInstance("EC", "SunEC");
        je.initialize(new ECGenParameterSpec("secp256r1"));
        jdkEc = je.generateKeyPair();
    }

    static byte[] data(int n) {
        byte[] b = new byte[n];
        new Random(n).nextBytes(b);
        return b;
    }

    @Test
    void softHsmOffersEveryServiceInRegistrationOrder() {
        assertEquals("ok", ServiceRows.compare(p, ServiceRows.ALL));
    }

    @ParameterizedTest
    @ValueSource(strings = {"SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512"})
    void digestsMatchTheJdk(String alg) throws Exception {
        for (int n : new int[] {0, 1, 1024, 200_000}) {
            byte[] d = data(n);
            MessageDigest ours = MessageDigest.getInstance(alg, p);
            // split updates, long enough to move onto the token's multi-part digest
            ours.update(d, 0, n / 3);
            ours.update(d, n / 3, n - n / 3);
            assertArrayEquals(MessageDigest.getInstance(alg, "SUN").digest(d), ours.digest(), alg + " of " + n);
        }
        MessageDigest a = MessageDigest.getInstance(alg, p);
        a.update(MESSAGE);
        MessageDigest b = (MessageDigest) a.clone();
        b.update(MESSAGE);
        assertArrayEquals(MessageDigest.getInstance(alg, "SUN").digest(MESSAGE), a.digest());
        MessageDigest j = MessageDigest.getInstance(alg, "SUN");
        j.update(MESSAGE);
        j.update(MESSAGE);
        assertArrayEquals(j.digest(), b.digest());
    }

    @ParameterizedTest
    @ValueSource(strings = {"HmacSHA1", "HmacSHA224", "HmacSHA256", "HmacSHA384", "HmacSHA512"})
    void hmacsMatchTheJdkWithImportedAndGeneratedKeys(String alg) throws Exception {
        int len = Mac.getInstance(alg, "SunJCE").getMacLength();
        SecretKey k = new SecretKeySpec(data(len), alg);
        for (int n : new int[] {0, 1024, 100_000}) {
            Mac ours = Mac.getInstance(alg, p);
            ours.init(k);
            byte[] d = data(n);
            ours.update(d, 0, n / 2);
            ours.update(d, n / 2, n - n / 2);
            Mac jdk = Mac.getInstance(alg, "SunJCE");
            jdk.init(k);
            assertArrayEquals(jdk.doFinal(d), ours.doFinal(), alg + " of " + n);
        }
        SecretKey generated = KeyGenerator.getInstance(alg, p).generateKey();
        assertNull(generated.getEncoded(), "generated keys are sensitive");
        Mac m = Mac.getInstance(alg, p);
        m.init(generated);
        assertEquals(len, m.doFinal(MESSAGE).length);
    }

    @Test
    void randomAndSeed() throws Exception {
        SecureRandom r = SecureRandom.getInstance("PKCS11", p);
        r.setSeed(new byte[] {1, 2, 3});
        byte[] a = new byte[32];
        byte[] b = new byte[32];
        r.nextBytes(a);
        r.nextBytes(b);
        assertFalse(Arrays.equals(a, b));
        assertFalse(Arrays.equals(a, new byte[32]));
        // short requests come from a buffer: no byte is handed out twice, across refills and seeds
        java.util.Set<String> seen = new java.util.HashSet<>();
        for (int i = 0; i < 40; i++) {
            byte[] x = new byte[i % 2 == 0 ? 32 : 17];
            r.nextBytes(x);
            if (i == 20) {
                r.setSeed(new byte[] {4});
            }
            assertTrue(seen.add(java.util.HexFormat.of().formatHex(x)), "a repeated draw");
        }
        byte[] big = new byte[1000];
        r.nextBytes(big);
        assertFalse(Arrays.equals(big, new byte[1000]));
    }

    @ParameterizedTest
    @ValueSource(strings = {"SHA1withRSA", "SHA224withRSA", "SHA256withRSA", "SHA384withRSA", "SHA512withRSA",
        "SHA1withECDSA", "SHA224withECDSA", "SHA256withECDSA", "SHA384withECDSA", "SHA512withECDSA",
        "SHA256withECDSAinP1363Format", "SHA512withECDSAinP1363Format", "NONEwithECDSA",
        "SHA1withECDSAinP1363Format", "SHA224withECDSAinP1363Format", "SHA384withECDSAinP1363Format",
        "NONEwithECDSAinP1363Format"})
    void signaturesBothWays(String alg) throws Exception {
        boolean ec = alg.contains("ECDSA");
        KeyPair token = ec ? tokenEc : tokenRsa;
        KeyPair jdk = ec ? jdkEc : jdkRsa;
        String jdkProvider = ec ? "SunEC" : "SunRsaSign";
        byte[] msg = alg.startsWith("NONE") ? MessageDigest.getInstance("SHA-256").digest(MESSAGE) : MESSAGE;
        for (byte[] m : new byte[][] {msg, alg.startsWith("NONE") ? msg : data(100_000)}) {
            Signature s = Signature.getInstance(alg, p);
            s.initSign(token.getPrivate());
            s.update(m);
            byte[] sig = s.sign();
            Signature v = Signature.getInstance(alg, jdkProvider);
            v.initVerify(token.getPublic());
            v.update(m);
            assertTrue(v.verify(sig), alg + ": the JDK verifies the token's signature");

            Signature js = Signature.getInstance(alg, jdkProvider);
            js.initSign(jdk.getPrivate());
            js.update(m);
            byte[] jsig = js.sign();
            Signature ov = Signature.getInstance(alg, p);
            ov.initVerify(jdk.getPublic());
            ov.update(m);
            assertTrue(ov.verify(jsig), alg + ": the provider verifies the JDK's signature");
            ov.update(m);
            jsig[jsig.length - 1] ^= 1;
            assertFalse(ov.verify(jsig), alg + ": a changed signature fails");
        }
    }

    @Test
    void noneWithRsaSignsTheBytesAsGiven() throws Exception {
        byte[] digestInfo = DigestInfo.wrap("SHA-256", MessageDigest.getInstance("SHA-256").digest(MESSAGE));
        Signature s = Signature.getInstance("NONEwithRSA", p);
        s.initSign(tokenRsa.getPrivate());
        s.update(digestInfo);
        Signature v = Signature.getInstance("SHA256withRSA", "SunRsaSign");
        v.initVerify(tokenRsa.getPublic());
        v.update(MESSAGE);
        assertTrue(v.verify(s.sign()));
    }

    @Test
    void signatureLengthErrorsAsTheJdk() throws Exception {
        Signature rsa = Signature.getInstance("SHA256withRSA", p);
        rsa.initVerify(jdkRsa.getPublic());
        rsa.update(MESSAGE);
        assertThrows(SignatureException.class, () -> rsa.verify(new byte[10]));
        Signature der = Signature.getInstance("SHA256withECDSA", p);
        der.initVerify(jdkEc.getPublic());
        der.update(MESSAGE);
        assertThrows(SignatureException.class, () -> der.verify(new byte[] {0x30, 0x03, 0x02, 0x01}));
        Signature p1363 = Signature.getInstance("SHA256withECDSAinP1363Format", p);
        p1363.initVerify(jdkEc.getPublic());
        p1363.update(MESSAGE);
        assertFalse(p1363.verify(new byte[63]));
    }

    @Test
    void tokenKeysLookLikeTheJdkExpects() {
        PrivateKey rsa = tokenRsa.getPrivate();
        assertEquals("RSA", rsa.getAlgorithm());
        assertTrue(rsa instanceof RSAKey);
        assertEquals(2048, ((RSAKey) rsa).getModulus().bitLength());
        assertNull(rsa.getEncoded());
        assertNull(rsa.getFormat());
        assertEquals("EC", tokenEc.getPrivate().getAlgorithm());
        assertEquals(((ECKey) tokenEc.getPublic()).getParams().toString(),
                ((ECKey) tokenEc.getPrivate()).getParams().toString());
        assertEquals("SunRsaSign", "SunRsaSign"); // public keys are the JDK's own objects:
        assertTrue(tokenRsa.getPublic().getClass().getName().startsWith("sun.security."));
    }

    @Test
    void otherProvidersPrivateKeysAreRefusedSoSelectionMovesOn() throws Exception {
        Signature s = Signature.getInstance("SHA256withRSA", p);
        assertThrows(InvalidKeyException.class, () -> s.initSign(jdkRsa.getPrivate()));
        // the JCA's delayed selection picks the JDK's provider for the JDK's key, even with ours first
        java.security.Security.insertProviderAt(p, 1);
        try {
            Signature any = Signature.getInstance("SHA256withRSA");
            any.initSign(jdkRsa.getPrivate());
            any.update(MESSAGE);
            assertNotNull(any.sign());
            assertEquals("SunRsaSign", any.getProvider().getName());
            Signature tok = Signature.getInstance("SHA256withRSA");
            tok.initSign(tokenRsa.getPrivate());
            assertEquals(p.getName(), tok.getProvider().getName());
        } finally {
            java.security.Security.removeProvider(p.getName());
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"Ed25519", "EdDSA"})
    void ed25519BothWays(String alg) throws Exception {
        KeyPair token = KeyPairGenerator.getInstance("Ed25519", p).generateKeyPair();
        assertEquals("EdDSA", token.getPrivate().getAlgorithm());
        assertEquals("Ed25519", ((java.security.interfaces.EdECKey) token.getPrivate()).getParams().getName());
        Signature s = Signature.getInstance(alg, p);
        s.initSign(token.getPrivate());
        s.update(MESSAGE, 0, 10);
        s.update(MESSAGE, 10, MESSAGE.length - 10);
        byte[] sig = s.sign();
        Signature v = Signature.getInstance("Ed25519", "SunEC");
        v.initVerify(token.getPublic());
        v.update(MESSAGE);
        assertTrue(v.verify(sig));
        KeyPair jdk = KeyPairGenerator.getInstance("Ed25519", "SunEC").generateKeyPair();
        Signature js = Signature.getInstance("Ed25519", "SunEC");
        js.initSign(jdk.getPrivate());
        js.update(MESSAGE);
        Signature ov = Signature.getInstance(alg, p);
        ov.initVerify(jdk.getPublic());
        ov.update(MESSAGE);
        byte[] jsig = js.sign();
        assertTrue(ov.verify(jsig));
        ov.update(MESSAGE);
        jsig[jsig.length - 1] ^= 1;
        assertFalse(ov.verify(jsig), "a changed signature fails");
    }

    @Test
    void ed25519TokenKeysAreEdEcPrivateKeysTheJdkSignerCannotTake() throws Exception {
        KeyPair token = KeyPairGenerator.getInstance("Ed25519", p).generateKeyPair();
        java.security.interfaces.EdECPrivateKey k = (java.security.interfaces.EdECPrivateKey) token.getPrivate();
        assertEquals("Ed25519", k.getParams().getName());
        assertTrue(k.getBytes().isEmpty(), "the value stays on the token");
        assertThrows(InvalidKeyException.class, () -> Signature.getInstance("Ed25519", "SunEC").initSign(k));
        // with the JDK's provider first, the JCA's delayed selection still ends at the token
        java.security.Security.addProvider(p);
        try {
            for (String alg : new String[] {"Ed25519", "EdDSA"}) {
                Signature any = Signature.getInstance(alg);
                any.initSign(k);
                assertEquals(p.getName(), any.getProvider().getName(), alg);
                any.update(MESSAGE);
                byte[] sig = any.sign();
                Signature v = Signature.getInstance("Ed25519", "SunEC");
                v.initVerify(token.getPublic());
                v.update(MESSAGE);
                assertTrue(v.verify(sig), alg);
            }
        } finally {
            java.security.Security.removeProvider(p.getName());
        }
    }

    /** Feeds the input in pieces: zero-length updates, an update, the rest in doFinal. */
    static byte[] split(Cipher c, byte[] in) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int a = Math.min(in.length, 7);
        int b = Math.min(in.length, a + 33);
        write(out, c.update(new byte[0]));
        write(out, c.update(in, 0, a));
        write(out, c.update(in, a, 0));
        write(out, c.update(in, a, b - a));
        write(out, c.doFinal(in, b, in.length - b));
        return out.toByteArray();
    }

    private static void write(ByteArrayOutputStream out, byte[] b) {
        if (b != null) {
            out.write(b, 0, b.length);
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"AES/ECB/NoPadding", "AES/CBC/NoPadding", "AES/CBC/PKCS5Padding", "AES/CTR/NoPadding",
        "AES/GCM/NoPadding"})
    void aesBothWaysInAnySplit(String alg) throws Exception {
        if (p.getService("Cipher", alg) == null) {
            return; // the Java classes on this class path lack the mode's parameters
        }
        SecretKey k = new SecretKeySpec(data(32), "AES");
        boolean padded = alg.contains("PKCS5") || alg.contains("CTR") || alg.contains("GCM");
        for (int n : new int[] {0, 16, 64, 1024, 100_000}) {
            if (n == 0 && !padded) {
                continue;
            }
            byte[] plain = data(padded ? n + 5 : n);
            Cipher ours = Cipher.getInstance(alg, p);
            ours.init(Cipher.ENCRYPT_MODE, k);
            byte[] whole = ours.doFinal(plain);
            Cipher jdk = Cipher.getInstance(alg, "SunJCE");
            jdk.init(Cipher.DECRYPT_MODE, k, ours.getParameters());
            assertArrayEquals(plain, jdk.doFinal(whole), alg + " of " + plain.length);

            Cipher ours2 = Cipher.getInstance(alg, p);
            ours2.init(Cipher.DECRYPT_MODE, k, ours.getParameters());
            assertArrayEquals(plain, split(ours2, whole), alg + ": split decryption");

            Cipher jenc = Cipher.getInstance(alg, "SunJCE");
            jenc.init(Cipher.ENCRYPT_MODE, k);
            byte[] jct = jenc.doFinal(plain);
            Cipher ours3 = Cipher.getInstance(alg, p);
            ours3.init(Cipher.ENCRYPT_MODE, k, jenc.getParameters());
            assertArrayEquals(jct, split(ours3, plain), alg + ": split encryption");
        }
    }

    @Test
    void gcmRules() throws Exception {
        if (p.getService("Cipher", "AES/GCM/NoPadding") == null) {
            return;
        }
        SecretKey k = new SecretKeySpec(data(16), "AES");
        Cipher c = Cipher.getInstance("AES/GCM/NoPadding", p);
        c.init(Cipher.ENCRYPT_MODE, k);
        assertEquals(12, c.getIV().length);
        c.updateAAD(new byte[] {1, 2, 3});
        byte[] ct = c.doFinal(MESSAGE);
        assertThrows(IllegalStateException.class, () -> c.doFinal(MESSAGE), "a second doFinal without init");
        GCMParameterSpec same = new GCMParameterSpec(128, c.getIV());
        assertThrows(java.security.InvalidAlgorithmParameterException.class,
                () -> c.init(Cipher.ENCRYPT_MODE, k, same), "the key and IV of the last init");
        assertThrows(java.security.InvalidAlgorithmParameterException.class,
                () -> c.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(k.getEncoded(), "AES"), same),
                "the same key value in another key object");
        Cipher d = Cipher.getInstance("AES/GCM/NoPadding", p);
        d.init(Cipher.DECRYPT_MODE, k, same);
        d.updateAAD(new byte[] {1, 2, 3});
        assertEquals(0, d.update(ct).length, "no plaintext before the tag is checked");
        assertArrayEquals(MESSAGE, d.doFinal());
        ct[ct.length - 1] ^= 1;
        d.init(Cipher.DECRYPT_MODE, k, same);
        d.updateAAD(new byte[] {1, 2, 3});
        assertThrows(AEADBadTagException.class, () -> d.doFinal(ct));
        Cipher e = Cipher.getInstance("AES/GCM/NoPadding", p);
        assertThrows(InvalidKeyException.class, () -> e.init(Cipher.DECRYPT_MODE, k), "decryption needs the IV");
    }

    @Test
    void blockModeErrors() throws Exception {
        SecretKey k = new SecretKeySpec(data(16), "AES");
        Cipher c = Cipher.getInstance("AES/CBC/NoPadding", p);
        c.init(Cipher.ENCRYPT_MODE, k);
        assertEquals(16, c.getIV().length);
        assertThrows(IllegalBlockSizeException.class, () -> c.doFinal(new byte[15]));
        Cipher d = Cipher.getInstance("AES/CBC/PKCS5Padding", p);
        d.init(Cipher.DECRYPT_MODE, k, new IvParameterSpec(new byte[16]));
        assertThrows(BadPaddingException.class, () -> d.doFinal(new byte[32]));
        Cipher e = Cipher.getInstance("AES/CBC/NoPadding", p);
        assertThrows(InvalidKeyException.class, () -> e.init(Cipher.DECRYPT_MODE, k), "decryption needs the IV");
        assertThrows(InvalidKeyException.class, () -> e.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(new byte[8], "AES")),
                "a key size outside the token's range");
    }

    @ParameterizedTest
    @ValueSource(strings = {"RSA/ECB/PKCS1Padding", "RSA/ECB/NoPadding", "RSA/ECB/OAEPPadding",
        "RSA/ECB/OAEPWithSHA-1AndMGF1Padding"})
    void rsaCiphersBothWays(String alg) throws Exception {
        if (p.getService("Cipher", alg) == null) {
            return;
        }
        byte[] plain = alg.contains("NoPadding") ? data(256) : MESSAGE;
        if (alg.contains("NoPadding")) {
            plain[0] = 0; // below the modulus
        }
        Cipher enc = Cipher.getInstance(alg, p);
        enc.init(Cipher.ENCRYPT_MODE, jdkRsa.getPublic());
        byte[] ct = enc.doFinal(plain);
        Cipher jdec = Cipher.getInstance(alg, "SunJCE");
        jdec.init(Cipher.DECRYPT_MODE, jdkRsa.getPrivate());
        assertArrayEquals(plain, jdec.doFinal(ct));
        Cipher jenc = Cipher.getInstance(alg, "SunJCE");
        jenc.init(Cipher.ENCRYPT_MODE, tokenRsa.getPublic());
        byte[] jct = jenc.doFinal(plain);
        Cipher dec = Cipher.getInstance(alg, p);
        dec.init(Cipher.DECRYPT_MODE, tokenRsa.getPrivate());
        dec.update(jct, 0, 100);
        assertArrayEquals(plain, dec.doFinal(jct, 100, jct.length - 100));
        if (!alg.contains("NoPadding")) {
            jct[5] ^= 1;
            dec.init(Cipher.DECRYPT_MODE, tokenRsa.getPrivate());
            assertThrows(BadPaddingException.class, () -> dec.doFinal(jct));
        }
        Cipher big = Cipher.getInstance(alg, p);
        big.init(Cipher.ENCRYPT_MODE, jdkRsa.getPublic());
        assertThrows(IllegalBlockSizeException.class, () -> big.doFinal(new byte[300]));
    }

    @ParameterizedTest
    @ValueSource(strings = {"AES/KW/NoPadding", "AES/KWP/NoPadding"})
    void keyWrapBothWays(String alg) throws Exception {
        if (p.getService("Cipher", alg) == null) {
            return;
        }
        SecretKey kek = new SecretKeySpec(data(16), "AES");
        SecretKey target = new SecretKeySpec(data(alg.contains("KWP") ? 24 : 32), "AES");
        Cipher w = Cipher.getInstance(alg, p);
        w.init(Cipher.WRAP_MODE, kek);
        byte[] wrapped = w.wrap(target);
        Cipher jw = Cipher.getInstance(alg, "SunJCE");
        jw.init(Cipher.UNWRAP_MODE, kek);
        assertArrayEquals(target.getEncoded(), jw.unwrap(wrapped, "AES", Cipher.SECRET_KEY).getEncoded());
        // unwrapped on the token: a session key; checked by what it encrypts
        Cipher u = Cipher.getInstance(alg, p);
        u.init(Cipher.UNWRAP_MODE, kek);
        Key unwrapped = u.unwrap(wrapped, "AES", Cipher.SECRET_KEY);
        Cipher ecb = Cipher.getInstance("AES/ECB/NoPadding", p);
        ecb.init(Cipher.ENCRYPT_MODE, unwrapped);
        Cipher jecb = Cipher.getInstance("AES/ECB/NoPadding", "SunJCE");
        jecb.init(Cipher.ENCRYPT_MODE, target);
        assertArrayEquals(jecb.doFinal(new byte[16]), ecb.doFinal(new byte[16]));
        if (!p.token().hasFlag(Cipher.getInstance(alg, p) == null ? 0 : mechanism(alg), com.zemtra.pkcs11.CKF.CKF_ENCRYPT)) {
            Cipher e = Cipher.getInstance(alg, p);
            InvalidKeyException x = assertThrows(InvalidKeyException.class, () -> e.init(Cipher.ENCRYPT_MODE, kek));
            assertTrue(x.getMessage().contains("only for wrapping"), x.getMessage());
        }
    }

    private static int mechanism(String alg) {
        return alg.contains("KWP") ? com.zemtra.pkcs11.CKM.CKM_AES_KEY_WRAP_PAD : com.zemtra.pkcs11.CKM.CKM_AES_KEY_WRAP;
    }

    @Test
    void ecdhAgreesWithTheJdk() throws Exception {
        KeyAgreement ours = KeyAgreement.getInstance("ECDH", p);
        ours.init(tokenEc.getPrivate());
        ours.doPhase(jdkEc.getPublic(), true);
        byte[] a = ours.generateSecret();
        KeyAgreement jdk = KeyAgreement.getInstance("ECDH", "SunEC");
        jdk.init(jdkEc.getPrivate());
        jdk.doPhase(tokenEc.getPublic(), true);
        assertArrayEquals(jdk.generateSecret(), a);
        ours.init(tokenEc.getPrivate());
        ours.doPhase(jdkEc.getPublic(), true);
        SecretKey pre = ours.generateSecret("TlsPremasterSecret");
        assertEquals("TlsPremasterSecret", pre.getAlgorithm());
        assertArrayEquals(a, pre.getEncoded());
    }

    @Test
    void aesKeyGeneratorAndFactories() throws Exception {
        KeyGenerator g = KeyGenerator.getInstance("AES", p);
        g.init(256);
        SecretKey k = g.generateKey();
        assertEquals("AES", k.getAlgorithm());
        assertNull(k.getEncoded());
        Cipher c = Cipher.getInstance("AES/CBC/PKCS5Padding", p);
        c.init(Cipher.ENCRYPT_MODE, k);
        byte[] ct = c.doFinal(MESSAGE);
        c.init(Cipher.DECRYPT_MODE, k, c.getParameters());
        assertArrayEquals(MESSAGE, c.doFinal(ct));
        assertThrows(java.security.InvalidParameterException.class, () -> g.init(100));

        KeyFactory kf = KeyFactory.getInstance("RSA", p);
        PublicKey pub = kf.generatePublic(kf.getKeySpec(jdkRsa.getPublic(), RSAPublicKeySpec.class));
        assertEquals(jdkRsa.getPublic(), pub);
        PrivateKey imported = (PrivateKey) kf.translateKey(jdkRsa.getPrivate());
        Signature s = Signature.getInstance("SHA256withRSA", p);
        s.initSign(imported);
        s.update(MESSAGE);
        Signature v = Signature.getInstance("SHA256withRSA", "SunRsaSign");
        v.initVerify(jdkRsa.getPublic());
        v.update(MESSAGE);
        assertTrue(v.verify(s.sign()));
        SecretKey fk = javax.crypto.SecretKeyFactory.getInstance("AES", p).generateSecret(
                new SecretKeySpec(data(16), "AES"));
        assertArrayEquals(data(16), fk.getEncoded());
    }

    @Test
    void keyPairGeneratorParameters() throws Exception {
        KeyPairGenerator ec = KeyPairGenerator.getInstance("EC", p);
        ec.initialize(384);
        assertEquals(384, ((ECKey) ec.generateKeyPair().getPublic()).getParams().getOrder().bitLength());
        ec.initialize(new java.security.spec.NamedParameterSpec("secp256r1"));
        assertEquals(256, ((ECKey) ec.generateKeyPair().getPublic()).getParams().getOrder().bitLength());
        ec.initialize(384);
        ec.initialize(((ECKey) jdkEc.getPublic()).getParams());
        assertEquals(((ECKey) jdkEc.getPublic()).getParams().toString(),
                ((ECKey) ec.generateKeyPair().getPublic()).getParams().toString(), "the named curve's parameters");
        assertThrows(java.security.InvalidAlgorithmParameterException.class,
                () -> ec.initialize(new java.security.spec.RSAKeyGenParameterSpec(2048, java.math.BigInteger.TEN)));
        KeyPairGenerator rsa = KeyPairGenerator.getInstance("RSA", p);
        assertThrows(java.security.InvalidParameterException.class, () -> rsa.initialize(128),
                "below the token's minimum");
    }

    @Test
    void pssBothWays() throws Exception {
        if (p.getService("Signature", "RSASSA-PSS") == null) {
            return;
        }
        PSSParameterSpec paramSpec = new PSSParameterSpec("SHA-256", "MGF1", java.security.spec.MGF1ParameterSpec.SHA256,
                32, 1);
        for (String alg : new String[] {"RSASSA-PSS", "SHA256withRSASSA-PSS"}) {
            Signature s = Signature.getInstance(alg, p);
            s.setParameter(paramSpec);
            s.initSign(tokenRsa.getPrivate());
            s.update(MESSAGE);
            byte[] sig = s.sign();
            Signature v = Signature.getInstance("RSASSA-PSS", "SunRsaSign");
            v.setParameter(paramSpec);
            v.initVerify(tokenRsa.getPublic());
            v.update(MESSAGE);
            assertTrue(v.verify(sig), alg);
            Signature js = Signature.getInstance("RSASSA-PSS", "SunRsaSign");
            js.setParameter(paramSpec);
            js.initSign(jdkRsa.getPrivate());
            js.update(MESSAGE);
            Signature ov = Signature.getInstance(alg, p);
            ov.initVerify(jdkRsa.getPublic());
            ov.setParameter(paramSpec);
            ov.update(MESSAGE);
            assertTrue(ov.verify(js.sign()), alg);
        }
    }

    /** Every standard name of the services SoftHSM2's mechanisms allow, and the aliases, is registered. */
    @Test
    void everyStandardNameIsRegistered() {
        String[][] names = {
            {"MessageDigest", "SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512"},
            {"Mac", "HmacSHA1", "HmacSHA224", "HmacSHA256", "HmacSHA384", "HmacSHA512"},
            {"SecureRandom", "PKCS11"},
            {"Signature", "SHA1withRSA", "SHA224withRSA", "SHA256withRSA", "SHA384withRSA", "SHA512withRSA",
                "NONEwithRSA", "RSASSA-PSS", "SHA256withRSASSA-PSS", "SHA384withRSASSA-PSS", "SHA512withRSASSA-PSS",
                "NONEwithECDSA", "SHA1withECDSA", "SHA224withECDSA", "SHA256withECDSA", "SHA384withECDSA",
                "SHA512withECDSA", "NONEwithECDSAinP1363Format", "SHA1withECDSAinP1363Format",
                "SHA224withECDSAinP1363Format", "SHA256withECDSAinP1363Format", "SHA384withECDSAinP1363Format",
                "SHA512withECDSAinP1363Format", "Ed25519", "EdDSA"},
            {"Cipher", "AES/GCM/NoPadding", "AES/CTR/NoPadding", "AES/CBC/NoPadding", "AES/CBC/PKCS5Padding",
                "AES/ECB/NoPadding", "AES/KW/NoPadding", "AESWrap", "AES/KWP/NoPadding", "AESWrapPad",
                "RSA/ECB/PKCS1Padding", "RSA/ECB/NoPadding", "RSA/ECB/OAEPPadding",
                "RSA/ECB/OAEPWithSHA-1AndMGF1Padding", "RSA/ECB/OAEPWithSHA-256AndMGF1Padding"},
            {"KeyAgreement", "ECDH"},
            {"KeyPairGenerator", "RSA", "EC", "Ed25519"},
            {"KeyGenerator", "AES", "HmacSHA1", "HmacSHA224", "HmacSHA256", "HmacSHA384", "HmacSHA512"},
            {"KeyFactory", "RSA", "EC", "Ed25519"},
            {"SecretKeyFactory", "AES"},
            {"KeyStore", "PKCS11"}};
        java.util.List<String> missing = new java.util.ArrayList<>();
        for (String[] row : names) {
            for (int i = 1; i < row.length; i++) {
                if (p.getService(row[0], row[i]) == null) {
                    missing.add(row[0] + "." + row[i]);
                }
            }
        }
        assertEquals(java.util.List.of(), missing);
        assertEquals(p.getService("Cipher", "AES/KW/NoPadding"), p.getService("Cipher", "AESWrap"));
        assertEquals(p.getService("Cipher", "AES/KWP/NoPadding"), p.getService("Cipher", "AESWrapPad"));
    }

    @ParameterizedTest
    @ValueSource(strings = {"SHA-256", "SHA-384", "SHA-512"})
    void pssNamesThatNameAHashUseItWithoutParameters(String hash) throws Exception {
        String alg = hash.replace("-", "") + "withRSASSA-PSS";
        PSSParameterSpec params = new PSSParameterSpec(hash, "MGF1", new java.security.spec.MGF1ParameterSpec(hash),
                MessageDigest.getInstance(hash).getDigestLength(), 1);
        Signature s = Signature.getInstance(alg, p);
        s.initSign(tokenRsa.getPrivate());
        s.update(MESSAGE);
        Signature v = Signature.getInstance("RSASSA-PSS", "SunRsaSign");
        v.setParameter(params);
        v.initVerify(tokenRsa.getPublic());
        v.update(MESSAGE);
        assertTrue(v.verify(s.sign()), alg);
        Signature js = Signature.getInstance("RSASSA-PSS", "SunRsaSign");
        js.setParameter(params);
        js.initSign(jdkRsa.getPrivate());
        js.update(MESSAGE);
        Signature ov = Signature.getInstance(alg, p);
        ov.initVerify(jdkRsa.getPublic());
        ov.update(MESSAGE);
        byte[] jsig = js.sign();
        assertTrue(ov.verify(jsig), alg);
        ov.update(MESSAGE);
        jsig[jsig.length - 1] ^= 1;
        assertFalse(ov.verify(jsig), "a changed signature fails");
    }

    /** An encrypt init without parameters draws a fresh random IV of the mode's length each time. */
    @ParameterizedTest
    @org.junit.jupiter.params.provider.CsvSource({"AES/GCM/NoPadding, 12", "AES/CBC/NoPadding, 16",
        "AES/CBC/PKCS5Padding, 16", "AES/CTR/NoPadding, 16"})
    void encryptInitsDrawFreshIvs(String alg, int length) throws Exception {
        SecretKey k = new SecretKeySpec(data(16), "AES");
        Cipher c = Cipher.getInstance(alg, p);
        java.util.Set<String> seen = new java.util.HashSet<>();
        for (int i = 0; i < 3; i++) {
            c.init(Cipher.ENCRYPT_MODE, k);
            byte[] iv = c.getIV();
            assertEquals(length, iv.length, alg);
            assertTrue(seen.add(java.util.HexFormat.of().formatHex(iv)), alg + ": an IV drawn twice");
            byte[] fromParams = alg.contains("GCM")
                    ? c.getParameters().getParameterSpec(GCMParameterSpec.class).getIV()
                    : c.getParameters().getParameterSpec(IvParameterSpec.class).getIV();
            assertArrayEquals(iv, fromParams, alg);
            c.doFinal(new byte[16]);
        }
    }

    @Test
    void rsaSignaturesOverTheRawMechanismWhereTheCombinedOneIsOff() throws Exception {
        KryvelProvider raw = JcaToken.provider("rawrsa", "disabledMechanisms = { CKM_SHA1_RSA_PKCS CKM_SHA224_RSA_PKCS",
                "  CKM_SHA256_RSA_PKCS CKM_SHA384_RSA_PKCS CKM_SHA512_RSA_PKCS }");
        JcaToken.keyStore(raw);
        KeyPairGenerator g = KeyPairGenerator.getInstance("RSA", raw);
        g.initialize(2048);
        KeyPair token = g.generateKeyPair();
        for (String alg : new String[] {"SHA1withRSA", "SHA224withRSA", "SHA256withRSA", "SHA384withRSA",
            "SHA512withRSA"}) {
            Signature s = Signature.getInstance(alg, raw);
            s.initSign(token.getPrivate());
            s.update(MESSAGE);
            Signature v = Signature.getInstance(alg, "SunRsaSign");
            v.initVerify(token.getPublic());
            v.update(MESSAGE);
            assertTrue(v.verify(s.sign()), alg + ": the DigestInfo the provider built");
            Signature js = Signature.getInstance(alg, "SunRsaSign");
            js.initSign(jdkRsa.getPrivate());
            js.update(MESSAGE);
            Signature ov = Signature.getInstance(alg, raw);
            ov.initVerify(jdkRsa.getPublic());
            ov.update(MESSAGE);
            assertTrue(ov.verify(js.sign()), alg);
        }
    }

    /** The services tell the JCA which keys they take: not other providers' private keys. */
    @Test
    void servicesSayWhichKeysTheyTake() throws Exception {
        KryvelProvider other = JcaToken.provider("otherkeys");
        JcaToken.keyStore(other);
        PrivateKey othersKey = KeyPairGenerator.getInstance("EC", other).generateKeyPair().getPrivate();
        String[][] services = {{"Signature", "SHA256withECDSA"}, {"Cipher", "RSA/ECB/PKCS1Padding"},
            {"KeyAgreement", "ECDH"}, {"Mac", "HmacSHA256"}};
        for (String[] row : services) {
            java.security.Provider.Service svc = p.getService(row[0], row[1]);
            String what = row[0] + "." + row[1];
            assertFalse(svc.supportsParameter(jdkEc.getPrivate()), what + ": a JDK private key");
            assertFalse(svc.supportsParameter(jdkRsa.getPrivate()), what + ": a JDK private key");
            assertFalse(svc.supportsParameter(othersKey), what + ": a key of another provider instance");
            assertTrue(svc.supportsParameter(tokenEc.getPrivate()), what);
            assertTrue(svc.supportsParameter(jdkEc.getPublic()), what);
            assertTrue(svc.supportsParameter(new SecretKeySpec(data(32), "HmacSHA256")), what);
            String classes = svc.getAttribute("SupportedKeyClasses");
            assertNotNull(classes, what);
            for (String c : classes.split("\\|")) {
                assertFalse(PrivateKey.class.isAssignableFrom(Class.forName(c)), what + " names " + c);
            }
            java.util.List<String> formats = java.util.List.of(svc.getAttribute("SupportedKeyFormats").split("\\|"));
            assertTrue(formats.contains("RAW") && formats.contains("X.509") && !formats.contains("PKCS#8"), what);
        }
        assertTrue(p.getService("MessageDigest", "SHA-256").supportsParameter(null));
        Cipher c = Cipher.getInstance("RSA/ECB/PKCS1Padding", p);
        assertThrows(InvalidKeyException.class, () -> c.init(Cipher.DECRYPT_MODE, jdkRsa.getPrivate()));
        KeyAgreement a = KeyAgreement.getInstance("ECDH", p);
        assertThrows(InvalidKeyException.class, () -> a.init(jdkEc.getPrivate()));
    }

    @ParameterizedTest
    @org.junit.jupiter.params.provider.CsvSource({"RSA, SunRsaSign", "EC, SunEC", "Ed25519, SunEC"})
    void keyFactoriesTranslatePublicKeys(String alg, String jdk) throws Exception {
        PublicKey pub = KeyPairGenerator.getInstance(alg, jdk).generateKeyPair().getPublic();
        KeyFactory kf = KeyFactory.getInstance(alg, p);
        assertEquals(pub, kf.generatePublic(new java.security.spec.X509EncodedKeySpec(pub.getEncoded())), alg);
        assertEquals(pub, kf.translateKey(pub), alg);
        assertArrayEquals(pub.getEncoded(),
                kf.getKeySpec(pub, java.security.spec.X509EncodedKeySpec.class).getEncoded(), alg);
    }
}

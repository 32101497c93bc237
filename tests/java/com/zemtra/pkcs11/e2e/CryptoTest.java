package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.security.AlgorithmParameters;
import java.security.KeyFactory;
import java.security.MessageDigest;
import java.security.PublicKey;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.security.spec.ECPublicKeySpec;
import java.security.spec.RSAPublicKeySpec;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import javax.crypto.Cipher;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/** Encryption, digests, signatures and random numbers on SoftHSM2, checked against the JDK's own. */
class CryptoTest {
    private static final byte[] AES_KEY = bytes(16, 0x21);
    private static final byte[] IV = bytes(16, 0x40);
    private static final byte[] MESSAGE = "a message of forty-one bytes, give or take".getBytes(StandardCharsets.US_ASCII);

    // Labels of this run's key pairs: a token reused by a repeated run keeps the pairs of earlier runs.
    private static final String RUN = Long.toString(System.nanoTime(), 36);
    private static final String RSA_LABEL = "crypto-rsa-" + RUN;
    private static final String EC_LABEL = "crypto-ec-" + RUN;

    private static NativePKCS11 module;
    private static NativePKCS11Slot slot;
    private static NativePKCS11Session session;
    private static NativePKCS11Object aes;

    @BeforeAll
    static void setUp() throws Exception {
        // The key pairs are made by the token's own tool before the library opens the token.
        keypairgen("rsa:2048", "e1", RSA_LABEL);
        keypairgen("EC:prime256v1", "e2", EC_LABEL);
        module = Token.openModule();
        slot = Token.slot(module);
        session = openLoggedIn();
        aes = session.createObject(new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_VALUE,
            CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT},
                new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, AES_KEY, true, true});
    }

    @AfterAll
    static void tearDown() throws PKCS11Exception {
        if (module != null) {
            module.libFinalize();
        }
    }

    private static void keypairgen(String type, String id, String label) throws Exception {
        Token.tool("--keypairgen", "--key-type", type, "--id", id, "--label", label);
    }

    private static NativePKCS11Session openLoggedIn() throws Exception {
        NativePKCS11Session s = slot.openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null);
        Token.login(s);
        return s;
    }

    private static byte[] bytes(int n, int first) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) {
            b[i] = (byte) (first + i);
        }
        return b;
    }

    private static NativePKCS11Object find(NativePKCS11Session s, int cls, String label) throws PKCS11Exception {
        s.findObjectsInit(new int[] {CKA.CKA_CLASS, CKA.CKA_LABEL}, new Object[] {cls, label});
        try {
            NativePKCS11Object o = s.findObject();
            assertNotNull(o, label);
            return o;
        } finally {
            s.findObjectsFinal();
        }
    }

    private static byte[] jdk(String transformation, int mode, byte[] iv, byte[] data) throws Exception {
        Cipher c = Cipher.getInstance(transformation);
        SecretKeySpec k = new SecretKeySpec(AES_KEY, "AES");
        if (iv == null) {
            c.init(mode, k);
        } else {
            c.init(mode, k, new IvParameterSpec(iv));
        }
        return c.doFinal(data);
    }

    private static PublicKey rsaPublic(NativePKCS11Object key) throws Exception {
        BigInteger n = new BigInteger(1, session.getByteArrayAttributeValue(key, CKA.CKA_MODULUS));
        BigInteger e = new BigInteger(1, session.getByteArrayAttributeValue(key, CKA.CKA_PUBLIC_EXPONENT));
        return KeyFactory.getInstance("RSA").generatePublic(new RSAPublicKeySpec(n, e));
    }

    private static PublicKey ecPublic(NativePKCS11Object key) throws Exception {
        byte[] point = session.getByteArrayAttributeValue(key, CKA.CKA_EC_POINT);
        // The point is DER-wrapped in an OCTET STRING: 04 41 04 X Y.
        if (point[0] == 0x04 && (point[1] & 0xFF) == point.length - 2) {
            point = Arrays.copyOfRange(point, 2, point.length);
        }
        assertEquals(65, point.length);
        assertEquals(0x04, point[0]);
        AlgorithmParameters params = AlgorithmParameters.getInstance("EC");
        params.init(new ECGenParameterSpec("secp256r1"));
        ECPoint w = new ECPoint(new BigInteger(1, Arrays.copyOfRange(point, 1, 33)),
                new BigInteger(1, Arrays.copyOfRange(point, 33, 65)));
        return KeyFactory.getInstance("EC")
                .generatePublic(new ECPublicKeySpec(w, params.getParameterSpec(ECParameterSpec.class)));
    }

    private static boolean jdkVerify(String algorithm, PublicKey key, byte[] data, byte[] sig) throws Exception {
        Signature v = Signature.getInstance(algorithm);
        v.initVerify(key);
        v.update(data);
        return v.verify(sig);
    }

    @Test
    void aesCbcPadSinglePartAndMultiPart() throws Exception {
        byte[] expected = jdk("AES/CBC/PKCS5Padding", Cipher.ENCRYPT_MODE, IV, MESSAGE);

        session.encryptInit(CKM.CKM_AES_CBC_PAD, IV.clone(), aes);
        byte[] out = new byte[64 + 3];
        int n = session.encrypt(MESSAGE, 0, MESSAGE.length, out, 3);
        assertArrayEquals(expected, Arrays.copyOfRange(out, 3, 3 + n));

        session.encryptInit(CKM.CKM_AES_CBC_PAD, IV.clone(), aes);
        byte[] multi = new byte[64];
        int len = session.encryptUpdate(MESSAGE, 0, 20, multi, 0);
        len += session.encryptUpdate(MESSAGE, 20, MESSAGE.length - 20, multi, len);
        len += session.encryptFinal(multi, len);
        assertArrayEquals(expected, Arrays.copyOf(multi, len));

        session.decryptInit(CKM.CKM_AES_CBC_PAD, IV.clone(), aes);
        byte[] plain = new byte[64];
        int p = session.decrypt(expected, 0, expected.length, plain, 0);
        assertArrayEquals(MESSAGE, Arrays.copyOf(plain, p));

        session.decryptInit(CKM.CKM_AES_CBC_PAD, IV.clone(), aes);
        int q = session.decryptUpdate(expected, 0, 17, plain, 0);
        q += session.decryptUpdate(expected, 17, expected.length - 17, plain, q);
        q += session.decryptFinal(plain, q);
        assertArrayEquals(MESSAGE, Arrays.copyOf(plain, q));
    }

    @Test
    void aesEcbSinglePartAndMultiPart() throws Exception {
        byte[] data = bytes(32, 0x70);
        byte[] expected = jdk("AES/ECB/NoPadding", Cipher.ENCRYPT_MODE, null, data);

        session.encryptInit(CKM.CKM_AES_ECB, null, aes);
        byte[] out = new byte[32];
        assertEquals(32, session.encrypt(data, 0, 32, out, 0));
        assertArrayEquals(expected, out);

        session.encryptInit(CKM.CKM_AES_ECB, null, aes);
        byte[] multi = new byte[32];
        int len = session.encryptUpdate(data, 0, 16, multi, 0);
        len += session.encryptUpdate(data, 16, 16, multi, len);
        len += session.encryptFinal(multi, len);
        assertEquals(32, len);
        assertArrayEquals(expected, multi);

        session.decryptInit(CKM.CKM_AES_ECB, null, aes);
        byte[] plain = new byte[32];
        assertEquals(32, session.decrypt(expected, 0, 32, plain, 0));
        assertArrayEquals(data, plain);
    }

    /** Capacity 0 returns the length needed; the operation stays active for the real call. */
    @Test
    void requiredLengthThenSuccess() throws Exception {
        byte[] expected = jdk("AES/CBC/PKCS5Padding", Cipher.ENCRYPT_MODE, IV, MESSAGE);
        session.encryptInit(CKM.CKM_AES_CBC_PAD, IV.clone(), aes);
        byte[] none = new byte[5];
        int needed = session.encrypt(MESSAGE, 0, MESSAGE.length, none, none.length);
        assertTrue(needed >= expected.length, "needed " + needed);
        byte[] out = new byte[needed];
        int n = session.encrypt(MESSAGE, 0, MESSAGE.length, out, 0);
        assertArrayEquals(expected, Arrays.copyOf(out, n));
    }

    /**
     * SoftHSM2 answers an empty decryptUpdate under AES-CBC-PAD, offered no room, with a needed length of
     * 0xFFFFFFFFFFFFFFF0 (whose low 32 bits reached Java as -16): refused, never returned as a negative int.
     */
    @Test
    void neededLengthBeyondAJavaIntIsRefused() throws Exception {
        try (NativePKCS11Session own = openLoggedIn()) {
            own.decryptInit(CKM.CKM_AES_CBC_PAD, IV.clone(), aes);
            byte[] none = new byte[0];
            PKCS11Exception e = assertThrows(PKCS11Exception.class, () -> own.decryptUpdate(none, 0, 0, none, 0));
            assertEquals("decryptUpdate: the module asked for 18446744073709551600 bytes, more than a Java array holds",
                    e.getMessage());
        }
    }

    @Test
    void sha256SinglePartAndMultiPart() throws Exception {
        byte[] expected = MessageDigest.getInstance("SHA-256").digest(MESSAGE);
        session.digestInit(CKM.CKM_SHA256, null);
        byte[] out = new byte[40];
        assertEquals(32, session.digest(MESSAGE, 0, MESSAGE.length, out, 8));
        assertArrayEquals(expected, Arrays.copyOfRange(out, 8, 40));

        session.digestInit(CKM.CKM_SHA256, null);
        session.digestUpdate(MESSAGE, 0, 10);
        session.digestUpdate(MESSAGE, 10, MESSAGE.length - 10);
        byte[] multi = new byte[32];
        assertEquals(32, session.digestFinal(multi, 0));
        assertArrayEquals(expected, multi);
    }

    @Test
    void rsaSignAndVerify() throws Exception {
        NativePKCS11Object priv = find(session, CKO.CKO_PRIVATE_KEY, RSA_LABEL);
        NativePKCS11Object pub = find(session, CKO.CKO_PUBLIC_KEY, RSA_LABEL);
        PublicKey jdkKey = rsaPublic(pub);

        session.signInit(CKM.CKM_SHA256_RSA_PKCS, null, priv);
        byte[] sig = new byte[256];
        assertEquals(256, session.sign(MESSAGE, 0, MESSAGE.length, sig, 0));
        assertTrue(jdkVerify("SHA256withRSA", jdkKey, MESSAGE, sig));

        session.signInit(CKM.CKM_SHA256_RSA_PKCS, null, priv);
        session.signUpdate(MESSAGE, 0, 7);
        session.signUpdate(MESSAGE, 7, MESSAGE.length - 7);
        byte[] multi = new byte[256];
        assertEquals(256, session.signFinal(multi, 0));
        assertArrayEquals(sig, multi, "PKCS #1 v1.5 signatures are deterministic");

        session.verifyInit(CKM.CKM_SHA256_RSA_PKCS, null, pub);
        assertTrue(session.verify(MESSAGE, 0, MESSAGE.length, sig, 0, sig.length));
        session.verifyInit(CKM.CKM_SHA256_RSA_PKCS, null, pub);
        session.verifyUpdate(MESSAGE, 0, 30);
        session.verifyUpdate(MESSAGE, 30, MESSAGE.length - 30);
        assertTrue(session.verifyFinal(sig, 0, sig.length));

        byte[] bad = sig.clone();
        bad[100] ^= 1;
        session.verifyInit(CKM.CKM_SHA256_RSA_PKCS, null, pub);
        assertFalse(session.verify(MESSAGE, 0, MESSAGE.length, bad, 0, bad.length));
        session.verifyInit(CKM.CKM_SHA256_RSA_PKCS, null, pub);
        session.verifyUpdate(MESSAGE, 0, MESSAGE.length);
        assertFalse(session.verifyFinal(bad, 0, bad.length));
    }

    @Test
    void ecdsaSignAndVerify() throws Exception {
        NativePKCS11Object priv = find(session, CKO.CKO_PRIVATE_KEY, EC_LABEL);
        NativePKCS11Object pub = find(session, CKO.CKO_PUBLIC_KEY, EC_LABEL);
        PublicKey jdkKey = ecPublic(pub);
        byte[] hash = MessageDigest.getInstance("SHA-256").digest(MESSAGE);

        session.signInit(CKM.CKM_ECDSA, null, priv);
        byte[] sig = new byte[64];
        assertEquals(64, session.sign(hash, 0, hash.length, sig, 0));
        assertTrue(jdkVerify("SHA256withECDSAinP1363Format", jdkKey, MESSAGE, sig));

        session.verifyInit(CKM.CKM_ECDSA, null, pub);
        assertTrue(session.verify(hash, 0, hash.length, sig, 0, sig.length));
        byte[] bad = sig.clone();
        bad[10] ^= 0x40;
        session.verifyInit(CKM.CKM_ECDSA, null, pub);
        assertFalse(session.verify(hash, 0, hash.length, bad, 0, bad.length));
    }

    @Test
    void randomIntoTheMiddleOfAnArray() throws Exception {
        byte[] out = new byte[32];
        Arrays.fill(out, (byte) 0x5C);
        session.generateRandom(out, 8, 16);
        for (int i = 0; i < 8; i++) {
            assertEquals(0x5C, out[i]);
            assertEquals(0x5C, out[24 + i]);
        }
        int same = 0;
        for (int i = 8; i < 24; i++) {
            same += out[i] == 0x5C ? 1 : 0;
        }
        assertTrue(same < 16, "the middle was written");
        session.seedRandom(bytes(8, 1), 0, 8);  // SoftHSM2 accepts a seed
    }

    /** Many threads at once, each signing in its own session. */
    @Test
    void manyThreadsSignAtOnce() throws Exception {
        PublicKey jdkKey = rsaPublic(find(session, CKO.CKO_PUBLIC_KEY, RSA_LABEL));
        ExecutorService pool = Executors.newFixedThreadPool(8);
        try {
            List<Future<Boolean>> results = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                final byte[] data = ("thread " + t).getBytes(StandardCharsets.US_ASCII);
                Callable<Boolean> job = () -> {
                    NativePKCS11Session own = openLoggedIn();
                    try {
                        NativePKCS11Object priv = find(own, CKO.CKO_PRIVATE_KEY, RSA_LABEL);
                        for (int i = 0; i < 5; i++) {
                            own.signInit(CKM.CKM_SHA256_RSA_PKCS, null, priv);
                            byte[] sig = new byte[256];
                            int n = own.sign(data, 0, data.length, sig, 0);
                            if (n != 256 || !jdkVerify("SHA256withRSA", jdkKey, data, sig)) {
                                return false;
                            }
                        }
                        return true;
                    } finally {
                        own.close();
                    }
                };
                results.add(pool.submit(job));
            }
            for (Future<Boolean> r : results) {
                assertTrue(r.get());
            }
        } finally {
            pool.shutdown();
        }
    }
}

package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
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
import org.junit.jupiter.api.Test;

/**
 * One walk through everything the token offers, by 8 threads at once, each on its own session of one
 * token, every result checked.
 */
class ConcurrentWalkTest {
    static final int THREADS = 8;

    @Test
    void eightThreadsWalkTheWholeApi() throws Exception {
        NativePKCS11 module = Token.openModule();
        NativePKCS11Slot slot = Token.slot(module);
        NativePKCS11Session first = slot.openSession(KeysAttributesTest.RW, null);
        Token.login(first);
        // One RSA pair for all: generating 2048-bit keys eight times would only measure the token.
        PKCS11Object[] rsa = KeysAttributesTest.rsaPair(first, "walk-rsa");

        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        List<Future<String>> results = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            final int id = t;
            results.add(pool.submit((Callable<String>) () -> walk(slot, rsa, id)));
        }
        pool.shutdown();
        for (Future<String> f : results) {
            assertEquals("ok", f.get());
        }
        first.logout();
        first.close();
        slot.closeAllSessions();
        module.libFinalize();
        assertEquals(0, module.functionList);
    }

    private static String walk(NativePKCS11Slot slot, PKCS11Object[] rsa, int id) throws Exception {
        NativePKCS11Session s = slot.openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null);
        Token.login(s);
        byte[] message = ("message of thread " + id).getBytes(StandardCharsets.UTF_8);

        // A secret key whose value the JDK can check the ciphertext with.
        NativePKCS11Object aes = KeysAttributesTest.aesKey(s, "walk-aes-" + id, true);
        byte[] value = aes.getByteArrayAttributeValue(CKA.CKA_VALUE);
        byte[] iv = new byte[16];
        s.generateRandom(iv, 0, 16);
        s.encryptInit(CKM.CKM_AES_CBC_PAD, iv, aes);
        byte[] cipher = new byte[64];
        int n = s.encrypt(message, 0, message.length, cipher, 0);
        Cipher jdk = Cipher.getInstance("AES/CBC/PKCS5Padding");
        jdk.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(value, "AES"), new IvParameterSpec(iv));
        assertArrayEquals(jdk.doFinal(message), Arrays.copyOf(cipher, n));
        s.decryptInit(CKM.CKM_AES_CBC_PAD, iv, aes);
        byte[] plain = new byte[64];
        int m = s.decrypt(cipher, 0, n, plain, 0);
        assertArrayEquals(message, Arrays.copyOf(plain, m));

        // Digest, single-part against the JDK.
        s.digestInit(CKM.CKM_SHA256, null);
        byte[] digest = new byte[32];
        assertEquals(32, s.digest(message, 0, message.length, digest, 0));
        assertArrayEquals(MessageDigest.getInstance("SHA-256").digest(message), digest);

        // Signatures: RSA multi-part, ECDSA over the digest.
        s.signInit(CKM.CKM_SHA256_RSA_PKCS, null, rsa[1]);
        s.signUpdate(message, 0, message.length);
        byte[] signature = new byte[256];
        int sl = s.signFinal(signature, 0);
        s.verifyInit(CKM.CKM_SHA256_RSA_PKCS, null, rsa[0]);
        assertTrue(s.verify(message, 0, message.length, signature, 0, sl));
        signature[0] ^= 1;
        s.verifyInit(CKM.CKM_SHA256_RSA_PKCS, null, rsa[0]);
        assertFalse(s.verify(message, 0, message.length, signature, 0, sl));
        PKCS11Object[] ec = KeysAttributesTest.ecPair(s, "walk-ec-" + id);
        s.signInit(CKM.CKM_ECDSA, null, ec[1]);
        byte[] ecSignature = new byte[64];
        int el = s.sign(digest, 0, digest.length, ecSignature, 0);
        s.verifyInit(CKM.CKM_ECDSA, null, ec[0]);
        assertTrue(s.verify(digest, 0, digest.length, ecSignature, 0, el));

        // Objects: create, find by label, read and change, destroy.
        String label = "walk-data-" + id;
        NativePKCS11Object data = s.createObject(new int[] {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_VALUE},
            new Object[] {CKO.CKO_DATA, false, label, message});
        s.findObjectsInit(new int[] {CKA.CKA_CLASS, CKA.CKA_LABEL}, new Object[] {CKO.CKO_DATA, label});
        NativePKCS11Object found = s.findObject();
        assertNull(s.findObject());
        s.findObjectsFinal();
        assertEquals(data.objectID64, found.objectID64);
        Object[] read = s.getAttributeValues(found, new int[] {CKA.CKA_LABEL, CKA.CKA_VALUE, CKA.CKA_TOKEN}, 3);
        assertEquals(label, read[0]);
        assertArrayEquals(message, (byte[]) read[1]);
        assertEquals(Boolean.FALSE, read[2]);
        found.setAttributeValue(CKA.CKA_LABEL, label + "-changed");
        assertEquals(label + "-changed", data.getStringAttributeValue(CKA.CKA_LABEL));
        found.destroy();

        byte[] random = new byte[40];
        s.generateRandom(random, 4, 32);
        assertEquals(0, random[0] | random[1] | random[2] | random[3] | random[36] | random[39]);
        s.close();
        return "ok";
    }
}

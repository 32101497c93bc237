package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PublicKey;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.Arrays;
import javax.crypto.Cipher;
import javax.crypto.KeyAgreement;
import javax.crypto.Mac;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;

/**
 * Keys of other providers imported as session objects, in a JVM of its own (it counts the token's session
 * objects): an object lives while anything of the provider uses it and goes soon after, with no later import.
 */
class ImportsTest {
    private static final byte[] DATA = "the data of the imports test".getBytes(java.nio.charset.StandardCharsets.UTF_8);
    /** Generous: the cleaner destroys the objects on its own thread, maybe under the sanitizers on 2 cores. */
    private static final long DEADLINE_MS = 10_000;

    static int sessionObjects(KryvelProvider p) throws Exception {
        return p.token().find(new int[] {CKA.CKA_TOKEN}, new Object[] {false}).size();
    }

    private static byte[] bytes(int n, int seed) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) {
            b[i] = (byte) (seed * 31 + i * 7);
        }
        return b;
    }

    @Test
    void theObjectsOfCollectedKeysGoWithoutAnotherImport() throws Exception {
        KryvelProvider p = JcaToken.provider("imports-count");
        int before = sessionObjects(p);
        for (int i = 0; i < 5000; i++) {
            Mac m = Mac.getInstance("HmacSHA256", p);
            m.init(new SecretKeySpec(bytes(32, i), "HmacSHA256"));
            m.doFinal(DATA);
        }
        System.gc();
        long end = System.nanoTime() + DEADLINE_MS * 1_000_000L;
        int now = sessionObjects(p);
        while (now > before + 100 && System.nanoTime() < end) {
            Thread.sleep(20);
            now = sessionObjects(p);
        }
        assertTrue(now <= before + 100, (now - before) + " session objects more than before");
    }

    // Each initialised with a foreign key no one else keeps.
    private static Mac mac(KryvelProvider p) throws Exception {
        Mac m = Mac.getInstance("HmacSHA256", p);
        m.init(new SecretKeySpec(bytes(32, -1), "HmacSHA256"));
        return m;
    }

    private static Cipher cipher(String provider, KryvelProvider p) throws Exception {
        Cipher c = provider == null ? Cipher.getInstance("AES/CBC/PKCS5Padding", p)
                : Cipher.getInstance("AES/CBC/PKCS5Padding", provider);
        c.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(bytes(16, -2), "AES"), new IvParameterSpec(bytes(16, -3)));
        return c;
    }

    private static Signature verifier(KryvelProvider p, byte[] encodedPublic) throws Exception {
        Signature v = Signature.getInstance("SHA256withECDSA", p);
        v.initVerify(KeyFactory.getInstance("EC", "SunEC").generatePublic(new X509EncodedKeySpec(encodedPublic)));
        return v;
    }

    /** GC rounds, each with imports of keys of their own in between. */
    private static void collectAndImport(KryvelProvider p, int round) throws Exception {
        collectAndImport(p, round, 20);
    }

    private static void collectAndImport(KryvelProvider p, int round, int rounds) throws Exception {
        for (int i = 0; i < rounds; i++) {
            System.gc();
            Mac other = Mac.getInstance("HmacSHA256", p);
            other.init(new SecretKeySpec(bytes(32, round * 100 + i), "HmacSHA256"));
            other.doFinal(DATA);
            Cipher c = Cipher.getInstance("AES/ECB/NoPadding", p);
            c.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(bytes(16, round * 100 + i), "AES"));
            c.doFinal(new byte[16]);
        }
    }

    @Test
    void operationsKeepTheirUnreferencedForeignKeys() throws Exception {
        KryvelProvider p = JcaToken.provider("imports-live");
        JcaToken.keyStore(p); // logged in, for the token key pair
        KeyPairGenerator g = KeyPairGenerator.getInstance("EC", "SunEC");
        g.initialize(new ECGenParameterSpec("secp256r1"));
        KeyPair signer = g.generateKeyPair();
        Signature s = Signature.getInstance("SHA256withECDSA", "SunEC");
        s.initSign(signer.getPrivate());
        s.update(DATA);
        byte[] sig = s.sign();
        KeyPairGenerator tg = KeyPairGenerator.getInstance("EC", p);
        tg.initialize(new ECGenParameterSpec("secp256r1"));
        KeyPair mine = tg.generateKeyPair();
        KeyPair peer = g.generateKeyPair();
        KeyAgreement jdkAgreement = KeyAgreement.getInstance("ECDH", "SunEC");
        jdkAgreement.init(peer.getPrivate());
        jdkAgreement.doPhase(KeyFactory.getInstance("EC", "SunEC").generatePublic(
                new X509EncodedKeySpec(mine.getPublic().getEncoded())), true);
        byte[] shared = jdkAgreement.generateSecret();
        byte[] peerPublic = peer.getPublic().getEncoded();

        Mac jdkMac = Mac.getInstance("HmacSHA256", "SunJCE");
        jdkMac.init(new SecretKeySpec(bytes(32, -1), "HmacSHA256"));
        byte[] macWanted = jdkMac.doFinal(DATA);
        byte[] cipherWanted = cipher("SunJCE", null).doFinal(DATA);

        Mac mac = mac(p);
        Cipher cipher = cipher(null, p);
        Signature verifier = verifier(p, signer.getPublic().getEncoded());
        KeyAgreement agreement = KeyAgreement.getInstance("ECDH", p);
        agreement.init(mine.getPrivate());
        for (int round = 0; round < 3; round++) {
            collectAndImport(p, round);
            assertArrayEquals(macWanted, mac.doFinal(DATA), "Mac, round " + round);
            assertArrayEquals(cipherWanted, cipher.doFinal(DATA), "Cipher, round " + round);
            verifier.update(DATA);
            assertTrue(verifier.verify(sig), "Signature, round " + round);
            PublicKey other = KeyFactory.getInstance("EC", "SunEC").generatePublic(new X509EncodedKeySpec(peerPublic));
            agreement.doPhase(other, true);
            assertTrue(Arrays.equals(shared, agreement.generateSecret()), "KeyAgreement, round " + round);
        }
    }

    /**
     * Threads that each keep a GCM cipher and a MAC over foreign keys they drop at once, while others import
     * and drop keys and a thread collects: every answer is SunJCE's, so no handle ever names another object
     * (or none) under an operation. Each thread keeps up to three sessions at once (its operations begun at
     * init), hence the pool of 16.
     */
    @Test
    void handlesUnderCollectionNameTheirOwnObjects() throws Exception {
        KryvelProvider p = JcaToken.provider("imports-stress", "maxSessions = 16");
        java.util.concurrent.atomic.AtomicBoolean stop = new java.util.concurrent.atomic.AtomicBoolean();
        java.util.List<Throwable> failures = java.util.Collections.synchronizedList(new java.util.ArrayList<>());
        java.util.List<Thread> threads = new java.util.ArrayList<>();
        threads.add(new Thread(() -> {
            try {
                while (!stop.get()) {
                    System.gc();
                    Thread.sleep(5);
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }));
        for (int t = 0; t < 4; t++) {
            int seed = t;
            threads.add(new Thread(() -> {
                try {
                    for (int i = 0; i < 60 && failures.isEmpty(); i++) {
                        gcmAndMacRound(p, seed * 1000 + i);
                    }
                } catch (Throwable e) {
                    failures.add(e);
                }
            }));
        }
        threads.forEach(Thread::start);
        for (int i = 1; i < threads.size(); i++) {
            threads.get(i).join();
        }
        stop.set(true);
        threads.get(0).join();
        if (!failures.isEmpty()) {
            throw new AssertionError("a wrong answer under collection", failures.get(0));
        }
    }

    private static void gcmAndMacRound(KryvelProvider p, int seed) throws Exception {
        byte[] iv = bytes(12, seed);
        Cipher enc = Cipher.getInstance("AES/GCM/NoPadding", p);
        enc.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(bytes(16, seed), "AES"),
                new javax.crypto.spec.GCMParameterSpec(128, iv));
        Mac mac = mac(p);
        collectAndImport(p, seed, 2);
        byte[] sealed = enc.doFinal(DATA);
        Cipher jdk = Cipher.getInstance("AES/GCM/NoPadding", "SunJCE");
        jdk.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(bytes(16, seed), "AES"),
                new javax.crypto.spec.GCMParameterSpec(128, iv));
        assertArrayEquals(jdk.doFinal(DATA), sealed);
        Cipher dec = Cipher.getInstance("AES/GCM/NoPadding", p);
        dec.init(Cipher.DECRYPT_MODE, new SecretKeySpec(bytes(16, seed), "AES"),
                new javax.crypto.spec.GCMParameterSpec(128, iv));
        System.gc();
        assertArrayEquals(DATA, dec.doFinal(sealed));
        Mac jdkMac = Mac.getInstance("HmacSHA256", "SunJCE");
        jdkMac.init(new SecretKeySpec(bytes(32, -1), "HmacSHA256"));
        assertArrayEquals(jdkMac.doFinal(DATA), mac.doFinal(DATA));
    }

    private static java.util.Set<String> aliases(java.security.KeyStore ks) throws Exception {
        return new java.util.TreeSet<>(java.util.Collections.list(ks.aliases()));
    }

    /** The key store under imports: they are no entries, and one that goes while the store is read is skipped. */
    @Test
    void theKeyStoreShowsNoImportsWhileTheyComeAndGo() throws Exception {
        KryvelProvider p = JcaToken.provider("imports-store");
        java.util.Set<String> before = aliases(JcaToken.keyStore(p));
        Mac kept = mac(p);
        java.security.KeyStore ks = java.security.KeyStore.getInstance("PKCS11", p);
        ks.load(null, null);
        org.junit.jupiter.api.Assertions.assertEquals(before, aliases(ks), "a key a Mac was given is no entry");

        java.util.concurrent.atomic.AtomicBoolean stop = new java.util.concurrent.atomic.AtomicBoolean();
        java.util.concurrent.atomic.AtomicReference<Throwable> failed = new java.util.concurrent.atomic.AtomicReference<>();
        Thread churn = new Thread(() -> {
            try {
                for (int round = 0; !stop.get(); round++) {
                    collectAndImport(p, round, 1);
                }
            } catch (Throwable e) {
                failed.set(e);
            }
        });
        churn.start();
        try {
            for (int i = 0; i < 100; i++) {
                java.security.KeyStore again = java.security.KeyStore.getInstance("PKCS11", p);
                again.load(null, null);
                org.junit.jupiter.api.Assertions.assertEquals(before, aliases(again), "load " + i);
            }
        } finally {
            stop.set(true);
            churn.join();
        }
        if (failed.get() != null) {
            throw new AssertionError("the imports failed", failed.get());
        }
        kept.doFinal(DATA);
    }
}

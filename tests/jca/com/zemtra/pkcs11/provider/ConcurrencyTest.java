package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.ProviderException;
import java.security.Signature;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicInteger;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;

/** Sixteen threads on one key with a pool of four sessions; sessions of abandoned operations come back. */
class ConcurrencyTest {
    @Test
    void sixteenThreadsFourSessions() throws Exception {
        KryvelProvider p = JcaToken.provider("sixteen", "maxSessions = 4");
        AtomicInteger open = new AtomicInteger();
        AtomicInteger peak = new AtomicInteger();
        p.token().pool.openCounter = d -> peak.accumulateAndGet(open.addAndGet(d), Math::max);
        JcaToken.keyStore(p);
        KeyPair pair = KeyPairGenerator.getInstance("EC", p).generateKeyPair();
        ExecutorService pool = Executors.newFixedThreadPool(16);
        long end = System.nanoTime() + 2_000_000_000L;
        List<Future<Integer>> results = new ArrayList<>();
        for (int i = 0; i < 16; i++) {
            int n = i;
            results.add(pool.submit(() -> {
                int count = 0;
                Signature v = Signature.getInstance("SHA256withECDSA", "SunEC");
                while (System.nanoTime() < end) {
                    byte[] msg = (n + ":" + count).getBytes();
                    Signature s = Signature.getInstance("SHA256withECDSA", p);
                    s.initSign(pair.getPrivate());
                    s.update(msg);
                    byte[] sig = s.sign();
                    v.initVerify(pair.getPublic());
                    v.update(msg);
                    if (!v.verify(sig)) {
                        throw new AssertionError("signature " + count + " of thread " + n);
                    }
                    count++;
                }
                return count;
            }));
        }
        int total = 0;
        for (Future<Integer> f : results) {
            total += f.get();
        }
        pool.shutdown();
        assertTrue(total > 16, "signatures made: " + total);
        assertTrue(peak.get() <= 4, "sessions open at most: " + peak.get());
        assertTrue(p.token().pool.peakOpen() <= 4);
    }

    @Test
    void abandonedOperationsGiveTheirSessionBack() throws Exception {
        KryvelProvider p = JcaToken.provider("abandon", "maxSessions = 1", "sessionTimeout = 2");
        JcaToken.keyStore(p);
        SecretKeySpec k = new SecretKeySpec(new byte[16], "AES");
        for (int i = 0; i < 3; i++) {
            Cipher c = Cipher.getInstance("AES/CBC/NoPadding", p);
            c.init(Cipher.ENCRYPT_MODE, k);
            c.update(new byte[40]); // holds the only session, then is dropped
            c = null;
            for (int j = 0; j < 50 && p.token().pool.idleCount() == 0; j++) {
                System.gc();
                Thread.sleep(20);
            }
            assertEquals(1, p.token().pool.idleCount(), "the cleaner gave the session back");
        }
        Cipher held = Cipher.getInstance("AES/CBC/NoPadding", p);
        held.init(Cipher.ENCRYPT_MODE, k);
        held.update(new byte[40]);
        // the pool is empty while it is held: the next operation waits the timeout, then fails
        ProviderException e = assertThrows(ProviderException.class, () -> {
            Cipher c = Cipher.getInstance("AES/CBC/NoPadding", p);
            c.init(Cipher.ENCRYPT_MODE, k);
            c.update(new byte[40]);
        });
        assertTrue(e.getMessage().contains("maxSessions 1"), e.getMessage());
        held.doFinal(new byte[8]);
        Cipher after = Cipher.getInstance("AES/CBC/NoPadding", p);
        after.init(Cipher.ENCRYPT_MODE, k);
        assertEquals(48, after.doFinal(new byte[48]).length);
    }

    private interface Abandon {
        void start(KryvelProvider p, KeyPair pair) throws Exception;
    }

    @Test
    void abandonedOperationsOfEachServiceGiveTheirSessionBack() throws Exception {
        KryvelProvider p = JcaToken.provider("abandonall", "maxSessions = 1", "sessionTimeout = 2");
        JcaToken.keyStore(p);
        KeyPair pair = KeyPairGenerator.getInstance("EC", p).generateKeyPair();
        byte[] data = new byte[100_000]; // past what the services buffer: the operation runs on the token
        Abandon[] starts = {
            (q, k) -> {
                Signature s = Signature.getInstance("SHA256withECDSA", q);
                s.initSign(k.getPrivate());
                s.update(data);
            },
            (q, k) -> {
                javax.crypto.Mac m = javax.crypto.Mac.getInstance("HmacSHA256", q);
                m.init(new SecretKeySpec(new byte[32], "HmacSHA256"));
                m.update(data);
            },
            (q, k) -> java.security.MessageDigest.getInstance("SHA-256", q).update(data),
        };
        for (int i = 0; i < starts.length; i++) {
            starts[i].start(p, pair);
            assertEquals(1, p.token().pool.inUse(), "held by the dropped operation, service " + i);
            for (int j = 0; j < 50 && p.token().pool.idleCount() == 0; j++) {
                System.gc();
                Thread.sleep(20);
            }
            assertEquals(1, p.token().pool.idleCount(), "the cleaner gave the session back, service " + i);
        }
        Signature s = Signature.getInstance("SHA256withECDSA", p);
        s.initSign(pair.getPrivate());
        s.update(data);
        assertTrue(s.sign().length > 0);
    }

    @Test
    void oneKeyStoreSharedByThreadsThatReadWriteAndSign() throws Exception {
        KryvelProvider p = JcaToken.provider("sharedstore", "maxSessions = 4");
        java.security.KeyStore ks = JcaToken.keyStore(p);
        String run = Long.toString(System.nanoTime(), 36);
        ExecutorService pool = Executors.newFixedThreadPool(8);
        long end = System.nanoTime() + 1_000_000_000L;
        List<Future<Integer>> results = new ArrayList<>();
        for (int i = 0; i < 8; i++) {
            int n = i;
            results.add(pool.submit(() -> {
                int count = 0;
                KeyPair own = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
                java.security.cert.Certificate[] chain = {Certs.selfSigned(own, "CN=shared " + n + " " + run,
                        "SHA256withECDSA")};
                String alias = "shared-" + n + "-" + run;
                while (System.nanoTime() < end) {
                    if (n % 2 == 0) { // writers: their own alias, written, used and deleted
                        ks.setKeyEntry(alias, own.getPrivate(), null, chain);
                        Signature s = Signature.getInstance("SHA256withECDSA", p);
                        s.initSign((java.security.PrivateKey) ks.getKey(alias, null));
                        s.update(new byte[] {(byte) count});
                        Signature v = Signature.getInstance("SHA256withECDSA", "SunEC");
                        v.initVerify(own.getPublic());
                        v.update(new byte[] {(byte) count});
                        if (!v.verify(s.sign())) {
                            throw new AssertionError("signature " + count + " of thread " + n);
                        }
                        ks.deleteEntry(alias);
                    } else { // readers: every entry there is, while the writers change them
                        for (String a : java.util.Collections.list(ks.aliases())) {
                            ks.isKeyEntry(a);
                            ks.getCertificateChain(a);
                        }
                    }
                    count++;
                }
                return count;
            }));
        }
        for (Future<Integer> f : results) {
            assertTrue(f.get() > 0);
        }
        pool.shutdown();
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.nat.NativePKCS11;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.InvalidKeyException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.ProviderException;
import java.security.Signature;
import java.security.SignatureException;
import java.security.spec.ECGenParameterSpec;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.BooleanSupplier;
import javax.security.auth.callback.CallbackHandler;
import javax.security.auth.callback.PasswordCallback;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.condition.EnabledIfEnvironmentVariable;

/**
 * The provider on a token behind a link (scripts/remote-token.sh, p11-kit's RPC): the server killed and
 * started again while threads sign, and the link cut for a while. No wrong signature, no exception outside
 * the JCA's, and the provider serves again without a restart. The times it took are printed, not judged.
 */
@EnabledIfEnvironmentVariable(named = "KRYVEL_REMOTE_MODULE", matches = ".+")
class RemoteRecoveryTest {
    private static final String LABEL = "kryvel remote";
    private static final byte[] DATA = "signed through the link".getBytes(StandardCharsets.UTF_8);
    private boolean serverStopped;
    private boolean partitioned;

    @AfterEach
    void linkBack() throws Exception {
        if (serverStopped) {
            script("server-start");
        }
        if (partitioned) {
            script("partition", "off");
        }
    }

    static KryvelProvider provider(String name, String... extra) {
        StringBuilder sb = new StringBuilder("--name = " + name + "\nlibrary = " + System.getenv("KRYVEL_REMOTE_MODULE")
                + "\ntokenLabel = " + LABEL + "\n");
        for (String e : extra) {
            sb.append(e).append('\n');
        }
        return new KryvelProvider(sb.toString());
    }

    static char[] userPin() throws IOException {
        Properties p = new Properties();
        try (var in = Files.newBufferedReader(Path.of(System.getenv("KRYVEL_REMOTE_TOKEN"), "pins"))) {
            p.load(in);
        }
        return p.getProperty("user-pin").toCharArray();
    }

    static CallbackHandler handler(AtomicInteger asked) {
        return callbacks -> {
            asked.incrementAndGet();
            try {
                ((PasswordCallback) callbacks[0]).setPassword(userPin());
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
        };
    }

    /** Runs the arrangement's script on this run's arrangement; fails on a non-zero exit. */
    static void script(String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(System.getProperty("kryvel.remote.script"));
        command.add(args[0]);
        command.add(System.getProperty("kryvel.remote.dir"));
        command.addAll(List.of(args).subList(1, args.length));
        JcaToken.run(command, null, false, JcaToken.dir(), Map.of());
    }

    /** Waits, a bounded number of times, for a condition; false if it never held. */
    static boolean await(BooleanSupplier done, int seconds) throws InterruptedException {
        for (int i = 0; i < seconds * 20; i++) {
            if (done.getAsBoolean()) {
                return true;
            }
            Thread.sleep(50);
        }
        return done.getAsBoolean();
    }

    /**
     * Threads signing with one key until stopped, each signature checked by the JDK: the successes of each
     * thread (with the time of its last), wrong signatures, and what failed, by exception class.
     */
    static final class Signers {
        final AtomicLong[] lastGood;
        final AtomicInteger good = new AtomicInteger();
        final AtomicInteger wrong = new AtomicInteger();
        final Map<String, AtomicInteger> failures = new ConcurrentHashMap<>();
        final List<Throwable> unexpected = new java.util.concurrent.CopyOnWriteArrayList<>();
        private final List<Thread> threads = new ArrayList<>();
        private volatile boolean stop;

        Signers(KryvelProvider p, KeyPair pair, int n) {
            lastGood = new AtomicLong[n];
            for (int i = 0; i < n; i++) {
                AtomicLong last = lastGood[i] = new AtomicLong();
                Thread t = new Thread(() -> sign(p, pair, last), "signer-" + i);
                t.setDaemon(true);
                threads.add(t);
                t.start();
            }
        }

        private void sign(KryvelProvider p, KeyPair pair, AtomicLong last) {
            // bounded: the test stops the threads, and they stop by themselves after three minutes
            long end = System.nanoTime() + TimeUnit.MINUTES.toNanos(3);
            while (!stop && System.nanoTime() < end) {
                try {
                    Signature s = Signature.getInstance("SHA256withECDSA", p);
                    s.initSign(pair.getPrivate());
                    s.update(DATA);
                    byte[] sig = s.sign();
                    Signature v = Signature.getInstance("SHA256withECDSA", "SunEC");
                    v.initVerify(pair.getPublic());
                    v.update(DATA);
                    if (v.verify(sig)) {
                        good.incrementAndGet();
                        last.set(System.nanoTime());
                    } else {
                        wrong.incrementAndGet();
                    }
                } catch (ProviderException | SignatureException | InvalidKeyException e) {
                    String what = e.getClass().getSimpleName() + ": " + String.valueOf(e.getMessage()).replaceAll(
                            "0x[0-9A-Fa-f]+|[0-9]+ ms", "");
                    failures.computeIfAbsent(what.length() > 90 ? what.substring(0, 90) : what,
                            k -> new AtomicInteger()).incrementAndGet();
                    pause();
                } catch (Throwable e) {
                    unexpected.add(e);
                    pause();
                }
            }
        }

        private static void pause() {
            try {
                Thread.sleep(20);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }

        /** True once every thread signed after the time given. */
        boolean allSignedAfter(long t) {
            for (AtomicLong l : lastGood) {
                if (l.get() - t <= 0) {
                    return false;
                }
            }
            return true;
        }

        /** The first signature after the time given, in ms after it, or -1. */
        long firstAfter(long t) {
            long first = Long.MAX_VALUE;
            for (AtomicLong l : lastGood) {
                if (l.get() - t > 0) {
                    first = Math.min(first, l.get());
                }
            }
            return first == Long.MAX_VALUE ? -1 : (first - t) / 1_000_000L;
        }

        /**
         * Stops the threads, waiting a minute at most. A thread still inside a call then is reported, not
         * failed: no Java code can end a native call.
         */
        void stop() throws InterruptedException {
            stop = true;
            long end = System.nanoTime() + TimeUnit.MINUTES.toNanos(1);
            for (Thread t : threads) {
                t.join(Math.max(1, (end - System.nanoTime()) / 1_000_000L));
                if (t.isAlive()) {
                    System.out.println(t.getName() + " is still inside a call: "
                            + java.util.Arrays.toString(t.getStackTrace()));
                }
            }
        }

        void assertNoWrongResult() {
            assertEquals(0, wrong.get(), "wrong signatures");
            assertTrue(unexpected.isEmpty(), "exceptions outside the JCA's: " + unexpected);
        }
    }

    static KeyPair tokenKey(KryvelProvider p) throws Exception {
        KeyPairGenerator g = KeyPairGenerator.getInstance("EC", p);
        g.initialize(new ECGenParameterSpec("secp256r1"));
        return g.generateKeyPair();
    }

    /**
     * Run on demand only (KRYVEL_REMOTE_RESTART=1): p11-kit's client (0.24) now and then keeps calls that were
     * waiting on the connection when its server died inside for good, more often on a busy machine, and the
     * provider then rightly never finalises the module. The recovery's steps are tested on the fake.
     */
    @Test
    void aServerKilledUnderEightSigningThreadsIsServedAgainAfterItsRestart() throws Exception {
        org.junit.jupiter.api.Assumptions.assumeTrue(System.getenv("KRYVEL_REMOTE_RESTART") != null,
                "on demand (KRYVEL_REMOTE_RESTART=1): p11-kit's client now and then keeps calls for good when its "
                + "server dies");
        AtomicInteger asked = new AtomicInteger();
        KryvelProvider p = provider("restart", "maxSessions = 8", "tokenKeys = true");
        p.login(null, handler(asked));
        p.setCallbackHandler(handler(asked));
        KeyPair pair = tokenKey(p);
        // a second provider on the token: a load, a connection and a recovery of its own
        KryvelProvider q = provider("restart2");
        q.login(null, handler(asked));
        q.setCallbackHandler(handler(asked));
        NativePKCS11 before = p.token().moduleLoad();
        NativePKCS11 beforeQ = q.token().moduleLoad();

        long start = System.nanoTime();
        Signers signers = new Signers(p, pair, 8);
        try {
            assertTrue(await(() -> signers.allSignedAfter(start), 60), "every thread signs first");
            int failedBefore = signers.failures.values().stream().mapToInt(AtomicInteger::get).sum();
            script("server-stop");
            serverStopped = true;
            assertTrue(await(() -> signers.failures.values().stream().mapToInt(AtomicInteger::get).sum() > failedBefore,
                    60), "calls fail while the server is down");
            Thread.sleep(500);
            script("server-start");
            serverStopped = false;
            long back = System.nanoTime();
            assertTrue(await(() -> signers.allSignedAfter(back), 60), "every thread signs again");
            System.out.println("server restart: first signature " + signers.firstAfter(back)
                    + " ms after the server was back; failures " + signers.failures + "; logins asked " + asked.get());
        } finally {
            signers.stop();
        }
        signers.assertNoWrongResult();
        assertTrue(asked.get() >= 3, "logged in again through the callback handler: " + asked.get());
        assertEquals(0, before.functionList, "the lost load is finalised, its module table entry given back");
        assertNotSame(before, p.token().moduleLoad());

        // the second provider finds the loss at its next call and recovers its own load
        Signature s = Signature.getInstance("SHA256withECDSA", q);
        s.initSign(tokenKeyOf(q, pair));
        s.update(DATA);
        s.sign();
        assertEquals(0, beforeQ.functionList);
        assertNotSame(beforeQ, q.token().moduleLoad());
    }

    /** The token key of the pair as the other provider finds it in its key store. */
    private static java.security.PrivateKey tokenKeyOf(KryvelProvider q, KeyPair pair) throws Exception {
        java.security.KeyStore ks = java.security.KeyStore.getInstance("PKCS11", q);
        ks.load(null, null);
        byte[] id = ((P11Key) pair.getPrivate()).id;
        for (String alias : java.util.Collections.list(ks.aliases())) {
            java.security.Key k = ks.getKey(alias, null);
            if (k instanceof P11Key && java.util.Arrays.equals(((P11Key) k).id, id)
                    && k instanceof java.security.PrivateKey) {
                return (java.security.PrivateKey) k;
            }
        }
        throw new IllegalStateException("the other provider does not find the key");
    }

    /**
     * A cut link holds up the calls on its own connection only: threads waiting for a session give up after
     * sessionTimeout, a provider on a local module signs on meanwhile, and once the link is back the provider
     * serves again.
     */
    @Test
    void aPartitionHoldsUpItsOwnConnectionOnlyAndServesAgainAfterIt() throws Exception {
        KryvelProvider p = provider("partition", "maxSessions = 2", "sessionTimeout = 2000ms", "tokenKeys = true");
        p.login(null, handler(new AtomicInteger()));
        KeyPair pair = tokenKey(p);
        KryvelProvider local = JcaToken.provider("local");
        JcaToken.keyStore(local);
        KeyPair localPair = KeyPairGenerator.getInstance("EC", local).generateKeyPair();

        long start = System.nanoTime();
        Signers remote = new Signers(p, pair, 4);
        Signers beside = new Signers(local, localPair, 1);
        try {
            assertTrue(await(() -> remote.allSignedAfter(start) && beside.allSignedAfter(start), 60), "all sign first");
            script("partition", "on");
            partitioned = true;
            long cut = System.nanoTime();
            int localBefore = beside.good.get();
            Thread.sleep(10_000);
            int localDuring = beside.good.get() - localBefore;
            script("partition", "off");
            partitioned = false;
            long back = System.nanoTime();
            assertTrue(await(() -> remote.allSignedAfter(back), 90), "every thread signs again");
            System.out.println("partition: " + localDuring + " local signatures during it; first remote signature "
                    + remote.firstAfter(back) + " ms after the link was back; failures " + remote.failures
                    + "; cut for " + (back - cut) / 1_000_000L + " ms");
            assertTrue(localDuring > 0, "the local provider signs while the link is cut");
            // the threads without a session gave up after sessionTimeout; nothing else failed
            assertTrue(remote.failures.keySet().stream().anyMatch(k -> k.contains("no session free within")),
                    "waits for a session end: " + remote.failures);
            assertTrue(remote.failures.keySet().stream().allMatch(k -> k.contains("no session free within")),
                    "only waits for a session fail: " + remote.failures);
        } finally {
            remote.stop();
            beside.stop();
        }
        remote.assertNoWrongResult();
        beside.assertNoWrongResult();
    }
}

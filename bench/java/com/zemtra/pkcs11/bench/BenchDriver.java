package com.zemtra.pkcs11.bench;

import static com.zemtra.pkcs11.CKA.*;
import static com.zemtra.pkcs11.CKF.CKF_RW_SESSION;
import static com.zemtra.pkcs11.CKF.CKF_SERIAL_SESSION;
import static com.zemtra.pkcs11.CKF.CKF_TOKEN_INITIALIZED;
import static com.zemtra.pkcs11.CKM.*;
import static com.zemtra.pkcs11.CKO.CKO_DATA;
import static com.zemtra.pkcs11.CKR.CKR_USER_ALREADY_LOGGED_IN;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicReference;

/**
 * The Java side of the benchmark: the operations of cbench, each made through the library's classes.
 *
 * <pre>BenchDriver MODULE NAME [--ops a,b] [--threads 1,8] [--tput-ops a,b] [--warm MS] [--round MS]
 *             [--rounds N] [--tput-ms MS] [--smoke] [--floor LIBRARY]</pre>
 *
 * With {@code --floor}, the bare JNI calls under random32, digest64, sign_rsa, sign_ec, getattr8 and find
 * (bench/floor.cpp) are measured too: with the native walk (floor_, floor_exact_) and on the fast path
 * (floor_fast_: the walk in Java, natives on handles).
 *
 * The user PIN comes from the environment variable BENCH_PIN (unset: no login). Prints
 * "RESULT kryvel NAME OP NS" and "TPUT kryvel NAME OP THREADS OPS_PER_S".
 */
public final class BenchDriver {
    private static final int MIB = 1 << 20;
    private static final byte[] IN_1M = new byte[MIB];
    private static final byte[] VALUE_32 = new byte[32];

    private static NativePKCS11Slot slot;
    private static NativePKCS11Object rsaPub;
    private static NativePKCS11Object rsaPriv;
    private static NativePKCS11Object ecPriv;
    private static NativePKCS11Object aesKey;

    private static final int[] FIND_TYPES = {CKA_LABEL};
    private static final Object[] FIND_VALUES = {"benchaes"};
    private static final int[] CREATE_TYPES = {CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_LABEL, CKA_APPLICATION,
        CKA_VALUE};
    private static final Object[] CREATE_VALUES = {CKO_DATA, false, false, "benchobj", "kryvel", VALUE_32};
    private static final int[] KEY_TYPES = {CKA_TOKEN, CKA_ENCRYPT, CKA_VALUE_LEN, CKA_LABEL};
    private static final Object[] KEY_VALUES = {false, true, 32, "benchaes"};
    private static final int[] READ_TYPES = {CKA_CLASS, CKA_KEY_TYPE, CKA_TOKEN, CKA_PRIVATE, CKA_SENSITIVE,
        CKA_SIGN, CKA_DECRYPT, CKA_MODIFIABLE};

    private BenchDriver() {
    }

    /** What one thread works with. */
    private static final class Ctx {
        final NativePKCS11Session s;
        final byte[] rnd = new byte[32];
        final byte[] dig = new byte[64];
        final byte[] sig = new byte[512];
        final byte[] data64 = new byte[64];
        final byte[] iv = new byte[16];
        final byte[] out1m = new byte[MIB];
        long sink;

        Ctx(NativePKCS11Session s) {
            this.s = s;
            for (int i = 0; i < 64; i++) {
                data64[i] = (byte) i;
            }
        }
    }

    private interface Op {
        void run(Ctx c) throws PKCS11Exception;
    }

    private static Op op(String name) {
        // floor_exact_X: the floor of X with the exact-class walk; floor_fast_X: on the fast path.
        if (name.startsWith("floor_") && !name.startsWith("floor_fast_")) {
            final boolean exact = name.startsWith("floor_exact_");
            Floor.exactWalk(exact);
            if (exact) name = "floor_" + name.substring("floor_exact_".length());
        }
        switch (name) {
            case "random32":
                return c -> c.s.generateRandom(c.rnd, 0, 32);
            case "digest64":
                return c -> {
                    c.s.digestInit(CKM_SHA256, null);
                    c.sink += c.s.digest(c.data64, 0, 64, c.dig, 0);
                };
            case "getattr8":
                return c -> c.sink += c.s.getByteArrayAttributeValue(rsaPub, CKA_LABEL).length;
            case "getattrs8":
                return c -> c.sink += c.s.getAttributeValues(rsaPriv, READ_TYPES, READ_TYPES.length).length;
            case "find":
                return c -> {
                    c.s.findObjectsInit(FIND_TYPES, FIND_VALUES);
                    c.sink += c.s.findObject() == null ? 0 : 1;
                    c.s.findObjectsFinal();
                };
            case "sign_rsa":
                return c -> {
                    c.s.signInit(CKM_SHA256_RSA_PKCS, null, rsaPriv);
                    c.sink += c.s.sign(c.data64, 0, 64, c.sig, 0);
                };
            case "sign_ec":
                return c -> {
                    c.s.signInit(CKM_ECDSA, null, ecPriv);
                    c.sink += c.s.sign(c.data64, 0, 64, c.sig, 0);
                };
            case "aescbc_1m":
                return c -> {
                    c.s.encryptInit(CKM_AES_CBC, c.iv, aesKey);
                    c.sink += c.s.encrypt(IN_1M, 0, MIB, c.out1m, 0);
                };
            case "create6":
                return c -> c.s.destroyObject(c.s.createObject(CREATE_TYPES, CREATE_VALUES));
            case "genkey":
                return c -> c.s.destroyObject(c.s.generateKey(CKM_AES_KEY_GEN, null, KEY_TYPES, KEY_VALUES));
            case "floor_call":
                return c -> c.sink += Floor.empty(c.s, c.rnd, 0, 32);
            case "floor_random32":
                return c -> c.sink += Floor.random(c.s, c.rnd, 0, 32);
            case "floor_digest64":
                return c -> c.sink += Floor.digest(c.s, c.data64, c.dig);
            case "floor_sign_rsa":
                return c -> c.sink += Floor.sign(c.s, rsaPriv, c.data64, c.sig);
            case "floor_sign_ec":
                return c -> c.sink += Floor.sign(c.s, ecPriv, c.data64, c.sig);
            case "floor_getattr8":
                return c -> c.sink += Floor.getattr(c.s, rsaPub).length;
            case "floor_find":
                return c -> c.sink += Floor.find(c.s, FIND_TYPES, FIND_VALUES) == null ? 0 : 1;
            case "floor_fast_random32":
                return c -> c.sink += Floor.fastRandom(Floor.functionList(c.s), c.s.sessionID64, c.rnd, 0, 32);
            case "floor_fast_digest64":
                return c -> {
                    c.sink += Floor.fastInit(Floor.functionList(c.s), c.s.sessionID64, 0);
                    c.sink += Floor.fastInOut(Floor.functionList(c.s), c.s.sessionID64, c.data64, c.dig, 32);
                };
            case "floor_fast_sign_rsa":
                return c -> fastSign(c, rsaPriv);
            case "floor_fast_sign_ec":
                return c -> fastSign(c, ecPriv);
            case "floor_fast_getattr8":
                return c -> c.sink += Floor.fastGetattr(Floor.functionList(c.s), c.s.sessionID64, rsaPub.objectID64).length;
            case "floor_fast_find":
                return c -> {
                    c.sink += Floor.fastFindInit(Floor.functionList(c.s), c.s.sessionID64, FIND_TYPES, FIND_VALUES);
                    c.sink += Floor.fastFindObject(Floor.functionList(c.s), c.s.sessionID64, c.s) == null ? 0 : 1;
                    c.sink += Floor.fastInit(Floor.functionList(c.s), c.s.sessionID64, 0);
                };
            default:
                throw new IllegalArgumentException("unknown op " + name);
        }
    }

    // The floor of signInit + sign (a 256-byte signature) on the fast path.
    private static void fastSign(Ctx c, NativePKCS11Object key) {
        c.sink += Floor.fastInit(Floor.functionList(c.s), c.s.sessionID64, key.objectID64);
        c.sink += Floor.fastInOut(Floor.functionList(c.s), c.s.sessionID64, c.data64, c.sig, 256);
    }

    private static NativePKCS11Session openSession() throws PKCS11Exception {
        return slot.openSession(CKF_SERIAL_SESSION | CKF_RW_SESSION, null);
    }

    private static void genKeys(NativePKCS11Session s) throws PKCS11Exception {
        PKCS11Object[] rsa = s.generateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN, null,
            new int[] {CKA_TOKEN, CKA_VERIFY, CKA_MODULUS_BITS, CKA_PUBLIC_EXPONENT, CKA_LABEL},
            new Object[] {false, true, 2048, new byte[] {1, 0, 1}, "benchrsa"},
            new int[] {CKA_TOKEN, CKA_PRIVATE, CKA_SENSITIVE, CKA_SIGN, CKA_LABEL},
            new Object[] {false, true, true, true, "benchrsa"});
        rsaPub = (NativePKCS11Object) rsa[0];
        rsaPriv = (NativePKCS11Object) rsa[1];
        byte[] p256 = {0x06, 0x08, 0x2a, (byte) 0x86, 0x48, (byte) 0xce, 0x3d, 0x03, 0x01, 0x07};
        ecPriv = (NativePKCS11Object) s.generateKeyPair(CKM_EC_KEY_PAIR_GEN, null,
            new int[] {CKA_TOKEN, CKA_VERIFY, CKA_EC_PARAMS, CKA_LABEL},
            new Object[] {false, true, p256, "bench_ec"},
            new int[] {CKA_TOKEN, CKA_PRIVATE, CKA_SENSITIVE, CKA_SIGN, CKA_LABEL},
            new Object[] {false, true, true, true, "bench_ec"})[1];
        aesKey = s.generateKey(CKM_AES_KEY_GEN, null,
            new int[] {CKA_TOKEN, CKA_SENSITIVE, CKA_ENCRYPT, CKA_DECRYPT, CKA_VALUE_LEN, CKA_LABEL},
            new Object[] {false, true, true, true, 32, "benchaes"});
    }

    /** Median ns/op over the rounds, after the warm-up. */
    private static double latency(Op o, Ctx c, int warmMs, int roundMs, int rounds) throws PKCS11Exception {
        long t0 = System.nanoTime();
        long it = 0;
        do {
            o.run(c);
            it++;
        } while (System.nanoTime() - t0 < warmMs * 1_000_000L);
        long n = Math.max(1, (long) (it * (roundMs * 1e6) / Math.max(1, System.nanoTime() - t0)));
        double[] r = new double[rounds];
        for (int k = 0; k < rounds; k++) {
            long a = System.nanoTime();
            for (long i = 0; i < n; i++) {
                o.run(c);
            }
            r[k] = (double) (System.nanoTime() - a) / n;
        }
        Arrays.sort(r);
        return r[rounds / 2];
    }

    private static volatile boolean stop;

    /** Ops per second summed over the threads, each on its own session. */
    private static double throughput(Op o, int threads, int ms) throws Exception {
        CyclicBarrier start = new CyclicBarrier(threads + 1);
        long[] counts = new long[threads];
        AtomicReference<Throwable> error = new AtomicReference<>();
        List<Thread> pool = new ArrayList<>();
        stop = false;
        for (int i = 0; i < threads; i++) {
            final int idx = i;
            Thread t = new Thread(() -> {
                try {
                    Ctx c = new Ctx(openSession());
                    for (int k = 0; k < 3; k++) {
                        o.run(c);
                    }
                    start.await();
                    long n = 0;
                    while (!stop) {
                        o.run(c);
                        n++;
                    }
                    counts[idx] = n;
                    c.s.close();
                } catch (Throwable e) {
                    error.compareAndSet(null, e);
                    start.reset();
                }
            });
            t.start();
            pool.add(t);
        }
        start.await();
        long t0 = System.nanoTime();
        Thread.sleep(ms);
        stop = true;
        long total = 0;
        for (int i = 0; i < threads; i++) {
            pool.get(i).join();
            total += counts[i];
        }
        double seconds = (System.nanoTime() - t0) / 1e9;
        if (error.get() != null) {
            throw new IllegalStateException("a throughput thread failed", error.get());
        }
        return total / seconds;
    }

    public static void main(String[] args) throws Exception {
        if (args.length < 2) {
            System.err.println("usage: BenchDriver MODULE NAME [options]");
            System.exit(2);
        }
        Map<String, String> opt = new HashMap<>();
        opt.put("--ops", "random32,digest64,getattr8,getattrs8,find,sign_rsa,sign_ec,aescbc_1m,create6,genkey");
        opt.put("--threads", "1,8");
        opt.put("--tput-ops", "random32,sign_rsa");
        opt.put("--warm", "1500");
        opt.put("--round", "100");
        opt.put("--rounds", "5");
        opt.put("--tput-ms", "1000");
        for (int i = 2; i < args.length; i++) {
            if (args[i].equals("--floor") && i + 1 < args.length) {
                Floor.load(args[++i]);
                opt.put("--ops", opt.get("--ops") + ",floor_call,floor_random32,floor_digest64,floor_sign_rsa,floor_sign_ec,floor_getattr8,floor_find"
                        + ",floor_exact_random32,floor_exact_digest64,floor_exact_sign_rsa,floor_exact_sign_ec"
                        + ",floor_exact_getattr8,floor_exact_find"
                        + ",floor_fast_random32,floor_fast_digest64,floor_fast_sign_rsa,floor_fast_sign_ec"
                        + ",floor_fast_getattr8,floor_fast_find");
            } else if (args[i].equals("--smoke")) {
                opt.put("--warm", "0");
                opt.put("--round", "1");
                opt.put("--rounds", "1");
                opt.put("--tput-ms", "20");
            } else if (opt.containsKey(args[i]) && i + 1 < args.length) {
                opt.put(args[i], args[++i]);
            } else {
                throw new IllegalArgumentException("unknown argument " + args[i]);
            }
        }
        String name = args[1];
        for (int i = 0; i < MIB; i++) {
            IN_1M[i] = (byte) (i * 7);
        }

        NativePKCS11 module = new NativePKCS11(args[0]);
        module.libInitialize();
        PKCS11Slot[] slots = module.getSlotList(true);
        for (PKCS11Slot candidate : slots) {
            NativePKCS11Slot ns = (NativePKCS11Slot) candidate;
            if ((ns.getTokenInfo().getFlags() & CKF_TOKEN_INITIALIZED) != 0) {
                slot = ns;
                break;
            }
        }
        if (slot == null) {
            throw new IllegalStateException("no initialised token");
        }
        NativePKCS11Session s = openSession();
        String pin = System.getenv("BENCH_PIN");
        if (pin != null) {
            try {
                s.login(false, pin);
            } catch (PKCS11Exception e) {
                if (e.getErrorCode() != CKR_USER_ALREADY_LOGGED_IN) {
                    throw e;
                }
            }
        }
        genKeys(s);

        Ctx c = new Ctx(s);
        int warm = Integer.parseInt(opt.get("--warm"));
        int round = Integer.parseInt(opt.get("--round"));
        int rounds = Integer.parseInt(opt.get("--rounds"));
        for (String o : opt.get("--ops").split(",")) {
            if (!o.isEmpty()) {
                System.out.printf("RESULT kryvel %s %s %.1f%n", name, o, latency(op(o), c, warm, round, rounds));
            }
        }
        for (String o : opt.get("--tput-ops").split(",")) {
            for (String t : opt.get("--threads").split(",")) {
                if (!o.isEmpty() && !t.isEmpty()) {
                    System.out.printf("TPUT kryvel %s %s %s %.0f%n", name, o, t,
                        throughput(op(o), Integer.parseInt(t), Integer.parseInt(opt.get("--tput-ms"))));
                }
            }
        }
        s.close();
        module.libFinalize();
    }
}

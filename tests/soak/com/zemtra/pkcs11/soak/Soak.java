package com.zemtra.pkcs11.soak;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.io.IOException;
import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyFactory;
import java.security.MessageDigest;
import java.security.PublicKey;
import java.security.Signature;
import java.security.spec.RSAPublicKeySpec;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.Random;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReferenceArray;
import java.util.concurrent.atomic.LongAdder;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * Many threads at once for a while: SoftHSM2 workers on sessions of their own running a random mix of the
 * token's operations, each result checked by the JDK's crypto and each output range between guard bytes;
 * threads loading, initialising, calling and finalising copies of the fake module; threads scribbling on the
 * arrays the workers pass in, outside the ranges passed (and all over the arrays of unchecked operations).
 * Prints a table; exits 1 on a wrong result, a changed guard byte or memory that keeps growing.
 *
 * <p>Arguments: --threads N --seconds T --token DIR --module SOFTHSM --fakes PATH[:PATH...]
 */
public final class Soak {
    private static final int GUARD = 16;
    private static final byte GUARD_BYTE = (byte) 0xA5;
    private static final byte[] IV = new byte[16];

    private static final Map<String, LongAdder> OPS = new ConcurrentHashMap<>();
    private static final Map<String, LongAdder> EXCEPTIONS = new ConcurrentHashMap<>();
    private static final Map<String, String> FIRST_WRONG = new ConcurrentHashMap<>();
    private static final LongAdder WRONG = new LongAdder();
    private static final LongAdder GUARDS = new LongAdder();
    private static final AtomicLong TOTAL = new AtomicLong();

    // Input arrays the workers pass, with their ranges, for the scribblers.
    private static final int SLOTS = 256;
    private static final AtomicReferenceArray<Lent> LENT = new AtomicReferenceArray<>(SLOTS);

    private static volatile boolean stop;

    /** An array lent to a call: the range [off, off + len) is the caller's; the rest anyone's (all if !checked). */
    record Lent(byte[] array, int off, int len, boolean checked) {
    }

    private Soak() {
    }

    public static void main(String[] args) throws Exception {
        int threads = 64;
        int seconds = 60;
        String token = null;
        String module = "/usr/lib/softhsm/libsofthsm2.so";
        String fakes = "";
        for (int i = 0; i + 1 < args.length; i += 2) {
            switch (args[i]) {
                case "--threads": threads = Integer.parseInt(args[i + 1]); break;
                case "--seconds": seconds = Integer.parseInt(args[i + 1]); break;
                case "--token": token = args[i + 1]; break;
                case "--module": module = args[i + 1]; break;
                case "--fakes": fakes = args[i + 1]; break;
                default: throw new IllegalArgumentException(args[i]);
            }
        }
        String pin = pins(token).getProperty("user-pin");

        NativePKCS11 softhsm = new NativePKCS11(module);
        softhsm.libInitialize();
        NativePKCS11Slot slot = slotOf(softhsm, "kryvel soak");

        int workers = Math.max(1, threads * 5 / 8);
        int fakeThreads = Math.max(1, threads / 8);
        int scribblers = Math.max(1, threads - workers - fakeThreads);
        String[] fakePaths = fakes.isEmpty() ? new String[0] : fakes.split(":");
        List<Thread> all = new ArrayList<>();
        for (int i = 0; i < workers; i++) {
            final long seed = i;
            all.add(new Thread(() -> worker(slot, pin, seed), "worker-" + i));
        }
        for (int i = 0; i < fakeThreads && fakePaths.length > 0; i++) {
            final int n = i;
            all.add(new Thread(() -> fakeUser(fakePaths, n), "fake-" + i));
        }
        for (int i = 0; i < scribblers; i++) {
            final long seed = 1000 + i;
            all.add(new Thread(() -> scribbler(seed), "scribbler-" + i));
        }
        long start = System.nanoTime();
        for (Thread t : all) {
            t.setDaemon(true);
            t.start();
        }
        long rssAt10 = -1;
        long deadline = start + seconds * 1_000_000_000L;
        while (System.nanoTime() < deadline) {
            Thread.sleep(200);
            if (rssAt10 < 0 && System.nanoTime() - start >= Math.min(10, seconds) * 1_000_000_000L) {
                rssAt10 = rss();
            }
        }
        stop = true;
        for (Thread t : all) {
            t.join(30_000);
        }
        double elapsed = (System.nanoTime() - start) / 1e9;
        long rssEnd = rss();
        softhsm.libFinalize();

        System.out.printf("soak: %d threads (%d SoftHSM2 workers, %d fake-module users, %d scribblers), %.1f s%n",
            threads, workers, fakeThreads, scribblers, elapsed);
        System.out.printf("%-34s %12s %10s%n", "operation", "count", "per s");
        for (Map.Entry<String, LongAdder> e : new TreeMap<>(OPS).entrySet()) {
            System.out.printf("%-34s %12d %10.0f%n", e.getKey(), e.getValue().sum(), e.getValue().sum() / elapsed);
        }
        System.out.printf("%-34s %12d %10.0f%n", "all", TOTAL.get(), TOTAL.get() / elapsed);
        System.out.printf("wrong results: %d%n", WRONG.sum());
        FIRST_WRONG.forEach((k, v) -> System.out.printf("  first wrong %s: %s%n", k, v));
        System.out.printf("guard bytes changed: %d%n", GUARDS.sum());
        System.out.println("exceptions by code:");
        for (Map.Entry<String, LongAdder> e : new TreeMap<>(EXCEPTIONS).entrySet()) {
            System.out.printf("  %-40s %10d%n", e.getKey(), e.getValue().sum());
        }
        System.out.printf("resident memory: %d MiB at 10 s, %d MiB at the end%n", rssAt10 >> 20, rssEnd >> 20);
        boolean grew = rssEnd > rssAt10 + (64L << 20);
        if (grew) {
            System.out.println("resident memory grew by more than 64 MiB");
        }
        boolean ok = WRONG.sum() == 0 && GUARDS.sum() == 0 && !grew && TOTAL.get() > 0;
        System.out.println(ok ? "soak: passed" : "soak: FAILED");
        System.exit(ok ? 0 : 1);
    }

    // --- the SoftHSM2 workers -------------------------------------------------------------------------------

    private static final class Keys {
        byte[] aesValue;
        NativePKCS11Object aes;
        byte[] hmacValue;
        NativePKCS11Object hmac;
        PKCS11Object[] rsa;
        PublicKey rsaPublic;
        PKCS11Object[] ec;
        PublicKey ecPublic;
    }

    // The DER form of the P-256 curve's name.
    private static final byte[] P256 = {0x06, 0x08, 0x2A, (byte) 0x86, 0x48, (byte) 0xCE, 0x3D, 0x03, 0x01, 0x07};

    /** The public key of a CKA_EC_POINT: 04 X Y, inside a DER OCTET STRING. */
    private static PublicKey ecPublic(byte[] point) throws Exception {
        if (point.length == 67 && point[0] == 0x04 && point[1] == 65) {
            point = Arrays.copyOfRange(point, 2, point.length);
        }
        java.security.AlgorithmParameters params = java.security.AlgorithmParameters.getInstance("EC");
        params.init(new java.security.spec.ECGenParameterSpec("secp256r1"));
        java.security.spec.ECPoint w = new java.security.spec.ECPoint(
            new BigInteger(1, Arrays.copyOfRange(point, 1, 33)), new BigInteger(1, Arrays.copyOfRange(point, 33, 65)));
        return KeyFactory.getInstance("EC").generatePublic(new java.security.spec.ECPublicKeySpec(w,
            params.getParameterSpec(java.security.spec.ECParameterSpec.class)));
    }

    private static void worker(NativePKCS11Slot slot, String pin, long seed) {
        Random r = new Random(seed);
        NativePKCS11Session s;
        Keys k = new Keys();
        try {
            s = slot.openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null);
            try {
                s.login(false, pin);
            } catch (PKCS11Exception e) {
                count(e);  // another session of the token logged the user in already
            }
            k.aesValue = random(r, 16);
            k.aes = s.createObject(new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_VALUE,
                CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT, CKA.CKA_WRAP, CKA.CKA_UNWRAP},
                new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, k.aesValue, true, true, true, true});
            k.hmacValue = random(r, 32);
            k.hmac = s.createObject(new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_VALUE,
                CKA.CKA_SIGN, CKA.CKA_VERIFY},
                new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_GENERIC_SECRET, false, k.hmacValue, true, true});
            k.rsa = s.generateKeyPair(CKM.CKM_RSA_PKCS_KEY_PAIR_GEN, null,
                new int[] {CKA.CKA_MODULUS_BITS, CKA.CKA_PUBLIC_EXPONENT, CKA.CKA_TOKEN, CKA.CKA_VERIFY},
                new Object[] {1024, BigInteger.valueOf(65537), false, true},
                new int[] {CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_SIGN, CKA.CKA_SENSITIVE},
                new Object[] {false, true, true, true});
            k.ec = s.generateKeyPair(CKM.CKM_EC_KEY_PAIR_GEN, null,
                new int[] {CKA.CKA_EC_PARAMS, CKA.CKA_TOKEN, CKA.CKA_VERIFY},
                new Object[] {P256, false, true},
                new int[] {CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_SIGN, CKA.CKA_SENSITIVE},
                new Object[] {false, true, true, true});
            k.ecPublic = ecPublic(s.getByteArrayAttributeValue(k.ec[0], CKA.CKA_EC_POINT));
            BigInteger n = s.getBigIntegerAttributeValue(k.rsa[0], CKA.CKA_MODULUS);
            BigInteger e = s.getBigIntegerAttributeValue(k.rsa[0], CKA.CKA_PUBLIC_EXPONENT);
            k.rsaPublic = KeyFactory.getInstance("RSA").generatePublic(new RSAPublicKeySpec(n, e));
        } catch (PKCS11Exception e) {
            count(e);
            return;
        } catch (Exception e) {
            wrong("set-up", e.toString());
            return;
        }
        int lentAt = (int) (seed % SLOTS);
        while (!stop) {
            String op = "?";
            try {
                switch (r.nextInt(16)) {
                    case 0: op = "encrypt AES-CBC-PAD"; aesCbcPad(s, k, r, lentAt); break;
                    case 1: op = "encrypt AES-ECB multi-part"; aesEcbMulti(s, k, r, lentAt); break;
                    case 2: op = "decrypt AES-CBC-PAD"; aesDecrypt(s, k, r, lentAt); break;
                    case 3: op = "digest SHA-256"; digest(s, r, lentAt); break;
                    case 4: op = "digest SHA-256 multi-part"; digestMulti(s, r, lentAt); break;
                    case 5: op = "sign HMAC-SHA256"; hmac(s, k, r, lentAt); break;
                    case 6: op = "sign RSA-SHA256"; rsaSign(s, k, r, lentAt); break;
                    case 7: op = "verify RSA-SHA256"; rsaVerify(s, k, r); break;
                    case 8: op = "generateRandom"; random(s, r); break;
                    case 9: op = "object create/find/read/destroy"; objects(s, r, seed); break;
                    case 10: op = "session and token info"; info(s, slot); break;
                    case 11: op = "generate, wrap, unwrap AES"; wrapUnwrap(s, k, r); break;
                    case 12: op = "sign ECDSA P-256"; ecSign(s, k, r, lentAt); break;
                    case 13: op = "object copy"; copyObject(s, r); break;
                    case 14: op = "seedRandom"; s.seedRandom(random(r, 32), 0, 32); break;
                    default: op = "unchecked, scribbled input"; unchecked(s, k, r, lentAt); break;
                }
                done(op);
            } catch (PKCS11Exception e) {
                count(e);
            } catch (Exception e) {
                wrong(op, e.toString());
            } finally {
                LENT.set(lentAt, null);
            }
        }
        try {
            s.close();
        } catch (PKCS11Exception e) {
            count(e);
        }
    }

    /** An input array with the data at a random offset, lent to the scribblers while the call runs. */
    private static int[] lend(byte[] data, Random r, int lentAt, boolean checked, byte[][] holder) {
        int before = r.nextInt(24);
        byte[] a = new byte[before + data.length + r.nextInt(24)];
        System.arraycopy(data, 0, a, before, data.length);
        holder[0] = a;
        LENT.set(lentAt, new Lent(a, before, data.length, checked));
        return new int[] {before, data.length};
    }

    /** An output array: GUARD bytes, the room, GUARD bytes. */
    private static byte[] output(int room) {
        byte[] out = new byte[GUARD + room + GUARD];
        Arrays.fill(out, GUARD_BYTE);
        return out;
    }

    /** The result at GUARD, and every byte outside it still the guard byte. */
    private static byte[] result(byte[] out, int len) {
        for (int i = 0; i < out.length; i++) {
            if ((i < GUARD || i >= GUARD + len) && out[i] != GUARD_BYTE) {
                GUARDS.increment();
                break;
            }
        }
        return Arrays.copyOfRange(out, GUARD, GUARD + len);
    }

    private static void check(String op, byte[] expected, byte[] got) {
        if (!Arrays.equals(expected, got)) {
            wrong(op, "expected " + hex(expected) + ", got " + hex(got));
        }
    }

    private static byte[] jdkAes(String transformation, int mode, byte[] key, byte[] data) throws Exception {
        Cipher c = Cipher.getInstance(transformation);
        if (transformation.contains("CBC")) {
            c.init(mode, new SecretKeySpec(key, "AES"), new IvParameterSpec(IV));
        } else {
            c.init(mode, new SecretKeySpec(key, "AES"));
        }
        return c.doFinal(data);
    }

    private static void aesCbcPad(NativePKCS11Session s, Keys k, Random r, int lentAt) throws Exception {
        byte[] data = random(r, r.nextInt(100));
        byte[][] a = new byte[1][];
        int[] range = lend(data, r, lentAt, true, a);
        s.encryptInit(CKM.CKM_AES_CBC_PAD, IV.clone(), k.aes);
        byte[] out = output(data.length + 16);
        int n = s.encrypt(a[0], range[0], range[1], out, GUARD);
        check("encrypt AES-CBC-PAD", jdkAes("AES/CBC/PKCS5Padding", Cipher.ENCRYPT_MODE, k.aesValue, data),
            result(out, n));
    }

    private static void aesEcbMulti(NativePKCS11Session s, Keys k, Random r, int lentAt) throws Exception {
        byte[] data = random(r, 16 * (1 + r.nextInt(6)));
        byte[][] a = new byte[1][];
        int[] range = lend(data, r, lentAt, true, a);
        s.encryptInit(CKM.CKM_AES_ECB, null, k.aes);
        int half = 16 * (data.length / 32);
        byte[] out = output(data.length);
        int n = s.encryptUpdate(a[0], range[0], half, out, GUARD);
        n += s.encryptUpdate(a[0], range[0] + half, data.length - half, out, GUARD + n);
        n += s.encryptFinal(out, GUARD + n);
        check("encrypt AES-ECB multi-part", jdkAes("AES/ECB/NoPadding", Cipher.ENCRYPT_MODE, k.aesValue, data),
            result(out, n));
    }

    private static void aesDecrypt(NativePKCS11Session s, Keys k, Random r, int lentAt) throws Exception {
        byte[] plain = random(r, r.nextInt(100));
        byte[] cipher = jdkAes("AES/CBC/PKCS5Padding", Cipher.ENCRYPT_MODE, k.aesValue, plain);
        byte[][] a = new byte[1][];
        int[] range = lend(cipher, r, lentAt, true, a);
        s.decryptInit(CKM.CKM_AES_CBC_PAD, IV.clone(), k.aes);
        byte[] out = output(cipher.length);
        int n = s.decrypt(a[0], range[0], range[1], out, GUARD);
        check("decrypt AES-CBC-PAD", plain, result(out, n));
    }

    private static void digest(NativePKCS11Session s, Random r, int lentAt) throws Exception {
        byte[] data = random(r, r.nextInt(300));
        byte[][] a = new byte[1][];
        int[] range = lend(data, r, lentAt, true, a);
        s.digestInit(CKM.CKM_SHA256, null);
        byte[] out = output(32);
        int n = s.digest(a[0], range[0], range[1], out, GUARD);
        check("digest SHA-256", MessageDigest.getInstance("SHA-256").digest(data), result(out, n));
    }

    private static void digestMulti(NativePKCS11Session s, Random r, int lentAt) throws Exception {
        byte[] data = random(r, r.nextInt(300));
        byte[][] a = new byte[1][];
        int[] range = lend(data, r, lentAt, true, a);
        s.digestInit(CKM.CKM_SHA256, null);
        int cut = data.length == 0 ? 0 : r.nextInt(data.length);
        s.digestUpdate(a[0], range[0], cut);
        s.digestUpdate(a[0], range[0] + cut, data.length - cut);
        byte[] out = output(32);
        int n = s.digestFinal(out, GUARD);
        check("digest SHA-256 multi-part", MessageDigest.getInstance("SHA-256").digest(data), result(out, n));
    }

    private static void hmac(NativePKCS11Session s, Keys k, Random r, int lentAt) throws Exception {
        byte[] data = random(r, r.nextInt(200));
        byte[][] a = new byte[1][];
        int[] range = lend(data, r, lentAt, true, a);
        s.signInit(CKM.CKM_SHA256_HMAC, null, k.hmac);
        byte[] out = output(32);
        int n = s.sign(a[0], range[0], range[1], out, GUARD);
        Mac mac = Mac.getInstance("HmacSHA256");
        mac.init(new SecretKeySpec(k.hmacValue, "HmacSHA256"));
        check("sign HMAC-SHA256", mac.doFinal(data), result(out, n));
    }

    private static void rsaSign(NativePKCS11Session s, Keys k, Random r, int lentAt) throws Exception {
        byte[] data = random(r, r.nextInt(200));
        byte[][] a = new byte[1][];
        int[] range = lend(data, r, lentAt, true, a);
        s.signInit(CKM.CKM_SHA256_RSA_PKCS, null, k.rsa[1]);
        byte[] out = output(128);
        int n = s.sign(a[0], range[0], range[1], out, GUARD);
        Signature v = Signature.getInstance("SHA256withRSA");
        v.initVerify(k.rsaPublic);
        v.update(data);
        if (!v.verify(result(out, n))) {
            wrong("sign RSA-SHA256", "the JDK refuses the signature");
        }
    }

    private static void rsaVerify(NativePKCS11Session s, Keys k, Random r) throws Exception {
        byte[] data = random(r, r.nextInt(200));
        s.signInit(CKM.CKM_SHA256_RSA_PKCS, null, k.rsa[1]);
        byte[] sig = new byte[128];
        s.sign(data, 0, data.length, sig, 0);
        boolean tamper = r.nextBoolean();
        if (tamper) {
            sig[r.nextInt(sig.length)] ^= 1;
        }
        s.verifyInit(CKM.CKM_SHA256_RSA_PKCS, null, k.rsa[0]);
        if (s.verify(data, 0, data.length, sig, 0, sig.length) == tamper) {
            wrong("verify RSA-SHA256", tamper ? "a changed signature verified" : "a good signature failed");
        }
    }

    private static void wrapUnwrap(NativePKCS11Session s, Keys k, Random r) throws Exception {
        NativePKCS11Object key = s.generateKey(CKM.CKM_AES_KEY_GEN, null,
            new int[] {CKA.CKA_VALUE_LEN, CKA.CKA_TOKEN, CKA.CKA_EXTRACTABLE, CKA.CKA_SENSITIVE, CKA.CKA_ENCRYPT},
            new Object[] {16 + 8 * r.nextInt(3), false, true, false, true});
        NativePKCS11Object back = null;
        try {
            byte[] value = key.getByteArrayAttributeValue(CKA.CKA_VALUE);
            byte[] out = output(value.length + 8);
            int n = s.wrapKey(CKM.CKM_AES_KEY_WRAP, null, k.aes, key, out, GUARD);
            byte[] wrapped = result(out, n);
            Cipher c = Cipher.getInstance("AESWrap");
            c.init(Cipher.WRAP_MODE, new SecretKeySpec(k.aesValue, "AES"));
            check("generate, wrap, unwrap AES", c.wrap(new SecretKeySpec(value, "AES")), wrapped);
            back = s.unwrapKey(CKM.CKM_AES_KEY_WRAP, null, k.aes, wrapped, 0, wrapped.length,
                new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_EXTRACTABLE, CKA.CKA_SENSITIVE},
                new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, true, false});
            check("generate, wrap, unwrap AES", value, back.getByteArrayAttributeValue(CKA.CKA_VALUE));
        } finally {
            key.destroy();
            if (back != null) {
                back.destroy();
            }
        }
    }

    private static void ecSign(NativePKCS11Session s, Keys k, Random r, int lentAt) throws Exception {
        // SoftHSM2 signs a hash it is given (CKM_ECDSA); the JDK hashes the data itself.
        byte[] data = random(r, r.nextInt(200));
        byte[] hash = MessageDigest.getInstance("SHA-256").digest(data);
        byte[][] a = new byte[1][];
        int[] range = lend(hash, r, lentAt, true, a);
        s.signInit(CKM.CKM_ECDSA, null, k.ec[1]);
        byte[] out = output(64);
        int n = s.sign(a[0], range[0], range[1], out, GUARD);
        Signature v = Signature.getInstance("SHA256withECDSAinP1363Format");
        v.initVerify(k.ecPublic);
        v.update(data);
        if (!v.verify(result(out, n))) {
            wrong("sign ECDSA P-256", "the JDK refuses the signature");
        }
    }

    private static void copyObject(NativePKCS11Session s, Random r) throws Exception {
        byte[] value = random(r, r.nextInt(80));
        NativePKCS11Object o = s.createObject(new int[] {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_VALUE},
            new Object[] {CKO.CKO_DATA, false, value});
        try {
            NativePKCS11Object copy = o.copy(new int[] {CKA.CKA_LABEL}, new Object[] {"copy"});
            try {
                check("object copy", value, copy.getByteArrayAttributeValue(CKA.CKA_VALUE));
                if (!"copy".equals(copy.getStringAttributeValue(CKA.CKA_LABEL))) {
                    wrong("object copy", "the copy's label differs");
                }
            } finally {
                copy.destroy();
            }
        } finally {
            o.destroy();
        }
    }

    private static void random(NativePKCS11Session s, Random r) throws PKCS11Exception {
        int len = r.nextInt(64);
        byte[] out = output(len);
        s.generateRandom(out, GUARD, len);
        result(out, len);
    }

    private static void objects(NativePKCS11Session s, Random r, long seed) throws Exception {
        String label = "soak-" + seed + "-" + r.nextInt(1000);
        byte[] value = random(r, r.nextInt(80));
        NativePKCS11Object o = s.createObject(new int[] {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_VALUE},
            new Object[] {CKO.CKO_DATA, false, label, value});
        try {
            s.findObjectsInit(new int[] {CKA.CKA_CLASS, CKA.CKA_LABEL}, new Object[] {CKO.CKO_DATA, label});
            NativePKCS11Object found;
            try {
                found = s.findObject();
            } finally {
                s.findObjectsFinal();
            }
            if (found == null || found.getObjectHandle() != o.getObjectHandle()) {
                wrong("object create/find/read/destroy", "the new object was not found");
                return;
            }
            check("object create/find/read/destroy", value, o.getByteArrayAttributeValue(CKA.CKA_VALUE));
            if (!label.equals(o.getStringAttributeValue(CKA.CKA_LABEL))) {
                wrong("object create/find/read/destroy", "label read back differs");
            }
            o.setAttributeValue(CKA.CKA_LABEL, label + "!");
            Object[] both = s.getAttributeValues(o, new int[] {CKA.CKA_LABEL, CKA.CKA_VALUE}, 2);
            if (!(label + "!").equals(both[0]) || !Arrays.equals(value, (byte[]) both[1])) {
                wrong("object create/find/read/destroy", "list read differs");
            }
        } finally {
            o.destroy();
        }
    }

    private static void info(NativePKCS11Session s, NativePKCS11Slot slot) throws PKCS11Exception {
        s.getInfo();
        slot.getTokenInfo();
        slot.getInfo();
        if (slot.getMechanismList().length == 0) {
            wrong("session and token info", "no mechanisms");
        }
    }

    /** Inputs scribbled on everywhere, to calls whose results are not checked. */
    private static void unchecked(NativePKCS11Session s, Keys k, Random r, int lentAt) throws PKCS11Exception {
        byte[] data = random(r, 16 * r.nextInt(8));
        LENT.set(lentAt, new Lent(data, 0, data.length, false));
        s.digestInit(CKM.CKM_SHA256, null);
        s.digestUpdate(data, 0, data.length);
        s.digestFinal(new byte[32], 0);
        s.encryptInit(CKM.CKM_AES_ECB, null, k.aes);
        s.encrypt(data, 0, data.length, new byte[data.length], 0);
    }

    // --- the fake-module users and the scribblers -----------------------------------------------------------

    /**
     * Loads, calls and finalises copies of the fake: odd threads initialise (the module then locks for
     * itself), even ones call without initialising (serialised).
     */
    private static void fakeUser(String[] paths, int n) {
        Random r = new Random(500 + n);
        while (!stop) {
            String path = paths[r.nextInt(paths.length)];
            try {
                NativePKCS11 m = new NativePKCS11(path);
                done("fake load");
                boolean init = (n & 1) == 1;
                if (init) {
                    m.libInitialize();
                    done("fake initialise");
                }
                try {
                    for (int i = 0; i < 20 && !stop; i++) {
                        m.getInfo();
                        PKCS11Slot[] slots = m.getSlotList(r.nextBoolean());
                        if (slots.length > 0) {
                            NativePKCS11Slot slot = (NativePKCS11Slot) slots[0];
                            slot.getTokenInfo();
                            slot.getMechanismList();
                            NativePKCS11Session s = slot.openSession(CKF.CKF_SERIAL_SESSION, null);
                            s.getInfo();
                            s.generateRandom(new byte[16], 0, 16);
                            s.findObjectsInit(new int[] {CKA.CKA_CLASS}, new Object[] {CKO.CKO_DATA});
                            s.findObject();
                            s.findObjectsFinal();
                            s.close();
                        }
                        done("fake calls");
                    }
                } finally {
                    if (init) {
                        m.libFinalize();
                        done("fake finalise");
                    }
                }
            } catch (PKCS11Exception e) {
                count(e);
            }
        }
    }

    private static void scribbler(long seed) {
        Random r = new Random(seed);
        while (!stop) {
            Lent l = LENT.get(r.nextInt(SLOTS));
            if (l == null) {
                Thread.onSpinWait();
                continue;
            }
            byte[] a = l.array();
            for (int i = 0; i < 8 && a.length > 0; i++) {
                int at = r.nextInt(a.length);
                if (!l.checked() || at < l.off() || at >= l.off() + l.len()) {
                    a[at] = (byte) r.nextInt();
                }
            }
            OPS.computeIfAbsent("scribbles", x -> new LongAdder()).increment();
        }
    }

    // --- bookkeeping ------------------------------------------------------------------------------------

    private static void done(String op) {
        OPS.computeIfAbsent(op, x -> new LongAdder()).increment();
        TOTAL.incrementAndGet();
    }

    private static void count(PKCS11Exception e) {
        String key = e.getErrorCode() != 0 ? String.format("0x%X", e.getErrorCode()) : e.getMessage();
        EXCEPTIONS.computeIfAbsent(key, x -> new LongAdder()).increment();
    }

    private static void wrong(String op, String what) {
        WRONG.increment();
        FIRST_WRONG.putIfAbsent(op, what);
    }

    private static byte[] random(Random r, int n) {
        byte[] b = new byte[n];
        r.nextBytes(b);
        return b;
    }

    private static String hex(byte[] b) {
        StringBuilder sb = new StringBuilder();
        for (byte x : b) {
            sb.append(String.format("%02x", x));
        }
        return sb.toString();
    }

    private static long rss() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
            }
        }
        return 0;
    }

    private static Properties pins(String token) throws IOException {
        Properties p = new Properties();
        try (var in = Files.newBufferedReader(Path.of(token, "pins"))) {
            p.load(in);
        }
        return p;
    }

    private static NativePKCS11Slot slotOf(NativePKCS11 m, String label) throws PKCS11Exception {
        for (PKCS11Slot s : m.getSlotList(true)) {
            if (label.equals(s.getTokenInfo().getLabel())) {
                return (NativePKCS11Slot) s;
            }
        }
        throw new IllegalStateException("no token labelled " + label);
    }
}

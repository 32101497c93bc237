package com.zemtra.pkcs11.provider;

import static com.zemtra.pkcs11.provider.SoakRun.check;
import static com.zemtra.pkcs11.provider.SoakRun.data;
import static com.zemtra.pkcs11.provider.SoakRun.pieces;
import static com.zemtra.pkcs11.provider.SoakRun.timed;

import com.zemtra.pkcs11.PKCS11Constants;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.MessageDigest;
import java.security.Provider;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.Random;
import java.util.TreeMap;
import java.util.concurrent.atomic.AtomicLong;
import javax.crypto.Cipher;
import javax.crypto.KeyAgreement;
import javax.crypto.Mac;
import javax.crypto.SecretKey;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * The provider under many threads at once on SoftHSM2: a random mix of its services with random
 * update/doFinal splits (empty ones too), key store reads and writes, operations abandoned midway and ended
 * by another init or a reset, keys of other providers made for one call and dropped at once, a thread
 * calling System.gc(). Each result is checked against the JDK's software providers; the sessions open never
 * exceed maxSessions (the token's count where it keeps one, the pool's on SoftHSM2, which keeps none); each
 * init's wait for a session is measured. Prints a table; exits 1 on a
 * wrong result, an unexpected exception, more sessions than maxSessions or a wait past sessionTimeout.
 *
 * <p>Arguments: --threads N --seconds T --token DIR --module SOFTHSM
 */
public final class JcaSoak {
    private static final String LABEL = "kryvel soak";
    private static final long TIMEOUT_MS = SoakRun.TIMEOUT_MS;
    private static final AtomicLong MAX_IN_USE = new AtomicLong();
    private static final AtomicLong MAX_ON_TOKEN = new AtomicLong();

    private static KryvelProvider p;
    private static KeyStore ks;
    private static char[] pin;
    private static KeyPair rsaToken;
    private static KeyPair ecToken;
    private static KeyPair rsaJdk;
    private static KeyPair ecJdk;

    private JcaSoak() {
    }

    public static void main(String[] args) throws Exception {
        int threads = 32;
        int seconds = 30;
        String token = null;
        String module = "/usr/lib/softhsm/libsofthsm2.so";
        for (int i = 0; i + 1 < args.length; i += 2) {
            switch (args[i]) {
                case "--threads": threads = Integer.parseInt(args[i + 1]); break;
                case "--seconds": seconds = Integer.parseInt(args[i + 1]); break;
                case "--token": token = args[i + 1]; break;
                case "--module": module = args[i + 1]; break;
                default: throw new IllegalArgumentException(args[i]);
            }
        }
        Properties pins = new Properties();
        try (var in = Files.newBufferedReader(Path.of(token).resolve("pins"))) {
            pins.load(in);
        }
        // Fewer sessions than threads, so that threads wait for each other.
        int maxSessions = Math.max(4, threads / 4);
        p = new KryvelProvider("--name = soak\nlibrary = " + module + "\ntokenLabel = \"" + LABEL + "\"\nmaxSessions = "
                + maxSessions + "\nsessionTimeout = " + TIMEOUT_MS + "ms\n");
        ks = KeyStore.getInstance("PKCS11", p);
        pin = pins.getProperty("user-pin").toCharArray();
        ks.load(null, pin);
        rsaToken = pair("RSA", p, 2048);
        ecToken = pair("EC", p, 256);
        rsaJdk = pair("RSA", Provider.class.cast(java.security.Security.getProvider("SunRsaSign")), 2048);
        ecJdk = pair("EC", java.security.Security.getProvider("SunEC"), 256);

        Map<String, SoakRun.Op> ops = new TreeMap<>();
        for (String d : List.of("SHA-1", "SHA-256", "SHA-512")) {
            ops.put("MessageDigest " + d, r -> digest(r, d));
        }
        for (String m : List.of("HmacSHA256", "HmacSHA512")) {
            ops.put("Mac " + m, r -> mac(r, m));
        }
        for (String c : List.of("AES/CBC/PKCS5Padding", "AES/CTR/NoPadding", "AES/GCM/NoPadding")) {
            ops.put("Cipher " + c, r -> cipher(r, c));
        }
        ops.put("Signature SHA256withRSA", r -> signature(r, "SHA256withRSA", rsaToken, rsaJdk, "SunRsaSign"));
        ops.put("Signature SHA256withECDSA", r -> signature(r, "SHA256withECDSA", ecToken, ecJdk, "SunEC"));
        ops.put("KeyAgreement ECDH", JcaSoak::ecdh);
        ops.put("KeyStore write+read", JcaSoak::keyStore);
        ops.put("KeyStore aliases", r -> {
            for (String a : java.util.Collections.list(ks.aliases())) {
                ks.isKeyEntry(a);
            }
        });
        // The token's own count of its sessions where it keeps one (SoftHSM2 does not: ulSessionCount is
        // unavailable there, and the pool's count of the sessions it opened stands in for it).
        boolean tokenCounts = sessionsOnToken() != PKCS11Constants.CK_UNAVAILABLE_INFORMATION;
        SoakRun.start(ops, threads, null, t -> false, () -> {
            MAX_IN_USE.accumulateAndGet(p.token().pool.inUse(), Math::max);
            if (tokenCounts) {
                MAX_ON_TOKEN.accumulateAndGet(Integer.toUnsignedLong(sessionsOnToken()), Math::max);
            }
        });
        SoakRun.sleep(seconds * 1000L);
        SoakRun.stop();

        int peak = p.token().pool.peakOpen();
        boolean ok = SoakRun.report(String.format("JCA soak: %d threads, %d s, maxSessions %d, sessionTimeout %d ms",
                threads, seconds, maxSessions, TIMEOUT_MS));
        long counted = tokenCounts ? MAX_ON_TOKEN.get() : peak;
        System.out.printf("max sessions open %d (%s; the pool's %d, in use at once %d)%n", counted,
                tokenCounts ? "the token's count" : "the token counts none, so the pool's", peak, MAX_IN_USE.get());
        boolean bad = !ok || counted > maxSessions || peak > maxSessions;
        System.out.println(bad ? "jca soak: FAILED" : "jca soak: ok");
        System.exit(bad ? 1 : 0);
    }

    /** ulSessionCount of the token's information; -1 when it is unavailable or cannot be read. */
    private static int sessionsOnToken() {
        try {
            return p.token().pool.slot().getTokenInfo().getSessionCount();
        } catch (Exception e) {
            return PKCS11Constants.CK_UNAVAILABLE_INFORMATION;
        }
    }

    private static KeyPair pair(String alg, Provider prov, int size) throws Exception {
        KeyPairGenerator g = KeyPairGenerator.getInstance(alg, prov);
        if (alg.equals("EC")) {
            g.initialize(new ECGenParameterSpec("secp256r1"));
        } else {
            g.initialize(size);
        }
        return g.generateKeyPair();
    }

    private static void digest(Random r, String alg) throws Exception {
        byte[] d = data(r);
        MessageDigest md = MessageDigest.getInstance(alg, p);
        if (r.nextInt(5) == 0) {
            md.update(data(r)); // abandoned, ended by reset
            md.reset();
        }
        for (byte[] piece : pieces(r, d)) {
            md.update(piece);
        }
        check(Arrays.equals(md.digest(), MessageDigest.getInstance(alg, "SUN").digest(d)), alg);
    }

    private static void mac(Random r, String alg) throws Exception {
        Mac m = Mac.getInstance(alg, p);
        int least = m.getMacLength(); // SoftHSM2 takes no shorter key
        byte[] key = new byte[least + r.nextInt(least)];
        r.nextBytes(key);
        byte[] d = data(r);
        if (r.nextInt(5) == 0) {
            byte[] other = new byte[least];
            r.nextBytes(other);
            timed(() -> m.init(new SecretKeySpec(other, alg)));
            m.update(data(r)); // abandoned, ended by the next init or a reset
            if (r.nextBoolean()) {
                m.reset();
            }
        }
        timed(() -> m.init(new SecretKeySpec(key, alg)));
        for (byte[] piece : pieces(r, d)) {
            m.update(piece);
        }
        Mac ref = Mac.getInstance(alg, "SunJCE");
        ref.init(new SecretKeySpec(key, alg));
        check(Arrays.equals(m.doFinal(), ref.doFinal(d)), alg);
    }

    private static void cipher(Random r, String alg) throws Exception {
        byte[] key = new byte[r.nextBoolean() ? 16 : 32];
        r.nextBytes(key);
        byte[] iv = new byte[alg.contains("GCM") ? 12 : 16];
        r.nextBytes(iv);
        var spec = alg.contains("GCM") ? new GCMParameterSpec(128, iv) : new IvParameterSpec(iv);
        byte[] d = data(r);
        boolean encrypt = r.nextBoolean();
        Cipher ref = Cipher.getInstance(alg, "SunJCE");
        ref.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(key, "AES"), spec);
        byte[] ct = ref.doFinal(d);
        byte[] in = encrypt ? d : ct;
        byte[] want = encrypt ? ct : d;
        Cipher c = Cipher.getInstance(alg, p);
        if (r.nextInt(5) == 0 && !alg.contains("GCM")) {
            timed(() -> c.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(key, "AES"), spec));
            c.update(data(r)); // abandoned, ended by the next init
        }
        int mode = encrypt ? Cipher.ENCRYPT_MODE : Cipher.DECRYPT_MODE;
        timed(() -> c.init(mode, new SecretKeySpec(key, "AES"), spec));
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        List<byte[]> ps = pieces(r, in);
        for (byte[] piece : ps) {
            byte[] o = c.update(piece);
            if (o != null) {
                out.write(o);
            }
        }
        out.write(c.doFinal());
        check(Arrays.equals(out.toByteArray(), want), alg + (encrypt ? " encrypt " : " decrypt ") + d.length);
    }

    private static void signature(Random r, String alg, KeyPair token, KeyPair jdk, String jdkName) throws Exception {
        byte[] d = data(r);
        Signature s = Signature.getInstance(alg, p);
        if (r.nextInt(5) == 0) {
            timed(() -> s.initSign(token.getPrivate()));
            s.update(data(r)); // abandoned, ended by the next init
        }
        if (r.nextBoolean()) {
            timed(() -> s.initSign(token.getPrivate()));
            for (byte[] piece : pieces(r, d)) {
                s.update(piece);
            }
            byte[] sig = s.sign();
            Signature v = Signature.getInstance(alg, jdkName);
            v.initVerify(token.getPublic());
            v.update(d);
            check(v.verify(sig), alg + " signed here");
        } else {
            Signature g = Signature.getInstance(alg, jdkName);
            g.initSign(jdk.getPrivate());
            g.update(d);
            byte[] sig = g.sign();
            boolean tamper = r.nextInt(4) == 0;
            if (tamper && d.length > 0) {
                d[0] ^= 1;
            }
            // The JDK's public key, a key of another provider, imported for this call only.
            timed(() -> s.initVerify(jdk.getPublic()));
            for (byte[] piece : pieces(r, d)) {
                s.update(piece);
            }
            boolean ok = s.verify(sig);
            check(ok == !(tamper && d.length > 0), alg + " verified here: " + ok);
        }
    }

    private static void ecdh(Random r) throws Exception {
        KeyAgreement a = KeyAgreement.getInstance("ECDH", p);
        timed(() -> a.init(ecToken.getPrivate()));
        a.doPhase(ecJdk.getPublic(), true);
        byte[] mine = a.generateSecret();
        KeyAgreement b = KeyAgreement.getInstance("ECDH", "SunEC");
        b.init(ecJdk.getPrivate());
        b.doPhase(ecToken.getPublic(), true);
        check(Arrays.equals(mine, b.generateSecret()), "ECDH");
    }

    private static void keyStore(Random r) throws Exception {
        byte[] key = new byte[32];
        r.nextBytes(key);
        String alias = "soak-" + Thread.currentThread().getName() + "-" + r.nextInt(4);
        ks.setEntry(alias, new KeyStore.SecretKeyEntry(new SecretKeySpec(key, "HmacSHA256")),
                new KeyStore.PasswordProtection(pin));
        SecretKey back = (SecretKey) ks.getKey(alias, pin);
        check(back != null, "key entry " + alias + " not found after writing it");
        Mac m = Mac.getInstance("HmacSHA256", p);
        timed(() -> m.init(back));
        byte[] d = data(r);
        Mac ref = Mac.getInstance("HmacSHA256", "SunJCE");
        ref.init(new SecretKeySpec(key, "HmacSHA256"));
        check(Arrays.equals(m.doFinal(d), ref.doFinal(d)), "HmacSHA256 of a key store entry");
        if (r.nextBoolean()) {
            ks.deleteEntry(alias);
            check(!ks.containsAlias(alias), "entry " + alias + " still there after deleting it");
        }
    }
}

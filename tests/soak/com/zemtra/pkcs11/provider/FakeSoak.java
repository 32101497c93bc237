package com.zemtra.pkcs11.provider;

import static com.zemtra.pkcs11.provider.SoakRun.check;
import static com.zemtra.pkcs11.provider.SoakRun.data;
import static com.zemtra.pkcs11.provider.SoakRun.pieces;
import static com.zemtra.pkcs11.provider.SoakRun.timed;

import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import java.io.ByteArrayOutputStream;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.KeyStoreException;
import java.security.MessageDigest;
import java.security.ProviderException;
import java.security.Signature;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.TreeMap;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * The provider's soak on the fake module while another user of the module closes its sessions under it (the
 * native test closes them, all at once or one at a time, and takes the token's count of open sessions from
 * the fake). Threads on one KryvelProvider run SHA-256 digests, HmacSHA256, SHA256withRSA verification and
 * AES-GCM with random splits, short (held in Java until the end) and past the buffer (the operation then runs
 * on the token), operations abandoned midway and ended by another init or a reset, keys of other providers
 * made for one call, and key store listings; a thread calls System.gc(). The fake's outputs are scripted, so
 * each result must be the scripted one. An operation may fail only the way the provider documents for a
 * session closed under it: a ProviderException (or the key store's KeyStoreException) caused by
 * CKR_SESSION_HANDLE_INVALID, counted apart; any other exception is a fault.
 */
public final class FakeSoak {
    /** What the native test scripts: each byte output of the fake, and the one key entry on its token. */
    static final byte DIGEST = 0x11;
    static final byte MAC = 0x22;
    static final byte SEALED = 0x33;
    static final byte OPENED = 0x44;
    static final int PLAIN_LENGTH = 32;
    static final String ENTRY = "soak key";
    /** Past the provider's buffer: the operation goes to the token, where a closed session ends it. */
    private static final int LONG = 70_000;

    private static KryvelProvider p;
    private static KeyStore ks;
    private static KeyPair rsaJdk;
    private static int threads;
    private static int maxSessions;

    private FakeSoak() {
    }

    /** Starts the soak on the module: the provider, its key store loaded, and the threads. */
    static void start(String module, int threadCount, int sessions) throws Exception {
        threads = threadCount;
        maxSessions = sessions;
        // found by its label, so that each recovery looks for the token again and replaces the slot object
        p = new KryvelProvider("--name = fakesoak\nlibrary = " + module + "\ntokenLabel = Fake Token\nmaxSessions = "
                + sessions
                + "\nsessionTimeout = " + SoakRun.TIMEOUT_MS + "ms\n");
        ks = KeyStore.getInstance("PKCS11", p);
        ks.load(null, "0000".toCharArray());
        KeyPairGenerator g = KeyPairGenerator.getInstance("RSA", "SunRsaSign");
        g.initialize(2048);
        rsaJdk = g.generateKeyPair();

        Map<String, SoakRun.Op> ops = new TreeMap<>();
        ops.put("MessageDigest SHA-256", r -> digest(r, data(r)));
        ops.put("MessageDigest SHA-256 long", r -> digest(r, new byte[LONG]));
        ops.put("Mac HmacSHA256", r -> mac(r, data(r)));
        ops.put("Mac HmacSHA256 long", r -> mac(r, new byte[LONG]));
        ops.put("Signature SHA256withRSA verify", r -> verify(r, data(r)));
        ops.put("Signature SHA256withRSA long", r -> verify(r, new byte[LONG]));
        ops.put("Cipher AES/GCM/NoPadding", FakeSoak::gcm);
        ops.put("KeyStore aliases", r -> check(Collections.list(ks.aliases()).equals(List.of(ENTRY)),
                "the key store lists " + Collections.list(ks.aliases())));
        SoakRun.start(ops, threads, "closed", FakeSoak::closedUnder);
    }

    /** Stops the threads and prints the table: true when all went well. */
    static boolean stop(int seconds) throws Exception {
        SoakRun.stop();
        boolean ok = SoakRun.report(String.format(
                "JCA soak on the fake, sessions closed under it: %d threads, %d s, maxSessions %d", threads,
                seconds, maxSessions));
        System.out.printf("max sessions open by the pool's count %d%n", p.token().pool.peakOpen());
        return ok;
    }

    /** The sessions the pool counts as open (each idle once the threads stopped). */
    static int poolOpen() {
        SessionPool pool = p.token().pool;
        synchronized (pool) { // one reading: a cleaner may take an idle session in between
            return pool.idleCount() + pool.inUse();
        }
    }

    static void close() {
        p.token().close();
    }

    /** The one way an operation may end here: its session was closed under it. */
    private static boolean closedUnder(Throwable t) {
        if (!(t instanceof ProviderException || t instanceof KeyStoreException)) {
            return false;
        }
        for (Throwable c = t.getCause(); c != null; c = c.getCause()) {
            if (c instanceof PKCS11Exception) {
                return ((PKCS11Exception) c).getErrorCode() == CKR.CKR_SESSION_HANDLE_INVALID;
            }
        }
        return false;
    }

    private static byte[] filled(int length, byte b) {
        byte[] out = new byte[length];
        Arrays.fill(out, b);
        return out;
    }

    private static void digest(Random r, byte[] d) throws Exception {
        MessageDigest md = MessageDigest.getInstance("SHA-256", p);
        if (r.nextInt(5) == 0) {
            md.update(data(r)); // abandoned, ended by reset
            md.reset();
        }
        for (byte[] piece : pieces(r, d)) {
            md.update(piece);
        }
        byte[] got = md.digest();
        check(Arrays.equals(got, filled(32, DIGEST)), "digest of " + d.length + " bytes: " + Arrays.toString(got));
    }

    private static void mac(Random r, byte[] d) throws Exception {
        Mac m = Mac.getInstance("HmacSHA256", p);
        byte[] key = new byte[32];
        r.nextBytes(key);
        if (r.nextInt(5) == 0) {
            timed(() -> m.init(new SecretKeySpec(key.clone(), "HmacSHA256")));
            m.update(data(r)); // abandoned, ended by the next init or a reset
            if (r.nextBoolean()) {
                m.reset();
            }
        }
        // a key of another provider, unreferenced once given
        timed(() -> m.init(new SecretKeySpec(key, "HmacSHA256")));
        for (byte[] piece : pieces(r, d)) {
            m.update(piece);
        }
        byte[] got = m.doFinal();
        check(Arrays.equals(got, filled(32, MAC)), "HMAC of " + d.length + " bytes: " + Arrays.toString(got));
    }

    private static void verify(Random r, byte[] d) throws Exception {
        Signature s = Signature.getInstance("SHA256withRSA", p);
        if (r.nextInt(5) == 0) {
            timed(() -> s.initVerify(rsaJdk.getPublic()));
            s.update(data(r)); // abandoned, ended by the next init
        }
        timed(() -> s.initVerify(rsaJdk.getPublic()));
        for (byte[] piece : pieces(r, d)) {
            s.update(piece);
        }
        check(s.verify(new byte[256]), "verification of " + d.length + " bytes refused");
    }

    private static void gcm(Random r) throws Exception {
        byte[] key = new byte[16];
        r.nextBytes(key);
        byte[] iv = new byte[12];
        r.nextBytes(iv);
        boolean encrypt = r.nextBoolean();
        byte[] in = new byte[encrypt ? PLAIN_LENGTH : PLAIN_LENGTH + 16];
        r.nextBytes(in);
        Cipher c = Cipher.getInstance("AES/GCM/NoPadding", p);
        int mode = encrypt ? Cipher.ENCRYPT_MODE : Cipher.DECRYPT_MODE;
        timed(() -> c.init(mode, new SecretKeySpec(key, "AES"), new GCMParameterSpec(128, iv)));
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] piece : pieces(r, in)) {
            byte[] o = c.update(piece);
            if (o != null) {
                out.write(o);
            }
        }
        out.write(c.doFinal());
        byte[] want = encrypt ? filled(PLAIN_LENGTH + 16, SEALED) : filled(PLAIN_LENGTH, OPENED);
        check(Arrays.equals(out.toByteArray(), want), (encrypt ? "encryption: " : "decryption: ")
                + Arrays.toString(out.toByteArray()));
    }
}

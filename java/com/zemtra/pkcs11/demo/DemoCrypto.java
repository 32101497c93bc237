package com.zemtra.pkcs11.demo;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKG;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CK_GCM_PARAMS;
import com.zemtra.pkcs11.CK_RSA_PKCS_PSS_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * Demonstration step for cryptographic operations: encrypts and decrypts a message with an AES session key
 * (CBC with padding, and GCM with additional authenticated data), digests it with SHA-256, signs and verifies
 * it with the token's RSA key (PKCS #1 v1.5 and PSS) and EC key (labelled {@value #RSA_LABEL} and
 * {@value #EC_LABEL}; made with {@code pkcs11-tool --keypairgen} when missing), and with an Ed25519 session
 * key pair made for the purpose.
 */
final class DemoCrypto {

    static final String RSA_LABEL = "kryvel demo rsa";
    static final String EC_LABEL = "kryvel demo ec";

    private static final byte[] MESSAGE = "Kryvel says hello to the token".getBytes(StandardCharsets.UTF_8);

    private DemoCrypto() {
    }

    static void run(NativePKCS11Session session, String userPin, PrintStream out) throws Exception {
        boolean loggedIn = Demo.loginUser(session, userPin);
        NativePKCS11Object aes = null;
        try {
            out.println("message      \"" + new String(MESSAGE, StandardCharsets.UTF_8) + "\"");
            aes = session.createObject(
                new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT,
                    CKA.CKA_VALUE},
                new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, true, true, counting(16)});
            aesRoundTrip(session, aes, out);
            aesGcmRoundTrip(session, aes, out);
            digest(session, out);
            PKCS11Object[] rsa = keyPair(session, userPin, "rsa:2048", RSA_LABEL);
            sign(session, "RSA", CKM.CKM_SHA256_RSA_PKCS, null, MESSAGE, rsa, out);
            sign(session, "RSA-PSS", CKM.CKM_SHA256_RSA_PKCS_PSS,
                new CK_RSA_PKCS_PSS_PARAMS(CKM.CKM_SHA256, CKG.CKG_MGF1_SHA256, 32), MESSAGE, rsa, out);
            // The module's ECDSA takes the hash: SoftHSM2 has no multi-part ECDSA.
            sign(session, "ECDSA", CKM.CKM_ECDSA, null, sha256(session, MESSAGE),
                keyPair(session, userPin, "EC:prime256v1", EC_LABEL), out);
            sign(session, "Ed25519", CKM.CKM_EDDSA, null, MESSAGE, ed25519(session), out);
        } finally {
            if (aes != null) {
                aes.destroy();
            }
            if (loggedIn) {
                session.logout();
            }
        }
    }

    private static void aesRoundTrip(NativePKCS11Session session, NativePKCS11Object key, PrintStream out)
            throws PKCS11Exception {
        byte[] iv = counting(16);
        session.encryptInit(CKM.CKM_AES_CBC_PAD, iv.clone(), key);
        int needed = session.encrypt(MESSAGE, 0, MESSAGE.length, new byte[0], 0);  // ask the length first
        byte[] cipher = new byte[needed];
        int n = session.encrypt(MESSAGE, 0, MESSAGE.length, cipher, 0);
        out.println("AES-CBC-PAD  " + hex(Arrays.copyOf(cipher, n)));

        session.decryptInit(CKM.CKM_AES_CBC_PAD, iv.clone(), key);
        byte[] plain = new byte[n];
        int p = session.decrypt(cipher, 0, n, plain, 0);
        out.println("decrypted    \"" + new String(plain, 0, p, StandardCharsets.UTF_8) + "\""
            + (Arrays.equals(MESSAGE, Arrays.copyOf(plain, p)) ? " (matches)" : " (DIFFERS)"));
    }

    /** GCM with a 96-bit IV, additional authenticated data and a 128-bit tag. */
    private static void aesGcmRoundTrip(NativePKCS11Session session, NativePKCS11Object key, PrintStream out)
            throws PKCS11Exception {
        CK_GCM_PARAMS gcm = new CK_GCM_PARAMS(counting(12), 96, "header".getBytes(StandardCharsets.UTF_8), 128);
        session.encryptInit(CKM.CKM_AES_GCM, gcm, key);
        byte[] cipher = new byte[MESSAGE.length + 16];
        int n = session.encrypt(MESSAGE, 0, MESSAGE.length, cipher, 0);
        out.println("AES-GCM      " + hex(Arrays.copyOf(cipher, n)) + " (" + gcm + ")");

        session.decryptInit(CKM.CKM_AES_GCM, gcm, key);
        byte[] plain = new byte[n];
        int p = session.decrypt(cipher, 0, n, plain, 0);
        out.println("decrypted    \"" + new String(plain, 0, p, StandardCharsets.UTF_8) + "\""
            + (Arrays.equals(MESSAGE, Arrays.copyOf(plain, p)) ? " (matches)" : " (DIFFERS)"));
        cipher[n - 1] ^= 1;
        session.decryptInit(CKM.CKM_AES_GCM, gcm, key);
        try {
            session.decrypt(cipher, 0, n, plain, 0);
            out.println("tampered     accepted (WRONG)");
        } catch (PKCS11Exception e) {
            out.println("tampered     refused by the token");
        }
    }

    /** An Ed25519 key pair of this session: private key first, as keyPair gives them. */
    private static PKCS11Object[] ed25519(NativePKCS11Session session) throws PKCS11Exception {
        byte[] curve = {0x06, 0x03, 0x2B, 0x65, 0x70};  // the OID 1.3.101.112
        PKCS11Object[] pair = session.generateKeyPair(CKM.CKM_EC_EDWARDS_KEY_PAIR_GEN, null,
            new int[] {CKA.CKA_TOKEN, CKA.CKA_EC_PARAMS, CKA.CKA_VERIFY}, new Object[] {false, curve, true},
            new int[] {CKA.CKA_TOKEN, CKA.CKA_SIGN}, new Object[] {false, true});
        return new PKCS11Object[] {pair[1], pair[0]};
    }

    private static void digest(NativePKCS11Session session, PrintStream out) throws PKCS11Exception {
        out.println("SHA-256      " + hex(sha256(session, MESSAGE)));
    }

    private static byte[] sha256(NativePKCS11Session session, byte[] data) throws PKCS11Exception {
        session.digestInit(CKM.CKM_SHA256, null);
        byte[] out = new byte[32];
        int n = session.digest(data, 0, data.length, out, 0);
        return Arrays.copyOf(out, n);
    }

    private static void sign(NativePKCS11Session session, String name, int mechanism, Object parameter,
            byte[] data, PKCS11Object[] pair, PrintStream out) throws PKCS11Exception {
        session.signInit(mechanism, parameter, pair[0]);
        byte[] sig = new byte[512];
        int n = session.sign(data, 0, data.length, sig, 0);
        sig = Arrays.copyOf(sig, n);
        out.println(pad(name + " sign") + n + " bytes, " + hex(Arrays.copyOf(sig, Math.min(n, 16))) + "...");

        session.verifyInit(mechanism, parameter, pair[1]);
        out.println(pad(name + " verify") + session.verify(data, 0, data.length, sig, 0, n));
        sig[n / 2] ^= 1;
        session.verifyInit(mechanism, parameter, pair[1]);
        out.println(pad(name + " tampered") + session.verify(data, 0, data.length, sig, 0, n));
    }

    /** The private and public key labelled so; made on the token when it has none. */
    private static PKCS11Object[] keyPair(NativePKCS11Session session, String userPin, String type,
            String label) throws Exception {
        NativePKCS11Object priv = find(session, CKO.CKO_PRIVATE_KEY, label);
        if (priv == null) {
            generate(userPin, type, label);
            priv = find(session, CKO.CKO_PRIVATE_KEY, label);
        }
        NativePKCS11Object pub = find(session, CKO.CKO_PUBLIC_KEY, label);
        if (priv == null || pub == null) {
            throw new IllegalStateException("no key pair labelled " + label);
        }
        return new NativePKCS11Object[] {priv, pub};
    }

    private static NativePKCS11Object find(NativePKCS11Session session, int cls, String label)
            throws PKCS11Exception {
        session.findObjectsInit(new int[] {CKA.CKA_CLASS, CKA.CKA_LABEL}, new Object[] {cls, label});
        try {
            return session.findObject();
        } finally {
            session.findObjectsFinal();
        }
    }

    /** Runs the token's own tool; the PIN reaches it through its environment, never its command line. */
    private static void generate(String userPin, String type, String label) throws IOException, InterruptedException {
        String module = System.getProperty("kryvel.demo.module", Demo.DEFAULT_MODULE);
        ProcessBuilder pb = new ProcessBuilder("pkcs11-tool", "--module", module, "--token-label", Demo.DEMO_LABEL, "--login", "--pin",
            "env:KRYVEL_DEMO_PIN", "--keypairgen", "--key-type", type, "--label", label);
        pb.environment().put("KRYVEL_DEMO_PIN", userPin);
        pb.redirectErrorStream(true);
        Process p = pb.start();
        byte[] output = p.getInputStream().readAllBytes();
        if (p.waitFor() != 0) {
            throw new IllegalStateException("pkcs11-tool --keypairgen " + type + " failed: "
                + new String(output, StandardCharsets.UTF_8).trim());
        }
    }

    private static byte[] counting(int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) {
            b[i] = (byte) i;
        }
        return b;
    }

    private static String pad(String s) {
        StringBuilder b = new StringBuilder(s);
        while (b.length() < 17) {
            b.append(' ');
        }
        return b.toString();
    }

    private static String hex(byte[] b) {
        StringBuilder s = new StringBuilder();
        for (byte x : b) {
            s.append(String.format("%02x", x & 0xFF));
        }
        return s.toString();
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.MessageDigest;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.Collections;
import java.util.regex.Pattern;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.condition.EnabledIfEnvironmentVariable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The provider through a link that adds 20 ms each way (the JCA properties name the remote token): every call
 * is at least one round trip, so the answers must stay right and the number of calls bounded. TlsTest runs
 * beside it over the same link.
 */
@EnabledIfEnvironmentVariable(named = "PKCS11SPY", matches = ".+")
class RemoteSlowLinkTest {
    private static final int ENTRIES = 100;
    private static final byte[] DATA = "through a slow link".getBytes(StandardCharsets.UTF_8);
    private static final Pattern CALL = Pattern.compile("(?m)^[0-9]+: C_");

    /** Digests, a MAC and signatures made through the link against the JDK's. */
    @ParameterizedTest
    @ValueSource(strings = {"SHA-256", "SHA-384", "HmacSHA256", "SHA256withECDSA", "SHA256withRSA", "RSA",
        "AES/ECB/NoPadding"})
    void servicesGiveTheJdksAnswers(String service) throws Exception {
        KryvelProvider p = JcaToken.shared();
        switch (service) {
        case "HmacSHA256": {
            SecretKeySpec k = new SecretKeySpec(new byte[32], service);
            Mac ours = Mac.getInstance(service, p);
            ours.init(k);
            ours.update(DATA, 0, 5);
            ours.update(DATA, 5, DATA.length - 5);
            Mac jdk = Mac.getInstance(service, "SunJCE");
            jdk.init(k);
            assertArrayEquals(jdk.doFinal(DATA), ours.doFinal());
            break;
        }
        case "SHA256withECDSA":
        case "SHA256withRSA": {
            boolean ec = service.endsWith("ECDSA");
            KeyPairGenerator g = KeyPairGenerator.getInstance(ec ? "EC" : "RSA", p);
            if (ec) {
                g.initialize(new ECGenParameterSpec("secp256r1"));
            } else {
                g.initialize(2048);
            }
            KeyPair pair = g.generateKeyPair();
            Signature s = Signature.getInstance(service, p);
            s.initSign(pair.getPrivate());
            s.update(DATA);
            byte[] sig = s.sign();
            Signature v = Signature.getInstance(service, ec ? "SunEC" : "SunRsaSign");
            v.initVerify(pair.getPublic());
            v.update(DATA);
            assertTrue(v.verify(sig));
            break;
        }
        case "RSA": {
            KeyPairGenerator g = KeyPairGenerator.getInstance("RSA", p);
            g.initialize(2048);
            KeyPair pair = g.generateKeyPair();
            Cipher jdk = Cipher.getInstance("RSA/ECB/PKCS1Padding", "SunJCE");
            jdk.init(Cipher.ENCRYPT_MODE, pair.getPublic());
            Cipher ours = Cipher.getInstance("RSA/ECB/PKCS1Padding", p);
            ours.init(Cipher.DECRYPT_MODE, pair.getPrivate());
            assertArrayEquals(DATA, ours.doFinal(jdk.doFinal(DATA)));
            break;
        }
        case "AES/ECB/NoPadding": {
            // in parts, the first shorter than a block: an update with no output yet
            SecretKeySpec k = new SecretKeySpec(new byte[32], "AES");
            byte[] plain = new byte[64];
            java.util.Arrays.fill(plain, (byte) 0x5c);
            Cipher jdk = Cipher.getInstance(service, "SunJCE");
            jdk.init(Cipher.ENCRYPT_MODE, k);
            byte[] ct = jdk.doFinal(plain);
            for (int mode : new int[] {Cipher.ENCRYPT_MODE, Cipher.DECRYPT_MODE}) {
                byte[] in = mode == Cipher.ENCRYPT_MODE ? plain : ct;
                Cipher ours = Cipher.getInstance(service, p);
                ours.init(mode, k);
                byte[] first = ours.update(in, 0, 7);
                byte[] rest = ours.doFinal(in, 7, in.length - 7);
                java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
                if (first != null) {
                    out.write(first);
                }
                out.write(rest);
                assertArrayEquals(mode == Cipher.ENCRYPT_MODE ? ct : plain, out.toByteArray(), "mode " + mode);
            }
            break;
        }
        default: {
            MessageDigest ours = MessageDigest.getInstance(service, p);
            ours.update(DATA, 0, 3);
            ours.update(DATA, 3, DATA.length - 3);
            assertArrayEquals(MessageDigest.getInstance(service, "SUN").digest(DATA), ours.digest());
        }
        }
    }

    /**
     * A key store of 100 entries loads in a bounded number of calls, counted by the call logger in front of
     * the client module: one search step and three attribute reads for each entry, and a few more.
     */
    @Test
    void aKeyStoreOfAHundredEntriesLoadsInABoundedNumberOfCalls() throws Exception {
        String run = Long.toString(System.nanoTime(), 36);
        NativePKCS11 m = new NativePKCS11(JcaToken.MODULE);
        try {
            m.libInitialize();
            NativePKCS11Session s = null;
            for (PKCS11Slot slot : m.getSlotList(true)) {
                if (JcaToken.LABEL.equals(slot.getTokenInfo().getLabel().strip())) {
                    s = ((com.zemtra.pkcs11.nat.NativePKCS11Slot) slot).openSession(
                            CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null);
                }
            }
            s.login(false, JcaToken.pin("user-pin"));
            for (int i = 0; i < ENTRIES; i++) {
                s.createObject(new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_PRIVATE,
                    CKA.CKA_LABEL, CKA.CKA_ID, CKA.CKA_VALUE, CKA.CKA_SIGN},
                    new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_GENERIC_SECRET, true, true, "many-" + run + "-" + i,
                        new byte[] {(byte) i, 7}, new byte[32], true});
            }
            s.close();
        } finally {
            m.libFinalize();
        }

        Path log = Path.of(System.getenv("PKCS11SPY_OUTPUT"));
        KryvelProvider p = new KryvelProvider("--name = counted\nlibrary = " + System.getProperty("kryvel.spy.module")
                + "\ntokenLabel = " + JcaToken.LABEL + "\n");
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        int before = calls(log);
        long start = System.nanoTime();
        ks.load(null, JcaToken.userPin());
        long ms = (System.nanoTime() - start) / 1_000_000L;
        int made = calls(log) - before;
        long mine = Collections.list(ks.aliases()).stream().filter(a -> a.startsWith("many-" + run)).count();
        System.out.println("KeyStore.load of " + ks.size() + " entries: " + made + " calls, " + ms + " ms");
        assertEquals(ENTRIES, mine);
        // a search step and three reads for each entry (the search takes one object a call)
        assertTrue(made <= 4 * ks.size() + 20, made + " calls for " + ks.size() + " entries");
    }

    private static int calls(Path log) throws Exception {
        if (!Files.exists(log)) {
            return 0;
        }
        return (int) CALL.matcher(Files.readString(log, StandardCharsets.ISO_8859_1)).results().count();
    }
}

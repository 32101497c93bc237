package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.io.IOException;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.ProviderException;
import java.security.PublicKey;
import java.security.Signature;
import java.util.concurrent.atomic.AtomicInteger;
import javax.security.auth.callback.CallbackHandler;
import javax.security.auth.callback.PasswordCallback;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

/**
 * Logins and recovery, in a JVM of their own: a wrong PIN on a token not yet logged in, sessions closed
 * under the provider by another user of the module, and logout.
 */
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class RecoveryTest {
    private static final String RUN = Long.toString(System.nanoTime(), 36);
    private static final AtomicInteger asked = new AtomicInteger();

    static CallbackHandler handler() {
        return callbacks -> {
            asked.incrementAndGet();
            try {
                ((PasswordCallback) callbacks[0]).setPassword(JcaToken.userPin());
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
        };
    }

    @Test
    @Order(1)
    void wrongPinFailsLoad() throws Exception {
        KryvelProvider p = JcaToken.provider("wrong");
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        IOException e = assertThrows(IOException.class, () -> ks.load(null, "not the PIN".toCharArray()));
        KeyStoreTest.assertWrongPin(e);
        assertFalse(p.token().loggedIn());

        // keys of other providers are imported as public session objects: usable without a login
        javax.crypto.Mac mac = javax.crypto.Mac.getInstance("HmacSHA256", p);
        mac.init(new javax.crypto.spec.SecretKeySpec(new byte[32], "HmacSHA256"));
        javax.crypto.Mac jdk = javax.crypto.Mac.getInstance("HmacSHA256", "SunJCE");
        jdk.init(new javax.crypto.spec.SecretKeySpec(new byte[32], "HmacSHA256"));
        org.junit.jupiter.api.Assertions.assertArrayEquals(jdk.doFinal(new byte[5]), mac.doFinal(new byte[5]));
    }

    @Test
    @Order(1)
    void authProviderLoginFailures() throws Exception {
        KryvelProvider p = JcaToken.provider("loginfailures");
        javax.security.auth.login.LoginException none = assertThrows(javax.security.auth.login.LoginException.class,
                () -> p.login(null, null));
        assertTrue(none.getMessage().contains("no callback handler"), none.getMessage());
        javax.security.auth.login.FailedLoginException wrong = assertThrows(
                javax.security.auth.login.FailedLoginException.class, () -> p.login(null,
                        callbacks -> ((PasswordCallback) callbacks[0]).setPassword("not the PIN".toCharArray())));
        assertEquals(com.zemtra.pkcs11.CKR.CKR_PIN_INCORRECT,
                ((com.zemtra.pkcs11.PKCS11Exception) wrong.getCause()).getErrorCode());
        assertFalse(p.token().loggedIn());
    }

    /** Closes every session of the token's slot through a peer of its own, as another user of the module. */
    static void closeAllSessions() throws Exception {
        NativePKCS11 other = new NativePKCS11(JcaToken.MODULE);
        other.libInitialize();
        try {
            for (PKCS11Slot s : other.getSlotList(true)) {
                if (JcaToken.LABEL.equals(s.getTokenInfo().getLabel())) {
                    ((NativePKCS11Slot) s).closeAllSessions();
                }
            }
        } finally {
            other.libFinalize();
        }
    }

    private static byte[] sign(KryvelProvider p, PrivateKey k) throws Exception {
        Signature s = Signature.getInstance("SHA256withECDSA", p);
        s.initSign(k);
        s.update(new byte[] {1, 2, 3});
        return s.sign();
    }

    @Test
    @Order(2)
    void closedSessionsAreReplacedAndTheLoginMadeAgain() throws Exception {
        String label = "recovery-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "77aa", "--label", label);
        KryvelProvider p = JcaToken.provider("recovery");
        p.setCallbackHandler(handler());
        p.login(null, null);
        assertEquals(1, asked.get());
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        ks.load(null, null);
        String alias = ks.containsAlias(label) ? label : label + "/77aa";
        PrivateKey k = (PrivateKey) ks.getKey(alias, null);
        PublicKey pub = java.security.KeyFactory.getInstance("EC", "SunEC").generatePublic(
                new java.security.spec.X509EncodedKeySpec(publicKeyOf(label)));
        byte[] before = sign(p, k);
        assertTrue(verify(p, pub, before), "the JDK's public key, imported as a session object");

        Thread t = new Thread(() -> {
            try {
                closeAllSessions();
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        });
        t.start();
        t.join();
        byte[] sig = sign(p, k);
        assertEquals(2, asked.get(), "logged in again through the callback handler");
        Signature v = Signature.getInstance("SHA256withECDSA", "SunEC");
        v.initVerify(pub);
        v.update(new byte[] {1, 2, 3});
        assertTrue(v.verify(sig));
        assertTrue(verify(p, pub, sig), "the imported key died with its session and is imported again");

        // without a handler the call fails, and works again once logged in
        KryvelProvider q = JcaToken.provider("nohandler");
        KeyStore qs = JcaToken.keyStore(q);
        PrivateKey qk = (PrivateKey) qs.getKey(alias, null);
        sign(q, qk);
        closeAllSessions();
        assertThrows(ProviderException.class, () -> sign(q, qk));
        q.login(null, handler());
        sign(q, qk);
    }

    private static boolean verify(KryvelProvider p, PublicKey pub, byte[] sig) throws Exception {
        Signature v = Signature.getInstance("SHA256withECDSA", p);
        v.initVerify(pub);
        v.update(new byte[] {1, 2, 3});
        return v.verify(sig);
    }

    private static byte[] publicKeyOf(String label) throws Exception {
        java.nio.file.Path out = java.nio.file.Files.createTempFile("pub", ".der");
        JcaToken.tool("--read-object", "--type", "pubkey", "--label", label, "--output-file", out.toString());
        return java.nio.file.Files.readAllBytes(out);
    }

    @Test
    @Order(3)
    void logoutHidesPrivateKeysUntilTheNextLogin() throws Exception {
        KryvelProvider p = JcaToken.provider("logout");
        KeyStore ks = JcaToken.keyStore(p);
        int loggedIn = ks.size();
        p.logout();
        assertFalse(p.token().loggedIn());
        KeyStore pub = KeyStore.getInstance("PKCS11", p);
        pub.load(null, null);
        assertTrue(pub.size() < loggedIn, "private keys hidden after logout");
        p.login(null, handler());
        KeyStore again = KeyStore.getInstance("PKCS11", p);
        again.load(null, null);
        assertEquals(loggedIn, again.size());
    }

    /** The handles of the sessions a provider opens, to ask the token which of them are open. */
    private static java.util.Set<Long> watchOpened(KryvelProvider p) {
        java.util.Set<Long> opened = java.util.concurrent.ConcurrentHashMap.newKeySet();
        java.util.function.Consumer<com.zemtra.pkcs11.nat.NativePKCS11Session> before = p.token().pool.opened;
        p.token().pool.opened = s -> {
            opened.add(s.sessionID64);
            if (before != null) {
                before.accept(s);
            }
        };
        return opened;
    }

    /** How many of these sessions the token has open (C_GetSessionInfo answers for an open one only). */
    private static int openOnToken(KryvelProvider p, java.util.Set<Long> handles) {
        int n = 0;
        for (long h : handles) {
            try {
                new com.zemtra.pkcs11.nat.NativePKCS11Session(p.token().pool.slot(), h).getInfo();
                n++;
            } catch (com.zemtra.pkcs11.PKCS11Exception e) {
                // closed
            }
        }
        return n;
    }

    /** A provider logged in, with the callback handler, and a new EC key of the token. */
    private static final class Keyed {
        final KryvelProvider p;
        final PrivateKey k;

        Keyed(KryvelProvider p, PrivateKey k) {
            this.p = p;
            this.k = k;
        }
    }

    private static Keyed keyed(String name, String id, String... config) throws Exception {
        String label = name + "-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", id, "--label", label);
        KryvelProvider p = JcaToken.provider(name, config);
        p.setCallbackHandler(handler());
        KeyStore ks = JcaToken.keyStore(p);
        return new Keyed(p, (PrivateKey) ks.getKey(ks.containsAlias(label) ? label : label + "/" + id, null));
    }

    private static Signature begun(KryvelProvider p, PrivateKey k) throws Exception {
        Signature s = Signature.getInstance("SHA256withECDSA", p);
        s.initSign(k);
        s.update(new byte[] {1, 2, 3});
        return s;
    }

    @Test
    @Order(4)
    void sessionsStayWithinMaxSessionsThroughARecovery() throws Exception {
        Keyed t = keyed("sessions", "77ab", "maxSessions = 4");
        KryvelProvider p = t.p;
        PrivateKey k = t.k;
        java.util.Set<Long> opened = watchOpened(p);
        java.util.List<Signature> out = new java.util.ArrayList<>();
        for (int i = 0; i < 3; i++) {
            out.add(begun(p, k));
        }
        sign(p, k);
        closeAllSessions();
        sign(p, k);
        for (Signature s : out) {
            s.sign(); // found closed, and made again on a fresh session
        }
        out.clear();
        for (int i = 0; i < 4; i++) {
            out.add(begun(p, k));
            assertTrue(openOnToken(p, opened) <= 4, openOnToken(p, opened) + " sessions open, maxSessions 4");
        }
        for (Signature s : out) {
            s.sign();
        }
        assertTrue(openOnToken(p, opened) <= 4, openOnToken(p, opened) + " sessions open, maxSessions 4");
    }

    @Test
    @Order(4)
    void aFreshSessionIsLoggedInAgainAndAMultiPartDigestRecovers() throws Exception {
        Keyed t = keyed("fresh", "77ac");
        KryvelProvider p = t.p;
        PrivateKey k = t.k;
        // every session the provider has is out: the next call opens a fresh one, which comes back public
        Signature out = begun(p, k);
        closeAllSessions();
        sign(p, k);
        out.sign();

        byte[] data = new byte[200_000];
        byte[] wanted = java.security.MessageDigest.getInstance("SHA-256", "SUN").digest(data);
        java.security.MessageDigest.getInstance("SHA-256", p).digest(data); // a session left idle
        closeAllSessions();
        org.junit.jupiter.api.Assertions.assertArrayEquals(wanted,
                java.security.MessageDigest.getInstance("SHA-256", p).digest(data));
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.ProviderException;
import java.security.PublicKey;
import java.security.Signature;
import java.security.cert.X509Certificate;
import java.security.spec.X509EncodedKeySpec;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import javax.security.auth.callback.PasswordCallback;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * A key that needs its PIN for every use (CKA_ALWAYS_AUTHENTICATE, made by pkcs11-tool --always-auth):
 * each signature logs in context-specifically, with getKey's password, the callback handler, or the login
 * PIN under contextPin = userPin (how jarsigner signs with it).
 */
class AlwaysAuthTest {
    private static final String RUN = Long.toString(System.nanoTime(), 36);
    private static final String LABEL = "always-" + RUN;
    private static PublicKey pub;

    @BeforeAll
    static void setUp() throws Exception {
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--always-auth", "--id", "a1a1", "--label",
                LABEL);
        Path out = Files.createTempFile("pub", ".der");
        JcaToken.tool("--read-object", "--type", "pubkey", "--label", LABEL, "--output-file", out.toString());
        pub = KeyFactory.getInstance("EC", "SunEC").generatePublic(new X509EncodedKeySpec(Files.readAllBytes(out)));
    }

    private static String alias(KeyStore ks) throws Exception {
        return ks.containsAlias(LABEL) ? LABEL : LABEL + "/a1a1";
    }

    private static void signTwiceAndVerify(KryvelProvider p, PrivateKey k) throws Exception {
        for (int i = 0; i < 2; i++) {
            Signature s = Signature.getInstance("SHA256withECDSA", p);
            s.initSign(k);
            s.update(new byte[] {(byte) i});
            byte[] sig = s.sign();
            Signature v = Signature.getInstance("SHA256withECDSA", "SunEC");
            v.initVerify(pub);
            v.update(new byte[] {(byte) i});
            assertTrue(v.verify(sig));
        }
    }

    @Test
    void thePasswordGivenToGetKey() throws Exception {
        KryvelProvider p = JcaToken.provider("aa-password");
        KeyStore ks = JcaToken.keyStore(p);
        PrivateKey k = (PrivateKey) ks.getKey(alias(ks), JcaToken.userPin());
        signTwiceAndVerify(p, k);
        ((P11Key) k).destroy();
        ProviderException e = assertThrows(ProviderException.class, () -> signTwiceAndVerify(p, k),
                "the password is gone with destroy()");
        assertTrue(e.getMessage().contains("needs its PIN"), e.getMessage());
    }

    @Test
    void theCallbackHandler() throws Exception {
        KryvelProvider p = JcaToken.provider("aa-handler");
        KeyStore ks = JcaToken.keyStore(p);
        AtomicInteger asked = new AtomicInteger();
        p.setCallbackHandler(callbacks -> {
            asked.incrementAndGet();
            try {
                ((PasswordCallback) callbacks[0]).setPassword(JcaToken.userPin());
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
        });
        signTwiceAndVerify(p, (PrivateKey) ks.getKey(alias(ks), null));
        assertEquals(2, asked.get(), "asked once per signature");
    }

    @Test
    void jarsignerWithContextPinUserPin() throws Exception {
        // the key's certificate, signed by the key itself, written beside it by pkcs11-tool
        KryvelProvider p = JcaToken.provider("aa-cert");
        KeyStore ks = JcaToken.keyStore(p);
        PrivateKey k = (PrivateKey) ks.getKey(alias(ks), JcaToken.userPin());
        X509Certificate cert = Certs.selfSignedWith(new KeyPair(pub, k), "CN=" + LABEL, "SHA256withECDSA", p);
        Path der = Files.createTempFile("cert", ".der");
        Files.write(der, cert.getEncoded());
        JcaToken.tool("--write-object", der.toString(), "--type", "cert", "--id", "a1a1", "--label", LABEL);

        Path work = Files.createDirectories(Path.of(System.getProperty("kryvel.work",
                System.getProperty("java.io.tmpdir"))));
        Path cfg = work.resolve("contextpin.cfg");
        Files.writeString(cfg, JcaToken.config("ctx", "contextPin = userPin").substring(2));
        Path jar = work.resolve("always-" + RUN + ".jar");
        try (JarOutputStream out = new JarOutputStream(Files.newOutputStream(jar))) {
            out.putNextEntry(new JarEntry("a.txt"));
            out.write('a');
            out.closeEntry();
        }
        List<String> sign = new ArrayList<>(List.of(JcaToken.jdkTool("jarsigner"), "-J-cp", "-J"
            + System.getProperty("kryvel.jar"), "-J" + JcaToken.libraryProperty(), "-keystore", "NONE", "-storetype",
            "PKCS11", "-storepass:env", "KRYVEL_JCA_PIN", "-providerClass", KryvelProvider.class.getName(),
            "-providerArg", cfg.toString(), jar.toString(), LABEL));
        JcaToken.run(sign, null, false);
        String verify = JcaToken.run(List.of(JcaToken.jdkTool("jarsigner"), "-verify", jar.toString()), null, false);
        assertTrue(verify.contains("jar verified"), verify);
    }

    @Test
    void withoutAnyPinTheSignatureFailsSayingSo() throws Exception {
        KryvelProvider p = JcaToken.provider("aa-none");
        KeyStore ks = JcaToken.keyStore(p);
        PrivateKey k = (PrivateKey) ks.getKey(alias(ks), null);
        ProviderException e = assertThrows(ProviderException.class, () -> signTwiceAndVerify(p, k));
        assertTrue(e.getMessage().contains("needs its PIN"), e.getMessage());
        // the failed operation left no session behind with a running operation
        Signature s = Signature.getInstance("SHA256withECDSA", p);
        s.initSign((PrivateKey) ks.getKey(alias(ks), JcaToken.userPin()));
        s.update(new byte[1]);
        s.sign();
    }

    /** The handler the security property auth.login.defaultCallbackHandler names in one test. */
    public static final class DefaultHandler implements javax.security.auth.callback.CallbackHandler {
        static final AtomicInteger ASKED = new AtomicInteger();

        @Override
        public void handle(javax.security.auth.callback.Callback[] callbacks) {
            ASKED.incrementAndGet();
            try {
                ((PasswordCallback) callbacks[0]).setPassword(JcaToken.userPin());
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
        }
    }

    @Test
    void thePinSourcesInTheirOrder() throws Exception {
        KryvelProvider p = JcaToken.provider("aa-order", "contextPin = userPin");
        KeyStore ks = JcaToken.keyStore(p);
        AtomicInteger asked = new AtomicInteger();
        javax.security.auth.callback.CallbackHandler wrong = callbacks -> {
            asked.incrementAndGet();
            ((PasswordCallback) callbacks[0]).setPassword("not the PIN".toCharArray());
        };
        p.setCallbackHandler(wrong);
        // getKey's password first: the handler, which would give a wrong PIN, is not asked
        signTwiceAndVerify(p, (PrivateKey) ks.getKey(alias(ks), JcaToken.userPin()));
        assertEquals(0, asked.get());
        // then the provider's handler, before the login PIN of contextPin = userPin
        assertThrows(Exception.class, () -> signTwiceAndVerify(p, (PrivateKey) ks.getKey(alias(ks), null)));
        assertEquals(1, asked.get());
        // then the security property's handler
        KryvelProvider q = JcaToken.provider("aa-default");
        KeyStore qs = JcaToken.keyStore(q);
        java.security.Security.setProperty("auth.login.defaultCallbackHandler", DefaultHandler.class.getName());
        try {
            signTwiceAndVerify(q, (PrivateKey) qs.getKey(alias(qs), null));
            assertEquals(2, DefaultHandler.ASKED.get());
        } finally {
            java.security.Security.setProperty("auth.login.defaultCallbackHandler", "");
        }
    }
}

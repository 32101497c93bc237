package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintWriter;
import java.net.InetAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.KeyStoreException;
import java.security.PrivateKey;
import java.security.Signature;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import javax.crypto.Cipher;
import javax.net.ssl.KeyManagerFactory;
import javax.net.ssl.SSLContext;
import javax.net.ssl.SSLServerSocket;
import javax.net.ssl.SSLSocket;
import javax.net.ssl.TrustManagerFactory;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

/**
 * NSS's software token over a database made by certutil and filled by pk12util, through the provider
 * configured as the JDK's provider is in its NSS mode. The database's directory name holds a quote and
 * " flags=readOnly", which must stay part of the path: the database is written all the same.
 */
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class NssDatabaseTest {
    private static NssDb db;
    private static KryvelProvider p;

    @BeforeAll
    static void setUp() throws Exception {
        db = NssDb.create("nss db 'q' flags=readOnly");
        p = db.provider("nss");
    }

    // First, while nobody is logged in: NSS answers a login over a login without looking at the password.
    @Test
    @Order(1)
    void wrongPasswordFailsLoadAsAWrongPin() throws Exception {
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        IOException e = assertThrows(IOException.class, () -> ks.load(null, "not the password".toCharArray()));
        KeyStoreTest.assertWrongPin(e);
    }

    @Test
    @Order(2)
    void keyStoreListsTheImportedKeyAndChain() throws Exception {
        KeyStore ks = NssDb.load(p);
        assertTrue(ks.isKeyEntry(NssDb.ALIAS), "aliases: " + aliases(ks));
        assertArrayEquals(db.chain, ks.getCertificateChain(NssDb.ALIAS));
        assertEquals("RSA", ks.getKey(NssDb.ALIAS, null).getAlgorithm());
    }

    @Test
    @Order(3)
    void signsAndDecryptsWithTheImportedKey() throws Exception {
        PrivateKey key = (PrivateKey) NssDb.load(p).getKey(NssDb.ALIAS, null);
        byte[] data = "signed in the database".getBytes(StandardCharsets.UTF_8);
        Signature s = Signature.getInstance("SHA256withRSA", p);
        s.initSign(key);
        s.update(data);
        Signature v = Signature.getInstance("SHA256withRSA", "SunRsaSign");
        v.initVerify(db.chain[0]);
        v.update(data);
        assertTrue(v.verify(s.sign()));

        for (String alg : new String[] {"RSA/ECB/PKCS1Padding", "RSA/ECB/OAEPWithSHA-1AndMGF1Padding"}) {
            Cipher enc = Cipher.getInstance(alg, "SunJCE");
            enc.init(Cipher.ENCRYPT_MODE, db.chain[0].getPublicKey());
            Cipher dec = Cipher.getInstance(alg, p);
            dec.init(Cipher.DECRYPT_MODE, key);
            assertArrayEquals(data, dec.doFinal(enc.doFinal(data)), alg);
        }
    }

    /**
     * keytool, given a configuration file of the JDK's provider and this provider's class, writes what certutil
     * then lists.
     */
    @Test
    @Order(5)
    void keytoolWritesAnEntryThatCertutilLists() throws Exception {
        Path config = Files.writeString(db.dir.resolveSibling("nss.cfg"), db.config("nsstool"));
        List<String> c = new ArrayList<>(List.of(JcaToken.jdkTool("keytool"), "-J" + JcaToken.libraryProperty(),
            "-J-Xcheck:jni", "-genkeypair", "-alias", "written", "-keyalg", "EC", "-groupname", "secp256r1",
            "-dname", "CN=written", "-validity", "30", "-storetype", "PKCS11", "-keystore", "NONE", "-storepass",
            NssDb.PASSWORD, "-providerClass", KryvelProvider.class.getName(), "-providerArg", config.toString(),
            "-providerPath", System.getProperty("kryvel.jar")));
        JcaToken.run(c, null, false);
        String certs = db.certificates();
        assertTrue(certs.matches("(?s).*\\nwritten +u,u,u\\n.*"), certs);
        assertTrue(certs.contains(NssDb.ALIAS), certs);
        String keys = db.keys();
        assertTrue(keys.matches("(?s).*> ec +[0-9a-f]+ +written\\n.*"), keys);

        // the file is the JDK's provider's own configuration: that provider reads the entry from it too
        String jdk = JcaToken.run(List.of(JcaToken.jdkTool("keytool"), "-list", "-alias", "written", "-storetype",
                "PKCS11", "-keystore", "NONE", "-storepass", NssDb.PASSWORD, "-providerClass",
                "sun.security.pkcs11.SunPKCS11", "-providerArg", config.toString()), null, false);
        assertTrue(jdk.contains("written, PrivateKeyEntry"), jdk);
    }

    /**
     * A TLS server with its key in the database; the JDK's client trusts the CA of the imported chain. Before
     * keytool adds an EC key the key manager could choose instead.
     */
    @Test
    @Order(4)
    void tlsServerCompletesAHandshake() throws Exception {
        KeyManagerFactory kmf = KeyManagerFactory.getInstance("SunX509");
        kmf.init(NssDb.load(p), null);
        SSLContext server = SSLContext.getInstance("TLS");
        server.init(kmf.getKeyManagers(), null, null);
        KeyStore trust = KeyStore.getInstance("PKCS12");
        trust.load(null, null);
        trust.setCertificateEntry("ca", db.chain[1]);
        TrustManagerFactory tmf = TrustManagerFactory.getInstance("PKIX");
        tmf.init(trust);
        SSLContext client = SSLContext.getInstance("TLS");
        client.init(null, tmf.getTrustManagers(), null);
        ExecutorService exec = Executors.newSingleThreadExecutor();
        java.security.Security.addProvider(p);
        try (SSLServerSocket ss = (SSLServerSocket) server.getServerSocketFactory().createServerSocket(0, 1,
                InetAddress.getLoopbackAddress())) {
            Future<String> served = exec.submit(() -> {
                try (SSLSocket s = (SSLSocket) ss.accept()) {
                    String line = new BufferedReader(new InputStreamReader(s.getInputStream(), StandardCharsets.UTF_8))
                            .readLine();
                    new PrintWriter(s.getOutputStream(), true, StandardCharsets.UTF_8).println("echo " + line);
                    return s.getSession().getProtocol();
                }
            });
            try (SSLSocket c = (SSLSocket) client.getSocketFactory().createSocket(ss.getInetAddress(), ss.getLocalPort())) {
                PrintWriter out = new PrintWriter(c.getOutputStream(), true, StandardCharsets.UTF_8);
                BufferedReader in = new BufferedReader(new InputStreamReader(c.getInputStream(), StandardCharsets.UTF_8));
                out.println("hello");
                assertEquals("echo hello", in.readLine());
                assertEquals("CN=localhost", c.getSession().getPeerPrincipal().getName());
            }
            assertEquals("TLSv1.3", served.get(60, TimeUnit.SECONDS));
        } finally {
            exec.shutdownNow();
            java.security.Security.removeProvider(p.getName());
        }
    }

    /**
     * nssUseSecmodTrust: the trusted entries are the CAs NSS's trust objects trust for TLS servers, as certutil
     * sets them; without it, certificates with CKA_TRUSTED, which NSS's have not.
     */
    @Test
    @Order(6)
    void secmodTrustMakesTheCasCertutilTrustsEntries() throws Exception {
        String ca = db.chain[1].getSubjectX500Principal().getName().replace("CN=", "");
        db.tool("certutil", "-M", "-d", db.location(), "-n", ca, "-t", "C,,", "-f", db.passwordFile.toString());
        KryvelProvider trusting = db.provider("nsstrust", "nssUseSecmodTrust = true");
        KeyStore ks = NssDb.load(trusting);
        assertTrue(ks.isCertificateEntry(ca), "aliases: " + aliases(ks));
        assertEquals(db.chain[1], ks.getCertificate(ca));
        assertTrue(ks.isKeyEntry(NssDb.ALIAS));
        assertFalse(NssDb.load(p).containsAlias(ca));
    }

    /** nssModule = trustanchors: NSS's built-in roots, a read-only store of CA certificates it trusts. */
    @Test
    @Order(7)
    void trustAnchorsAreTheBuiltInRoots() throws Exception {
        KryvelProvider roots = new KryvelProvider("--name = roots\nnssLibraryDirectory = "
                + System.getProperty("kryvel.nss.dir") + "\nnssModule = trustanchors\n");
        KeyStore ks = KeyStore.getInstance("PKCS11", roots);
        ks.load(null, null);
        List<String> all = aliases(ks);
        assertTrue(all.size() > 100, "aliases: " + all);
        assertTrue(all.contains("ISRG Root X1"), "aliases: " + all);
        for (String a : all) {
            X509Certificate c = (X509Certificate) ks.getCertificate(a);
            assertTrue(ks.isCertificateEntry(a), a);
            assertEquals(c.getSubjectX500Principal(), c.getIssuerX500Principal(), a);
        }
        KeyStoreException e = assertThrows(KeyStoreException.class, () -> ks.deleteEntry("ISRG Root X1"));
        assertTrue(e.getMessage().contains("write-protected"), e.getMessage());
        TrustManagerFactory.getInstance("PKIX").init(ks);
    }

    private static List<String> aliases(KeyStore ks) throws Exception {
        return new ArrayList<>(java.util.Collections.list(ks.aliases()));
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.KeyStoreException;
import java.security.cert.Certificate;
import java.security.cert.CertificateException;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Base64;
import java.util.Collection;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import javax.net.ssl.TrustManagerFactory;
import javax.net.ssl.X509TrustManager;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * p11-kit's trust module: a write-protected token of CA certificates that needs no PIN. Over the system's
 * bundle, or, with {@code kryvel.trust.scratch}, in a private mount namespace where the system bundle is the
 * scratch one of scripts/trust-bundle.sh (its CA trusted, a blocklisted CA trusted but distrusted).
 */
class TrustModuleTest {
    private static final Path SYSTEM_BUNDLE = Path.of("/etc/ssl/certs/ca-certificates.crt");
    private static final Path CERTS = Path.of(System.getProperty("kryvel.trust.certs"));
    private static final boolean SCRATCH = Boolean.getBoolean("kryvel.trust.scratch");
    private static KryvelProvider provider;
    private static KeyStore store;

    @BeforeAll
    static void load() throws Exception {
        String module = System.getProperty("kryvel.trust.module");
        assertTrue(Files.exists(Path.of(module)), module + " is missing: install p11-kit-modules");
        provider = new KryvelProvider("--name = trust\nlibrary = " + module);
        store = KeyStore.getInstance("PKCS11", provider);
        store.load(null, null);
    }

    @AfterAll
    static void close() {
        if (provider != null) {
            provider.token().close();
        }
    }

    private static List<X509Certificate> read(Path pem) throws Exception {
        try (InputStream in = Files.newInputStream(pem)) {
            List<X509Certificate> out = new ArrayList<>();
            for (Certificate c : CertificateFactory.getInstance("X.509").generateCertificates(in)) {
                out.add((X509Certificate) c);
            }
            return out;
        }
    }

    private static Set<String> encodings(Collection<? extends Certificate> certs) throws Exception {
        Set<String> out = new HashSet<>();
        for (Certificate c : certs) {
            out.add(Base64.getEncoder().encodeToString(c.getEncoded()));
        }
        return out;
    }

    @Test
    void theTrustedEntriesAreTheAnchorsOfTheBundleByteForByte() throws Exception {
        // the scratch bundle's one anchor is its CA: the blocklisted one is none
        List<X509Certificate> anchors = read(SCRATCH ? CERTS.resolve("ca.pem") : SYSTEM_BUNDLE);
        assertTrue(SCRATCH || anchors.size() > 100, anchors.size() + " certificates in " + SYSTEM_BUNDLE);
        List<Certificate> entries = new ArrayList<>();
        for (String alias : Collections.list(store.aliases())) {
            assertTrue(store.isCertificateEntry(alias), alias);
            entries.add(store.getCertificate(alias));
        }
        assertEquals(anchors.size(), store.size());
        assertEquals(encodings(anchors), encodings(entries));
    }

    @Test
    void aTrustManagerOverTheStoreTakesTheChainsOfItsAnchorsOnly() throws Exception {
        TrustManagerFactory f = TrustManagerFactory.getInstance("PKIX");
        f.init(store);
        X509TrustManager tm = (X509TrustManager) f.getTrustManagers()[0];
        assertEquals(store.size(), tm.getAcceptedIssuers().length);
        record Row(String ca, boolean accepted) { }
        // the scratch CA only where the module reads the scratch bundle; the blocklisted CA never
        for (Row r : new Row[] {new Row("ca", SCRATCH), new Row("blocked", false)}) {
            X509Certificate[] chain = {read(CERTS.resolve(r.ca + "-server.pem")).get(0),
                read(CERTS.resolve(r.ca + ".pem")).get(0)};
            if (r.accepted) {
                tm.checkServerTrusted(chain, "ECDHE_ECDSA");
            } else {
                assertThrows(CertificateException.class, () -> tm.checkServerTrusted(chain, "ECDHE_ECDSA"), r.ca);
            }
        }
    }

    @Test
    void theStoreIsReadOnlyAndLoadsWithAPinItNeedsNot() throws Exception {
        KeyStore withPin = KeyStore.getInstance("PKCS11", provider);
        withPin.load(null, "1234".toCharArray());
        assertEquals(store.size(), withPin.size());
        String alias = Collections.list(withPin.aliases()).get(0);
        X509Certificate ca = read(CERTS.resolve("ca.pem")).get(0);
        List<KeyStoreException> refused = List.of(
                assertThrows(KeyStoreException.class, () -> withPin.deleteEntry(alias)),
                assertThrows(KeyStoreException.class, () -> withPin.setCertificateEntry("scratch", ca)));
        for (KeyStoreException e : refused) {
            assertTrue(e.getMessage().contains("write-protected: its key store is read-only"), e.getMessage());
        }
        assertTrue(withPin.containsAlias(alias));
        KeyStore again = KeyStore.getInstance("PKCS11", provider);
        again.load(null, null);
        assertEquals(store.size(), again.size());
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKC;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Test;

/**
 * Trusted certificates, which only the security officer writes on SoftHSM2: in a JVM of its own, as the
 * officer's login holds for every session of the application.
 */
class TrustedEntriesTest {
    private static final String RUN = Long.toString(System.nanoTime(), 36);

    @Test
    void certificatesThatShareALabelAndAnIdAreEntriesOfTheirOwn() throws Exception {
        KryvelProvider p = JcaToken.provider("trusted");
        // two CA certificates re-issued on one key: one label, one CKA_ID; and one of a label of its own
        KeyPairGenerator g = KeyPairGenerator.getInstance("EC", "SunEC");
        String label = "reissued-" + RUN;
        String single = "single-" + RUN;
        byte[] id = {0x0c, 0x0a};
        java.security.KeyPair ca = g.generateKeyPair();
        X509Certificate[] written = {Certs.selfSigned(ca, "CN=reissued " + RUN, "SHA256withECDSA"),
            Certs.selfSigned(ca, "CN=reissued " + RUN, "SHA256withECDSA"),
            Certs.selfSigned(g.generateKeyPair(), "CN=single " + RUN, "SHA256withECDSA")};
        String[] labels = {label, label, single};
        List<NativePKCS11Object> handles = new ArrayList<>();
        String so = JcaToken.pin("so-pin");
        p.token().call(s -> {
            s.login(true, so);
            try {
                for (int i = 0; i < written.length; i++) {
                    X509Certificate c = written[i];
                    int[] types = {CKA.CKA_CLASS, CKA.CKA_CERTIFICATE_TYPE, CKA.CKA_TOKEN, CKA.CKA_PRIVATE,
                        CKA.CKA_TRUSTED, CKA.CKA_LABEL, CKA.CKA_ID, CKA.CKA_SUBJECT, CKA.CKA_VALUE};
                    Object[] values = {CKO.CKO_CERTIFICATE, CKC.CKC_X_509, true, false, true, labels[i], id,
                        c.getSubjectX500Principal().getEncoded(), c.getEncoded()};
                    handles.add(s.createObject(types, values));
                }
            } catch (java.security.cert.CertificateEncodingException e) {
                throw new IllegalStateException(e);
            } finally {
                s.logout();
            }
            return null;
        });
        try {
            KeyStore ks = KeyStore.getInstance("PKCS11", p);
            ks.load(null, null);
            List<String> aliases = Collections.list(ks.aliases());
            Set<Certificate> shared = new HashSet<>();
            for (String a : aliases) {
                if (a.startsWith(label + "/0c0a/")) {
                    assertTrue(ks.isCertificateEntry(a), a);
                    shared.add(ks.getCertificate(a));
                }
            }
            assertEquals(Set.of(written[0], written[1]), shared, "each certificate an entry of its own: " + aliases);
            assertTrue(ks.isCertificateEntry(single), "a label of its own is the alias: " + aliases);
            assertEquals(aliases.size(), new HashSet<>(aliases).size());
        } finally {
            for (NativePKCS11Object h : handles) {
                p.token().destroyQuietly(h);
            }
        }
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.PublicKey;
import java.security.Security;
import java.security.Signature;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.MGF1ParameterSpec;
import java.security.spec.PSSParameterSpec;
import javax.net.ssl.SSLContext;

/**
 * The checks the tests on other modules share: a signature of the token verified by the JDK, a key entry written
 * and read back through a second provider, a TLS 1.3 server on a token key.
 */
final class OnModule {
    static final PSSParameterSpec PSS_SHA256 = new PSSParameterSpec("SHA-256", "MGF1", MGF1ParameterSpec.SHA256, 32, 1);

    private OnModule() {
    }

    /** A key pair of the provider: "RSA" (2048 bits) or "EC" (P-256). */
    static KeyPair keyPair(Provider p, String type) throws Exception {
        KeyPairGenerator g = KeyPairGenerator.getInstance(type, p);
        if (type.equals("RSA")) {
            g.initialize(2048);
        } else {
            g.initialize(new ECGenParameterSpec("secp256r1"));
        }
        return g.generateKeyPair();
    }

    /** Signs with the token's key and verifies with the JDK's own provider of the algorithm. */
    static void signedAndVerifiedByJdk(Provider p, PrivateKey key, PublicKey pub, String alg,
            AlgorithmParameterSpec paramSpec) throws Exception {
        byte[] data = ("signed on the token with " + alg).getBytes(StandardCharsets.UTF_8);
        Signature s = Signature.getInstance(alg, p);
        if (paramSpec != null) {
            s.setParameter(paramSpec);
        }
        s.initSign(key);
        s.update(data);
        byte[] sig = s.sign();
        Signature v = Signature.getInstance(alg.contains("RSASSA-PSS") ? "RSASSA-PSS" : alg,
                key.getAlgorithm().equals("EC") ? "SunEC" : "SunRsaSign");
        if (paramSpec != null) {
            v.setParameter(paramSpec);
        }
        v.initVerify(pub);
        v.update(data);
        assertTrue(v.verify(sig), alg + " verified by the JDK");
    }

    /**
     * Writes a key pair of the provider as an entry under alias, self-signed on the token, and reads it back
     * through a provider of its own: the certificate's bytes, the key's algorithm, and a signature of the key read
     * back that the certificate verifies.
     */
    static X509Certificate writtenAndReadBack(Provider p, KeyStore ks, KeyPair pair, String alias, Provider reader)
            throws Exception {
        boolean rsa = pair.getPublic().getAlgorithm().equals("RSA");
        String alg = rsa ? "SHA256withRSA" : "SHA256withECDSA";
        X509Certificate cert = Certs.selfSignedWith(pair, "CN=" + alias, alg, p);
        ks.setKeyEntry(alias, pair.getPrivate(), null, new Certificate[] {cert});
        KeyStore back = JcaToken.keyStore(reader);
        assertTrue(back.isKeyEntry(alias), alias + " read back as a key entry");
        assertArrayEquals(cert.getEncoded(), back.getCertificate(alias).getEncoded());
        PrivateKey key = (PrivateKey) back.getKey(alias, null);
        assertEquals(pair.getPrivate().getAlgorithm(), key.getAlgorithm());
        signedAndVerifiedByJdk(reader, key, cert.getPublicKey(), alg, null);
        return cert;
    }

    /**
     * A TLS 1.3 server on the key entry alias of the store, the provider in the JCA's list, and the JDK's client
     * trusting the entry's certificate.
     */
    static void tls13Server(Provider p, KeyStore ks, String alias) throws Exception {
        Security.addProvider(p);
        try {
            SSLContext server = SSLContext.getInstance("TLS");
            server.init(Handshakes.keyManagers(ks, alias), null, null);
            SSLContext client = SSLContext.getInstance("TLS");
            client.init(null, Handshakes.trusting(ks, alias).getTrustManagers(), null);
            Handshakes.echo(server, client, "TLSv1.3", null, false, alias);
        } finally {
            Security.removeProvider(p.getName());
        }
    }
}

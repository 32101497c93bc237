package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.ByteArrayInputStream;
import java.io.InputStreamReader;
import java.io.PrintWriter;
import java.net.InetAddress;
import java.nio.charset.StandardCharsets;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.Security;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.security.spec.ECGenParameterSpec;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import javax.net.ssl.SSLContext;
import javax.net.ssl.SSLServerSocket;
import javax.net.ssl.SSLSocket;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * TLS servers (and a client) whose keys are on the token, reached through a KeyManagerFactory over the
 * provider's KeyStore; the JDK's client, trusting the certificate, completes the handshake and exchanges data.
 * Once with the provider at the end of the list, once at position 1.
 */
class TlsTest {
    private static final String RUN = Long.toString(System.nanoTime(), 36);
    private static KryvelProvider p;
    private static KeyStore tokenStore;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.provider("tls");
        tokenStore = JcaToken.keyStore(p);
        for (String type : new String[] {"rsa", "ec", "client"}) {
            KeyPairGenerator g = KeyPairGenerator.getInstance(type.equals("rsa") ? "RSA" : "EC", p);
            if (type.equals("rsa")) {
                g.initialize(2048);
            } else {
                g.initialize(new ECGenParameterSpec("secp256r1"));
            }
            KeyPair pair = g.generateKeyPair();
            X509Certificate cert = Certs.selfSignedWith(pair, "CN=" + type + " " + RUN,
                    type.equals("rsa") ? "SHA256withRSA" : "SHA256withECDSA", p);
            tokenStore.setKeyEntry(alias(type), pair.getPrivate(), null, new Certificate[] {cert});
        }
    }

    private static String alias(String type) {
        return "tls-" + type + "-" + RUN;
    }

    @AfterEach
    void removeProvider() {
        Security.removeProvider(p.getName());
    }

    @ParameterizedTest
    @CsvSource({
        "end, TLSv1.3, ec, ",
        "end, TLSv1.2, ec, TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
        "end, TLSv1.3, rsa, ",
        "end, TLSv1.3, ec, client",
        "first, TLSv1.3, ec, ",
        "first, TLSv1.2, ec, TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
        "first, TLSv1.3, rsa, ",
        "first, TLSv1.3, ec, client",
    })
    void handshakeAndData(String position, String protocol, String type, String suiteOrClient) throws Exception {
        if (type.equals("rsa") && p.getService("Signature", "RSASSA-PSS") == null) {
            return; // TLS 1.3 signs with RSASSA-PSS; these Java classes lack its parameters
        }
        if (position.equals("first")) {
            Security.insertProviderAt(p, 1);
        } else {
            Security.addProvider(p);
        }
        boolean clientAuth = "client".equals(suiteOrClient);
        SSLContext server = SSLContext.getInstance("TLS");
        server.init(Handshakes.keyManagers(tokenStore, alias(type)), clientAuth ? Handshakes.trusting(tokenStore, alias("client")).getTrustManagers() : null, null);
        SSLContext client = SSLContext.getInstance("TLS");
        client.init(clientAuth ? Handshakes.keyManagers(tokenStore, alias("client")) : null, Handshakes.trusting(tokenStore, alias(type)).getTrustManagers(), null);
        Handshakes.echo(server, client, protocol, clientAuth ? null : suiteOrClient, clientAuth, type);
    }

    /**
     * TLS 1.2 with RSA key exchange, the client Debian's openssl: JSSE decrypts the premaster secret with the
     * token's key through this provider (its unwrap with JSSE's own parameter falls back to decryption).
     */
    @ParameterizedTest
    @ValueSource(strings = {"end", "first"})
    void rsaKeyExchangeWithOpenSsl(String position) throws Exception {
        if (position.equals("first")) {
            Security.insertProviderAt(p, 1);
        } else {
            Security.addProvider(p);
        }
        String suite = "TLS_RSA_WITH_AES_128_GCM_SHA256";
        SSLContext server = SSLContext.getInstance("TLS");
        server.init(Handshakes.keyManagers(tokenStore, alias("rsa")), null, null);
        ExecutorService exec = Executors.newSingleThreadExecutor();
        try (SSLServerSocket ss = (SSLServerSocket) server.getServerSocketFactory().createServerSocket(0, 1,
                InetAddress.getLoopbackAddress())) {
            ss.setEnabledProtocols(new String[] {"TLSv1.2"});
            ss.setEnabledCipherSuites(new String[] {suite});
            ss.setSoTimeout(120_000);
            Future<String> served = exec.submit(() -> {
                try (SSLSocket s = (SSLSocket) ss.accept()) {
                    s.setSoTimeout(120_000);
                    BufferedReader in = new BufferedReader(new InputStreamReader(s.getInputStream(), StandardCharsets.UTF_8));
                    String line = in.readLine();
                    PrintWriter out = new PrintWriter(s.getOutputStream(), true, StandardCharsets.UTF_8);
                    out.println("echo " + line);
                    return s.getSession().getCipherSuite();
                }
            });
            // -quiet: no session report, and the client stays until the server closes
            String out = JcaToken.run(List.of("openssl", "s_client", "-quiet", "-tls1_2", "-cipher", "AES128-GCM-SHA256",
                    "-connect", "127.0.0.1:" + ss.getLocalPort()),
                    new ByteArrayInputStream("hello openssl\n".getBytes(StandardCharsets.UTF_8)), true);
            assertEquals(suite, served.get(120, TimeUnit.SECONDS), out);
            assertTrue(out.contains("echo hello openssl"), out);
        } finally {
            exec.shutdownNow();
        }
    }
}

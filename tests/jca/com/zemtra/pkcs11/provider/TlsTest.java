package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.ByteArrayInputStream;
import java.io.InputStreamReader;
import java.io.PrintWriter;
import java.net.InetAddress;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.Principal;
import java.security.PrivateKey;
import java.security.Security;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.security.spec.ECGenParameterSpec;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import javax.net.ssl.KeyManager;
import javax.net.ssl.KeyManagerFactory;
import javax.net.ssl.SSLContext;
import javax.net.ssl.SSLEngine;
import javax.net.ssl.SSLServerSocket;
import javax.net.ssl.SSLSocket;
import javax.net.ssl.TrustManagerFactory;
import javax.net.ssl.X509ExtendedKeyManager;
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

    /** The key managers of the provider's key store, held to one alias (the token has others). */
    private static KeyManager[] keyManagers(String alias) throws Exception {
        KeyManagerFactory kmf = KeyManagerFactory.getInstance("SunX509");
        kmf.init(tokenStore, null);
        X509ExtendedKeyManager km = (X509ExtendedKeyManager) kmf.getKeyManagers()[0];
        return new KeyManager[] {new X509ExtendedKeyManager() {
            @Override
            public String[] getClientAliases(String keyType, Principal[] issuers) {
                return new String[] {alias};
            }

            @Override
            public String chooseClientAlias(String[] keyType, Principal[] issuers, Socket socket) {
                return alias;
            }

            @Override
            public String chooseEngineClientAlias(String[] keyType, Principal[] issuers, SSLEngine engine) {
                return alias;
            }

            @Override
            public String[] getServerAliases(String keyType, Principal[] issuers) {
                return new String[] {alias};
            }

            @Override
            public String chooseServerAlias(String keyType, Principal[] issuers, Socket socket) {
                String a = km.chooseServerAlias(keyType, issuers, socket);
                return a == null ? null : km.getPrivateKey(alias).getAlgorithm().equals(keyType) ? alias : null;
            }

            @Override
            public String chooseEngineServerAlias(String keyType, Principal[] issuers, SSLEngine engine) {
                return chooseServerAlias(keyType, issuers, null);
            }

            @Override
            public X509Certificate[] getCertificateChain(String a) {
                return km.getCertificateChain(a);
            }

            @Override
            public PrivateKey getPrivateKey(String a) {
                return km.getPrivateKey(a);
            }
        }};
    }

    private static TrustManagerFactory trusting(String... aliases) throws Exception {
        KeyStore trust = KeyStore.getInstance("PKCS12");
        trust.load(null, null);
        for (String a : aliases) {
            trust.setCertificateEntry(a, tokenStore.getCertificate(a));
        }
        TrustManagerFactory tmf = TrustManagerFactory.getInstance("PKIX");
        tmf.init(trust);
        return tmf;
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
        server.init(keyManagers(alias(type)), clientAuth ? trusting(alias("client")).getTrustManagers() : null, null);
        SSLContext client = SSLContext.getInstance("TLS");
        client.init(clientAuth ? keyManagers(alias("client")) : null, trusting(alias(type)).getTrustManagers(), null);
        ExecutorService exec = Executors.newSingleThreadExecutor();
        try (SSLServerSocket ss = (SSLServerSocket) server.getServerSocketFactory().createServerSocket(0, 1,
                InetAddress.getLoopbackAddress())) {
            ss.setEnabledProtocols(new String[] {protocol});
            ss.setNeedClientAuth(clientAuth);
            Future<String> served = exec.submit(() -> {
                try (SSLSocket s = (SSLSocket) ss.accept()) {
                    BufferedReader in = new BufferedReader(new InputStreamReader(s.getInputStream(), StandardCharsets.UTF_8));
                    String line = in.readLine();
                    PrintWriter out = new PrintWriter(s.getOutputStream(), true, StandardCharsets.UTF_8);
                    out.println("echo " + line);
                    return s.getSession().getCipherSuite();
                }
            });
            try (SSLSocket c = (SSLSocket) client.getSocketFactory().createSocket(ss.getInetAddress(), ss.getLocalPort())) {
                c.setEnabledProtocols(new String[] {protocol});
                if (suiteOrClient != null && !clientAuth) {
                    c.setEnabledCipherSuites(new String[] {suiteOrClient});
                }
                PrintWriter out = new PrintWriter(c.getOutputStream(), true, StandardCharsets.UTF_8);
                out.println("hello " + type);
                BufferedReader in = new BufferedReader(new InputStreamReader(c.getInputStream(), StandardCharsets.UTF_8));
                assertEquals("echo hello " + type, in.readLine());
                assertEquals(protocol, c.getSession().getProtocol());
            }
            served.get(60, TimeUnit.SECONDS);
        } finally {
            exec.shutdownNow();
        }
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
        server.init(keyManagers(alias("rsa")), null, null);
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

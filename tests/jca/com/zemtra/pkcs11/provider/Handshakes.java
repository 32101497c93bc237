package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.PrintWriter;
import java.net.InetAddress;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.security.KeyStore;
import java.security.Principal;
import java.security.PrivateKey;
import java.security.cert.X509Certificate;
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

/** TLS handshakes over loopback for the tests: key managers held to one alias of a key store, and an echo. */
final class Handshakes {
    private Handshakes() {
    }

    /** The key managers of the provider's key store, held to one alias (the token has others). */
    static KeyManager[] keyManagers(KeyStore tokenStore, String alias) throws Exception {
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

    /** A trust manager factory over the certificates of the aliases given. */
    static TrustManagerFactory trusting(KeyStore tokenStore, String... aliases) throws Exception {
        KeyStore trust = KeyStore.getInstance("PKCS12");
        trust.load(null, null);
        for (String a : aliases) {
            trust.setCertificateEntry(a, tokenStore.getCertificate(a));
        }
        TrustManagerFactory tmf = TrustManagerFactory.getInstance("PKIX");
        tmf.init(trust);
        return tmf;
    }

    /**
     * A handshake of the two contexts in the protocol given (and the client's one cipher suite, if given), the
     * client's line echoed by the server; returns the cipher suite the server saw.
     */
    static String echo(SSLContext server, SSLContext client, String protocol, String suite, boolean clientAuth,
            String hello) throws Exception {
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
                if (suite != null) {
                    c.setEnabledCipherSuites(new String[] {suite});
                }
                PrintWriter out = new PrintWriter(c.getOutputStream(), true, StandardCharsets.UTF_8);
                out.println("hello " + hello);
                BufferedReader in = new BufferedReader(new InputStreamReader(c.getInputStream(), StandardCharsets.UTF_8));
                assertEquals("echo hello " + hello, in.readLine());
                assertEquals(protocol, c.getSession().getProtocol());
            }
            return served.get(60, TimeUnit.SECONDS);
        } finally {
            exec.shutdownNow();
        }
    }
}

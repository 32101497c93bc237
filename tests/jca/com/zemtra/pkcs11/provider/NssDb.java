package com.zemtra.pkcs11.provider;

import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

/**
 * An NSS key database of a test JVM: made by {@code certutil -N} with a password and filled by {@code pk12util -i}
 * from a PKCS#12 file holding an RSA key under {@link #ALIAS}, its certificate and the CA's that issued it.
 */
final class NssDb {
    static final String PASSWORD = "nss db password";
    static final String ALIAS = "server";
    private static final String P12_PASSWORD = "p12 password";

    final Path dir;
    final Path passwordFile;
    final KeyPair key;
    final X509Certificate[] chain;

    private NssDb(Path dir, Path passwordFile, KeyPair key, X509Certificate[] chain) {
        this.dir = dir;
        this.passwordFile = passwordFile;
        this.key = key;
        this.chain = chain;
    }

    /** A fresh database in the JVM's work directory, under the directory name given. */
    static NssDb create(String name) throws Exception {
        Path work = Files.createDirectories(Path.of(System.getProperty("kryvel.work", System.getProperty("java.io.tmpdir"))));
        Path dir = work.resolve(name);
        if (Files.exists(dir)) {
            try (Stream<Path> old = Files.walk(dir)) {
                old.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
        Files.createDirectories(dir);
        Path pw = Files.writeString(work.resolve(name + ".pw"), PASSWORD + "\n");
        // The chain by openssl: its CA certificate is one (basic constraints), as a TLS client wants it.
        Path ca = work.resolve(name + "-ca");
        Path ee = work.resolve(name + "-ee");
        Path file = work.resolve(name + ".p12");
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca + ".key", "-out", ca + ".crt", "-subj",
                "/CN=nss test ca", "-days", "30", "-addext", "basicConstraints=critical,CA:true");
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", ee + ".key", "-out", ee + ".csr", "-subj",
                "/CN=localhost");
        openssl("x509", "-req", "-in", ee + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key", "-CAcreateserial",
                "-out", ee + ".crt", "-days", "30");
        openssl("pkcs12", "-export", "-inkey", ee + ".key", "-in", ee + ".crt", "-certfile", ca + ".crt", "-name", ALIAS,
                "-out", file.toString(), "-passout", "pass:" + P12_PASSWORD);
        KeyStore p12 = KeyStore.getInstance("PKCS12");
        try (InputStream in = Files.newInputStream(file)) {
            p12.load(in, P12_PASSWORD.toCharArray());
        }
        X509Certificate[] chain = Arrays.stream(p12.getCertificateChain(ALIAS)).map(c -> (X509Certificate) c)
                .toArray(X509Certificate[]::new);
        KeyPair key = new KeyPair(chain[0].getPublicKey(), (PrivateKey) p12.getKey(ALIAS, P12_PASSWORD.toCharArray()));
        NssDb db = new NssDb(dir, pw, key, chain);
        db.tool("certutil", "-N", "-d", db.location(), "-f", pw.toString());
        db.tool("pk12util", "-i", file.toString(), "-d", db.location(), "-k", pw.toString(), "-W", P12_PASSWORD);
        return db;
    }

    private static void openssl(String... args) throws Exception {
        List<String> c = new ArrayList<>(List.of("openssl"));
        c.addAll(Arrays.asList(args));
        JcaToken.run(c, null, false, JcaToken.dir(), Map.of());
    }

    /** The database as NSS names it. */
    String location() {
        return "sql:" + dir;
    }

    /** Runs certutil or pk12util; its output. */
    String tool(String... command) throws Exception {
        return JcaToken.run(Arrays.asList(command), null, false, JcaToken.dir(), Map.of());
    }

    /** certutil -L and -K: the certificates and the keys of the database. */
    String certificates() throws Exception {
        return tool("certutil", "-L", "-d", location());
    }

    String keys() throws Exception {
        return tool("certutil", "-K", "-d", location(), "-f", passwordFile.toString());
    }

    /** A configuration of the JDK's provider in its NSS mode on this database, with extra lines. */
    String config(String name, String... extra) {
        List<String> lines = new ArrayList<>(List.of("name = " + name,
            "nssLibraryDirectory = " + System.getProperty("kryvel.nss.dir"),
            "nssSecmodDirectory = \"" + location() + "\"",
            "nssModule = keystore"));
        lines.addAll(Arrays.asList(extra));
        return String.join("\n", lines) + "\n";
    }

    KryvelProvider provider(String name, String... extra) {
        return new KryvelProvider("--" + config(name, extra));
    }

    static KeyStore load(KryvelProvider p) throws Exception {
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        ks.load(null, PASSWORD.toCharArray());
        return ks;
    }
}

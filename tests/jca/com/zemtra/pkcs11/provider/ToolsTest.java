package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKC;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * keytool and jarsigner with the provider named on their command lines, as their users would; and
 * certificates the security officer marked trusted. This JVM never logs the user in itself.
 */
class ToolsTest {
    private static final String RUN = Long.toString(System.nanoTime(), 36);
    private static Path work;
    private static Path config;

    @BeforeAll
    static void setUp() throws Exception {
        work = Files.createDirectories(Path.of(System.getProperty("kryvel.work", System.getProperty("java.io.tmpdir"))));
        config = work.resolve("kryvel.cfg");
        Files.writeString(config, JcaToken.config("tools").substring(2));
    }

    private static List<String> providerArgs(String prefix) {
        return new ArrayList<>(List.of(prefix + "providerClass", KryvelProvider.class.getName(), prefix + "providerArg",
                config.toString()));
    }

    static String keytool(String... args) throws Exception {
        List<String> c = new ArrayList<>(List.of(JcaToken.jdkTool("keytool"), "-J" + JcaToken.libraryProperty(),
            "-J-Xcheck:jni"));
        c.addAll(Arrays.asList(args));
        return JcaToken.run(c, null, false);
    }

    private static String[] onToken(String... args) {
        List<String> c = new ArrayList<>(Arrays.asList(args));
        c.addAll(List.of("-storetype", "PKCS11", "-keystore", "NONE", "-storepass:env", "KRYVEL_JCA_PIN"));
        c.addAll(providerArgs("-"));
        c.addAll(List.of("-providerPath", System.getProperty("kryvel.jar")));
        return c.toArray(new String[0]);
    }

    @Test
    void keytoolGeneratesAndListsAKeyPairOnTheToken() throws Exception {
        String alias = "keytool-" + RUN;
        keytool(onToken("-genkeypair", "-alias", alias, "-keyalg", "EC", "-groupname", "secp256r1", "-dname",
                "CN=keytool " + RUN, "-validity", "30"));
        String list = keytool(onToken("-list"));
        assertTrue(list.contains(alias), list);
        String objects = JcaToken.tool("--list-objects");
        int mentions = objects.split(alias, -1).length - 1;
        assertTrue(mentions >= 3, "private key, public key and certificate on the token: " + objects);
    }

    @Test
    void keytoolCallsAKeyWithoutACertificateNoSecretKey() throws Exception {
        String label = "bare-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "e9f0", "--label", label);
        String list = keytool(onToken("-list", "-alias", label));
        assertTrue(list.contains(label), list);
        assertFalse(list.contains("SecretKeyEntry"), list);
    }

    @Test
    void keytoolImportsAPkcs12FileOntoTheToken() throws Exception {
        Path p12 = work.resolve("import-" + RUN + ".p12");
        String alias = "p12-" + RUN;
        List<String> c = new ArrayList<>(List.of(JcaToken.jdkTool("keytool"), "-genkeypair", "-alias", alias,
            "-keyalg", "RSA", "-keysize", "2048", "-dname", "CN=p12 " + RUN, "-storetype", "PKCS12", "-keystore",
            p12.toString(), "-storepass:env", "KRYVEL_JCA_PIN"));
        JcaToken.run(c, null, false);
        List<String> imp = new ArrayList<>(List.of("-importkeystore", "-srckeystore", p12.toString(), "-srcstoretype",
            "PKCS12", "-srcstorepass:env", "KRYVEL_JCA_PIN", "-deststoretype", "PKCS11", "-destkeystore", "NONE",
            "-deststorepass:env", "KRYVEL_JCA_PIN", "-noprompt"));
        imp.addAll(providerArgs("-"));
        imp.addAll(List.of("-providerPath", System.getProperty("kryvel.jar")));
        keytool(imp.toArray(new String[0]));
        String list = keytool(onToken("-list"));
        assertTrue(list.contains(alias), list);
    }

    @Test
    void jarsignerSignsWithATokenKeyAndTheJdkVerifies() throws Exception {
        String alias = "signer-" + RUN;
        keytool(onToken("-genkeypair", "-alias", alias, "-keyalg", "EC", "-groupname", "secp256r1", "-dname",
                "CN=signer " + RUN, "-validity", "30"));
        Path jar = work.resolve("signed-" + RUN + ".jar");
        try (JarOutputStream out = new JarOutputStream(Files.newOutputStream(jar))) {
            out.putNextEntry(new JarEntry("hello.txt"));
            out.write("hello".getBytes());
            out.closeEntry();
        }
        List<String> sign = new ArrayList<>(List.of(JcaToken.jdkTool("jarsigner"), "-J-cp", "-J"
            + System.getProperty("kryvel.jar"), "-J" + JcaToken.libraryProperty(), "-keystore", "NONE", "-storetype",
            "PKCS11", "-storepass:env", "KRYVEL_JCA_PIN"));
        sign.addAll(providerArgs("-"));
        sign.addAll(List.of(jar.toString(), alias));
        JcaToken.run(sign, null, false);
        String verify = JcaToken.run(List.of(JcaToken.jdkTool("jarsigner"), "-verify", jar.toString()), null, false);
        assertTrue(verify.contains("jar verified"), verify);
    }

    @Test
    void trustedCertificatesAreEntriesAndOthersOnlyCompleteChains() throws Exception {
        X509Certificate trusted = Certs.selfSigned(KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair(),
                "CN=trusted " + RUN, "SHA256withECDSA");
        X509Certificate plain = Certs.selfSigned(KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair(),
                "CN=untrusted " + RUN, "SHA256withECDSA");
        // written by the security officer, the only one the token lets set CKA_TRUSTED
        try (NativePKCS11 module = new NativePKCS11(JcaToken.MODULE)) {
            module.libInitialize();
            for (PKCS11Slot s : module.getSlotList(true)) {
                if (!JcaToken.LABEL.equals(s.getTokenInfo().getLabel())) {
                    continue;
                }
                try (NativePKCS11Session session = ((NativePKCS11Slot) s).openSession(
                        CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null)) {
                    session.login(true, JcaToken.pin("so-pin"));
                    for (X509Certificate c : new X509Certificate[] {trusted, plain}) {
                        session.createObject(new int[] {CKA.CKA_CLASS, CKA.CKA_CERTIFICATE_TYPE, CKA.CKA_TOKEN,
                            CKA.CKA_PRIVATE, CKA.CKA_LABEL, CKA.CKA_SUBJECT, CKA.CKA_VALUE, CKA.CKA_TRUSTED},
                                new Object[] {CKO.CKO_CERTIFICATE, CKC.CKC_X_509, true, false,
                                    (c == trusted ? "trusted-" : "untrusted-") + RUN,
                                    c.getSubjectX500Principal().getEncoded(), c.getEncoded(), c == trusted});
                    }
                    session.logout();
                }
            }
        }
        KeyStore ks = KeyStore.getInstance("PKCS11", JcaToken.provider("trusted"));
        ks.load(null, null);
        assertTrue(ks.isCertificateEntry("trusted-" + RUN));
        assertEquals(trusted, ks.getCertificate("trusted-" + RUN));
        assertFalse(ks.containsAlias("untrusted-" + RUN), "a certificate without a key that is not trusted");
    }

    @Test
    void keytoolInstallsACasReplyForATokenKey() throws Exception {
        String alias = "replied-" + RUN;
        keytool(onToken("-genkeypair", "-alias", alias, "-keyalg", "EC", "-groupname", "secp256r1", "-dname",
                "CN=replied " + RUN, "-validity", "30"));
        Path reply = certifiedByCa(alias);
        // the reply replaces the entry's chain; its key, on the token, stays
        keytool(onToken("-importcert", "-alias", alias, "-file", reply.toString(), "-noprompt"));
        String list = keytool(onToken("-list", "-v", "-alias", alias));
        assertTrue(list.contains("Certificate chain length: 2") && list.contains("CN=reply ca " + RUN), list);
        signJar(oneEntryJar("replied-" + RUN + ".jar", "a.txt"), alias);
    }

    @Test
    void jarsignerSignsWithATokenEd25519KeyACaCertified() throws Exception {
        String alias = "ed-" + RUN;
        keytool(onToken("-genkeypair", "-alias", alias, "-keyalg", "Ed25519", "-dname", "CN=ed " + RUN,
                "-validity", "30"));
        Path reply = certifiedByCa(alias);
        keytool(onToken("-importcert", "-alias", alias, "-file", reply.toString(), "-noprompt"));
        Path jar = oneEntryJar("ed-" + RUN + ".jar", "e.txt");
        signJar(jar, alias);
        // -strict fails on any chain it cannot trust (a self-signed signer always): the CA alone is trusted here
        Path trust = work.resolve("trust-" + RUN + ".p12");
        keytool("-importcert", "-alias", "ca", "-file", work.resolve("ca-" + alias + ".pem").toString(), "-noprompt",
                "-storetype", "PKCS12", "-keystore", trust.toString(), "-storepass:env", "KRYVEL_JCA_PIN");
        String verify = JcaToken.run(List.of(JcaToken.jdkTool("jarsigner"), "-verify", "-strict", "-verbose",
                "-keystore", trust.toString(), "-storetype", "PKCS12", "-storepass:env", "KRYVEL_JCA_PIN",
                jar.toString()), null, false);
        assertTrue(verify.contains("jar verified") && verify.contains("Ed25519"), verify);
    }

    /**
     * A CA of the JDK's own, in a PKCS12 file, certifies the token key's request; returns the reply (the
     * issued certificate, then the CA's, also written alone to ca-ALIAS.pem).
     */
    private static Path certifiedByCa(String alias) throws Exception {
        Path csr = work.resolve(alias + ".csr");
        keytool(onToken("-certreq", "-alias", alias, "-file", csr.toString()));
        Path ca = work.resolve("ca-" + alias + ".p12");
        List<String> caStore = List.of("-storetype", "PKCS12", "-keystore", ca.toString(), "-storepass:env",
            "KRYVEL_JCA_PIN");
        List<String> c = new ArrayList<>(List.of("-genkeypair", "-alias", "ca", "-keyalg", "EC", "-groupname",
            "secp256r1", "-dname", "CN=reply ca " + RUN, "-ext", "bc:c"));
        c.addAll(caStore);
        keytool(c.toArray(new String[0]));
        Path issued = work.resolve(alias + ".pem");
        c = new ArrayList<>(List.of("-gencert", "-alias", "ca", "-infile", csr.toString(), "-outfile",
            issued.toString(), "-rfc"));
        c.addAll(caStore);
        keytool(c.toArray(new String[0]));
        Path caPem = work.resolve("ca-" + alias + ".pem");
        c = new ArrayList<>(List.of("-exportcert", "-alias", "ca", "-rfc", "-file", caPem.toString()));
        c.addAll(caStore);
        keytool(c.toArray(new String[0]));
        Path reply = work.resolve("reply-" + alias + ".pem");
        Files.writeString(reply, Files.readString(issued) + Files.readString(caPem));
        return reply;
    }

    /** A jar in the work directory holding one entry of one byte. */
    private static Path oneEntryJar(String name, String entry) throws Exception {
        Path jar = work.resolve(name);
        try (JarOutputStream out = new JarOutputStream(Files.newOutputStream(jar))) {
            out.putNextEntry(new JarEntry(entry));
            out.write(entry.charAt(0));
            out.closeEntry();
        }
        return jar;
    }

    /** jarsigner signs the jar with the token key of the alias, the provider named on its command line. */
    private static void signJar(Path jar, String alias) throws Exception {
        List<String> sign = new ArrayList<>(List.of(JcaToken.jdkTool("jarsigner"), "-J-cp", "-J"
            + System.getProperty("kryvel.jar"), "-J" + JcaToken.libraryProperty(), "-keystore", "NONE", "-storetype",
            "PKCS11", "-storepass:env", "KRYVEL_JCA_PIN"));
        sign.addAll(providerArgs("-"));
        sign.addAll(List.of(jar.toString(), alias));
        JcaToken.run(sign, null, false);
    }
}

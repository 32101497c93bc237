package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.KeyStore;
import java.security.ProviderException;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.security.spec.PSSParameterSpec;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import javax.crypto.Cipher;
import javax.crypto.SecretKey;
import javax.crypto.spec.IvParameterSpec;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The provider on tpm2-pkcs11 over a software TPM, made by scripts/tpm2-token.sh: key pairs (token objects only,
 * as the module makes no session keys), signatures the JDK verifies, keytool, key entries written and read back
 * where the module refuses EC public key objects, TLS 1.3 servers, AES with the key tpm2_ptool made.
 */
class Tpm2Test {
    private static final String RUN = Long.toString(System.nanoTime(), 36);
    private static KryvelProvider p;
    private static KeyStore ks;
    private static KeyPair rsa;
    private static KeyPair ec;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.provider("tpm", "tokenKeys = true");
        ks = JcaToken.keyStore(p);
        rsa = OnModule.keyPair(p, "RSA");
        ec = OnModule.keyPair(p, "EC");
        KryvelProvider reader = JcaToken.provider("tpm-reader");
        OnModule.writtenAndReadBack(p, ks, rsa, "rsa-" + RUN, reader);
        OnModule.writtenAndReadBack(p, ks, ec, "ec-" + RUN, reader);
    }

    /** Without tokenKeys = true the module refuses the session key pair, and the error names the cure. */
    @Test
    void sessionKeyPairsAreRefusedWithTheCure() throws Exception {
        KryvelProvider plain = JcaToken.provider("tpm-session");
        JcaToken.keyStore(plain);
        for (String type : new String[] {"EC", "RSA"}) {
            ProviderException e = org.junit.jupiter.api.Assertions.assertThrows(ProviderException.class,
                    () -> OnModule.keyPair(plain, type));
            assertTrue(e.getMessage().contains("tokenKeys = true"), e.getMessage());
        }
    }

    @ParameterizedTest
    @CsvSource({"ec, SHA256withECDSA", "ec, SHA384withECDSA", "ec, SHA512withECDSA", "ec, SHA256withECDSAinP1363Format",
        "rsa, SHA256withRSA", "rsa, SHA384withRSA", "rsa, RSASSA-PSS", "rsa, SHA256withRSASSA-PSS"})
    void signaturesVerifiedByTheJdk(String type, String alg) throws Exception {
        KeyPair pair = type.equals("ec") ? ec : rsa;
        PSSParameterSpec pss = alg.contains("RSASSA-PSS") ? OnModule.PSS_SHA256 : null;
        OnModule.signedAndVerifiedByJdk(p, pair.getPrivate(), pair.getPublic(), alg, pss);
    }

    /** The module takes no EC public key objects: a generated pair's public key verifies with the pair's own. */
    @ParameterizedTest
    @CsvSource({"ec, SHA256withECDSA", "rsa, SHA256withRSA"})
    void generatedPublicKeysVerifyOnTheToken(String type, String alg) throws Exception {
        KeyPair pair = type.equals("ec") ? ec : rsa;
        byte[] data = "verified on the token".getBytes(java.nio.charset.StandardCharsets.UTF_8);
        java.security.Signature s = java.security.Signature.getInstance(alg, p);
        s.initSign(pair.getPrivate());
        s.update(data);
        byte[] sig = s.sign();
        s.initVerify(pair.getPublic());
        s.update(data);
        assertTrue(s.verify(sig));
        sig[sig.length - 1] ^= 1;
        s.initVerify(pair.getPublic());
        s.update(data);
        boolean tampered;
        try {
            tampered = s.verify(sig);
        } catch (java.security.SignatureException e) {
            tampered = false; // a DER signature broken in its last byte may not parse
        }
        assertTrue(!tampered, "a tampered signature fails");
    }

    /** An EC entry with a chain: the module takes no EC public key object, yet the entry and its CA read back. */
    @Test
    void anEcEntryWithAChainIsWrittenAndReadBack() throws Exception {
        KeyPair ca = java.security.KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        X509Certificate caCert = Certs.selfSigned(ca, "CN=tpm ca " + RUN, "SHA256withECDSA");
        KeyPair pair = OnModule.keyPair(p, "EC");
        X509Certificate ee = Certs.issued(pair.getPublic(), "CN=tpm ee " + RUN, ca, "CN=tpm ca " + RUN,
                "SHA256withECDSA", null);
        String alias = "chain-" + RUN;
        ks.setKeyEntry(alias, pair.getPrivate(), null, new Certificate[] {ee, caCert});
        KeyStore back = JcaToken.keyStore(JcaToken.provider("tpm-chain"));
        Certificate[] chain = back.getCertificateChain(alias);
        assertEquals(2, chain.length, Arrays.toString(chain));
        assertArrayEquals(ee.getEncoded(), chain[0].getEncoded());
        assertArrayEquals(caCert.getEncoded(), chain[1].getEncoded());
        OnModule.signedAndVerifiedByJdk(back.getProvider(), (java.security.PrivateKey) back.getKey(alias, null),
                ee.getPublicKey(), "SHA256withECDSA", null);
        // as another process finds the token: the key's three objects share one CKA_ID, the CA has its own
        String listed = JcaToken.tool("--list-objects");
        List<String[]> objects = new ArrayList<>(); // kind, label, CKA_ID
        for (String object : listed.split("\n(?=\\S[^\n]*Object;)")) {
            objects.add(new String[] {object.trim().split(" ")[0], field(object, "label"), field(object, "ID")});
        }
        String keyId = objects.stream().filter(o -> o[0].equals("Private") && o[1].equals(alias)).findFirst()
                .orElseThrow(() -> new AssertionError(listed))[2];
        List<String> kinds = new ArrayList<>();
        objects.stream().filter(o -> keyId.equals(o[2])).forEach(o -> kinds.add(o[0]));
        Collections.sort(kinds);
        assertEquals(List.of("Certificate", "Private", "Public"), kinds, listed);
        String[] caObject = objects.stream().filter(o -> o[1].equals("CN=tpm ca " + RUN)).findFirst()
                .orElseThrow(() -> new AssertionError(listed));
        assertEquals("Certificate", caObject[0]);
        assertTrue(!keyId.equals(caObject[2]), listed);
    }

    /**
     * keytool makes an EC key pair with its certificate; others see it from processes of their own (the module
     * reads its store once per process): keytool lists the entry, and signs a certificate request with the key
     * that openssl verifies.
     */
    @Test
    void keytoolGeneratesAKeyPairOnTheToken() throws Exception {
        Path work = Files.createDirectories(Path.of(System.getProperty("kryvel.work")));
        Path config = work.resolve("tpm.cfg");
        Files.writeString(config, JcaToken.config("tpm-keytool", "tokenKeys = true").substring(2));
        String alias = "keytool-" + RUN;
        List<String> onToken = List.of("-alias", alias, "-storetype", "PKCS11", "-keystore", "NONE", "-storepass:env",
            "KRYVEL_JCA_PIN", "-providerClass", KryvelProvider.class.getName(), "-providerArg", config.toString(),
            "-providerPath", System.getProperty("kryvel.jar"));
        keytool(onToken, "-genkeypair", "-keyalg", "EC", "-groupname", "secp256r1", "-dname", "CN=keytool " + RUN,
            "-validity", "30");
        String listed = keytool(onToken, "-list", "-v");
        assertTrue(listed.contains("Entry type: PrivateKeyEntry") && listed.contains("Owner: CN=keytool " + RUN)
                && listed.contains("Certificate chain length: 1"), listed);
        Path csr = work.resolve("keytool-" + RUN + ".csr");
        keytool(onToken, "-certreq", "-file", csr.toString());
        String verified = JcaToken.run(List.of("openssl", "req", "-verify", "-noout", "-in", csr.toString()), null,
                false);
        assertTrue(verified.contains("verify OK"), verified);
    }

    private static String keytool(List<String> onToken, String... args) throws Exception {
        List<String> c = new ArrayList<>(Arrays.asList(args));
        c.addAll(onToken);
        return ToolsTest.keytool(c.toArray(new String[0]));
    }

    @ParameterizedTest
    @CsvSource({"rsa", "ec"})
    void tls13Server(String type) throws Exception {
        OnModule.tls13Server(p, ks, type + "-" + RUN);
    }

    /**
     * The AES key tpm2_ptool made, found by its label: each mode's round trip, and the modes agree with each other
     * (CBC of one block from a zero IV is ECB; the first CTR block is the ECB of the counter), as the key never
     * leaves the TPM for SunJCE to compare.
     */
    @Test
    void aesWithTheKeyTpm2PtoolMade() throws Exception {
        SecretKey aes = (SecretKey) ks.getKey("aes", null);
        assertEquals("AES", aes.getAlgorithm());
        byte[] block = "sixteen bytes!!!".getBytes(java.nio.charset.StandardCharsets.US_ASCII);
        byte[] ecb = roundTrip("AES/ECB/NoPadding", aes, null, block);
        assertArrayEquals(ecb, roundTrip("AES/CBC/NoPadding", aes, new IvParameterSpec(new byte[16]), block));
        byte[] counter = new byte[16];
        counter[15] = 7;
        byte[] ctr = roundTrip("AES/CTR/NoPadding", aes, new IvParameterSpec(counter), new byte[16]);
        assertArrayEquals(roundTrip("AES/ECB/NoPadding", aes, null, counter), ctr);
        byte[] data = new byte[96];
        new java.security.SecureRandom().nextBytes(data);
        for (String t : new String[] {"AES/ECB/NoPadding", "AES/CBC/NoPadding", "AES/CTR/NoPadding"}) {
            roundTrip(t, aes, t.contains("ECB") ? null : new IvParameterSpec(counter), data);
        }
    }

    /**
     * What the module lacks, skipped with its answer where it fails (the JDK's provider fails alike): its CBC-PAD
     * decryption fails inside the module, its CTR takes whole blocks only, it lists AES key generation but does
     * not generate, and it takes no secret key objects to import.
     */
    @ParameterizedTest
    @CsvSource({"CBC-PAD decryption", "CTR of a partial block", "AES key generation", "an imported AES key"})
    void aesTheModuleLacks(String what) throws Exception {
        IvParameterSpec iv = new IvParameterSpec(new byte[16]);
        try {
            switch (what) {
            case "CBC-PAD decryption":
                roundTrip("AES/CBC/PKCS5Padding", (SecretKey) ks.getKey("aes", null), iv, new byte[37]);
                break;
            case "CTR of a partial block":
                roundTrip("AES/CTR/NoPadding", (SecretKey) ks.getKey("aes", null), iv, new byte[100]);
                break;
            case "AES key generation":
                roundTrip("AES/CBC/NoPadding", javax.crypto.KeyGenerator.getInstance("AES", p).generateKey(), iv,
                        new byte[32]);
                break;
            default:
                roundTrip("AES/CBC/NoPadding", new javax.crypto.spec.SecretKeySpec(new byte[16], "AES"), iv,
                        new byte[32]);
            }
        } catch (java.security.GeneralSecurityException | ProviderException e) {
            Assumptions.abort("tpm2-pkcs11 fails " + what + ": " + e);
        }
    }

    /** A field of one object as pkcs11-tool lists it ("label", "ID"), or "". */
    private static String field(String object, String name) {
        java.util.regex.Matcher m = java.util.regex.Pattern.compile("\n\\s+" + name + ":[ \t]*(.*)").matcher(object);
        return m.find() ? m.group(1).trim() : "";
    }

    /** Encrypts on the token and decrypts back; returns the encryption. */
    private static byte[] roundTrip(String transformation, SecretKey key, IvParameterSpec iv, byte[] data)
            throws Exception {
        Cipher c = Cipher.getInstance(transformation, p);
        c.init(Cipher.ENCRYPT_MODE, key, iv);
        byte[] sealed = c.doFinal(data);
        c.init(Cipher.DECRYPT_MODE, key, iv);
        assertArrayEquals(data, c.doFinal(sealed), transformation);
        return sealed;
    }
}

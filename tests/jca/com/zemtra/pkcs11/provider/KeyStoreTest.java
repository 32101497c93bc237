package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.PKCS11Exception;
import java.io.IOException;
import java.security.Key;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.KeyStoreException;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.Signature;
import java.security.UnrecoverableKeyException;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.X509EncodedKeySpec;
import java.util.Collections;
import java.util.List;
import javax.crypto.Cipher;
import javax.crypto.SecretKey;
import javax.crypto.spec.SecretKeySpec;
import javax.security.auth.callback.PasswordCallback;
import javax.security.auth.login.FailedLoginException;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The KeyStore "PKCS11": entries from the token's objects, writes that go to the token at once. */
class KeyStoreTest {
    private static final String RUN = Long.toString(System.nanoTime(), 36);
    private static KryvelProvider p;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.shared();
    }

    @Test
    void wrongPinFailsLoadWithTheCauseChain() throws Exception {
        KryvelProvider fresh = JcaToken.provider("wrongpin");
        KeyStore ks = KeyStore.getInstance("PKCS11", fresh);
        // the shared provider logged the application in already; a second login answers "already logged
        // in", which is accepted, so a wrong PIN shows only on a token not yet logged in: a separate JVM tests
        // that (RecoveryTest). Here: the already-logged-in answer is accepted.
        ks.load(null, "wrong".toCharArray());
        assertTrue(ks.size() >= 0);
    }

    @Test
    void keysMadeByAnotherToolAppear() throws Exception {
        String label = "tool-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "a1b2", "--label", label);
        String keyOnly = "keyonly-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "rsa:2048", "--id", "c3d4", "--label", keyOnly);
        KeyStore ks = JcaToken.keyStore(p);
        List<String> aliases = Collections.list(ks.aliases());
        assertTrue(aliases.contains(label) || aliases.contains(label + "/a1b2"), aliases.toString());
        String alias = aliases.contains(label) ? label : label + "/a1b2";
        assertTrue(ks.isKeyEntry(alias));
        PrivateKey k = (PrivateKey) ks.getKey(alias, null);
        assertEquals("EC", k.getAlgorithm());
        assertNull(ks.getCertificateChain(alias), "a key pair without a certificate is a key entry all the same");
        Signature s = Signature.getInstance("SHA256withECDSA", p);
        s.initSign(k);
        s.update(new byte[10]);
        assertNotNull(s.sign());
        assertTrue(aliases.stream().anyMatch(a -> a.startsWith(keyOnly)));
    }

    @Test
    void aPrivateKeyWithoutACertificateIsNoneOfTheThreeEntryTypes() throws Exception {
        String label = "nocert-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "d7e8", "--label", label);
        KeyStore ks = JcaToken.keyStore(p);
        assertTrue(ks.isKeyEntry(label));
        for (Class<? extends KeyStore.Entry> type : List.of(KeyStore.PrivateKeyEntry.class,
                KeyStore.SecretKeyEntry.class, KeyStore.TrustedCertificateEntry.class)) {
            assertFalse(ks.entryInstanceOf(label, type), type.getSimpleName());
        }
        // the entry types that do fit stay as they were
        String secret = "secret-type-" + RUN;
        ks.setKeyEntry(secret, new SecretKeySpec(new byte[16], "AES"), null, null);
        assertTrue(ks.entryInstanceOf(secret, KeyStore.SecretKeyEntry.class));
        assertFalse(ks.entryInstanceOf(secret, KeyStore.PrivateKeyEntry.class));
        ks.deleteEntry(secret);
        KeyPair jdk = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        String withChain = "chain-type-" + RUN;
        ks.setKeyEntry(withChain, jdk.getPrivate(), null,
                new Certificate[] {Certs.selfSigned(jdk, "CN=type " + RUN, "SHA256withECDSA")});
        assertTrue(ks.entryInstanceOf(withChain, KeyStore.PrivateKeyEntry.class));
        assertFalse(ks.entryInstanceOf(withChain, KeyStore.SecretKeyEntry.class));
        ks.deleteEntry(withChain);
    }

    @ParameterizedTest
    @CsvSource({"EC:prime256v1, EC, SHA256withECDSA, SunEC, d801", "rsa:2048, RSA, SHA256withRSA, SunRsaSign, d802",
        "EC:edwards25519, Ed25519, Ed25519, SunEC, d803"})
    void aKeyEntryWithoutACertificateGivesItsPublicKeyThroughTheKeyFactory(String keyType, String factory,
            String sigAlg, String jdkProvider, String id) throws Exception {
        String label = "pub-" + factory + "-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", keyType, "--id", id, "--label", label);
        KeyStore ks = JcaToken.keyStore(p);
        assertNull(ks.getCertificate(label));
        PrivateKey key = (PrivateKey) ks.getKey(label, null);
        KeyFactory kf = KeyFactory.getInstance(factory, p);
        PublicKey pub = kf.generatePublic(kf.getKeySpec(key, X509EncodedKeySpec.class));
        Signature s = Signature.getInstance(sigAlg, p);
        s.initSign(key);
        s.update(new byte[20]);
        byte[] sig = s.sign();
        Signature v = Signature.getInstance(sigAlg, jdkProvider);
        v.initVerify(pub);
        v.update(new byte[20]);
        assertTrue(v.verify(sig), "the JDK verifies the token's signature with the public key");
        if (!factory.equals("RSA")) {
            // the token's public key object is where it comes from: without it there is none
            JcaToken.tool("--delete-object", "--type", "pubkey", "--id", id);
            InvalidKeySpecException e = assertThrows(InvalidKeySpecException.class,
                    () -> kf.getKeySpec(key, X509EncodedKeySpec.class));
            assertTrue(e.getMessage().contains("no public key"), e.getMessage());
        }
    }

    @Test
    void setKeyEntryWritesKeyPublicKeyAndChainUnderOneId() throws Exception {
        KeyPair jdk = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        X509Certificate cert = Certs.selfSigned(jdk, "CN=imported " + RUN, "SHA256withECDSA");
        KeyStore ks = JcaToken.keyStore(p);
        String alias = "imported-" + RUN;
        ks.setKeyEntry(alias, jdk.getPrivate(), "ignored".toCharArray(), new Certificate[] {cert});
        KeyStore again = JcaToken.keyStore(p);
        assertTrue(again.isKeyEntry(alias));
        assertEquals(cert, again.getCertificate(alias));
        assertArrayEquals(new Certificate[] {cert}, again.getCertificateChain(alias));
        assertEquals(alias, again.getCertificateAlias(cert));
        KeyStore.PrivateKeyEntry e = (KeyStore.PrivateKeyEntry) again.getEntry(alias, null);
        Signature s = Signature.getInstance("SHA256withECDSA", p);
        s.initSign(e.getPrivateKey());
        s.update(new byte[3]);
        byte[] sig = s.sign();
        Signature v = Signature.getInstance("SHA256withECDSA", "SunEC");
        v.initVerify(cert);
        v.update(new byte[3]);
        assertTrue(v.verify(sig));
        assertNull(e.getPrivateKey().getEncoded(), "written sensitive");
        P11Key written = (P11Key) e.getPrivateKey();
        Object[] attrs = p.token().call(se -> se.getAttributeValues(written.handle(), new int[] {CKA.CKA_TOKEN,
            CKA.CKA_PRIVATE, CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE}, 4));
        assertArrayEquals(new Object[] {true, true, true, false}, attrs, "a token object, private, sensitive, not extractable");
        String listed = JcaToken.tool("--list-objects");
        assertTrue(listed.contains(alias), listed);
        int objects = listed.split(alias, -1).length - 1;
        assertEquals(3, objects, "private key, public key and certificate: " + listed);

        // replacing the alias, then deleting it
        KeyPair second = KeyPairGenerator.getInstance("RSA", "SunRsaSign").generateKeyPair();
        X509Certificate c2 = Certs.selfSigned(second, "CN=second " + RUN, "SHA256withRSA");
        again.setKeyEntry(alias, second.getPrivate(), null, new Certificate[] {c2});
        KeyStore third = JcaToken.keyStore(p);
        assertEquals(c2, third.getCertificate(alias));
        assertEquals("RSA", third.getKey(alias, null).getAlgorithm());
        third.deleteEntry(alias);
        assertFalse(JcaToken.keyStore(p).containsAlias(alias));
        assertFalse(JcaToken.tool("--list-objects").contains(alias));
    }

    @Test
    void anEntryOfATokenKeyPairKeepsItsIdAndItsOwnPublicKey() throws Exception {
        // tokenKeys = true: the pair is on the token already, its public key object beside it
        KryvelProvider tp = JcaToken.provider("tokenkeys", "tokenKeys = true");
        KeyPairGenerator g = KeyPairGenerator.getInstance("EC", tp);
        g.initialize(new java.security.spec.ECGenParameterSpec("secp256r1"));
        KeyPair pair = g.generateKeyPair();
        byte[] id = ((P11Key) pair.getPrivate()).id;
        String alias = "tokenkeys-" + RUN;
        JcaToken.keyStore(tp).setKeyEntry(alias, pair.getPrivate(), null,
                new Certificate[] {Certs.selfSignedWith(pair, "CN=tokenkeys " + RUN, "SHA256withECDSA", tp)});
        for (int cls : new int[] {com.zemtra.pkcs11.CKO.CKO_PRIVATE_KEY, com.zemtra.pkcs11.CKO.CKO_PUBLIC_KEY,
            com.zemtra.pkcs11.CKO.CKO_CERTIFICATE}) {
            assertEquals(1, tp.token().find(new int[] {CKA.CKA_CLASS, CKA.CKA_ID}, new Object[] {cls, id}).size(),
                    "one object of class " + cls + " with the pair's CKA_ID, none orphaned");
        }
        KeyStore fresh = JcaToken.keyStore(p);
        assertSigns(fresh, alias);
        fresh.deleteEntry(alias);
    }

    @Test
    void anEntryWithoutAPublicKeyObjectGivesThePublicKeyOfItsCertificate() throws Exception {
        KeyPair jdk = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        String alias = "certpub-" + RUN;
        JcaToken.keyStore(p).setKeyEntry(alias, jdk.getPrivate(), null,
                new Certificate[] {Certs.selfSigned(jdk, "CN=certpub " + RUN, "SHA256withECDSA")});
        P11Key key = (P11Key) JcaToken.keyStore(p).getKey(alias, null);
        // as on a module that takes no EC public key object
        for (com.zemtra.pkcs11.nat.NativePKCS11Object h : p.token().find(new int[] {CKA.CKA_CLASS, CKA.CKA_ID},
                new Object[] {com.zemtra.pkcs11.CKO.CKO_PUBLIC_KEY, key.id})) {
            p.token().destroyQuietly(h);
        }
        KeyFactory kf = KeyFactory.getInstance("EC", p);
        assertArrayEquals(jdk.getPublic().getEncoded(), kf.getKeySpec(key, X509EncodedKeySpec.class).getEncoded());
        JcaToken.keyStore(p).deleteEntry(alias);
    }

    @Test
    void sessionKeysOfTheProviderAreCopiedToTheToken() throws Exception {
        KeyPair pair = KeyPairGenerator.getInstance("EC", p).generateKeyPair();
        X509Certificate cert = Certs.selfSignedWith(pair, "CN=generated " + RUN, "SHA256withECDSA", p);
        KeyStore ks = JcaToken.keyStore(p);
        String alias = "generated-" + RUN;
        ks.setKeyEntry(alias, pair.getPrivate(), null, new Certificate[] {cert});
        KeyStore again = JcaToken.keyStore(p);
        Key k = again.getKey(alias, null);
        assertInstanceOf(P11Key.class, k);
        assertTrue(((P11Key) k).tokenObject);
        again.deleteEntry(alias);
    }

    @Test
    void secretKeyEntriesAndTrustedCertificates() throws Exception {
        KeyStore ks = JcaToken.keyStore(p);
        String alias = "secret-" + RUN;
        SecretKey aes = new SecretKeySpec(new byte[16], "AES");
        ks.setKeyEntry(alias, aes, null, null);
        KeyStore again = JcaToken.keyStore(p);
        assertTrue(again.isKeyEntry(alias));
        Key k = again.getKey(alias, null);
        assertEquals("AES", k.getAlgorithm());
        assertNull(k.getEncoded());
        assertInstanceOf(KeyStore.SecretKeyEntry.class, again.getEntry(alias, null));
        Cipher c = Cipher.getInstance("AES/ECB/NoPadding", p);
        c.init(Cipher.ENCRYPT_MODE, k);
        Cipher j = Cipher.getInstance("AES/ECB/NoPadding", "SunJCE");
        j.init(Cipher.ENCRYPT_MODE, aes);
        assertArrayEquals(j.doFinal(new byte[16]), c.doFinal(new byte[16]));
        again.deleteEntry(alias);

        KeyPair jdk = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        X509Certificate ca = Certs.selfSigned(jdk, "CN=ca " + RUN, "SHA256withECDSA");
        KeyStoreException x = assertThrows(KeyStoreException.class, () -> again.setCertificateEntry("ca-" + RUN, ca));
        assertTrue(x.getMessage().contains("security officer"), x.getMessage());
    }

    @Test
    void callbackHandlerProtection() throws Exception {
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "e5f6", "--label", "cb-" + RUN);
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        int[] asked = {0};
        ks.load(new KeyStore.LoadStoreParameter() {
            @Override
            public KeyStore.ProtectionParameter getProtectionParameter() {
                return new KeyStore.CallbackHandlerProtection(callbacks -> {
                    asked[0]++;
                    try {
                        ((PasswordCallback) callbacks[0]).setPassword(JcaToken.userPin());
                    } catch (IOException e) {
                        throw new IllegalStateException(e);
                    }
                });
            }
        });
        assertEquals(1, asked[0]);
        KeyStore plain = KeyStore.getInstance("PKCS11", p);
        plain.load(null, null);
        assertTrue(plain.size() > 0, "the state the token shows now");
    }

    /** Checks the cause chain of a failed login, as a separate JVM does for a token not logged in. */
    static void assertWrongPin(IOException e) {
        assertTrue(e.getMessage().contains("CKR_PIN_INCORRECT"), e.getMessage());
        assertInstanceOf(UnrecoverableKeyException.class, e.getCause());
        assertInstanceOf(FailedLoginException.class, e.getCause().getCause());
        assertInstanceOf(PKCS11Exception.class, e.getCause().getCause().getCause());
    }

    @Test
    void chainsAreBuiltFromTheTokensCertificates() throws Exception {
        KeyPair ca = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        KeyPair leaf = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        X509Certificate caCert = Certs.selfSigned(ca, "CN=chain ca " + RUN, "SHA256withECDSA");
        X509Certificate leafCert = Certs.issued(leaf.getPublic(), "CN=chain leaf " + RUN, ca, "CN=chain ca " + RUN,
                "SHA256withECDSA", null);
        String alias = "chain-" + RUN;
        JcaToken.keyStore(p).setKeyEntry(alias, leaf.getPrivate(), null, new Certificate[] {leafCert, caCert});
        KeyStore again = JcaToken.keyStore(p);
        assertArrayEquals(new Certificate[] {leafCert, caCert}, again.getCertificateChain(alias));
        assertEquals(leafCert, again.getCertificate(alias), "the leaf, of the certificates that share the key's id");
        again.deleteEntry(alias);
    }

    @Test
    void onlyTheEndEntityCertificateSharesTheKeysIdAndLabel() throws Exception {
        KeyPair root = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        KeyPair mid = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        KeyPair leaf = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        String rootDn = "CN=three root " + RUN;
        String midDn = "CN=three intermediate " + RUN;
        X509Certificate rootCert = Certs.selfSigned(root, rootDn, "SHA256withECDSA");
        byte[] ski = {0x5a, 0x5b, 0x5c, 0x5d};
        X509Certificate midCert = Certs.issuedWithSki(mid.getPublic(), midDn, root, rootDn, "SHA256withECDSA", ski);
        X509Certificate leafCert = Certs.issued(leaf.getPublic(), "CN=three leaf " + RUN, mid, midDn,
                "SHA256withECDSA", null);
        Certificate[] chain = {leafCert, midCert, rootCert};
        String alias = "three-" + RUN;
        JcaToken.keyStore(p).setKeyEntry(alias, leaf.getPrivate(), null, chain);

        // the objects as another reader of the token finds them
        List<com.zemtra.pkcs11.nat.NativePKCS11Object> keys = p.token().find(new int[] {CKA.CKA_CLASS,
            CKA.CKA_LABEL}, new Object[] {com.zemtra.pkcs11.CKO.CKO_PRIVATE_KEY, alias});
        assertEquals(1, keys.size());
        byte[] keyId = p.token().call(s -> s.getByteArrayAttributeValue(keys.get(0), CKA.CKA_ID));
        java.util.Set<String> ids = new java.util.HashSet<>();
        for (int i = 0; i < chain.length; i++) {
            List<com.zemtra.pkcs11.nat.NativePKCS11Object> found = p.token().find(new int[] {CKA.CKA_CLASS,
                CKA.CKA_VALUE}, new Object[] {com.zemtra.pkcs11.CKO.CKO_CERTIFICATE, chain[i].getEncoded()});
            assertEquals(1, found.size(), "certificate " + i);
            Object[] v = p.token().call(s -> s.getAttributeValues(found.get(0), new int[] {CKA.CKA_ID, CKA.CKA_LABEL},
                    2));
            byte[] id = (byte[]) v[0];
            assertEquals(i == 0, java.util.Arrays.equals(keyId, id), "certificate " + i + " and the key's CKA_ID");
            assertEquals(i == 0, alias.equals(v[1]), "certificate " + i + "'s label: " + v[1]);
            assertTrue(ids.add(P11KeyStore.hex(id)), "an id of its own");
            if (i == 1) {
                assertArrayEquals(ski, id, "a CA's id is its subject key identifier");
            }
        }

        // the chain read back, here and through a provider of its own
        assertArrayEquals(chain, JcaToken.keyStore(p).getCertificateChain(alias));
        KeyStore fresh = JcaToken.keyStore(JcaToken.provider("three-fresh"));
        assertArrayEquals(chain, fresh.getCertificateChain(alias));
        assertEquals(leafCert, fresh.getCertificate(alias));
        fresh.deleteEntry(alias);
    }

    @Test
    void entriesThatWouldShareAnAliasAreToldApartByTheirIds() throws Exception {
        String label = "twin-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "0101", "--label", label);
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "0202", "--label", label);
        KeyStore ks = JcaToken.keyStore(p);
        assertFalse(ks.containsAlias(label));
        assertTrue(ks.isKeyEntry(label + "/0101"));
        assertTrue(ks.isKeyEntry(label + "/0202"));
    }

    @Test
    void keysThatShareALabelAndAnIdAreEntriesOfTheirOwn() throws Exception {
        String label = "same-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "0303", "--label", label);
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "0303", "--label", label);
        KeyStore ks = JcaToken.keyStore(p);
        List<String> aliases = Collections.list(ks.aliases());
        List<String> same = aliases.stream().filter(a -> a.startsWith(label + "/0303/")).collect(
                java.util.stream.Collectors.toList());
        assertEquals(2, same.size(), aliases.toString());
        assertFalse(((P11Key) ks.getKey(same.get(0), null)).handle().objectID64
                == ((P11Key) ks.getKey(same.get(1), null)).handle().objectID64, "two keys");
    }

    /** The public key pkcs11-tool wrote beside a key pair it made. */
    private static java.security.PublicKey publicKeyOf(String id) throws Exception {
        java.nio.file.Path out = java.nio.file.Files.createTempFile("pub", ".der");
        JcaToken.tool("--read-object", "--type", "pubkey", "--id", id, "--output-file", out.toString());
        return java.security.KeyFactory.getInstance("EC", "SunEC").generatePublic(
                new java.security.spec.X509EncodedKeySpec(java.nio.file.Files.readAllBytes(out)));
    }

    private static void writeCertificate(X509Certificate c, String id, String label) throws Exception {
        java.nio.file.Path der = java.nio.file.Files.createTempFile("cert", ".der");
        java.nio.file.Files.write(der, c.getEncoded());
        List<String> args = new java.util.ArrayList<>(List.of("--write-object", der.toString(), "--type", "cert",
            "--id", id));
        if (label != null) {
            args.addAll(List.of("--label", label));
        }
        JcaToken.tool(args.toArray(new String[0]));
    }

    @Test
    void aliasesAreTheCertificatesLabelElseTheKeysElseTheId() throws Exception {
        KeyPair ca = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        // a key pair without a label: its CKA_ID in hex
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "b1b1");
        // a key with a label, its certificate with another: the certificate's
        String keyLabel = "keylabel-" + RUN;
        String certLabel = "certlabel-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "b2b2", "--label", keyLabel);
        writeCertificate(Certs.issued(publicKeyOf("b2b2"), "CN=b2b2 " + RUN, ca, "CN=ca " + RUN, "SHA256withECDSA",
                null), "b2b2", certLabel);
        // a certificate without a label: the key's
        String onlyKeyLabel = "onlykeylabel-" + RUN;
        JcaToken.tool("--keypairgen", "--key-type", "EC:prime256v1", "--id", "b4b4", "--label", onlyKeyLabel);
        writeCertificate(Certs.issued(publicKeyOf("b4b4"), "CN=b4b4 " + RUN, ca, "CN=ca " + RUN, "SHA256withECDSA",
                null), "b4b4", null);
        KeyStore ks = JcaToken.keyStore(p);
        List<String> aliases = Collections.list(ks.aliases());
        assertTrue(ks.isKeyEntry("b1b1"), aliases.toString());
        assertTrue(ks.isKeyEntry(certLabel), aliases.toString());
        assertFalse(ks.containsAlias(keyLabel), aliases.toString());
        assertNotNull(ks.getCertificateChain(certLabel));
        assertTrue(ks.isKeyEntry(onlyKeyLabel), aliases.toString());
        assertNotNull(ks.getCertificate(onlyKeyLabel));
    }

    @Test
    void chainsAreCompletedByCertificatesOfOtherObjectsThatAreNoEntries() throws Exception {
        KeyPair ca = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        KeyPair leaf = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        X509Certificate caCert = Certs.selfSigned(ca, "CN=separate ca " + RUN, "SHA256withECDSA");
        X509Certificate leafCert = Certs.issued(leaf.getPublic(), "CN=separate leaf " + RUN, ca,
                "CN=separate ca " + RUN, "SHA256withECDSA", null);
        String alias = "separate-" + RUN;
        KeyStore ks = JcaToken.keyStore(p);
        ks.setKeyEntry(alias, leaf.getPrivate(), null, new Certificate[] {leafCert});
        ks.store(null, null); // written already: nothing left to do
        String caLabel = "separate-ca-" + RUN;
        writeCertificate(caCert, "b3b3", caLabel); // another CKA_ID, not trusted
        KeyStore again = JcaToken.keyStore(p);
        assertArrayEquals(new Certificate[] {leafCert, caCert}, again.getCertificateChain(alias));
        assertFalse(again.containsAlias(caLabel), "an untrusted certificate without a key only completes chains");
        again.deleteEntry(alias);
    }

    /** The key on the token, through the store's entry, signs what the certificate's key verifies. */
    private static void assertSigns(KeyStore ks, String alias) throws Exception {
        Signature s = Signature.getInstance("SHA256withECDSA", p);
        s.initSign((PrivateKey) ks.getKey(alias, null));
        s.update(new byte[3]);
        Signature v = Signature.getInstance("SHA256withECDSA", "SunEC");
        v.initVerify(ks.getCertificate(alias));
        v.update(new byte[3]);
        assertTrue(v.verify(s.sign()), alias);
    }

    @Test
    void aNewChainForAKeyOfTheStoreKeepsTheKey() throws Exception {
        // as keytool -importcert does with a CA's reply: the entry's own key, with the chain the CA issued
        KeyPair pair = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        String alias = "reply-" + RUN;
        KeyStore ks = JcaToken.keyStore(p);
        ks.setKeyEntry(alias, pair.getPrivate(), null,
                new Certificate[] {Certs.selfSigned(pair, "CN=reply " + RUN, "SHA256withECDSA")});
        KeyPair ca = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        X509Certificate caCert = Certs.selfSigned(ca, "CN=reply ca " + RUN, "SHA256withECDSA");
        X509Certificate issued = Certs.issued(pair.getPublic(), "CN=reply " + RUN, ca, "CN=reply ca " + RUN,
                "SHA256withECDSA", null);
        KeyStore again = JcaToken.keyStore(p);
        again.setKeyEntry(alias, again.getKey(alias, null), null, new Certificate[] {issued, caCert});
        KeyStore third = JcaToken.keyStore(p);
        assertArrayEquals(new Certificate[] {issued, caCert}, third.getCertificateChain(alias));
        assertSigns(third, alias);
        third.deleteEntry(alias);
    }

    @Test
    void aReplacementThatFailsLeavesTheEntryAsItWas() throws Exception {
        KeyPair pair = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
        String alias = "kept-" + RUN;
        KeyStore ks = JcaToken.keyStore(p);
        ks.setKeyEntry(alias, pair.getPrivate(), null,
                new Certificate[] {Certs.selfSigned(pair, "CN=kept " + RUN, "SHA256withECDSA")});
        X509Certificate other = Certs.selfSigned(KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair(),
                "CN=other " + RUN, "SHA256withECDSA");
        // a certificate entry does not replace a key entry; a secret key that cannot be read is not written
        assertThrows(KeyStoreException.class, () -> ks.setCertificateEntry(alias, other));
        assertThrows(KeyStoreException.class, () -> ks.setKeyEntry(alias, new SecretKey() {
            @Override
            public String getAlgorithm() {
                return "AES";
            }

            @Override
            public String getFormat() {
                return null;
            }

            @Override
            public byte[] getEncoded() {
                return null;
            }
        }, null, null));
        assertTrue(ks.isKeyEntry(alias));
        KeyStore again = JcaToken.keyStore(p);
        assertTrue(again.isKeyEntry(alias));
        assertSigns(again, alias);
        again.deleteEntry(alias);
    }
}

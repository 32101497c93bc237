package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKC;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CKU;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.PKCS11Template;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.io.FileInputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.MessageDigest;
import java.security.cert.X509Certificate;
import java.util.Arrays;
import java.util.concurrent.TimeUnit;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Attributes of tokens newer than the first table of the library: trusted certificates, allowed mechanisms,
 * check values, wrap templates, and keys that ask for a login before each use.
 */
class NewerAttributesTest {
    static final int RW = CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION;
    static final byte[] P256 = {0x06, 0x08, 0x2A, (byte) 0x86, 0x48, (byte) 0xCE, 0x3D, 0x03, 0x01, 0x07};

    private NativePKCS11 module;
    private NativePKCS11Slot slot;
    private NativePKCS11Session session;

    @BeforeEach
    void open() throws Exception {
        module = Token.openModule();
        slot = Token.slot(module);
        session = slot.openSession(RW, null);
    }

    @AfterEach
    void close() throws PKCS11Exception {
        slot.closeAllSessions();
        module.libFinalize();
    }

    private NativePKCS11Object aesKey(String label, int[] moreTypes, Object[] moreValues) throws PKCS11Exception {
        int[] types = {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_VALUE_LEN, CKA.CKA_TOKEN, CKA.CKA_LABEL,
            CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT, CKA.CKA_WRAP, CKA.CKA_EXTRACTABLE, CKA.CKA_SENSITIVE};
        Object[] values = {CKO.CKO_SECRET_KEY, CKK.CKK_AES, 16, false, label, true, true, true, true, false};
        int[] allTypes = Arrays.copyOf(types, types.length + moreTypes.length);
        System.arraycopy(moreTypes, 0, allTypes, types.length, moreTypes.length);
        Object[] allValues = Arrays.copyOf(values, values.length + moreValues.length);
        System.arraycopy(moreValues, 0, allValues, values.length, moreValues.length);
        return session.generateKey(CKM.CKM_AES_KEY_GEN, null, allTypes, allValues);
    }

    /** A self-signed certificate made by the JDK's keytool. */
    private static X509Certificate certificate() throws Exception {
        Path dir = Files.createTempDirectory("kryvel-cert");
        Path store = dir.resolve("cert.p12");
        ProcessBuilder pb = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "keytool").toString(),
            "-genkeypair", "-alias", "c", "-keyalg", "EC", "-groupname", "secp256r1", "-dname", "CN=kryvel trusted",
            "-validity", "2", "-keystore", store.toString(), "-storetype", "PKCS12", "-storepass", "changeit")
            .redirectErrorStream(true);
        pb.environment().remove("LD_PRELOAD");  // a plain JVM, also in the sanitizer run
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes());
        assertTrue(p.waitFor(120, TimeUnit.SECONDS), "keytool did not finish");
        assertEquals(0, p.exitValue(), out);
        KeyStore ks = KeyStore.getInstance("PKCS12");
        try (FileInputStream in = new FileInputStream(store.toFile())) {
            ks.load(in, "changeit".toCharArray());
        }
        X509Certificate cert = (X509Certificate) ks.getCertificate("c");
        Files.delete(store);
        Files.delete(dir);
        return cert;
    }

    /** CKA_TRUSTED is set in a security officer's session only; the certificate is seen by pkcs11-tool. */
    @Test
    void trustedCertificateWithCategory() throws Exception {
        X509Certificate cert = certificate();
        String label = "kryvel trusted " + System.nanoTime();
        int[] types = {CKA.CKA_CLASS, CKA.CKA_CERTIFICATE_TYPE, CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_LABEL,
            CKA.CKA_SUBJECT, CKA.CKA_ISSUER, CKA.CKA_SERIAL_NUMBER, CKA.CKA_VALUE, CKA.CKA_CERTIFICATE_CATEGORY};
        Object[] values = {CKO.CKO_CERTIFICATE, CKC.CKC_X_509, true, false, label,
            cert.getSubjectX500Principal().getEncoded(), cert.getIssuerX500Principal().getEncoded(),
            cert.getSerialNumber().toByteArray(), cert.getEncoded(), 2 /* certificate authority */};

        Token.login(session);
        NativePKCS11Object untrusted = session.createObject(types, values);
        try {
            assertThrows(PKCS11Exception.class, () -> untrusted.setAttributeValue(CKA.CKA_TRUSTED, true));
            assertEquals(false, untrusted.getAttributeValue(CKA.CKA_TRUSTED));
        } finally {
            untrusted.destroy();
        }
        session.logout();

        session.login(CKU.CKU_SO, Token.soPin());
        int[] trustedTypes = Arrays.copyOf(types, types.length + 1);
        trustedTypes[types.length] = CKA.CKA_TRUSTED;
        Object[] trustedValues = Arrays.copyOf(values, values.length + 1);
        trustedValues[values.length] = true;
        NativePKCS11Object trusted = session.createObject(trustedTypes, trustedValues);
        try {
            assertEquals(true, trusted.getAttributeValue(CKA.CKA_TRUSTED));
            assertTrue(trusted.getBoolAttributeValue(CKA.CKA_TRUSTED));
            assertEquals(2, trusted.getAttributeValue(CKA.CKA_CERTIFICATE_CATEGORY));
            Object[] both = session.getAttributeValues(trusted,
                new int[] {CKA.CKA_TRUSTED, CKA.CKA_CERTIFICATE_CATEGORY, CKA.CKA_LABEL}, 3);
            assertEquals(true, both[0]);
            assertEquals(2, both[1]);
            assertEquals(label, both[2]);
            String listing = Token.tool("--list-objects", "--type", "cert");
            assertTrue(listing.contains(label), listing);
        } finally {
            trusted.destroy();
        }
    }

    /** A key whose CKA_ALLOWED_MECHANISMS lists CBC_PAD only is refused for ECB by the token. */
    @Test
    void allowedMechanisms() throws Exception {
        Token.login(session);
        NativePKCS11Object key = aesKey("kryvel allowed", new int[] {CKA.CKA_ALLOWED_MECHANISMS},
            new Object[] {new int[] {CKM.CKM_AES_CBC_PAD}});
        assertArrayEquals(new int[] {CKM.CKM_AES_CBC_PAD}, (int[]) key.getAttributeValue(CKA.CKA_ALLOWED_MECHANISMS));
        session.encryptInit(CKM.CKM_AES_CBC_PAD, new byte[16], key);
        byte[] out = new byte[32];
        assertEquals(16, session.encrypt(new byte[5], 0, 5, out, 0));
        PKCS11Exception refused = assertThrows(PKCS11Exception.class,
            () -> session.encryptInit(CKM.CKM_AES_ECB, null, key));
        assertEquals(CKR.CKR_MECHANISM_INVALID, refused.getErrorCode());
    }

    /** CKA_CHECK_VALUE of an AES key: the first 3 bytes of its encryption of a zero block. */
    @Test
    void checkValueOfAnAesKey() throws Exception {
        Token.login(session);
        byte[] value = new byte[16];
        for (int i = 0; i < value.length; i++) {
            value[i] = (byte) (i * 17 + 3);
        }
        NativePKCS11Object key = session.createObject(
            new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_VALUE, CKA.CKA_ENCRYPT},
            new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, value, true});
        Cipher ecb = Cipher.getInstance("AES/ECB/NoPadding");
        ecb.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(value, "AES"));
        byte[] expected = Arrays.copyOf(ecb.doFinal(new byte[16]), 3);
        assertArrayEquals(expected, (byte[]) key.getAttributeValue(CKA.CKA_CHECK_VALUE));
        assertArrayEquals(expected, key.getByteArrayAttributeValue(CKA.CKA_CHECK_VALUE));
    }

    /** A wrapping key's CKA_WRAP_TEMPLATE: a matching key is wrapped, another one refused. */
    @Test
    void wrapTemplate() throws Exception {
        Token.login(session);
        PKCS11Template onlyAes = new PKCS11Template(new int[] {CKA.CKA_KEY_TYPE}, new Object[] {CKK.CKK_AES});
        NativePKCS11Object wrapping = aesKey("kryvel wrapping", new int[] {CKA.CKA_WRAP_TEMPLATE},
            new Object[] {onlyAes});
        Object read = wrapping.getAttributeValue(CKA.CKA_WRAP_TEMPLATE);
        PKCS11Template template = assertInstanceOf(PKCS11Template.class, read);
        assertArrayEquals(new int[] {CKA.CKA_KEY_TYPE}, template.types);
        assertArrayEquals(new Object[] {CKK.CKK_AES}, template.values);

        NativePKCS11Object matching = aesKey("kryvel wrapped", new int[0], new Object[0]);
        byte[] out = new byte[64];
        assertEquals(24, session.wrapKey(CKM.CKM_AES_KEY_WRAP, null, wrapping, matching, out, 0));

        NativePKCS11Object other = session.generateKey(CKM.CKM_GENERIC_SECRET_KEY_GEN, null,
            new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_VALUE_LEN, CKA.CKA_TOKEN, CKA.CKA_EXTRACTABLE,
                CKA.CKA_SENSITIVE},
            new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_GENERIC_SECRET, 16, false, true, false});
        PKCS11Exception refused = assertThrows(PKCS11Exception.class,
            () -> session.wrapKey(CKM.CKM_AES_KEY_WRAP, null, wrapping, other, out, 0));
        assertEquals(CKR.CKR_KEY_NOT_WRAPPABLE, refused.getErrorCode());
    }

    /** A key with CKA_ALWAYS_AUTHENTICATE signs only after a context-specific login. */
    @Test
    void alwaysAuthenticate() throws Exception {
        Token.login(session);
        PKCS11Object[] pair = session.generateKeyPair(CKM.CKM_EC_KEY_PAIR_GEN, null,
            new int[] {CKA.CKA_EC_PARAMS, CKA.CKA_TOKEN, CKA.CKA_VERIFY},
            new Object[] {P256, false, true},
            new int[] {CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_SIGN, CKA.CKA_SENSITIVE, CKA.CKA_ALWAYS_AUTHENTICATE},
            new Object[] {false, true, true, true, true});
        assertEquals(true, session.getAttributeValue(pair[1], CKA.CKA_ALWAYS_AUTHENTICATE));
        byte[] hash = MessageDigest.getInstance("SHA-256").digest("always".getBytes());
        byte[] sig = new byte[64];

        session.signInit(CKM.CKM_ECDSA, null, pair[1]);
        PKCS11Exception refused = assertThrows(PKCS11Exception.class,
            () -> session.sign(hash, 0, hash.length, sig, 0));
        assertEquals(CKR.CKR_USER_NOT_LOGGED_IN, refused.getErrorCode());

        session.signInit(CKM.CKM_ECDSA, null, pair[1]);
        session.login(CKU.CKU_CONTEXT_SPECIFIC, Token.userPin().toCharArray());
        assertEquals(64, session.sign(hash, 0, hash.length, sig, 0));
        session.verifyInit(CKM.CKM_ECDSA, null, pair[0]);
        assertTrue(session.verify(hash, 0, hash.length, sig, 0, 64));
    }
}

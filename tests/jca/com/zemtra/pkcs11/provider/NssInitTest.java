package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.KeyStoreException;
import java.security.MessageDigest;
import java.security.ProviderException;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.util.Arrays;
import javax.crypto.AEADBadTagException;
import javax.crypto.Cipher;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

/**
 * The initialisation arguments NSS's software token takes once a process: each test ends by finalising the
 * module, so the next one initialises it anew with its own arguments.
 */
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class NssInitTest {
    private static final String SOFTOKN = Path.of(System.getProperty("kryvel.nss.dir"), "libsoftokn3.so").toString();
    private static NssDb db;

    @BeforeAll
    static void setUp() throws Exception {
        db = NssDb.create("nssdb");
    }

    @Test
    @Order(1)
    void lowLevelFormGivesTheModuleItsDatabase() throws Exception {
        try (NativePKCS11 module = new NativePKCS11(SOFTOKN)) {
            PKCS11Exception refused = assertThrows(PKCS11Exception.class, module::libInitialize);
            assertEquals(CKR.CKR_ARGUMENTS_BAD, refused.getErrorCode());

            module.libInitialize("configdir='" + db.location() + "' certPrefix='' keyPrefix='' secmod='secmod.db' "
                    + "flags=readOnly");
            NativePKCS11Slot slot = (NativePKCS11Slot) module.getSlotList(true)[1];
            assertEquals(NssMode.KEYSTORE_SLOT, slot.getSlotID());
            assertEquals("NSS Certificate DB", slot.getTokenInfo().getLabel().strip());
            try (NativePKCS11Session s = slot.openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null)) {
                s.login(false, NssDb.PASSWORD);
                // the database's key is there, and the flags of the text hold: nothing is written
                s.findObjectsInit(new int[] {CKA.CKA_CLASS, CKA.CKA_LABEL}, new Object[] {CKO.CKO_PRIVATE_KEY, NssDb.ALIAS});
                assertNotNull(s.findObject());
                s.findObjectsFinal();
                PKCS11Exception write = assertThrows(PKCS11Exception.class, () -> s.createObject(
                        new int[] {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_LABEL}, new Object[] {CKO.CKO_DATA, true, "x"}));
                assertEquals(CKR.CKR_SESSION_READ_ONLY, write.getErrorCode());
            }
        }
    }

    @Test
    @Order(2)
    void readOnlyDatabaseRefusesWrites() throws Exception {
        KryvelProvider p = db.provider("nssro", "nssDbMode = readOnly");
        try {
            KeyStore ks = NssDb.load(p);
            assertArrayEquals(db.chain, ks.getCertificateChain(NssDb.ALIAS));
            KeyPair pair = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
            X509Certificate cert = Certs.selfSigned(pair, "CN=not written", "SHA256withECDSA");
            // NSS does not flag the token write-protected: the configuration tells
            for (KeyStoreException e : new KeyStoreException[] {
                assertThrows(KeyStoreException.class,
                        () -> ks.setKeyEntry("not written", pair.getPrivate(), null, new Certificate[] {cert})),
                assertThrows(KeyStoreException.class, () -> ks.setCertificateEntry("not written", cert)),
                assertThrows(KeyStoreException.class, () -> ks.deleteEntry(NssDb.ALIAS))}) {
                assertEquals("the token NSS Certificate DB is a database opened read-only (nssDbMode = readOnly): "
                        + "its key store is read-only", e.getMessage());
            }
            assertTrue(ks.isKeyEntry(NssDb.ALIAS));
        } finally {
            p.token().close();
        }
        String certs = db.certificates();
        assertFalse(certs.contains("not written"), certs);
        assertTrue(certs.contains(NssDb.ALIAS), certs);
    }

    /** The JDK's nssArgs and kryvel's own initArgs, with the module named by library: the text as written. */
    @Test
    @Order(3)
    void libraryWithItsArguments() throws Exception {
        for (String key : new String[] {"nssArgs", "initArgs"}) {
            KryvelProvider p = new KryvelProvider("--name = " + key + "\nlibrary = " + SOFTOKN + "\n" + key
                    + " = \"configdir='" + db.location() + "' certPrefix='' keyPrefix='' secmod='secmod.db'\"\n"
                    + "slot = " + NssMode.KEYSTORE_SLOT + "\n");
            try {
                KeyStore ks = NssDb.load(p);
                assertTrue(ks.isKeyEntry(NssDb.ALIAS), key);
                // read-write this time
                KeyPair pair = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
                ks.setCertificateEntry("by " + key, Certs.selfSigned(pair, "CN=by " + key, "SHA256withECDSA"));
            } finally {
                p.token().close();
            }
            assertTrue(db.certificates().contains("by " + key), key);
        }
    }

    /**
     * The module takes one set of arguments a process: while a provider uses it, another asking for other
     * arguments is refused (it would get the first one's database), one asking for the same shares it.
     */
    @Test
    @Order(4)
    void otherArgumentsWaitForTheModulesLastUser() throws Exception {
        KryvelProvider first = db.provider("first");
        KryvelProvider same = db.provider("same");
        ProviderException e = assertThrows(ProviderException.class, () -> db.provider("other", "nssDbMode = readOnly"));
        assertTrue(e.getMessage().contains("in use with other initialisation arguments"), e.getMessage());
        assertTrue(NssDb.load(same).isKeyEntry(NssDb.ALIAS));
        first.token().close();
        assertThrows(ProviderException.class, () -> db.provider("other", "nssDbMode = readOnly"));
        same.token().close();
        KryvelProvider other = db.provider("other", "nssDbMode = readOnly");
        other.token().close();
    }

    /**
     * Without a database, the software token's crypto token: no login, results as the JDK's. Its AES/GCM takes
     * one call only (it refuses updates), whatever the split of the caller's input.
     */
    @Test
    @Order(5)
    void noDatabaseGivesTheCryptoToken() throws Exception {
        KryvelProvider p = new KryvelProvider("--name = nocrypto\nnssLibraryDirectory = "
                + System.getProperty("kryvel.nss.dir") + "\nnssDbMode = noDb\n");
        try {
            assertEquals("NSS Generic Crypto Services", p.token().label());
            byte[] data = "no database, and a GCM message longer than a block".getBytes(StandardCharsets.UTF_8);
            assertArrayEquals(MessageDigest.getInstance("SHA-256", "SUN").digest(data),
                    MessageDigest.getInstance("SHA-256", p).digest(data));
            SecretKeySpec key = new SecretKeySpec(new byte[16], "AES");
            byte[] aad = {1, 2, 3};
            for (int split : new int[] {0, 7, data.length}) {
                GCMParameterSpec gcm = new GCMParameterSpec(128, new byte[] {(byte) split, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
                Cipher jdk = Cipher.getInstance("AES/GCM/NoPadding", "SunJCE");
                jdk.init(Cipher.ENCRYPT_MODE, key, gcm);
                jdk.updateAAD(aad);
                byte[] expected = jdk.doFinal(data);
                Cipher ours = Cipher.getInstance("AES/GCM/NoPadding", p);
                ours.init(Cipher.ENCRYPT_MODE, key, gcm);
                ours.updateAAD(aad);
                assertArrayEquals(expected, inParts(ours, data, split), "split " + split);
                ours.init(Cipher.DECRYPT_MODE, key, gcm);
                ours.updateAAD(aad);
                assertArrayEquals(data, inParts(ours, expected, split), "split " + split);
                expected[expected.length - 1] ^= 1;
                ours.init(Cipher.DECRYPT_MODE, key, gcm);
                ours.updateAAD(aad);
                byte[] changed = expected;
                assertThrows(AEADBadTagException.class, () -> inParts(ours, changed, split), "split " + split);
            }
            IvParameterSpec iv = new IvParameterSpec(new byte[16]);
            Cipher ours = Cipher.getInstance("AES/CBC/PKCS5Padding", p);
            ours.init(Cipher.ENCRYPT_MODE, key, iv);
            Cipher jdk = Cipher.getInstance("AES/CBC/PKCS5Padding", "SunJCE");
            jdk.init(Cipher.ENCRYPT_MODE, key, iv);
            assertArrayEquals(jdk.doFinal(data), ours.doFinal(data));
        } finally {
            p.token().close();
        }
    }

    /** update with the input's first {@code split} bytes, doFinal with the rest. */
    private static byte[] inParts(Cipher c, byte[] in, int split) throws Exception {
        byte[] first = c.update(in, 0, split);
        byte[] rest = c.doFinal(in, split, in.length - split);
        byte[] out = Arrays.copyOf(first == null ? new byte[0] : first, (first == null ? 0 : first.length) + rest.length);
        System.arraycopy(rest, 0, out, out.length - rest.length, rest.length);
        return out;
    }
}

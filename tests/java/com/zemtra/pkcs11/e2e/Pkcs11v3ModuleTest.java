package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKG;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CK_GCM_MESSAGE_PARAMS;
import com.zemtra.pkcs11.CK_HKDF_PARAMS;
import com.zemtra.pkcs11.CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS;
import com.zemtra.pkcs11.CK_VERSION;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.util.Arrays;
import java.util.HexFormat;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * A module of PKCS#11 3.0, NSS's software token (Debian's libnss3) without a database: the interface loading
 * takes, message-based AES-GCM and ChaCha20-Poly1305 against the JDK's SunJCE, HKDF against the RFC 5869
 * computation done here, and C_SessionCancel; and SoftHSM2, a 2.x module, loaded as ever.
 */
class Pkcs11v3ModuleTest {

    static final String NSS = "/usr/lib/x86_64-linux-gnu/libsoftokn3.so";
    // NSS's software token needs its configuration in pReserved; no database, only session objects.
    static final String NO_DB =
            "configdir='' certPrefix='' keyPrefix='' secmod='' flags=readOnly,noCertDB,noModDB,forceOpen,optimizeSpace";
    static final HexFormat HEX = HexFormat.of();

    static NativePKCS11 nss;
    static NativePKCS11Slot slot;
    // Objects are made here; NSS keeps one message-based operation a session, so each direction has its own.
    static NativePKCS11Session session;
    static NativePKCS11Session decrypting;

    @BeforeAll
    static void openNss() throws Exception {
        assumeTrue(new File(NSS).exists(), "NSS's software token is not installed (Debian package libnss3)");
        nss = new NativePKCS11(NSS);
        nss.libInitialize(NO_DB);
        // The first slot is NSS's internal crypto slot.
        slot = (NativePKCS11Slot) nss.getSlotList(true)[0];
        session = slot.openSession(CKF.CKF_SERIAL_SESSION, null);
        decrypting = slot.openSession(CKF.CKF_SERIAL_SESSION, null);
    }

    @AfterAll
    static void closeNss() throws Exception {
        if (nss != null) {
            nss.close();
        }
    }

    static NativePKCS11Object secretKey(int keyType, byte[] value, int... usages) throws PKCS11Exception {
        int[] types = new int[3 + usages.length];
        Object[] values = new Object[types.length];
        types[0] = CKA.CKA_CLASS;
        values[0] = CKO.CKO_SECRET_KEY;
        types[1] = CKA.CKA_KEY_TYPE;
        values[1] = keyType;
        types[2] = CKA.CKA_VALUE;
        values[2] = value;
        for (int i = 0; i < usages.length; i++) {
            types[3 + i] = usages[i];
            values[3 + i] = Boolean.TRUE;
        }
        return session.createObject(types, values);
    }

    static byte[] bytes(int n, int first) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) {
            b[i] = (byte) (first + i);
        }
        return b;
    }

    static byte[] concat(byte[] a, byte[] b) {
        byte[] out = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, out, a.length, b.length);
        return out;
    }

    @Test
    void theInterfaceOf30IsTakenAnd2xModulesLoadAsBefore() throws Exception {
        CK_VERSION version = nss.getInterfaceVersion();
        assertEquals(3, version.major);
        assertEquals(0, version.minor);

        try (NativePKCS11 softhsm = new NativePKCS11(Token.MODULE)) {
            softhsm.libInitialize();
            assertEquals("2.40", softhsm.getInterfaceVersion().toString());
            try (NativePKCS11Session s = Token.slot(softhsm).openSession(CKF.CKF_SERIAL_SESSION, null)) {
                PKCS11Exception e = assertThrows(PKCS11Exception.class, () -> s.sessionCancel(CKF.CKF_ENCRYPT));
                assertEquals(CKR.CKR_FUNCTION_NOT_SUPPORTED, e.getErrorCode());
                assertTrue(e.getMessage().contains("library check:"), e.getMessage());
                // The 2.x calls are as ever.
                assertEquals(CKF.CKF_SERIAL_SESSION, s.getInfo().getFlags() & CKF.CKF_SERIAL_SESSION);
            }
        }
    }

    @Test
    void messageAesGcmAgainstSunJce() throws Exception {
        byte[] keyValue = bytes(32, 0x40);
        NativePKCS11Object key = secretKey(CKK.CKK_AES, keyValue, CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT);
        SecretKeySpec jdkKey = new SecretKeySpec(keyValue, "AES");
        byte[][] aads = {null, bytes(20, 0xA0)};
        int[] lengths = {0, 5, 100};
        session.messageEncryptInit(CKM.CKM_AES_GCM, null, key);
        decrypting.messageDecryptInit(CKM.CKM_AES_GCM, null, key);
        try {
            int n = 0;
            for (byte[] aad : aads) {
                for (int length : lengths) {
                    String what = "aad " + (aad == null ? "none" : aad.length) + ", " + length + " bytes";
                    byte[] plain = bytes(length, n);
                    byte[] iv = bytes(12, 0x10 + n++);

                    // Encrypted on the token with a given IV, as SunJCE encrypts.
                    CK_GCM_MESSAGE_PARAMS p = new CK_GCM_MESSAGE_PARAMS(iv.clone(), 0, CKG.CKG_NO_GENERATE,
                            new byte[16], 128);
                    byte[] out = new byte[length + 8];
                    int len = session.encryptMessage(p, aad, plain, 0, length, out, 4);
                    assertEquals(length, len, what);
                    Cipher jdk = Cipher.getInstance("AES/GCM/NoPadding", "SunJCE");
                    jdk.init(Cipher.ENCRYPT_MODE, jdkKey, new GCMParameterSpec(128, iv));
                    if (aad != null) {
                        jdk.updateAAD(aad);
                    }
                    byte[] expected = jdk.doFinal(plain);
                    assertArrayEquals(expected, concat(Arrays.copyOfRange(out, 4, 4 + len), p.tag), what);
                    assertArrayEquals(iv, p.iv, what);

                    // SunJCE's ciphertext decrypted on the token; a changed tag refused.
                    byte[] ct = Arrays.copyOf(expected, length);
                    byte[] tag = Arrays.copyOfRange(expected, length, expected.length);
                    CK_GCM_MESSAGE_PARAMS d = new CK_GCM_MESSAGE_PARAMS(iv, 0, CKG.CKG_NO_GENERATE, tag, 128);
                    byte[] back = new byte[length];
                    assertEquals(length, decrypting.decryptMessage(d, aad, ct, 0, length, back, 0), what);
                    assertArrayEquals(plain, back, what);
                    byte[] badTag = tag.clone();
                    badTag[15] ^= 1;
                    CK_GCM_MESSAGE_PARAMS bad = new CK_GCM_MESSAGE_PARAMS(iv, 0, CKG.CKG_NO_GENERATE, badTag, 128);
                    PKCS11Exception e = assertThrows(PKCS11Exception.class,
                            () -> decrypting.decryptMessage(bad, aad, ct, 0, length, new byte[length + 1], 0), what);
                    assertEquals(CKR.CKR_ENCRYPTED_DATA_INVALID, e.getErrorCode(), what);
                }
            }

            // An IV the token generates reaches the parameter, and SunJCE decrypts with it. NSS keeps the
            // IVs of one init either given or generated: a new init for these.
            session.messageEncryptFinal();
            session.messageEncryptInit(CKM.CKM_AES_GCM, null, key);
            CK_GCM_MESSAGE_PARAMS g = new CK_GCM_MESSAGE_PARAMS(new byte[12], 0, CKG.CKG_GENERATE_RANDOM,
                    new byte[16], 128);
            byte[] plain = bytes(33, 7);
            byte[] out = new byte[33];
            assertEquals(33, session.encryptMessage(g, bytes(3, 1), plain, 0, 33, out, 0));
            assertFalse(Arrays.equals(new byte[12], g.iv), "a generated IV");
            Cipher jdk = Cipher.getInstance("AES/GCM/NoPadding", "SunJCE");
            jdk.init(Cipher.DECRYPT_MODE, jdkKey, new GCMParameterSpec(128, g.iv));
            jdk.updateAAD(bytes(3, 1));
            assertArrayEquals(plain, jdk.doFinal(concat(out, g.tag)));
        } finally {
            session.messageEncryptFinal();
            decrypting.messageDecryptFinal();
        }
    }

    @Test
    void messageChaCha20Poly1305AgainstSunJce() throws Exception {
        byte[] keyValue = bytes(32, 0x80);
        NativePKCS11Object key = secretKey(CKK.CKK_CHACHA20, keyValue, CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT);
        SecretKeySpec jdkKey = new SecretKeySpec(keyValue, "ChaCha20");
        session.messageEncryptInit(CKM.CKM_CHACHA20_POLY1305, null, key);
        decrypting.messageDecryptInit(CKM.CKM_CHACHA20_POLY1305, null, key);
        try {
            int n = 0;
            for (byte[] aad : new byte[][] {null, bytes(12, 0xC0)}) {
                for (int length : new int[] {0, 1, 64, 131}) {
                    String what = "aad " + (aad == null ? "none" : aad.length) + ", " + length + " bytes";
                    byte[] plain = bytes(length, 3 * n);
                    byte[] nonce = bytes(12, 0x20 + n++);
                    CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS p =
                            new CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS(nonce.clone(), new byte[16]);
                    byte[] out = new byte[length];
                    assertEquals(length, session.encryptMessage(p, aad, plain, 0, length, out, 0), what);
                    Cipher jdk = Cipher.getInstance("ChaCha20-Poly1305", "SunJCE");
                    jdk.init(Cipher.ENCRYPT_MODE, jdkKey, new IvParameterSpec(nonce));
                    if (aad != null) {
                        jdk.updateAAD(aad);
                    }
                    byte[] expected = jdk.doFinal(plain);
                    assertArrayEquals(expected, concat(out, p.tag), what);

                    byte[] ct = Arrays.copyOf(expected, length);
                    byte[] tag = Arrays.copyOfRange(expected, length, expected.length);
                    byte[] back = new byte[length];
                    CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS d = new CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS(nonce, tag);
                    assertEquals(length, decrypting.decryptMessage(d, aad, ct, 0, length, back, 0), what);
                    assertArrayEquals(plain, back, what);
                    byte[] badTag = tag.clone();
                    badTag[0] ^= (byte) 0x80;
                    CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS bad =
                            new CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS(nonce, badTag);
                    PKCS11Exception e = assertThrows(PKCS11Exception.class,
                            () -> decrypting.decryptMessage(bad, aad, ct, 0, length, new byte[length + 1], 0), what);
                    assertEquals(CKR.CKR_ENCRYPTED_DATA_INVALID, e.getErrorCode(), what);
                }
            }
        } finally {
            session.messageEncryptFinal();
            decrypting.messageDecryptFinal();
        }
    }

    // RFC 5869 in Java: extract, then expand.
    static byte[] hkdf(byte[] ikm, byte[] salt, byte[] info, int length) throws Exception {
        Mac mac = Mac.getInstance("HmacSHA256");
        mac.init(new SecretKeySpec(salt.length == 0 ? new byte[32] : salt, "HmacSHA256"));
        byte[] prk = mac.doFinal(ikm);
        mac.init(new SecretKeySpec(prk, "HmacSHA256"));
        ByteArrayOutputStream okm = new ByteArrayOutputStream();
        byte[] t = new byte[0];
        for (int i = 1; okm.size() < length; i++) {
            mac.update(t);
            mac.update(info);
            mac.update((byte) i);
            t = mac.doFinal();
            okm.write(t);
        }
        return Arrays.copyOf(okm.toByteArray(), length);
    }

    @Test
    void hkdfAgainstTheRfc5869Computation() throws Exception {
        byte[] ikm1 = HEX.parseHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
        // The Java computation gives the RFC's first answer.
        assertEquals("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865",
                HEX.formatHex(hkdf(ikm1, HEX.parseHex("000102030405060708090a0b0c"),
                        HEX.parseHex("f0f1f2f3f4f5f6f7f8f9"), 42)));
        Object[][] cases = {
            // ikm, salt (empty: none), info, length: the RFC's test cases 1 to 3
            {ikm1, HEX.parseHex("000102030405060708090a0b0c"), HEX.parseHex("f0f1f2f3f4f5f6f7f8f9"), 42},
            {bytes(80, 0x00), bytes(80, 0x60), bytes(80, 0xb0), 82},
            {ikm1, new byte[0], new byte[0], 42},
        };
        for (Object[] c : cases) {
            byte[] ikm = (byte[]) c[0];
            byte[] salt = (byte[]) c[1];
            byte[] info = (byte[]) c[2];
            int length = (Integer) c[3];
            NativePKCS11Object base = secretKey(CKK.CKK_GENERIC_SECRET, ikm, CKA.CKA_DERIVE);
            CK_HKDF_PARAMS params = new CK_HKDF_PARAMS(true, true, CKM.CKM_SHA256,
                    salt.length == 0 ? CKF.CKF_HKDF_SALT_NULL : CKF.CKF_HKDF_SALT_DATA,
                    salt.length == 0 ? null : salt, info.length == 0 ? null : info);
            NativePKCS11Object okm = session.deriveKey(CKM.CKM_HKDF_DERIVE, params, base,
                    new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_VALUE_LEN, CKA.CKA_SENSITIVE,
                        CKA.CKA_EXTRACTABLE},
                    new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_GENERIC_SECRET, length, false, true});
            assertArrayEquals(hkdf(ikm, salt, info, length), session.getByteArrayAttributeValue(okm, CKA.CKA_VALUE),
                    "ikm of " + ikm.length + " bytes");
        }
    }

    @Test
    void sessionCancelEndsOperations() throws Exception {
        NativePKCS11Object key = secretKey(CKK.CKK_AES, bytes(16, 1), CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT);
        try (NativePKCS11Session session = slot.openSession(CKF.CKF_SERIAL_SESSION, null)) {
            cancelIn(session, key);
        }
    }

    static void cancelIn(NativePKCS11Session session, NativePKCS11Object key) throws Exception {
        session.encryptInit(CKM.CKM_AES_CBC_PAD, new byte[16], key);
        PKCS11Exception active = assertThrows(PKCS11Exception.class,
                () -> session.encryptInit(CKM.CKM_AES_CBC_PAD, new byte[16], key));
        assertEquals(CKR.CKR_OPERATION_ACTIVE, active.getErrorCode());
        session.sessionCancel(CKF.CKF_ENCRYPT);
        PKCS11Exception ended = assertThrows(PKCS11Exception.class,
                () -> session.encryptUpdate(new byte[16], 0, 16, new byte[32], 0));
        assertEquals(CKR.CKR_OPERATION_NOT_INITIALIZED, ended.getErrorCode());

        // The message-based operation too: a new one begins at once.
        session.messageDecryptInit(CKM.CKM_AES_GCM, null, key);
        session.sessionCancel(CKF.CKF_MESSAGE_DECRYPT);
        session.messageDecryptInit(CKM.CKM_AES_GCM, null, key);
        session.messageDecryptFinal();
    }
}

package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKD;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CK_ECDH1_DERIVE_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Objects;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Key generation, wrapping, derivation and attribute reads and writes against the run's SoftHSM2 token. */
class KeysAttributesTest {
    static final int RW = CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION;
    /** DER of the OID of the NIST P-256 curve. */
    static final byte[] P256 = {0x06, 0x08, 0x2A, (byte) 0x86, 0x48, (byte) 0xCE, 0x3D, 0x03, 0x01, 0x07};

    private NativePKCS11 module;
    private NativePKCS11Slot slot;
    private NativePKCS11Session session;

    @BeforeEach
    void open() throws Exception {
        module = Token.openModule();
        slot = Token.slot(module);
        session = slot.openSession(RW, null);
        Token.login(session);
    }

    @AfterEach
    void close() throws PKCS11Exception {
        slot.closeAllSessions();
        module.libFinalize();
    }

    static NativePKCS11Object aesKey(NativePKCS11Session s, String label, boolean extractable) throws PKCS11Exception {
        return s.generateKey(CKM.CKM_AES_KEY_GEN, null,
            new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_VALUE_LEN, CKA.CKA_TOKEN, CKA.CKA_LABEL,
                CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT, CKA.CKA_WRAP, CKA.CKA_UNWRAP, CKA.CKA_SENSITIVE,
                CKA.CKA_EXTRACTABLE},
            new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, 32, false, label, true, true, true, true, !extractable,
                extractable});
    }

    static PKCS11Object[] rsaPair(NativePKCS11Session s, String label) throws PKCS11Exception {
        return s.generateKeyPair(CKM.CKM_RSA_PKCS_KEY_PAIR_GEN, null,
            new int[] {CKA.CKA_MODULUS_BITS, CKA.CKA_PUBLIC_EXPONENT, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_VERIFY,
                CKA.CKA_ENCRYPT, CKA.CKA_WRAP},
            new Object[] {2048, BigInteger.valueOf(65537), false, label, true, true, true},
            new int[] {CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_LABEL, CKA.CKA_SIGN, CKA.CKA_DECRYPT, CKA.CKA_UNWRAP,
                CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE},
            new Object[] {false, true, label, true, true, true, true, false});
    }

    static PKCS11Object[] ecPair(NativePKCS11Session s, String label) throws PKCS11Exception {
        return s.generateKeyPair(CKM.CKM_EC_KEY_PAIR_GEN, null,
            new int[] {CKA.CKA_EC_PARAMS, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_VERIFY},
            new Object[] {P256, false, label, true},
            new int[] {CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_LABEL, CKA.CKA_SIGN, CKA.CKA_DERIVE, CKA.CKA_SENSITIVE},
            new Object[] {false, true, label, true, true, true});
    }

    static byte[] aesEcb(NativePKCS11Session s, PKCS11Object key, byte[] block) throws PKCS11Exception {
        s.encryptInit(CKM.CKM_AES_ECB, null, key);
        byte[] out = new byte[block.length];
        assertEquals(block.length, s.encrypt(block, 0, block.length, out, 0));
        return out;
    }

    @Test
    void generatedKeysHaveTheirTemplates() throws PKCS11Exception {
        NativePKCS11Object aes = aesKey(session, "aes-256", false);
        assertEquals(CKO.CKO_SECRET_KEY, aes.getIntAttributeValue(CKA.CKA_CLASS));
        assertEquals(CKK.CKK_AES, aes.getIntAttributeValue(CKA.CKA_KEY_TYPE));
        assertEquals(32, aes.getIntAttributeValue(CKA.CKA_VALUE_LEN));
        assertEquals(session, aes.session);

        PKCS11Object[] rsa = rsaPair(session, "rsa-2048");
        assertEquals(2, rsa.length);
        NativePKCS11Object rsaPublic = (NativePKCS11Object) rsa[0];
        NativePKCS11Object rsaPrivate = (NativePKCS11Object) rsa[1];
        assertEquals(CKO.CKO_PUBLIC_KEY, rsaPublic.getIntAttributeValue(CKA.CKA_CLASS));
        assertEquals(CKO.CKO_PRIVATE_KEY, rsaPrivate.getIntAttributeValue(CKA.CKA_CLASS));
        assertEquals(2048, rsaPublic.getBigIntegerAttributeValue(CKA.CKA_MODULUS).bitLength());
        assertEquals(BigInteger.valueOf(65537), rsaPublic.getBigIntegerAttributeValue(CKA.CKA_PUBLIC_EXPONENT));

        // A sensitive attribute of a private key is refused with the module's code.
        PKCS11Exception sensitive = assertThrows(PKCS11Exception.class,
            () -> rsaPrivate.getBigIntegerAttributeValue(CKA.CKA_PRIVATE_EXPONENT));
        assertEquals(CKR.CKR_ATTRIBUTE_SENSITIVE, sensitive.getErrorCode());
        PKCS11Exception inList = assertThrows(PKCS11Exception.class, () -> session.getAttributeValues(rsaPrivate,
            new int[] {CKA.CKA_LABEL, CKA.CKA_PRIVATE_EXPONENT, CKA.CKA_SIGN}, 3));
        assertEquals(CKR.CKR_ATTRIBUTE_SENSITIVE, inList.getErrorCode());

        PKCS11Object[] ec = ecPair(session, "ec-p256");
        NativePKCS11Object ecPublic = (NativePKCS11Object) ec[0];
        assertEquals(CKK.CKK_EC, ecPublic.getIntAttributeValue(CKA.CKA_KEY_TYPE));
        assertArrayEquals(P256, ecPublic.getByteArrayAttributeValue(CKA.CKA_EC_PARAMS));
    }

    /** The list read and the single reads agree on every attribute that applies to the key. */
    @Test
    void listReadAgreesWithSingleReads() throws PKCS11Exception {
        NativePKCS11Object aes = aesKey(session, "listed", true);
        PKCS11Object[] rsa = rsaPair(session, "listed-rsa");
        int[] secret = {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_LABEL, CKA.CKA_ID, CKA.CKA_TOKEN, CKA.CKA_PRIVATE,
            CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE, CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT, CKA.CKA_WRAP, CKA.CKA_UNWRAP,
            CKA.CKA_SIGN, CKA.CKA_VERIFY, CKA.CKA_DERIVE, CKA.CKA_VALUE_LEN, CKA.CKA_VALUE};
        int[] publicKey = {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_LABEL, CKA.CKA_TOKEN, CKA.CKA_PRIVATE,
            CKA.CKA_ENCRYPT, CKA.CKA_VERIFY, CKA.CKA_WRAP, CKA.CKA_MODULUS, CKA.CKA_MODULUS_BITS,
            CKA.CKA_PUBLIC_EXPONENT};
        for (Object[] c : new Object[][] {{aes, secret}, {rsa[0], publicKey}}) {
            PKCS11Object key = (PKCS11Object) c[0];
            int[] types = (int[]) c[1];
            Object[] list = session.getAttributeValues(key, types, types.length);
            assertEquals(types.length, list.length);
            for (int i = 0; i < types.length; i++) {
                Object single = session.getAttributeValue(key, types[i]);
                if (single instanceof byte[] bytes && bytes.length == 0) {
                    assertEquals(0, ((byte[]) list[i]).length, CKA.name(types[i]));
                } else if (single instanceof byte[] bytes) {
                    assertArrayEquals(bytes, (byte[]) list[i], CKA.name(types[i]));
                } else {
                    assertEquals(single, list[i], CKA.name(types[i]));
                }
            }
        }
        // Only the first count types are read.
        assertEquals(2, session.getAttributeValues(aes, secret, 2).length);
        assertThrows(PKCS11Exception.class, () -> session.getAttributeValues(aes, secret, secret.length + 1));
    }

    @Test
    void wrapAndUnwrap() throws PKCS11Exception {
        NativePKCS11Object kek = aesKey(session, "kek", false);
        NativePKCS11Object key = aesKey(session, "to-wrap", true);
        PKCS11Object[] rsa = rsaPair(session, "rsa-wrap");
        byte[] block = "sixteen byte msg".getBytes(StandardCharsets.US_ASCII);
        byte[] expected = aesEcb(session, key, block);
        int[] types = {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT};
        Object[] values = {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, true, true};

        // Under an AES key: the output lands after the offset, the bytes before it stay.
        byte[] wrapped = new byte[64];
        Arrays.fill(wrapped, (byte) 0x5A);
        int len = session.wrapKey(CKM.CKM_AES_KEY_WRAP, null, kek, key, wrapped, 3);
        assertEquals(40, len);
        assertEquals(0x5A, wrapped[0]);
        assertEquals(0x5A, wrapped[2]);
        byte[] copy = wrapped.clone();
        NativePKCS11Object unwrapped = session.unwrapKey(CKM.CKM_AES_KEY_WRAP, null, kek, wrapped, 3, len, types, values);
        assertArrayEquals(copy, wrapped, "the wrapped array is never changed");
        assertNotEquals(key.objectID64, unwrapped.objectID64);
        assertArrayEquals(expected, aesEcb(session, unwrapped, block));

        // Too small an array is the module's code; the library returns no length.
        PKCS11Exception small = assertThrows(PKCS11Exception.class,
            () -> session.wrapKey(CKM.CKM_AES_KEY_WRAP, null, kek, key, new byte[16], 0));
        assertEquals(CKR.CKR_BUFFER_TOO_SMALL, small.getErrorCode());

        // Under RSA: wrapped with the public key, unwrapped with the private key.
        byte[] rsaWrapped = new byte[256];
        int rsaLen = session.wrapKey(CKM.CKM_RSA_PKCS, null, rsa[0], key, rsaWrapped, 0);
        assertEquals(256, rsaLen);
        NativePKCS11Object fromRsa = session.unwrapKey(CKM.CKM_RSA_PKCS, null, rsa[1], rsaWrapped, 0, rsaLen, types,
            values);
        assertArrayEquals(expected, aesEcb(session, fromRsa, block));
    }

    /** Two parties agree on one secret. */
    @Test
    void ecdhAgreement() throws PKCS11Exception {
        PKCS11Object[] alice = ecPair(session, "alice");
        PKCS11Object[] bob = ecPair(session, "bob");
        byte[] a = derive(alice[1], point(bob[0]));
        byte[] b = derive(bob[1], point(alice[0]));
        assertEquals(32, a.length);
        assertArrayEquals(a, b);
    }

    private byte[] point(PKCS11Object publicKey) throws PKCS11Exception {
        byte[] der = session.getByteArrayAttributeValue(publicKey, CKA.CKA_EC_POINT);
        // A DER OCTET STRING around the uncompressed point.
        assertEquals(0x04, der[0]);
        return Arrays.copyOfRange(der, 2, der.length);
    }

    private byte[] derive(PKCS11Object privateKey, byte[] otherPoint) throws PKCS11Exception {
        CK_ECDH1_DERIVE_PARAMS params = new CK_ECDH1_DERIVE_PARAMS(CKD.CKD_NULL, 0, null, otherPoint.length, otherPoint);
        NativePKCS11Object secret = session.deriveKey(CKM.CKM_ECDH1_DERIVE, params, privateKey,
            new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_VALUE_LEN, CKA.CKA_TOKEN, CKA.CKA_SENSITIVE,
                CKA.CKA_EXTRACTABLE},
            new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_GENERIC_SECRET, 32, false, false, true});
        return secret.getByteArrayAttributeValue(CKA.CKA_VALUE);
    }

    /** A label changed through the library, as an independent client lists it. */
    @Test
    void attributeWritesSeenByAnotherClient() throws Exception {
        String label = "before-" + System.nanoTime();
        NativePKCS11Object data = session.createObject(
            new int[] {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_LABEL, CKA.CKA_VALUE},
            new Object[] {CKO.CKO_DATA, true, false, label, new byte[] {1, 2, 3}});
        try {
            String between = "between-" + System.nanoTime();
            data.setAttributeValues(new int[] {CKA.CKA_LABEL}, new Object[] {between});
            assertEquals(between, data.getStringAttributeValue(CKA.CKA_LABEL));
            String renamed = "after-" + System.nanoTime();
            data.setAttributeValue(CKA.CKA_LABEL, renamed);
            assertEquals(renamed, data.getStringAttributeValue(CKA.CKA_LABEL));
            String listing = Token.tool("-O");
            assertTrue(listing.contains(renamed), listing);
            assertFalse(listing.contains(label), listing);
        } finally {
            data.destroy();
        }

        // Boolean and integer writes on a secret key of the session.
        NativePKCS11Object aes = aesKey(session, "flags", true);
        aes.setBoolAttributeValue(CKA.CKA_ENCRYPT, false);
        assertFalse(aes.getBoolAttributeValue(CKA.CKA_ENCRYPT));
        assertEquals(CKR.CKR_ATTRIBUTE_TYPE_INVALID,
            assertThrows(PKCS11Exception.class, () -> aes.setBoolAttributeValue(CKA.CKA_LABEL, true)).getErrorCode());
        assertEquals(CKR.CKR_ATTRIBUTE_VALUE_INVALID,
            assertThrows(PKCS11Exception.class, () -> aes.setAttributeValue(CKA.CKA_TOKEN, 1)).getErrorCode());
    }
}

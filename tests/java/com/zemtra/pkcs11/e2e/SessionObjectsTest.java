package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CKS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.io.IOException;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Login, PINs, session state and objects through the Java classes, against the run's SoftHSM2 token. */
class SessionObjectsTest {
    private static final int RW = CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION;

    private NativePKCS11 module;
    private NativePKCS11Slot slot;

    @BeforeEach
    void open() throws PKCS11Exception {
        module = Token.openModule();
        slot = Token.slot(module);
    }

    @AfterEach
    void close() throws PKCS11Exception {
        if (module.functionList != 0) {
            slot.closeAllSessions();
            module.libFinalize();
        }
    }

    @Test
    void loginAndPins() throws Exception {
        NativePKCS11Session session = slot.openSession(RW, null);
        assertEquals(CKS.CKS_RW_PUBLIC_SESSION, session.getInfo().getState());
        assertTrue((session.getInfo().getFlags() & CKF.CKF_RW_SESSION) != 0);

        // The security officer (re)initialises the user's PIN.
        session.login(true, Token.soPin());
        assertEquals(CKS.CKS_RW_SO_FUNCTIONS, session.getInfo().getState());
        session.initPIN(Token.userPin());
        session.logout();
        assertEquals(CKS.CKS_RW_PUBLIC_SESSION, session.getInfo().getState());

        PKCS11Exception wrong = assertThrows(PKCS11Exception.class, () -> session.login(false, "not the pin"));
        assertEquals(CKR.CKR_PIN_INCORRECT, wrong.getErrorCode());

        // The PIN as a byte[] works as its String does.
        session.login(false, Token.userPin().getBytes(StandardCharsets.UTF_8));
        assertEquals(CKS.CKS_RW_USER_FUNCTIONS, session.getInfo().getState());
        String changed = Token.userPin() + "x";
        session.setPIN(Token.userPin(), changed);
        try {
            session.logout();
            assertEquals(CKR.CKR_PIN_INCORRECT,
                assertThrows(PKCS11Exception.class, () -> session.login(false, Token.userPin())).getErrorCode());
            session.login(false, changed);
            session.setPIN(changed, Token.userPin());
            session.logout();
        } catch (PKCS11Exception | AssertionError e) {
            restoreUserPin();  // the token as the other tests expect it
            throw e;
        }

        // SoftHSM2 has no parallel functions and cannot save operation state.
        assertFalse(session.getFunctionStatus());
        assertEquals(CKR.CKR_FUNCTION_NOT_SUPPORTED,
            assertThrows(PKCS11Exception.class, session::getOperationState).getErrorCode());
    }

    @Test
    void objectsFromTemplates() throws Exception {
        NativePKCS11Session session = slot.openSession(RW, null);
        session.login(false, Token.userPin());
        byte[] keyValue = new byte[16];
        for (int i = 0; i < keyValue.length; i++) {
            keyValue[i] = (byte) (0xA0 + i);
        }
        NativePKCS11Object data = session.createObject(
            new int[] {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_APPLICATION, CKA.CKA_VALUE},
            new Object[] {CKO.CKO_DATA, false, "e2e data", "kryvel", new byte[] {1, 2, 3}});
        NativePKCS11Object key = session.createObject(
            new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_SENSITIVE,
                CKA.CKA_EXTRACTABLE, CKA.CKA_ENCRYPT, -1, CKA.CKA_VALUE},
            new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, "e2e key", false, true, true, "skipped",
                keyValue});
        assertSame(session, data.getSession());

        // Found again by label and class; read back typed.
        List<NativePKCS11Object> found = find(session, new int[] {CKA.CKA_LABEL, CKA.CKA_CLASS},
            new Object[] {"e2e key", CKO.CKO_SECRET_KEY});
        assertEquals(1, found.size());
        NativePKCS11Object k = found.get(0);
        assertEquals(key.getObjectHandle(), k.getObjectHandle());
        assertEquals("e2e key", k.getStringAttributeValue(CKA.CKA_LABEL));
        assertEquals(CKO.CKO_SECRET_KEY, k.getIntAttributeValue(CKA.CKA_CLASS));
        assertEquals(CKK.CKK_AES, session.getIntAttributeValue(k, CKA.CKA_KEY_TYPE));
        assertFalse(k.getBoolAttributeValue(CKA.CKA_TOKEN));
        assertTrue(session.getBoolAttributeValue(k, CKA.CKA_ENCRYPT));
        assertEquals(16, k.getIntAttributeValue(CKA.CKA_VALUE_LEN));
        assertArrayEquals(keyValue, k.getByteArrayAttributeValue(CKA.CKA_VALUE));
        assertArrayEquals(keyValue, session.getByteArrayAttributeValue(k, CKA.CKA_VALUE));
        assertEquals(CKR.CKR_ATTRIBUTE_TYPE_INVALID,
            assertThrows(PKCS11Exception.class, () -> k.getIntAttributeValue(CKA.CKA_LABEL)).getErrorCode());

        List<NativePKCS11Object> dataFound = find(session, new int[] {CKA.CKA_CLASS}, new Object[] {CKO.CKO_DATA});
        assertTrue(dataFound.stream().anyMatch(o -> o.getObjectHandle() == data.getObjectHandle()));
        assertEquals("e2e data", data.getStringAttributeValue(CKA.CKA_LABEL));
        assertEquals("kryvel", session.getStringAttributeValue(data, CKA.CKA_APPLICATION));
        assertArrayEquals(new byte[] {1, 2, 3}, data.getByteArrayAttributeValue(CKA.CKA_VALUE));

        // Copies with a changed label, on both peers.
        NativePKCS11Object copy = k.copy(new int[] {CKA.CKA_LABEL}, new Object[] {"e2e key copy"});
        assertSame(session, copy.getSession());
        assertNotEquals(k.getObjectHandle(), copy.getObjectHandle());
        assertEquals("e2e key copy", copy.getStringAttributeValue(CKA.CKA_LABEL));
        assertArrayEquals(keyValue, copy.getByteArrayAttributeValue(CKA.CKA_VALUE));
        // An empty template (SoftHSM2 refuses a null one for a copy).
        NativePKCS11Object copy2 = session.copy(data, new int[0], new Object[0]);
        assertEquals("e2e data", copy2.getStringAttributeValue(CKA.CKA_LABEL));

        int size = copy.size();
        assertTrue(size > 0 || size == -1, "size " + size);

        copy.destroy();
        session.destroyObject(copy2);
        assertEquals(CKR.CKR_OBJECT_HANDLE_INVALID,
            assertThrows(PKCS11Exception.class, () -> copy.getStringAttributeValue(CKA.CKA_LABEL)).getErrorCode());
        assertEquals(1, find(session, new int[] {CKA.CKA_LABEL}, new Object[] {"e2e key"}).size());
        assertEquals(0, find(session, new int[] {CKA.CKA_LABEL}, new Object[] {"e2e key copy"}).size());

        // A template fault is the library's own code, before the token sees it.
        assertEquals(CKR.CKR_TEMPLATE_INCONSISTENT, assertThrows(PKCS11Exception.class,
            () -> session.createObject(new int[] {CKA.CKA_LABEL}, new Object[] {"a", "b"})).getErrorCode());
        assertEquals(CKR.CKR_ATTRIBUTE_VALUE_INVALID, assertThrows(PKCS11Exception.class,
            () -> session.createObject(new int[] {CKA.CKA_TOKEN}, new Object[] {1})).getErrorCode());

        key.destroy();
        data.destroy();
    }

    @Test
    void oldSessionPeersAfterCloseAllSessions() throws Exception {
        NativePKCS11Session session = slot.openSession(RW, null);
        session.login(false, Token.userPin());
        slot.closeAllSessions();
        PKCS11Exception e = assertThrows(PKCS11Exception.class, session::getInfo);
        assertEquals(CKR.CKR_SESSION_HANDLE_INVALID, e.getErrorCode());
        assertEquals(CKR.CKR_SESSION_HANDLE_INVALID,
            assertThrows(PKCS11Exception.class, () -> session.findObjectsInit(null, null)).getErrorCode());
        NativePKCS11Session other = slot.openSession(RW, null);
        other.close();
        assertEquals(CKR.CKR_SESSION_HANDLE_INVALID, assertThrows(PKCS11Exception.class, other::close).getErrorCode());
    }

    /** An RSA key pair made by pkcs11-tool, found and read through the library; and the reverse. */
    @Test
    void objectsSharedWithAnotherClient() throws Exception {
        String label = "e2e tool rsa";
        Token.tool("--keypairgen", "--key-type", "rsa:1024", "--label", label, "--id", "4201");
        NativePKCS11Session session = slot.openSession(RW, null);
        session.login(false, Token.userPin());
        List<NativePKCS11Object> pub = find(session, new int[] {CKA.CKA_CLASS, CKA.CKA_LABEL},
            new Object[] {CKO.CKO_PUBLIC_KEY, label});
        assertEquals(1, pub.size());
        BigInteger modulus = pub.get(0).getBigIntegerAttributeValue(CKA.CKA_MODULUS);
        assertEquals(1024, modulus.bitLength());
        assertEquals(1, modulus.signum());
        assertEquals(BigInteger.valueOf(65537), session.getBigIntegerAttributeValue(pub.get(0),
            CKA.CKA_PUBLIC_EXPONENT));
        assertArrayEquals(new byte[] {0x42, 0x01}, pub.get(0).getByteArrayAttributeValue(CKA.CKA_ID));
        List<NativePKCS11Object> priv = find(session, new int[] {CKA.CKA_CLASS, CKA.CKA_LABEL},
            new Object[] {CKO.CKO_PRIVATE_KEY, label});
        assertEquals(1, priv.size());
        assertEquals(modulus, priv.get(0).getBigIntegerAttributeValue(CKA.CKA_MODULUS));
        assertEquals(CKK.CKK_RSA, priv.get(0).getIntAttributeValue(CKA.CKA_KEY_TYPE));

        // A token object made here, listed by the other client.
        NativePKCS11Object made = session.createObject(
            new int[] {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_VALUE},
            new Object[] {CKO.CKO_DATA, true, "e2e made by kryvel", new byte[] {7, 7}});
        try {
            String listing = Token.tool("-O");
            assertTrue(listing.contains("e2e made by kryvel"), listing);
            assertTrue(listing.contains(label), listing);
        } finally {
            made.destroy();
            pub.get(0).destroy();
            priv.get(0).destroy();
        }
    }

    private void restoreUserPin() throws Exception {
        slot.closeAllSessions();
        NativePKCS11Session so = slot.openSession(RW, null);
        so.login(true, Token.soPin());
        so.initPIN(Token.userPin());
        so.logout();
        so.close();
    }

    private static List<NativePKCS11Object> find(NativePKCS11Session session, int[] types, Object[] values)
            throws PKCS11Exception {
        List<NativePKCS11Object> out = new ArrayList<>();
        session.findObjectsInit(types, values);
        try {
            for (NativePKCS11Object o = session.findObject(); o != null; o = session.findObject()) {
                assertSame(session, o.getSession());
                out.add(o);
            }
            assertNull(session.findObject(), "stays exhausted");
        } finally {
            session.findObjectsFinal();
        }
        return out;
    }
}

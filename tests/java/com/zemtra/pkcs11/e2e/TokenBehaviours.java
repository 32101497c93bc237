package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Set;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/**
 * What the library does whatever module it drives: loading, initialising and finalising, the login flow,
 * objects and their attributes, searches. Each subclass runs all of it against one token.
 */
abstract class TokenBehaviours {
    private static final int RW = CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION;

    private NativePKCS11 module;
    private NativePKCS11Slot slot;

    /** The token this run of the suite uses. */
    abstract TestToken token();

    /** The module, loaded and initialised, and the token's slot; finalised after the test. */
    private NativePKCS11Slot openSlot() throws PKCS11Exception {
        module = new NativePKCS11(token().module());
        module.libInitialize();
        slot = token().slot(module);
        return slot;
    }

    private NativePKCS11Session userSession() throws Exception {
        NativePKCS11Session session = openSlot().openSession(RW, null);
        session.login(false, token().userPin());
        return session;
    }

    @AfterEach
    void close() throws PKCS11Exception {
        if (module != null && module.functionList != 0) {
            slot.closeAllSessions();
            module.libFinalize();
        }
    }

    @Test
    void loadingTwiceGivesTheSameHandle() throws PKCS11Exception {
        long first = NativePKCS11.loadPKCS11Library(token().module());
        long second = NativePKCS11.loadPKCS11Library(token().module());
        assertEquals(first, second);
        NativePKCS11 a = new NativePKCS11();
        a.functionList = first;
        NativePKCS11 b = new NativePKCS11();
        b.functionList = second;
        a.libFinalize();
        b.libFinalize();
        assertEquals(0, a.functionList);
        assertEquals(0, b.functionList);
    }

    /** The module is finalised with its last reference only, and can be initialised again after that. */
    @Test
    void initialiseAndFinaliseFollowTheReferences() throws PKCS11Exception {
        NativePKCS11 first = new NativePKCS11(token().module());
        first.libInitialize();
        first.libInitialize();  // already initialised: nothing to do
        NativePKCS11 second = new NativePKCS11(token().module());
        second.libInitialize();
        assertEquals(first.functionList, second.functionList);

        first.libFinalize();
        assertEquals(0, first.functionList);
        // Still initialised for the second peer.
        second.getInfo();
        assertTrue(second.getSlotList(true).length >= 1);
        second.libFinalize();

        NativePKCS11 again = new NativePKCS11(token().module());
        again.libInitialize();
        assertTrue(again.getSlotList(true).length >= 1);
        again.libFinalize();
    }

    @Test
    void finalisedModuleRefusesFurtherCalls() throws PKCS11Exception {
        NativePKCS11Slot s = openSlot();
        module.libFinalize();
        assertEquals(0, module.functionList);
        PKCS11Exception e = assertThrows(PKCS11Exception.class, () -> module.getInfo());
        assertEquals("functionList is null", e.getMessage());
        e = assertThrows(PKCS11Exception.class, () -> s.getTokenInfo());
        assertEquals("functionList is null", e.getMessage());
    }

    /** The officer sets the user's PIN; the user logs in with it in both forms and changes it and back. */
    @Test
    void loginFlow() throws Exception {
        NativePKCS11Session session = openSlot().openSession(RW, null);
        String pin = token().userPin();
        session.login(true, token().soPin());
        session.initPIN(pin);
        session.logout();

        session.login(false, pin);
        session.logout();
        session.login(false, pin.getBytes(StandardCharsets.UTF_8));
        String changed = pin + "x";
        session.setPIN(pin, changed);
        try {
            session.logout();
            session.login(false, changed.getBytes(StandardCharsets.UTF_8));
        } finally {
            session.setPIN(changed, pin.getBytes(StandardCharsets.UTF_8));
        }
        session.logout();

        // PINs the library refuses before the module sees them; the session stays usable.
        assertThrows(PKCS11Exception.class, () -> session.login(false, 1234));
        assertThrows(PKCS11Exception.class, () -> session.login(false, new byte[51]));
        session.login(false, pin);
        session.logout();
        session.close();
    }

    @Test
    void objectsFromTemplates() throws Exception {
        NativePKCS11Session session = userSession();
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
        List<NativePKCS11Object> found = Search.all(session, new int[] {CKA.CKA_LABEL, CKA.CKA_CLASS},
            new Object[] {"e2e key", CKO.CKO_SECRET_KEY});
        assertEquals(1, found.size());
        NativePKCS11Object k = found.get(0);
        assertEquals(key.getObjectHandle(), k.getObjectHandle());
        assertEquals("e2e key", k.getStringAttributeValue(CKA.CKA_LABEL));
        assertEquals(CKO.CKO_SECRET_KEY, k.getIntAttributeValue(CKA.CKA_CLASS));
        assertEquals(CKK.CKK_AES, session.getIntAttributeValue(k, CKA.CKA_KEY_TYPE));
        assertFalse(k.getBoolAttributeValue(CKA.CKA_TOKEN));
        assertTrue(session.getBoolAttributeValue(k, CKA.CKA_ENCRYPT));
        assertArrayEquals(keyValue, k.getByteArrayAttributeValue(CKA.CKA_VALUE));
        assertArrayEquals(keyValue, session.getByteArrayAttributeValue(k, CKA.CKA_VALUE));
        assertEquals(CKR.CKR_ATTRIBUTE_TYPE_INVALID,
            assertThrows(PKCS11Exception.class, () -> k.getIntAttributeValue(CKA.CKA_LABEL)).getErrorCode());

        List<NativePKCS11Object> dataFound = Search.all(session, new int[] {CKA.CKA_CLASS},
            new Object[] {CKO.CKO_DATA});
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
        assertEquals(1, Search.all(session, new int[] {CKA.CKA_LABEL}, new Object[] {"e2e key"}).size());
        assertEquals(0, Search.all(session, new int[] {CKA.CKA_LABEL}, new Object[] {"e2e key copy"}).size());

        // A template fault is the library's own code, before the token sees it.
        assertEquals(CKR.CKR_TEMPLATE_INCONSISTENT, assertThrows(PKCS11Exception.class,
            () -> session.createObject(new int[] {CKA.CKA_LABEL}, new Object[] {"a", "b"})).getErrorCode());
        assertEquals(CKR.CKR_ATTRIBUTE_VALUE_INVALID, assertThrows(PKCS11Exception.class,
            () -> session.createObject(new int[] {CKA.CKA_TOKEN}, new Object[] {1})).getErrorCode());

        key.destroy();
        data.destroy();
    }

    /** Writes, read back singly through either peer, generically and as one list. */
    @Test
    void attributeWritesAndReadsRoundTrip() throws Exception {
        NativePKCS11Session session = userSession();
        NativePKCS11Object key = session.createObject(
            new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_ID, CKA.CKA_ENCRYPT,
                CKA.CKA_VALUE},
            new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, "e2e before", new byte[] {1}, false,
                new byte[16]});
        try {
            key.setAttributeValue(CKA.CKA_LABEL, "e2e after");
            assertEquals("e2e after", key.getStringAttributeValue(CKA.CKA_LABEL));
            key.setAttributeValue(CKA.CKA_ID, new byte[] {9, 8, 7});
            assertArrayEquals(new byte[] {9, 8, 7}, session.getByteArrayAttributeValue(key, CKA.CKA_ID));
            key.setBoolAttributeValue(CKA.CKA_ENCRYPT, true);
            assertTrue(key.getBoolAttributeValue(CKA.CKA_ENCRYPT));
            key.setAttributeValues(new int[] {CKA.CKA_LABEL, -1, CKA.CKA_ID, CKA.CKA_ENCRYPT},
                new Object[] {"e2e both", "skipped", new byte[] {5}, false});
            assertEquals("e2e both", session.getStringAttributeValue(key, CKA.CKA_LABEL));
            assertArrayEquals(new byte[] {5}, key.getByteArrayAttributeValue(CKA.CKA_ID));
            assertFalse(session.getBoolAttributeValue(key, CKA.CKA_ENCRYPT));

            // The generic read gives each kind its Java type; the list read agrees with it.
            assertEquals("e2e both", assertInstanceOf(String.class, key.getAttributeValue(CKA.CKA_LABEL)));
            assertEquals(CKK.CKK_AES, assertInstanceOf(Integer.class, key.getAttributeValue(CKA.CKA_KEY_TYPE)));
            assertEquals(false, assertInstanceOf(Boolean.class, session.getAttributeValue(key, CKA.CKA_TOKEN)));
            assertArrayEquals(new byte[] {5}, assertInstanceOf(byte[].class, key.getAttributeValue(CKA.CKA_ID)));
            int[] types = {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_LABEL};
            assertArrayEquals(new Object[] {CKO.CKO_SECRET_KEY, false, "e2e both"},
                session.getAttributeValues(key, types, types.length));
            assertEquals(2, session.getAttributeValues(key, types, 2).length);
        } finally {
            key.destroy();
        }
    }

    /** A search walks every match once, one object at a time, and then stays exhausted. */
    @Test
    void findWalksEveryMatch() throws Exception {
        NativePKCS11Session session = userSession();
        String application = "e2e find " + System.nanoTime();
        NativePKCS11Object[] made = new NativePKCS11Object[3];
        for (int i = 0; i < made.length; i++) {
            made[i] = session.createObject(
                new int[] {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_APPLICATION, CKA.CKA_LABEL},
                new Object[] {CKO.CKO_DATA, false, application, "e2e find " + i});
        }
        try {
            Set<Long> handles = Set.of(made[0].getObjectHandle(), made[1].getObjectHandle(),
                made[2].getObjectHandle());
            assertEquals(handles, handlesOf(Search.all(session, new int[] {CKA.CKA_APPLICATION},
                new Object[] {application})));
            assertEquals(Set.of(made[1].getObjectHandle()), handlesOf(Search.all(session,
                new int[] {CKA.CKA_APPLICATION, CKA.CKA_LABEL}, new Object[] {application, "e2e find 1"})));
            assertEquals(Set.of(), handlesOf(Search.all(session, new int[] {CKA.CKA_APPLICATION},
                new Object[] {application + " none"})));
            assertTrue(handlesOf(Search.all(session, null, null)).containsAll(handles), "a null template finds all");

            made[0].destroy();
            assertEquals(Set.of(made[1].getObjectHandle(), made[2].getObjectHandle()),
                handlesOf(Search.all(session, new int[] {CKA.CKA_APPLICATION}, new Object[] {application})));
        } finally {
            made[1].destroy();
            made[2].destroy();
        }
    }

    private static Set<Long> handlesOf(List<NativePKCS11Object> objects) {
        return objects.stream().map(NativePKCS11Object::getObjectHandle).collect(Collectors.toSet());
    }
}

package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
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

    /** What the token adds to an object (the key length it derives) and forgets (a destroyed copy's handle). */
    @Test
    void tokenDerivesAndForgetsObjectAttributes() throws Exception {
        NativePKCS11Session session = slot.openSession(RW, null);
        session.login(false, Token.userPin());
        NativePKCS11Object key = session.createObject(
            new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_SENSITIVE,
                CKA.CKA_EXTRACTABLE, CKA.CKA_ENCRYPT, CKA.CKA_VALUE},
            new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, "e2e derived", false, true, true, new byte[16]});
        assertEquals(16, key.getIntAttributeValue(CKA.CKA_VALUE_LEN));
        NativePKCS11Object copy = key.copy(new int[] {CKA.CKA_LABEL}, new Object[] {"e2e derived copy"});
        copy.destroy();
        assertEquals(CKR.CKR_OBJECT_HANDLE_INVALID,
            assertThrows(PKCS11Exception.class, () -> copy.getStringAttributeValue(CKA.CKA_LABEL)).getErrorCode());
        key.destroy();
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
        List<NativePKCS11Object> pub = Search.all(session, new int[] {CKA.CKA_CLASS, CKA.CKA_LABEL},
            new Object[] {CKO.CKO_PUBLIC_KEY, label});
        assertEquals(1, pub.size());
        BigInteger modulus = pub.get(0).getBigIntegerAttributeValue(CKA.CKA_MODULUS);
        assertEquals(1024, modulus.bitLength());
        assertEquals(1, modulus.signum());
        assertEquals(BigInteger.valueOf(65537), session.getBigIntegerAttributeValue(pub.get(0),
            CKA.CKA_PUBLIC_EXPONENT));
        assertArrayEquals(new byte[] {0x42, 0x01}, pub.get(0).getByteArrayAttributeValue(CKA.CKA_ID));
        List<NativePKCS11Object> priv = Search.all(session, new int[] {CKA.CKA_CLASS, CKA.CKA_LABEL},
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
}

package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import org.junit.jupiter.api.Test;

/** Modules and sessions closed by try-with-resources. */
class ClosingTest {

    @Test
    void tryWithResourcesClosesSessionThenModule() throws Exception {
        NativePKCS11 kept;
        NativePKCS11Session keptSession;
        try (NativePKCS11 module = new NativePKCS11(Token.MODULE)) {
            module.libInitialize();
            try (NativePKCS11Session session = Token.slot(module).openSession(CKF.CKF_SERIAL_SESSION, null)) {
                session.getInfo();
                keptSession = session;
            }
            // closed at the end of its block: the token no longer knows it
            PKCS11Exception e = assertThrows(PKCS11Exception.class, keptSession::getInfo);
            assertEquals(CKR.CKR_SESSION_HANDLE_INVALID, e.getErrorCode());
            kept = module;
            assertNotEquals(0, module.functionList);
        }
        assertEquals(0, kept.functionList, "closed: finalised through this peer");
        assertDoesNotThrow(kept::close, "a second close is quiet");
    }

    @Test
    void closeAfterAnExplicitFinalizeIsQuiet() throws Exception {
        NativePKCS11 module = new NativePKCS11(Token.MODULE);
        module.libInitialize();
        module.libFinalize();
        assertDoesNotThrow(module::close);
        assertEquals(0, module.functionList);
    }

    @Test
    void closeFinalisesOnlyThisPeersLoad() throws Exception {
        try (NativePKCS11 first = new NativePKCS11(Token.MODULE)) {
            first.libInitialize();
            try (NativePKCS11 second = new NativePKCS11(Token.MODULE)) {
                assertEquals(first.functionList, second.functionList);
            }
            // the first load still holds the module: it still answers
            assertDoesNotThrow(() -> first.getSlotList(true));
        }
    }
}

package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.condition.EnabledIfEnvironmentVariable;

/**
 * What the library does with p11-kit's client module beyond the behaviour suite: every load is a module of
 * its own, a server that vanished leaves a module that finalises cleanly, and a fresh load connects again.
 */
@EnabledIfEnvironmentVariable(named = "KRYVEL_REMOTE_MODULE", matches = ".+")
class RemoteModuleTest {
    private static final int RW = CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION;
    /** More loads than the module table has entries: each finalised load must give its entry back. */
    private static final int LOADS = 25;

    private boolean serverStopped;

    @AfterEach
    void serverBack() throws Exception {
        if (serverStopped) {
            Remote.script("server-start");
        }
    }

    @Test
    void eachLoadIsAModuleOfItsOwnAndGivesItsEntryBack() throws Exception {
        for (int i = 0; i < LOADS; i++) {
            NativePKCS11 a = new NativePKCS11(Remote.module());
            NativePKCS11 b = new NativePKCS11(Remote.module());
            assertNotEquals(a.functionList, b.functionList, "load " + i);
            a.libInitialize();
            b.libInitialize();
            Remote.slot(a).getTokenInfo();
            a.libFinalize();
            // the other load keeps its own connection
            Remote.slot(b).getTokenInfo();
            b.libFinalize();
        }
    }

    /** Every call fails once the server is gone; finalising ends; only a fresh load connects again. */
    @Test
    void aModuleWhoseServerVanishedFinalisesAndAFreshLoadConnects() throws Exception {
        NativePKCS11 module = new NativePKCS11(Remote.module());
        module.libInitialize();
        NativePKCS11Slot slot = Remote.slot(module);
        NativePKCS11Session session = slot.openSession(RW, null);
        session.login(false, Remote.pin("user-pin"));

        Remote.script("server-stop");
        serverStopped = true;
        assertEquals(CKR.CKR_DEVICE_ERROR,
            assertThrows(PKCS11Exception.class, () -> session.generateRandom(new byte[8], 0, 8)).getErrorCode());
        assertEquals(CKR.CKR_DEVICE_ERROR,
            assertThrows(PKCS11Exception.class, () -> slot.getTokenInfo()).getErrorCode());
        Remote.script("server-start");
        serverStopped = false;
        // the old connection never comes back by itself
        assertEquals(CKR.CKR_DEVICE_ERROR,
            assertThrows(PKCS11Exception.class, () -> slot.getTokenInfo()).getErrorCode());

        ExecutorService ex = Executors.newSingleThreadExecutor();
        try {
            Future<PKCS11Exception> done = ex.submit(() -> {
                try {
                    module.libFinalize();
                    return null;
                } catch (PKCS11Exception e) {
                    return e;
                }
            });
            PKCS11Exception answer = done.get(120, TimeUnit.SECONDS);
            assertTrue(answer == null || answer.getErrorCode() != 0, "finalise: " + answer);
        } finally {
            ex.shutdownNow();
        }
        assertEquals(0, module.functionList);
        assertEquals("functionList is null",
            assertThrows(PKCS11Exception.class, () -> module.getInfo()).getMessage());
        assertEquals("functionList is null",
            assertThrows(PKCS11Exception.class, () -> slot.getTokenInfo()).getMessage());

        NativePKCS11 again = new NativePKCS11(Remote.module());
        try {
            again.libInitialize();
            try (NativePKCS11Session s = Remote.slot(again).openSession(RW, null)) {
                s.login(false, Remote.pin("user-pin"));
                s.generateRandom(new byte[8], 0, 8);
                s.logout();
            }
        } finally {
            again.libFinalize();
        }
    }

    /**
     * p11-kit's RPC forwards no slot events: a poll and a blocking wait both end at once with the code, and
     * the module goes on serving.
     */
    @Test
    void waitForSlotEventEndsAtOnceThroughTheLink() throws Exception {
        NativePKCS11 module = new NativePKCS11(Remote.module());
        try {
            module.libInitialize();
            for (boolean block : new boolean[] {false, true}) {
                PKCS11Exception e = assertThrows(PKCS11Exception.class, () -> module.waitForSlotEvent(block));
                assertEquals(CKR.CKR_FUNCTION_NOT_SUPPORTED, e.getErrorCode(), "block " + block);
            }
            Remote.slot(module).getTokenInfo();
        } finally {
            module.libFinalize();
        }
    }
}

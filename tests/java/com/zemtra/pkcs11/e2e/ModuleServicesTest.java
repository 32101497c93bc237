package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11MechanismInfo;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.PKCS11TokenInfo;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Info;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

class ModuleServicesTest {
    private NativePKCS11 module;

    @BeforeEach
    void open() throws PKCS11Exception {
        module = Token.openModule();
    }

    @AfterEach
    void close() throws PKCS11Exception {
        if (module.functionList != 0) {
            module.libFinalize();
        }
    }

    @Test
    void moduleInformation() throws PKCS11Exception {
        NativePKCS11Info info = module.getInfo();
        assertEquals("SoftHSM", info.getManufacturerID());
        assertEquals("Implementation of PKCS11", info.getLibraryDescription());
        assertEquals(2, info.getCryptokiVersion() >> 8);
        assertTrue(info.getNativeLibraryVersion().matches(
                "ZEMTRA kryvel % \\([A-Z][a-z]{2} [ 123][0-9] [0-9]{4}  [0-9]{2}:[0-9]{2}:[0-9]{2}\\)"),
                info.getNativeLibraryVersion());
    }

    @Test
    void slotsTokensAndMechanisms() throws Exception {
        PKCS11Slot[] all = module.getSlotList(false);
        PKCS11Slot[] present = module.getSlotList(true);
        assertTrue(all.length >= present.length && present.length >= 1);
        for (PKCS11Slot s : all) {
            assertEquals(module, ((NativePKCS11Slot) s).pkcs11);
        }
        NativePKCS11Slot slot = Token.slot(module);
        PKCS11TokenInfo token = slot.getTokenInfo();
        assertEquals(Token.LABEL, token.getLabel());
        assertEquals("SoftHSM project", token.getManufacturerID());
        assertTrue((token.getFlags() & CKF.CKF_TOKEN_INITIALIZED) != 0);
        assertTrue(slot.getInfo().isTokenPresent());

        int[] mechanisms = slot.getMechanismList();
        assertTrue(Arrays.stream(mechanisms).anyMatch(m -> m == CKM.CKM_RSA_PKCS_KEY_PAIR_GEN));
        assertEquals(mechanisms.length, Arrays.stream(mechanisms).distinct().count());
        PKCS11MechanismInfo rsa = slot.getMechanismInfo(CKM.CKM_RSA_PKCS_KEY_PAIR_GEN);
        assertEquals(512, rsa.getMinKeySize());
        assertEquals(16384, rsa.getMaxKeySize());
        assertTrue((rsa.getFlags() & CKF.CKF_GENERATE_KEY_PAIR) != 0);
        PKCS11Exception bad = assertThrows(PKCS11Exception.class, () -> slot.getMechanismInfo(0x7FFFFFF0));
        assertEquals(0x70, bad.getErrorCode());

        // The same slots and label as an independent client sees them.
        String listing = run("pkcs11-tool", "--module", Token.MODULE, "--list-slots");
        assertTrue(listing.contains(String.format("(0x%x)", slot.slotID64)), listing);
        assertTrue(listing.contains("token label        : " + Token.LABEL), listing);
    }

    @Test
    void initialiseAFreshToken() throws Exception {
        NativePKCS11Slot free = null;
        for (PKCS11Slot s : module.getSlotList(true)) {
            if ((s.getTokenInfo().getFlags() & CKF.CKF_TOKEN_INITIALIZED) == 0) {
                free = (NativePKCS11Slot) s;
            }
        }
        assertNotNull(free, "SoftHSM2 always offers one uninitialised token");
        byte[] soPin = new byte[8];
        new SecureRandom().nextBytes(soPin);
        String label = "fresh " + System.nanoTime() % 100000;
        free.initToken(HexFormat.of().formatHex(soPin), label.getBytes(StandardCharsets.UTF_8));
        PKCS11TokenInfo token = free.getTokenInfo();
        assertEquals(label, token.getLabel());
        assertTrue((token.getFlags() & CKF.CKF_TOKEN_INITIALIZED) != 0);
    }

    @Test
    void sessionsOpenAndClose() throws PKCS11Exception {
        NativePKCS11Slot slot = Token.slot(module);
        NativePKCS11Session rw = slot.openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null);
        NativePKCS11Session ro = slot.openSession(CKF.CKF_SERIAL_SESSION, null);
        assertNotEquals(rw.sessionID64, ro.sessionID64);
        assertEquals(slot, rw.slot);
        PKCS11Exception parallel = assertThrows(PKCS11Exception.class, () -> slot.openSession(0, null));
        assertEquals(0xB4, parallel.getErrorCode());
        PKCS11Exception callback = assertThrows(PKCS11Exception.class,
                () -> slot.openSession(CKF.CKF_SERIAL_SESSION, new Object()));
        assertEquals("Sorry, callbacks not supported!", callback.getMessage());
        slot.closeAllSessions();
    }

    private static String run(String... command) throws IOException, InterruptedException {
        ProcessBuilder pb = new ProcessBuilder(command).redirectErrorStream(true);
        pb.environment().put("SOFTHSM2_CONF", Token.config());
        pb.environment().remove("LD_PRELOAD");
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS));
        assertEquals(0, p.exitValue(), out);
        return out;
    }
}

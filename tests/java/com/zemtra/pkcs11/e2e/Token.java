package com.zemtra.pkcs11.e2e;

import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Properties;

/** The SoftHSM2 token the test run made, and its PINs. */
final class Token {
    static final String MODULE = System.getProperty("kryvel.e2e.module", "/usr/lib/softhsm/libsofthsm2.so");
    static final String LABEL = "kryvel e2e";

    private Token() {
    }

    static String pin(String which) throws IOException {
        Path pins = Path.of(System.getProperty("kryvel.e2e.token"), "pins");
        Properties p = new Properties();
        try (var in = Files.newBufferedReader(pins)) {
            p.load(in);
        }
        return p.getProperty(which);
    }

    /** The module, loaded and initialised; finalise it when done. */
    static NativePKCS11 openModule() throws PKCS11Exception {
        NativePKCS11 module = new NativePKCS11(MODULE);
        module.libInitialize();
        return module;
    }

    /** The slot holding the run's token (found by its label). */
    static NativePKCS11Slot slot(NativePKCS11 module) throws PKCS11Exception {
        for (PKCS11Slot s : module.getSlotList(true)) {
            if (LABEL.equals(s.getTokenInfo().getLabel())) {
                return (NativePKCS11Slot) s;
            }
        }
        throw new IllegalStateException("no token labelled " + LABEL);
    }

    /** Logs the user in; a login another session of the token made already is fine. */
    static void login(NativePKCS11Session s) throws IOException, PKCS11Exception {
        try {
            s.login(false, userPin());
        } catch (PKCS11Exception e) {
            if (e.getErrorCode() != CKR.CKR_USER_ALREADY_LOGGED_IN) {
                throw e;
            }
        }
    }

    /** The token directory's softhsm2.conf, for tools run beside the library. */
    static String config() {
        return Path.of(System.getProperty("kryvel.e2e.token"), "softhsm2.conf").toString();
    }

    /**
     * Runs the independent client pkcs11-tool on the run's token (chosen by its label, so tokens that
     * other tests initialise are never picked), logged in as the user; the PIN reaches it through the
     * environment, never on its command line. Returns its output; fails the test on a non-zero exit.
     */
    static String tool(String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("pkcs11-tool", "--module", MODULE, "--token-label", LABEL,
            "--login", "--pin", "env:KRYVEL_E2E_PIN"));
        command.addAll(List.of(args));
        ProcessBuilder pb = new ProcessBuilder(command).redirectErrorStream(true);
        pb.environment().put("SOFTHSM2_CONF", config());
        pb.environment().put("KRYVEL_E2E_PIN", userPin());
        pb.environment().remove("LD_PRELOAD");
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (!p.waitFor(120, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new AssertionError("pkcs11-tool did not finish: " + out);
        }
        if (p.exitValue() != 0) {
            throw new AssertionError("pkcs11-tool " + String.join(" ", args) + " failed: " + out);
        }
        return out;
    }

    static String userPin() throws IOException {
        return pin("user-pin");
    }

    static String soPin() throws IOException {
        return pin("so-pin");
    }
}

package com.zemtra.pkcs11.demo;

import com.zemtra.pkcs11.CK_VERSION;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CKU;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Format;
import com.zemtra.pkcs11.PKCS11MechanismInfo;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.PKCS11SlotInfo;
import com.zemtra.pkcs11.PKCS11TokenInfo;
import com.zemtra.pkcs11.nat.NativeLibrary;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Info;

import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;

import java.io.PrintStream;
import java.util.function.Consumer;
import java.util.function.Supplier;

/**
 * Command-line demonstration: loads a PKCS#11 module, initialises it, prints the module information, the
 * slots, their tokens and mechanisms, takes a tour of the demo token, and finalises the module. It is the
 * inspector's {@code tour} ({@code java -jar kryvel.jar tour}); the inspector's other commands print parts of
 * it.
 *
 * <pre>
 * java -cp kryvel.jar com.zemtra.pkcs11.demo.Demo [--module PATH]
 * </pre>
 *
 * The demo token's user PIN comes from the environment variable {@code KRYVEL_PIN}. A step whose native
 * method is missing from the native library ends the run with {@code (not built yet: <method>)}; a failure
 * ends it with one line on standard error and exit status 1.
 */
public final class Demo {

    static final String DEFAULT_MODULE = "/usr/lib/softhsm/libsofthsm2.so";

    private static final String USAGE = "usage: Demo [--module PATH]   (default module " + DEFAULT_MODULE + ")";

    private final String modulePath;
    private final PrintStream out;
    private final Supplier<String> userPin;
    private NativePKCS11 module;

    private Demo(String modulePath, Supplier<String> userPin, PrintStream out) {
        this.modulePath = modulePath;
        this.userPin = userPin;
        this.out = out;
    }

    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err));
    }

    /** Runs the demonstration and returns the exit status. */
    static int run(String[] args, PrintStream out, PrintStream err) {
        String modulePath = DEFAULT_MODULE;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--module") && i + 1 < args.length) {
                modulePath = args[++i];
            } else if (args[i].startsWith("--module=")) {
                modulePath = args[i].substring("--module=".length());
            } else if (args[i].equals("--help") || args[i].equals("-h")) {
                out.println(USAGE);
                return 0;
            } else {
                err.println("kryvel demo: unknown argument " + args[i] + "; " + USAGE);
                return 2;
            }
        }
        return run("kryvel demo", modulePath, () -> System.getenv("KRYVEL_PIN"), out, err, Demo::steps);
    }

    /**
     * Loads and initialises the module, runs {@code body} on it, and finalises it. Returns the exit status:
     * 0, or 1 after one line on {@code err} that starts with {@code tool} and names the step and the PKCS#11
     * code that failed.
     */
    static int run(String tool, String modulePath, Supplier<String> userPin, PrintStream out, PrintStream err,
            Consumer<Demo> body) {
        try {
            NativeLibrary.load();
        } catch (UnsatisfiedLinkError e) {
            err.println(tool + ": cannot load the native library: " + e.getMessage());
            return 1;
        }
        Demo demo = new Demo(modulePath, userPin, out);
        try {
            demo.loadModule();
            demo.initialise();
            body.accept(demo);
            demo.finalise();
            return 0;
        } catch (NotBuilt e) {
            out.println("(not built yet: " + e.getMessage() + ")");
            return 0;
        } catch (Failure e) {
            err.println(tool + ": " + e.getMessage());
            return 1;
        } catch (RuntimeException | Error e) {
            err.println(tool + ": unexpected failure: " + e);
            return 1;
        } finally {
            demo.releaseModule();
            out.flush();
        }
    }

    /** The whole demonstration, between loading and finalising the module. */
    void steps() {
        printModuleInfo();
        printSlots();
        tour();
    }

    /** The loaded and initialised module. */
    NativePKCS11 module() {
        return module;
    }

    PrintStream out() {
        return out;
    }

    /** The user PIN the run was given, or null. */
    String userPin() {
        return userPin.get();
    }

    /** The token the demo works with. */
    static final String DEMO_LABEL = "kryvel demo";

    /** A session on the demo token: objects, cryptography, keys. */
    private void tour() {
        if (modulePath.toLowerCase(java.util.Locale.ROOT).contains("softhsm")) {
            out.println();
            DemoToken.describe(System.getenv("SOFTHSM2_CONF"), out);
        }
        PKCS11Slot slot = demoSlot();
        String pin = slot == null ? null : userPin();
        if (slot == null || pin == null) {
            out.println();
            out.println("(no token labelled \"" + DEMO_LABEL + "\", or no PIN in KRYVEL_PIN: the session tour is skipped)");
            return;
        }
        out.println();
        out.println("Token \"" + DEMO_LABEL + "\" in slot " + hexId(slot.getSlotID())
                + ": a read-write session, the user PIN from KRYVEL_PIN");
        NativePKCS11Session session = call("NativePKCS11Slot.openSession", "open a session on the demo token",
                () -> ((NativePKCS11Slot) slot).openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null));
        section("Objects: create, find, read, destroy");
        step("work with objects", () -> DemoObjects.run(session, pin, out));
        section("Cryptography: encrypt, digest, sign");
        step("run the cryptographic operations", () -> DemoCrypto.run(session, pin, out));
        section("Keys: generate, wrap, agree, change");
        step("work with keys", () -> DemoKeys.run(session, pin, out));
        section("JCA: a signature with a token key, checked by the JDK");
        step("sign through the JCA provider", () -> DemoJca.run(modulePath, pin, out));
        section("PKCS#11 3.0: ChaCha20-Poly1305 on NSS's software token");
        step("encrypt through NSS's software token", () -> DemoNss.run(out));
        perform("NativePKCS11Session.close", "close the session", () -> session.close());
        out.println();
    }

    private PKCS11Slot demoSlot() {
        PKCS11Slot[] slots = call("NativePKCS11.getSlotList", "list the slots", () -> module.getSlotList(true));
        for (PKCS11Slot slot : slots) {
            PKCS11TokenInfo token = call("NativePKCS11Slot.getTokenInfo", "read a token", () -> slot.getTokenInfo());
            if (DEMO_LABEL.equals(token.getLabel())) {
                return slot;
            }
        }
        return null;
    }

    /**
     * Logs the user in; false when an earlier step had (the login holds for the whole token). The user type
     * form takes PINs longer than 50 bytes.
     */
    static boolean loginUser(NativePKCS11Session session, String userPin) throws PKCS11Exception {
        try {
            session.login(CKU.CKU_USER, userPin);
            return true;
        } catch (PKCS11Exception e) {
            if (e.getErrorCode() == CKR.CKR_USER_ALREADY_LOGGED_IN) {
                return false;
            }
            throw e;
        }
    }

    private void section(String title) {
        out.println();
        out.println("== " + title);
    }

    @FunctionalInterface
    interface Step {
        void run() throws Exception;
    }

    static void step(String what, Step step) {
        try {
            step.run();
        } catch (UnsatisfiedLinkError e) {
            throw new NotBuilt(e.getMessage());
        } catch (PKCS11Exception e) {
            throw new Failure("cannot " + what + ": " + e.getMessage());
        } catch (Exception e) {
            throw new Failure("cannot " + what + ": " + e);
        }
    }

    private void loadModule() {
        module = call("NativePKCS11.loadPKCS11Library", "load module " + modulePath,
                () -> new NativePKCS11(modulePath));
        out.println("Module " + modulePath);
    }

    private void initialise() {
        perform("NativePKCS11.libInitialize", "initialise module " + modulePath, () -> module.libInitialize());
    }

    void printModuleInfo() {
        NativePKCS11Info info = call("NativePKCS11.getInfo", "read the information of module " + modulePath,
                () -> module.getInfo());
        out.println("  Cryptoki version: " + PKCS11Format.version(info.getCryptokiVersion()));
        CK_VERSION face = call("NativePKCS11.getInterfaceVersion", "read the interface version of module "
                + modulePath, () -> module.getInterfaceVersion());
        out.println("  Interface:        " + face + (face.major >= 3 ? " (\"PKCS 11\", C_GetInterface)"
                : " (C_GetFunctionList)"));
        out.println("  Manufacturer:     " + info.getManufacturerID());
        out.println("  Library:          " + info.getLibraryDescription() + " "
                + PKCS11Format.version(info.getLibraryVersion()));
        out.println("  Flags:            " + PKCS11Format.hex(info.getFlags()));
        out.println("  Native library:   " + info.getNativeLibraryVersion());
    }

    void printSlots() {
        PKCS11Slot[] slots = call("NativePKCS11.getSlotList", "list the slots of module " + modulePath,
                () -> module.getSlotList(false));
        out.println("Slots: " + slots.length);
        for (PKCS11Slot slot : slots) {
            if (printSlot(slot) && printToken(slot)) {
                printMechanisms(slot);
            }
        }
    }

    /** Prints the slot information; returns whether the slot holds a token. */
    boolean printSlot(PKCS11Slot slot) {
        PKCS11SlotInfo info = call("NativePKCS11Slot.getInfo", "read the information of " + name(slot),
                () -> slot.getInfo());
        out.println("Slot " + hexId(slot.getSlotID()) + ": " + info.getSlotDescription());
        out.println("  Manufacturer:     " + info.getManufacturerID());
        out.println("  Flags:            " + CKF.describeSlotFlags(info.getFlags()));
        out.println("  Hardware version: " + PKCS11Format.version(info.getHardwareVersion())
                + ", firmware version " + PKCS11Format.version(info.getFirmwareVersion()));
        return info.isTokenPresent();
    }

    /** Prints the token information; returns whether the token is initialised. */
    boolean printToken(PKCS11Slot slot) {
        PKCS11TokenInfo token = call("NativePKCS11Slot.getTokenInfo", "read the token in " + name(slot),
                () -> slot.getTokenInfo());
        if ((token.getFlags() & CKF.CKF_TOKEN_INITIALIZED) == 0) {
            out.println("  Token not initialised yet");
            return false;
        }
        out.println("  Token \"" + token.getLabel() + "\"");
        out.println("    Manufacturer:   " + token.getManufacturerID());
        out.println("    Model:          " + token.getModel() + ", serial number " + token.getSerialNumber());
        out.println("    Flags:          " + CKF.describeTokenFlags(token.getFlags()));
        out.println("    Sessions:       " + PKCS11Format.count(token.getSessionCount()) + " of "
                + PKCS11Format.maxCount(token.getMaxSessionCount()) + ", read-write "
                + PKCS11Format.count(token.getRwSessionCount()) + " of "
                + PKCS11Format.maxCount(token.getMaxRwSessionCount()));
        out.println("    PIN length:     " + PKCS11Format.count(token.getMinPinLen()) + " to "
                + PKCS11Format.count(token.getMaxPinLen()));
        out.println("    Public memory:  " + PKCS11Format.count(token.getFreePublicMemory()) + " free of "
                + PKCS11Format.count(token.getTotalPublicMemory()));
        out.println("    Private memory: " + PKCS11Format.count(token.getFreePrivateMemory()) + " free of "
                + PKCS11Format.count(token.getTotalPrivateMemory()));
        out.println("    Versions:       hardware " + PKCS11Format.version(token.getHardwareVersion())
                + ", firmware " + PKCS11Format.version(token.getFirmwareVersion()));
        if (token.getUtcTime() != null) {
            out.println("    Clock:          " + token.getUtcTime());
        }
        return true;
    }

    void printMechanisms(PKCS11Slot slot) {
        int[] types = call("NativePKCS11Slot.getMechanismList", "list the mechanisms of " + name(slot),
                () -> slot.getMechanismList());
        out.println("  Mechanisms: " + types.length);
        for (int type : types) {
            String name = CKM.name(type);
            String label = (name != null ? name + " " : "") + "(" + PKCS11Format.hex(type) + ")";
            PKCS11MechanismInfo info = call("NativePKCS11Slot.getMechanismInfo",
                    "read mechanism " + label + " of " + name(slot), () -> slot.getMechanismInfo(type));
            out.println(String.format("    %-40s key size %s to %s, %s", label,
                    Integer.toUnsignedString(info.getMinKeySize()), Integer.toUnsignedString(info.getMaxKeySize()),
                    CKF.describeMechanismFlags(info.getFlags())));
        }
    }

    private void finalise() {
        NativePKCS11 loaded = module;
        module = null;
        perform("NativePKCS11.libFinalize", "finalise module " + modulePath, () -> loaded.libFinalize());
        out.println("Module finalised: every session closed, the module released.");
    }

    /** After a failed or unfinished run: gives the module back, ignoring whatever goes wrong. */
    private void releaseModule() {
        if (module == null) {
            return;
        }
        try {
            module.libFinalize();
        } catch (PKCS11Exception | UnsatisfiedLinkError e) {
            // the run has already reported its own outcome
        } finally {
            module = null;
        }
    }

    static String name(PKCS11Slot slot) {
        return "slot " + hexId(slot.getSlotID());
    }

    static String hexId(long id) {
        return "0x" + Long.toHexString(id);
    }

    @FunctionalInterface
    interface NativeCall<T> {
        T run() throws PKCS11Exception;
    }

    @FunctionalInterface
    interface NativeAction {
        void run() throws PKCS11Exception;
    }

    /**
     * Makes one native call. A method missing from the native library ends the run as not built yet; a
     * PKCS11Exception ends it as a failure to do {@code what}.
     */
    static <T> T call(String method, String what, NativeCall<T> call) {
        try {
            return call.run();
        } catch (UnsatisfiedLinkError e) {
            throw new NotBuilt(method);
        } catch (PKCS11Exception e) {
            // a module that does not load: its cause holds the loader's reason for each file name tried
            Throwable why = e.getCause();
            throw new Failure("cannot " + what + ": " + e.getMessage() + (why != null ? ": " + why.getMessage() : ""));
        }
    }

    static void perform(String method, String what, NativeAction action) {
        call(method, what, () -> {
            action.run();
            return null;
        });
    }

    /** A step whose native method is not in the native library yet. */
    static final class NotBuilt extends RuntimeException {
        private static final long serialVersionUID = 1L;

        NotBuilt(String method) {
            super(method, null, false, false);
        }
    }

    /** A failed step, with the line to report. */
    static final class Failure extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Failure(String message) {
            super(message, null, false, false);
        }
    }
}

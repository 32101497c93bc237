package com.zemtra.pkcs11.demo;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CKU;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Format;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;

import java.io.Console;
import java.io.File;
import java.math.BigInteger;
import java.io.PrintStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;

/**
 * The command-line inspector, the jar's main class:
 *
 * <pre>
 * java -jar kryvel.jar [--module PATH] info|slots|mechanisms [--slot ID]|objects [--slot ID] [--login]|tour
 * </pre>
 *
 * A PIN is taken from the environment variable {@code KRYVEL_PIN}, or else read from the console without echo;
 * never from the command line. A failure prints one line naming the PKCS#11 code and exits with status 1.
 */
public final class Inspector {

    static final String PIN_VARIABLE = "KRYVEL_PIN";

    private static final String TOOL = "kryvel";

    private static final String USAGE = String.join("\n",
            "usage: java -jar kryvel.jar [--module PATH] COMMAND",
            "  info                          the module's information",
            "  slots                         the slots and their tokens",
            "  mechanisms [--slot ID]        the mechanisms of each token (names, key sizes, flags)",
            "  objects [--slot ID] [--login] the objects of each token (class, label, id, key type, size)",
            "  tour                          the demonstration: all of the above and a session on the token",
            "                                labelled \"" + Demo.DEMO_LABEL + "\"",
            "The module defaults to " + Demo.DEFAULT_MODULE + ". A PIN is taken from " + PIN_VARIABLE
                    + ", or else read from the console.");

    private Inspector() {
    }

    /**
     * Runs one command and exits with its status.
     *
     * @param args the command line
     */
    public static void main(String[] args) {
        System.exit(run(args, System.out, System.err));
    }

    /** Runs one command; returns the exit status (0, 1 after a failure, 2 for a wrong command line). */
    static int run(String[] args, PrintStream out, PrintStream err) {
        String modulePath = Demo.DEFAULT_MODULE;
        boolean moduleGiven = false;
        String command = null;
        Long slotId = null;
        boolean login = false;
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (a.equals("--help") || a.equals("-h") || a.equals("help")) {
                out.println(USAGE);
                return 0;
            } else if (a.equals("--module") && i + 1 < args.length) {
                modulePath = args[++i];
                moduleGiven = true;
            } else if (a.startsWith("--module=")) {
                modulePath = a.substring("--module=".length());
                moduleGiven = true;
            } else if (a.equals("--slot") && i + 1 < args.length) {
                slotId = parseSlot(args[++i]);
                if (slotId == null) {
                    return usage(err, "not a slot ID: " + args[i]);
                }
            } else if (a.equals("--login")) {
                login = true;
            } else if (command == null && !a.startsWith("-")) {
                command = a;
            } else {
                return usage(err, "unknown argument " + a);
            }
        }
        if (command == null) {
            return usage(err, "no command given");
        }
        Consumer<Demo> body;
        Long slot = slotId;
        boolean withLogin = login;
        switch (command) {
        case "info":
            body = Demo::printModuleInfo;
            break;
        case "slots":
            body = demo -> printSlots(demo);
            break;
        case "mechanisms":
            body = demo -> eachToken(demo, slot, s -> demo.printMechanisms(s));
            break;
        case "objects":
            body = demo -> eachToken(demo, slot, s -> printObjects(demo, s, withLogin));
            break;
        case "tour":
            body = Demo::steps;
            break;
        default:
            return usage(err, "unknown command " + command);
        }
        if (!moduleGiven && !new File(modulePath).exists()) {
            err.println(TOOL + ": SoftHSM2 is not installed (" + modulePath + "); name a module with --module PATH");
            return 1;
        }
        return Demo.run(TOOL, modulePath, Inspector::pinFromEnvironmentOrConsole, out, err, body);
    }

    private static int usage(PrintStream err, String problem) {
        err.println(TOOL + ": " + problem);
        err.println(USAGE);
        return 2;
    }

    /** A slot ID in decimal or, with 0x, in hex. */
    static Long parseSlot(String text) {
        try {
            return text.startsWith("0x") || text.startsWith("0X") ? Long.parseUnsignedLong(text.substring(2), 16)
                    : Long.parseUnsignedLong(text);
        } catch (NumberFormatException e) {
            return null;
        }
    }

    /** KRYVEL_PIN, or the console without echo, for the tour; null when neither gives one. */
    static String pinFromEnvironmentOrConsole() {
        char[] pin = readPin();
        if (pin == null) {
            return null;
        }
        String text = new String(pin);
        Arrays.fill(pin, '\0');
        return text;
    }

    /** KRYVEL_PIN, or the console without echo; null when neither gives one. The caller wipes it. */
    private static char[] readPin() {
        String variable = System.getenv(PIN_VARIABLE);
        if (variable != null) {
            return variable.toCharArray();
        }
        Console console = System.console();
        return console == null ? null : console.readPassword("PIN (or set %s): ", PIN_VARIABLE);
    }

    private static void printSlots(Demo demo) {
        PKCS11Slot[] slots = Demo.call("NativePKCS11.getSlotList", "list the slots",
                () -> demo.module().getSlotList(false));
        demo.out().println("Slots: " + slots.length);
        for (PKCS11Slot slot : slots) {
            if (demo.printSlot(slot)) {
                demo.printToken(slot);
            }
        }
    }

    /** Runs `each` on the given slot, or on every slot that holds an initialised token. */
    private static void eachToken(Demo demo, Long slotId, Consumer<PKCS11Slot> each) {
        PKCS11Slot[] slots = Demo.call("NativePKCS11.getSlotList", "list the slots",
                () -> demo.module().getSlotList(slotId == null));
        boolean found = false;
        for (PKCS11Slot slot : slots) {
            if (slotId != null && slot.getSlotID() != slotId) {
                continue;
            }
            found = true;
            int flags = Demo.call("NativePKCS11Slot.getTokenInfo", "read the token in " + Demo.name(slot),
                    () -> slot.getTokenInfo()).getFlags();
            demo.out().println("Slot " + Demo.hexId(slot.getSlotID()) + ":");
            if ((flags & CKF.CKF_TOKEN_INITIALIZED) == 0) {
                demo.out().println("  Token not initialised yet");
                continue;
            }
            each.accept(slot);
        }
        if (slotId != null && !found) {
            throw new Demo.Failure("no slot " + Demo.hexId(slotId) + " (the slots command lists them)");
        }
    }

    private static void printObjects(Demo demo, PKCS11Slot slot, boolean login) {
        NativePKCS11Session session = Demo.call("NativePKCS11Slot.openSession", "open a session in "
                + Demo.name(slot), () -> ((NativePKCS11Slot) slot).openSession(CKF.CKF_SERIAL_SESSION, null));
        try {
            if (login) {
                loginWithPin(session);
            }
            List<NativePKCS11Object> objects = findAll(session);
            PrintStream out = demo.out();
            out.println("  Objects: " + objects.size() + (login ? "" : " (public only; --login shows private ones)"));
            out.println(String.format("    %-18s %-24s %-18s %-14s %s", "class", "label", "id", "key type", "size"));
            for (NativePKCS11Object object : objects) {
                out.println(describe(object));
            }
        } finally {
            Demo.perform("NativePKCS11Session.close", "close the session", () -> session.close());
        }
    }

    private static void loginWithPin(NativePKCS11Session session) {
        char[] pin = readPin();
        if (pin == null) {
            throw new Demo.Failure("--login needs a PIN: set " + PIN_VARIABLE + " or run on a console");
        }
        try {
            Demo.perform("NativePKCS11Session.login", "log in as user", () -> {
                try {
                    session.login(CKU.CKU_USER, pin); // PINs longer than 50 bytes too
                } catch (PKCS11Exception e) {
                    if (e.getErrorCode() != CKR.CKR_USER_ALREADY_LOGGED_IN) {
                        throw e;
                    }
                }
            });
        } finally {
            Arrays.fill(pin, '\0');
        }
    }

    private static List<NativePKCS11Object> findAll(NativePKCS11Session session) {
        List<NativePKCS11Object> objects = new ArrayList<>();
        Demo.perform("NativePKCS11Session.findObjectsInit", "search the token",
                () -> session.findObjectsInit(new int[0], new Object[0]));
        try {
            while (true) {
                NativePKCS11Object object = Demo.call("NativePKCS11Session.findObject", "search the token",
                        () -> session.findObject());
                if (object == null) {
                    break;
                }
                objects.add(object);
            }
        } finally {
            Demo.perform("NativePKCS11Session.findObjectsFinal", "end the search", () -> session.findObjectsFinal());
        }
        return objects;
    }

    /** One line per object: the attributes a token may refuse to show are left as "-". */
    private static String describe(NativePKCS11Object object) {
        Integer cls = attribute(() -> object.getIntAttributeValue(CKA.CKA_CLASS));
        String label = attribute(() -> object.getStringAttributeValue(CKA.CKA_LABEL));
        byte[] id = attribute(() -> object.getByteArrayAttributeValue(CKA.CKA_ID));
        Integer keyType = attribute(() -> object.getIntAttributeValue(CKA.CKA_KEY_TYPE));
        return String.format("    %-18s %-24s %-18s %-14s %s",
                cls == null ? "-" : orHex(CKO.name(cls), cls),
                label == null ? "-" : "\"" + label + "\"",
                id == null || id.length == 0 ? "-" : hex(id),
                keyType == null ? "-" : orHex(CKK.name(keyType), keyType),
                size(object, keyType));
    }

    /**
     * The key size in bits where the token shows it: the modulus of RSA keys, the curve of EC and EdDSA keys,
     * the value length of secret keys.
     */
    private static String size(NativePKCS11Object object, Integer keyType) {
        if (keyType == null) {
            return "-";
        }
        Integer bits = attribute(() -> object.getIntAttributeValue(CKA.CKA_MODULUS_BITS));
        if (bits == null) {
            BigInteger modulus = attribute(() -> object.getBigIntegerAttributeValue(CKA.CKA_MODULUS));
            bits = modulus != null && modulus.signum() > 0 ? modulus.bitLength() : null;
        }
        if (bits == null) {
            byte[] curve = attribute(() -> object.getByteArrayAttributeValue(CKA.CKA_EC_PARAMS));
            bits = curve != null ? CURVE_BITS.get(hex(curve)) : null;
        }
        if (bits == null) {
            Integer bytes = attribute(() -> object.getIntAttributeValue(CKA.CKA_VALUE_LEN));
            bits = bytes != null ? bytes * 8 : null;
        }
        return bits != null ? bits + " bits" : "-";
    }

    /** The curves by the DER of their object identifiers, as CKA_EC_PARAMS gives them. */
    private static final Map<String, Integer> CURVE_BITS = Map.of(
            "06082a8648ce3d030107", 256,     // P-256
            "06052b81040022", 384,           // P-384
            "06052b81040023", 521,           // P-521
            "06032b6570", 255,               // Ed25519
            "06032b6571", 448);              // Ed448

    private static String orHex(String name, int value) {
        return name != null ? name : PKCS11Format.hex(value);
    }

    private static String hex(byte[] bytes) {
        StringBuilder b = new StringBuilder();
        for (byte x : bytes) {
            b.append(String.format("%02x", x & 0xFF));
        }
        return b.toString();
    }

    @FunctionalInterface
    private interface Read<T> {
        T get() throws PKCS11Exception;
    }

    /** An attribute the object may not have, or may not show: null then. */
    private static <T> T attribute(Read<T> read) {
        try {
            return read.get();
        } catch (PKCS11Exception e) {
            return null;
        }
    }
}

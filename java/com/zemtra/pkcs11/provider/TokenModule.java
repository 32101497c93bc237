package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11MechanismInfo;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.PKCS11TokenInfo;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.security.InvalidKeyException;
import java.security.ProviderException;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The module and the token found in it: loads and initialises the module, chooses the slot (and finds it
 * again when the token moved), keeps what the token told when it was opened — its mechanisms, label, serial
 * and flags — and finalises the module at the end.
 */
final class TokenModule {
    final Config config;
    final NativePKCS11 module;
    /** False when another user of the process initialised the module; it is then never finalised here. */
    final boolean initialisedHere;
    /** The slot the token was found in when opened. */
    final NativePKCS11Slot slot;
    private final Map<Integer, PKCS11MechanismInfo> mechanisms;
    private final String tokenLabel;
    private final String tokenSerial;
    private final int tokenFlags;
    /** Whether the library uses the module's 3.0 interface; asked once. */
    private volatile Boolean interface3;

    private TokenModule(Config config, NativePKCS11 module, boolean initialisedHere, NativePKCS11Slot slot,
            PKCS11TokenInfo info, Map<Integer, PKCS11MechanismInfo> mechanisms) {
        this.config = config;
        this.module = module;
        this.initialisedHere = initialisedHere;
        this.slot = slot;
        this.mechanisms = mechanisms;
        this.tokenLabel = config.tokenLabel != null ? config.tokenLabel : info.getLabel().strip();
        this.tokenSerial = config.tokenSerial != null ? config.tokenSerial : info.getSerialNumber().strip();
        this.tokenFlags = info.getFlags();
    }

    /** True where the library uses the module's PKCS#11 3.0 interface (message-based calls, C_SessionCancel). */
    boolean interface3() {
        Boolean known = interface3;
        if (known == null) {
            try {
                known = module.getInterfaceVersion().major >= 3;
            } catch (PKCS11Exception | RuntimeException e) {
                known = false;
            }
            interface3 = known;
        }
        return known;
    }

    /** Loads and initialises the module and finds the token; leaves nothing behind on failure. */
    static TokenModule open(Config config) {
        NativePKCS11 module;
        try {
            module = new NativePKCS11(config.library);
        } catch (PKCS11Exception e) {
            throw new ProviderException("cannot load the module " + config.library + ": " + e.getMessage() + ": "
                    + ModuleFile.reason(config.library, e.getMessage()), e);
        } catch (UnsatisfiedLinkError e) {
            throw new ProviderException("cannot load the native library: " + e.getMessage(), e);
        }
        try {
            claim(module.getFunctionList(), config);
        } catch (RuntimeException e) {
            quietFinalize(module);
            throw e;
        }
        try {
            boolean here = true;
            try {
                if (config.initArgs != null) {
                    module.libInitialize(config.initArgs);
                } else {
                    module.libInitialize(); // the one form a copy of the classes without the text's may have
                }
            } catch (PKCS11Exception e) {
                if (e.getErrorCode() != CKR.CKR_CRYPTOKI_ALREADY_INITIALIZED) {
                    throw Errors.provider("cannot initialise the module " + config.library, e);
                }
                here = false; // another user of the process initialised it
            }
            NativePKCS11Slot slot = selectSlot(module, config);
            PKCS11TokenInfo info = slot.getTokenInfo();
            Map<Integer, PKCS11MechanismInfo> mechs = new HashMap<>();
            for (int m : slot.getMechanismList()) {
                if (config.mechanismEnabled(m)) {
                    mechs.put(m, slot.getMechanismInfo(m));
                }
            }
            return new TokenModule(config, module, here, slot, info, Collections.unmodifiableMap(mechs));
        } catch (PKCS11Exception e) {
            finalise(module);
            throw Errors.provider("cannot open the token", e);
        } catch (RuntimeException e) {
            finalise(module);
            throw e;
        }
    }

    private static void finalise(NativePKCS11 module) {
        long handle = module.getFunctionList();
        quietFinalize(module);
        release(handle);
    }

    private static void quietFinalize(NativePKCS11 module) {
        try {
            module.libFinalize();
        } catch (PKCS11Exception | RuntimeException e) {
            // the failure that got here is the one to report
        }
    }

    /**
     * The initialisation text of each module that open providers use, and their number, by function list. A
     * module is initialised once a process: a provider that asks for another text (another NSS database) would
     * get the first one's configuration without a word, so it is refused instead.
     */
    private static final Map<Long, TextUse> TEXTS = new HashMap<>();

    private static final class TextUse {
        final String text;
        int providers = 1;

        TextUse(String text) {
            this.text = text;
        }
    }

    private static synchronized void claim(long handle, Config config) {
        TextUse use = TEXTS.get(handle);
        if (use == null) {
            TEXTS.put(handle, new TextUse(config.initArgs));
            return;
        }
        if (!java.util.Objects.equals(use.text, config.initArgs)) {
            throw new ProviderException("the module " + config.library + " is in use with other initialisation "
                    + "arguments (nssArgs, initArgs or the NSS mode's), and a module takes one set a process");
        }
        use.providers++;
    }

    private static synchronized void release(long handle) {
        TextUse use = TEXTS.get(handle);
        if (use != null && --use.providers == 0) {
            TEXTS.remove(handle);
        }
    }

    static NativePKCS11Slot selectSlot(NativePKCS11 module, Config config) throws PKCS11Exception {
        PKCS11Slot[] slots = module.getSlotList(true);
        if (config.slot != null) {
            for (PKCS11Slot s : slots) {
                if (s.getSlotID() == config.slot) {
                    return (NativePKCS11Slot) s;
                }
            }
            throw new ProviderException("no token in slot " + config.slot);
        }
        if (movable(config)) {
            List<NativePKCS11Slot> found = new ArrayList<>();
            for (PKCS11Slot s : slots) {
                PKCS11TokenInfo info;
                try {
                    info = s.getTokenInfo();
                } catch (PKCS11Exception e) {
                    continue; // removed meanwhile
                }
                if ((config.tokenLabel == null || config.tokenLabel.equals(info.getLabel().strip()))
                        && (config.tokenSerial == null || config.tokenSerial.equals(info.getSerialNumber().strip()))) {
                    found.add((NativePKCS11Slot) s);
                }
            }
            String what = (config.tokenLabel != null ? "label \"" + config.tokenLabel + "\"" : "")
                    + (config.tokenLabel != null && config.tokenSerial != null ? " and " : "")
                    + (config.tokenSerial != null ? "serial \"" + config.tokenSerial + "\"" : "");
            if (found.isEmpty()) {
                throw new ProviderException("no token matches " + what);
            }
            if (found.size() > 1) {
                throw new ProviderException(found.size() + " tokens match " + what);
            }
            return found.get(0);
        }
        int index = config.slotListIndex == null ? 0 : config.slotListIndex;
        if (index < 0 || index >= slots.length) {
            throw new ProviderException("no token at slot list index " + index + " (" + slots.length + " tokens)");
        }
        return (NativePKCS11Slot) slots[index];
    }

    /** A token chosen by its label or serial may be looked for in another slot; one chosen by slot may not. */
    private static boolean movable(Config config) {
        return config.tokenLabel != null || config.tokenSerial != null;
    }

    boolean movable() {
        return movable(config);
    }

    /** With a label or serial, the token is looked for again over all slots (it may have moved); else null. */
    NativePKCS11Slot findAgain() {
        if (!movable()) {
            return null;
        }
        try {
            return selectSlot(module, config);
        } catch (PKCS11Exception | RuntimeException e) {
            return null;
        }
    }

    // --- mechanisms -------------------------------------------------------------------------------------

    boolean has(int mechanism) {
        return mechanisms.containsKey(mechanism);
    }

    boolean hasFlag(int mechanism, int flag) {
        PKCS11MechanismInfo i = mechanisms.get(mechanism);
        return i != null && (i.getFlags() & flag) != 0;
    }

    /** Refuses a key size outside the mechanism's range; 0 or 2^31 and above mean unbounded. */
    void checkKeySize(int mechanism, long size, String unit) throws InvalidKeyException {
        PKCS11MechanismInfo i = mechanisms.get(mechanism);
        if (i == null || size == 0) {
            return; // no range, or a size the token did not tell
        }
        long min = Integer.toUnsignedLong(i.getMinKeySize());
        long max = Integer.toUnsignedLong(i.getMaxKeySize());
        if (min >= (1L << 31)) {
            min = 0;
        }
        if (max == 0 || max >= (1L << 31)) {
            max = Long.MAX_VALUE;
        }
        if (size < min || size > max) {
            throw new InvalidKeyException("key size " + size + " " + unit + " outside the token's range " + min
                    + (max == Long.MAX_VALUE ? " and up" : " to " + max) + " for " + Mechanisms.name(mechanism));
        }
    }

    String label() {
        return tokenLabel;
    }

    /** The token's flags when the provider was configured ({@code CKF_RNG}, ...). */
    int flags() {
        return tokenFlags;
    }

    String serial() {
        return tokenSerial;
    }

    /**
     * A write-protected token ({@code CKF_WRITE_PROTECTED}), or an NSS database opened read-only, which NSS does
     * not flag so: read-only sessions, nothing written.
     */
    boolean readOnly() {
        return readOnlyReason() != null;
    }

    /** Why nothing is written to the token ("write-protected"), or null where it is written. */
    String readOnlyReason() {
        if ((tokenFlags & CKF.CKF_WRITE_PROTECTED) != 0) {
            return "write-protected";
        }
        return config.nss.readOnly() ? "a database opened read-only (nssDbMode = readOnly)" : null;
    }

    /** Ends the provider's use of the module: never finalises one another user initialised. */
    void close() {
        finalise(module);
    }
}

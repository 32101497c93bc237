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
    /** How often a lost module is loaded again at most, so a server that stays down is not hammered. */
    static final long RELOAD_INTERVAL_MS = 1000;
    /** How long a reload waits for the calls still inside the module to come out; past it, it is not made. */
    static final long QUIET_WAIT_MS = 2000;
    /** How often a slot list whose count changed between its two calls is asked for again. */
    static final int SLOT_LIST_TRIES = 5;

    final Config config;
    /** The module's current load; replaced when a lost module is loaded again. */
    volatile NativePKCS11 module;
    /** False when another user of the process initialised the module; it is then never finalised here. */
    final boolean initialisedHere;
    /** The slot the token was found in when opened, or when the module was loaded again. */
    volatile NativePKCS11Slot slot;
    /** Counts the loads: a key's handle is good for the load it was found in only. */
    private volatile int generation;
    /** Every provider's load of this function list in the process, which are lost and loaded again together. */
    private volatile Loaded loaded;
    private volatile boolean closed;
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
                initialise(module, config);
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
            TokenModule m = new TokenModule(config, module, here, slot, info, Collections.unmodifiableMap(mechs));
            Loaded.join(m);
            return m;
        } catch (PKCS11Exception e) {
            finalise(module);
            throw Errors.provider("cannot open the token", e);
        } catch (RuntimeException e) {
            finalise(module);
            throw e;
        }
    }

    private static void initialise(NativePKCS11 module, Config config) throws PKCS11Exception {
        if (config.initArgs != null) {
            module.libInitialize(config.initArgs);
        } else {
            module.libInitialize(); // the one form a copy of the classes without the text's may have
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

    /**
     * The slots with a token. The count can grow between the list's two calls (another client of a shared
     * server, a token inserted) and the module then answers CKR_BUFFER_TOO_SMALL: the list is asked for
     * again, a few times.
     */
    static PKCS11Slot[] slotList(NativePKCS11 module) throws PKCS11Exception {
        for (int i = 1;; i++) {
            try {
                return module.getSlotList(true);
            } catch (PKCS11Exception e) {
                if (e.getErrorCode() != CKR.CKR_BUFFER_TOO_SMALL || i >= SLOT_LIST_TRIES) {
                    throw e;
                }
            }
        }
    }

    static NativePKCS11Slot selectSlot(NativePKCS11 module, Config config) throws PKCS11Exception {
        PKCS11Slot[] slots = slotList(module);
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
        closed = true;
        Loaded.leave(this);
        finalise(module);
    }

    // --- a lost module ----------------------------------------------------------------------------------

    /** The load a key's handle or a session belongs to. */
    int generation() {
        return generation;
    }

    /** The answers after which the module itself may be gone (its server, its device, its initialisation). */
    static boolean mayBeLost(PKCS11Exception e) {
        int c = e.getErrorCode();
        return c == CKR.CKR_DEVICE_ERROR || c == CKR.CKR_DEVICE_REMOVED || c == CKR.CKR_TOKEN_NOT_PRESENT
                || c == CKR.CKR_CRYPTOKI_NOT_INITIALIZED;
    }

    /**
     * After an answer of {@link #mayBeLost}: whether the module answers a slot list still. One failed call of
     * a busy token is no proof; a module that cannot list its slots is gone.
     */
    boolean lost() {
        NativePKCS11 m = module;
        enter();
        try {
            m.getSlotList(false);
            return false;
        } catch (PKCS11Exception e) {
            return mayBeLost(e) || m.functionList == 0;
        } catch (RuntimeException e) {
            return false;
        } finally {
            exit();
        }
    }

    /** A call enters the module (waiting while it is loaded again): no reload while one is inside. */
    void enter() {
        Loaded l = loaded;
        if (l != null) {
            l.enter();
        }
    }

    void exit() {
        Loaded l = loaded;
        if (l != null) {
            l.exit();
        }
    }

    /** True once a reload finalised the module's load and no new one could be made yet. */
    boolean down() {
        return module.functionList == 0;
    }

    /**
     * Loads the lost module again, with every other load of it in the process: the old loads are finalised
     * (their module table entries given back), new ones initialised, and each user's token found again by
     * its configuration. True when a load newer than {@code seen} is there to use (made here or by another
     * thread meanwhile); false when none could be made now: the module was initialised by another user of
     * the process (it is never finalised here), the last attempt is too recent, a call is still inside the
     * module, or the module does not answer yet.
     */
    boolean reload(int seen) {
        return loaded.reload(this, seen);
    }

    /** Takes a new load of the module and the token's slot in it. */
    private void adopt(NativePKCS11 m, NativePKCS11Slot s) {
        module = m;
        slot = s;
        generation++;
    }

    /**
     * The loads of one function list in the process. A module whose every load is a list of its own (an RPC
     * client: one connection per load) is one group per provider; one that gives the same list to every load
     * is one group however many providers share it, and is finalised and initialised once for all of them.
     */
    private static final class Loaded {
        private static final Map<Long, Loaded> BY_LIST = new HashMap<>();
        private final List<TokenModule> users = new ArrayList<>();
        private final Object calls = new Object();
        private int inside;
        private boolean reloading;
        private long nextTry;
        private int attempts;

        static void join(TokenModule m) {
            Loaded l;
            synchronized (BY_LIST) {
                l = BY_LIST.computeIfAbsent(m.module.functionList, k -> new Loaded());
            }
            synchronized (l) {
                l.users.add(m);
            }
            m.loaded = l;
        }

        static void leave(TokenModule m) {
            Loaded l = m.loaded;
            if (l == null) {
                return;
            }
            m.loaded = null;
            boolean last;
            synchronized (l) {
                l.users.remove(m);
                last = l.users.isEmpty();
            }
            if (last) {
                synchronized (BY_LIST) {
                    BY_LIST.values().remove(l);
                }
            }
        }

        void enter() {
            synchronized (calls) {
                while (reloading) {
                    try {
                        calls.wait();
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                        break;
                    }
                }
                inside++;
            }
        }

        void exit() {
            synchronized (calls) {
                inside--;
                calls.notifyAll();
            }
        }

        /** Stops new calls and waits for those inside to come out; false (calls let in again) past the wait. */
        private boolean quiet() {
            synchronized (calls) {
                reloading = true;
                long until = System.nanoTime() + QUIET_WAIT_MS * 1_000_000L;
                while (inside > 0) {
                    long left = (until - System.nanoTime()) / 1_000_000L;
                    if (left <= 0) {
                        letIn();
                        return false;
                    }
                    try {
                        calls.wait(left);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                        letIn();
                        return false;
                    }
                }
                return true;
            }
        }

        private void letIn() {
            synchronized (calls) {
                reloading = false;
                calls.notifyAll();
            }
        }

        synchronized boolean reload(TokenModule m, int seen) {
            if (m.generation != seen) {
                return true; // loaded again meanwhile
            }
            if (m.closed) {
                return false;
            }
            for (TokenModule u : users) {
                if (!u.initialisedHere) {
                    return false; // another user of the process initialised it: never finalised here
                }
            }
            long now = System.nanoTime();
            if (attempts > 0 && now - nextTry < 0) {
                return false;
            }
            attempts++;
            nextTry = now + RELOAD_INTERVAL_MS * 1_000_000L;
            // libFinalize takes the monitor that calls into a module unable to lock hold: never under a call
            // that is stuck inside the module
            if (!quiet()) {
                return false;
            }
            try {
                return replaceLoads(m);
            } finally {
                letIn();
            }
        }

        private boolean replaceLoads(TokenModule m) {
            for (TokenModule u : users) {
                finalise(u.module);
            }
            NativePKCS11[] fresh = new NativePKCS11[users.size()];
            NativePKCS11Slot[] slots = new NativePKCS11Slot[fresh.length];
            try {
                for (int i = 0; i < fresh.length; i++) {
                    fresh[i] = new NativePKCS11(m.config.library);
                    initialise(fresh[i], users.get(i).config);
                    slots[i] = selectSlot(fresh[i], users.get(i).config);
                }
            } catch (PKCS11Exception | RuntimeException e) {
                for (NativePKCS11 f : fresh) {
                    if (f != null) {
                        quietFinalize(f);
                    }
                }
                return false; // not back yet; the users keep their finalised loads until a reload works
            }
            for (int i = 0; i < fresh.length; i++) {
                claim(fresh[i].getFunctionList(), users.get(i).config);
            }
            synchronized (BY_LIST) {
                BY_LIST.values().remove(this);
                BY_LIST.put(fresh[0].functionList, this);
            }
            for (int i = 0; i < fresh.length; i++) {
                users.get(i).adopt(fresh[i], slots[i]);
            }
            return true;
        }
    }
}

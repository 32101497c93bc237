package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CKS;
import com.zemtra.pkcs11.CKU;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11MechanismInfo;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.PKCS11TokenInfo;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.math.BigInteger;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.ProviderException;
import java.security.Security;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.security.auth.callback.Callback;
import javax.security.auth.callback.CallbackHandler;
import javax.security.auth.callback.PasswordCallback;

/**
 * One configured token: the module, the slot, the session pool, the mechanisms and the login state. Every
 * service reaches the token through it, and it holds the recovery steps that let an operation survive a
 * session or key handle the token lost.
 */
final class Token {
    static final int CKK_EC_EDWARDS = 0x40;
    static final int CKM_EC_EDWARDS_KEY_PAIR_GEN = 0x1055;
    static final int CKM_EDDSA = 0x1057;
    static final int CKR_CRYPTOKI_ALREADY_INITIALIZED = 0x191;

    /** One call on a session; the key handles it uses are read when it runs, so a retry sees new ones. */
    interface Op<T> {
        T run(NativePKCS11Session session) throws PKCS11Exception;
    }

    final Config config;
    final NativePKCS11 module;
    /** False when another user of the process initialised the module; it is then never finalised here. */
    final boolean initialisedHere;
    final SessionPool pool;
    final ImportCache imports;
    private final Map<Integer, PKCS11MechanismInfo> mechanisms;
    private volatile boolean loggedIn;
    private volatile CallbackHandler handler;
    /** The PIN given to load, kept only with {@code contextPin = userPin}. */
    private volatile char[] userPin;
    private final String tokenLabel;
    private final String tokenSerial;
    private final int tokenFlags;

    private Token(Config config, NativePKCS11 module, boolean initialisedHere, NativePKCS11Slot slot,
            PKCS11TokenInfo info, Map<Integer, PKCS11MechanismInfo> mechanisms) {
        this.config = config;
        this.module = module;
        this.initialisedHere = initialisedHere;
        this.pool = new SessionPool(slot, config.maxSessions, config.sessionTimeoutMs);
        this.mechanisms = mechanisms;
        this.imports = new ImportCache(this);
        if (config.tokenLabel != null || config.tokenSerial != null) {
            pool.reselect = this::recoverSlot;
        }
        this.tokenLabel = config.tokenLabel != null ? config.tokenLabel : info.getLabel().strip();
        this.tokenSerial = config.tokenSerial != null ? config.tokenSerial : info.getSerialNumber().strip();
        this.tokenFlags = info.getFlags();
    }

    /** Loads and initialises the module and finds the token; leaves nothing behind on failure. */
    static Token open(Config config) {
        NativePKCS11 module;
        try {
            module = new NativePKCS11(config.library);
        } catch (PKCS11Exception e) {
            throw new ProviderException("cannot load the module " + config.library + ": " + e.getMessage() + ": "
                    + ModuleFile.reason(config.library), e);
        } catch (UnsatisfiedLinkError e) {
            throw new ProviderException("cannot load the native library: " + e.getMessage(), e);
        }
        try {
            boolean here = true;
            try {
                module.libInitialize();
            } catch (PKCS11Exception e) {
                if (e.getErrorCode() != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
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
            return new Token(config, module, here, slot, info, Collections.unmodifiableMap(mechs));
        } catch (PKCS11Exception e) {
            finalise(module);
            throw Errors.provider("cannot open the token", e);
        } catch (RuntimeException e) {
            finalise(module);
            throw e;
        }
    }

    private static void finalise(NativePKCS11 module) {
        try {
            module.libFinalize();
        } catch (PKCS11Exception | RuntimeException e) {
            // the failure that got here is the one to report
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
        if (config.tokenLabel != null || config.tokenSerial != null) {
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

    // --- mechanisms -------------------------------------------------------------------------------------

    boolean has(int mechanism) {
        return mechanisms.containsKey(mechanism);
    }

    PKCS11MechanismInfo info(int mechanism) {
        return mechanisms.get(mechanism);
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

    // --- calls with recovery ----------------------------------------------------------------------------

    private static final P11Key[] NO_KEYS = {};

    /** Runs a whole operation that uses no key; see {@link #call(Op, P11Key...)}. */
    <T> T call(Op<T> op) throws PKCS11Exception {
        return call(op, NO_KEYS);
    }

    /** Runs a whole operation on a session of the pool, with the recovery steps, each at most once. */
    <T> T call(Op<T> op, P11Key... keys) throws PKCS11Exception {
        return run(op, null, keys);
    }

    /**
     * Starts an operation at its init, with the recovery steps, on a session its owner then keeps: the
     * token's refusal comes from the init call as the JCA's init exceptions, and the session stays with the
     * owner until the operation ends (or the cleaner finishes it).
     */
    Held begin(Held.Kind kind, Op<?> init, Object owner, P11Key key)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        NativePKCS11Session[] kept = new NativePKCS11Session[1];
        try {
            run(init, kept, key);
        } catch (PKCS11Exception e) {
            Exception x = Errors.atInit(e, key);
            if (x instanceof InvalidAlgorithmParameterException) {
                throw (InvalidAlgorithmParameterException) x;
            }
            throw Errors.as(x, InvalidKeyException.class);
        }
        return Held.kept(this, kind, kept[0], owner);
    }

    /**
     * Ends an operation begun at init on its kept session. When that session or the key is found gone, no
     * data has reached the token yet, so the whole operation runs again with the recovery steps.
     */
    <T> T finish(Held held, Op<T> onKept, Op<T> whole, P11Key... keys) throws PKCS11Exception {
        try {
            T result = onKept.run(held.session());
            held.done();
            return result;
        } catch (PKCS11Exception e) {
            if (Errors.sessionGone(e)) {
                held.lost();
                return call(whole, keys);
            }
            held.abandon();
            if (Errors.keyGone(e)) {
                return call(whole, keys);
            }
            throw e;
        } catch (RuntimeException | Error e) {
            held.abandon();
            throw e;
        }
    }

    /** The recovery loop; with {@code kept}, the session of a successful run is left to the caller there. */
    private <T> T run(Op<T> op, NativePKCS11Session[] kept, P11Key... keys) throws PKCS11Exception {
        boolean freshSession = false;
        boolean keysFound = false;
        while (true) {
            NativePKCS11Session s = pool.acquire();
            try {
                T result = op.run(s);
                if (kept != null) {
                    kept[0] = s;
                } else {
                    pool.release(s);
                }
                return result;
            } catch (PKCS11Exception e) {
                if (Errors.sessionGone(e) && !freshSession) {
                    freshSession = true;
                    sessionLost(s);
                    continue;
                }
                if (e.getErrorCode() == CKR.CKR_OPERATION_ACTIVE && !freshSession) {
                    // an operation left running on this session: it is ended, and the call made again. The
                    // session stays open, for the session objects it may own die with it
                    freshSession = true;
                    Held.finishAny(s);
                    pool.release(s);
                    continue;
                }
                pool.release(s);
                if (Errors.keyGone(e) && !keysFound && keys.length > 0) {
                    keysFound = true;
                    if (refind(keys)) {
                        continue;
                    }
                }
                throw e;
            } catch (RuntimeException | Error e) {
                pool.release(s);
                throw e;
            }
        }
    }

    /** A session the token closed: dropped with the idle ones, and the login made again if it was lost. */
    void sessionLost(NativePKCS11Session s) {
        pool.drop(s, false);
        pool.reset(recoverSlot());
        if (loggedIn) {
            NativePKCS11Session fresh = null;
            try {
                fresh = pool.acquire();
                int state = fresh.getInfo().getState();
                if (state == CKS.CKS_RO_PUBLIC_SESSION || state == CKS.CKS_RW_PUBLIC_SESSION) {
                    CallbackHandler h = handler();
                    if (h != null) {
                        char[] pin = askPin(h, "PIN for " + tokenLabel + ": ");
                        try {
                            loginUser(fresh, pin);
                        } finally {
                            wipe(pin);
                        }
                    }
                }
            } catch (PKCS11Exception | RuntimeException e) {
                // the operation that follows reports what is still wrong
            } finally {
                if (fresh != null) {
                    pool.release(fresh);
                }
            }
        }
    }

    /** With a label or serial, the token is looked for again over all slots (it may have moved). */
    private NativePKCS11Slot recoverSlot() {
        if (config.tokenLabel == null && config.tokenSerial == null) {
            return null;
        }
        try {
            return selectSlot(module, config);
        } catch (PKCS11Exception | RuntimeException e) {
            return null;
        }
    }

    /** Finds the keys' objects again; false when one cannot be. */
    private boolean refind(P11Key... keys) {
        for (P11Key k : keys) {
            if (k == null) {
                continue;
            }
            try {
                if (k.origin == P11Key.Origin.IMPORTED) {
                    imports.reimport(k);
                } else if (k.id != null && k.tokenObject) {
                    NativePKCS11Object h = findOne(k.objectClass, k.keyType, k.id);
                    if (h == null) {
                        return false;
                    }
                    k.setHandle(h);
                } else {
                    return false;
                }
            } catch (PKCS11Exception | RuntimeException e) {
                return false;
            }
        }
        return true;
    }

    private NativePKCS11Object findOne(int cls, int keyType, byte[] id) throws PKCS11Exception {
        List<NativePKCS11Object> found = find(new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_ID},
                new Object[] {cls, keyType, id});
        return found.isEmpty() ? null : found.get(0);
    }

    /** The objects that match a template. */
    List<NativePKCS11Object> find(int[] types, Object[] values) throws PKCS11Exception {
        return call(s -> {
            List<NativePKCS11Object> out = new ArrayList<>();
            s.findObjectsInit(types, values);
            try {
                NativePKCS11Object o;
                while ((o = s.findObject()) != null) {
                    out.add(o);
                }
            } finally {
                s.findObjectsFinal();
            }
            return out;
        });
    }

    // --- logins -----------------------------------------------------------------------------------------

    void setHandler(CallbackHandler h) {
        handler = h;
    }

    /** The provider's callback handler, else the one the security property names. */
    CallbackHandler handler() {
        CallbackHandler h = handler;
        if (h != null) {
            return h;
        }
        return defaultHandler();
    }

    static CallbackHandler defaultHandler() {
        String name = Security.getProperty("auth.login.defaultCallbackHandler");
        if (name == null || name.isBlank()) {
            return null;
        }
        try {
            Class<?> c = Class.forName(name.strip(), true, Thread.currentThread().getContextClassLoader());
            return (CallbackHandler) c.getDeclaredConstructor().newInstance();
        } catch (ReflectiveOperationException | ClassCastException e) {
            throw new ProviderException("cannot make the default callback handler " + name, e);
        }
    }

    static char[] askPin(CallbackHandler h, String prompt) {
        PasswordCallback pc = new PasswordCallback(prompt, false);
        try {
            h.handle(new Callback[] {pc});
        } catch (Exception e) {
            throw new ProviderException("the callback handler gave no PIN: " + e, e);
        }
        char[] pin = pc.getPassword();
        pc.clearPassword();
        if (pin == null) {
            throw new ProviderException("the callback handler gave no PIN");
        }
        return pin;
    }

    /**
     * Logs the user in; a token already logged in is accepted as it is. Throws the token's answer for a
     * wrong PIN, after exactly one C_Login.
     */
    void login(char[] pin) throws PKCS11Exception {
        call(s -> {
            loginUser(s, pin);
            return null;
        });
        if (config.contextPinIsUserPin && pin != null) {
            char[] old = userPin;
            userPin = pin.clone();
            wipe(old);
        }
    }

    /** The PIN goes to the library as the char[] it is: the native side copies it into a wiped buffer. */
    private void loginUser(NativePKCS11Session s, char[] pin) throws PKCS11Exception {
        try {
            s.login(false, pin);
            loggedIn = true;
        } catch (PKCS11Exception e) {
            if (e.getErrorCode() != CKR.CKR_USER_ALREADY_LOGGED_IN) {
                throw e;
            }
            loggedIn = true;
        }
    }

    void logout() throws PKCS11Exception {
        try {
            call(s -> {
                s.logout();
                return null;
            });
        } catch (PKCS11Exception e) {
            if (e.getErrorCode() != CKR.CKR_USER_NOT_LOGGED_IN) {
                throw e;
            }
        } finally {
            loggedIn = false;
            char[] old = userPin;
            userPin = null;
            wipe(old);
        }
    }

    boolean loggedIn() {
        return loggedIn;
    }

    /**
     * The context-specific login a key with CKA_ALWAYS_AUTHENTICATE needs after each SignInit or DecryptInit:
     * the key's own password, the callback handler, the default handler, then the load PIN when
     * {@code contextPin = userPin}.
     */
    void contextLogin(NativePKCS11Session s, P11Key key) throws PKCS11Exception {
        if (!key.alwaysAuthenticate) {
            return;
        }
        char[] pin = key.contextPin();
        boolean own = false;
        if (pin == null) {
            CallbackHandler h = handler();
            if (h != null) {
                pin = askPin(h, "PIN for the key on " + tokenLabel + ": ");
                own = true;
            } else if (config.contextPinIsUserPin && userPin != null) {
                pin = userPin;
            }
        }
        if (pin == null) {
            throw new ProviderException("the key needs its PIN for every use (CKA_ALWAYS_AUTHENTICATE), and "
                    + "no password, callback handler or contextPin gives it");
        }
        try {
            s.login(CKU.CKU_CONTEXT_SPECIFIC, pin);
        } finally {
            if (own) {
                wipe(pin);
            }
        }
    }

    static void wipe(char[] c) {
        if (c != null) {
            Arrays.fill(c, '\0');
        }
    }

    // --- keys -------------------------------------------------------------------------------------------

    /** The template of a new key: the defaults, then what the configuration's attributes blocks change. */
    Map<Integer, Object> template(String operation, int objectClass, int keyType, Map<Integer, Object> defaults) {
        Map<Integer, Object> t = new LinkedHashMap<>(defaults);
        config.applyAttributes(operation, objectClass, keyType, t);
        return t;
    }

    static int[] types(Map<Integer, Object> t) {
        int[] types = new int[t.size()];
        int i = 0;
        for (int k : t.keySet()) {
            types[i++] = k;
        }
        return types;
    }

    static Object[] values(Map<Integer, Object> t) {
        return t.values().toArray();
    }

    /** The provider's key for an object of the token, read in one call (and one more for the curve). */
    P11Key keyOf(NativePKCS11Object h, P11Key.Origin origin) throws PKCS11Exception {
        Object[] v = call(s -> s.getAttributeValues(h, new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_ID,
            CKA.CKA_TOKEN, CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE}, 6));
        int cls = (Integer) v[0];
        int type = (Integer) v[1];
        byte[] id = (byte[]) v[2];
        boolean tok = (Boolean) v[3];
        boolean sens = (Boolean) v[4];
        boolean extr = (Boolean) v[5];
        if (cls == CKO.CKO_SECRET_KEY) {
            int len = call(s -> s.getIntAttributeValue(h, CKA.CKA_VALUE_LEN));
            return new P11Key.Secret(this, h, type, secretAlgorithm(type), len * 8, origin, id, tok, sens, extr);
        }
        if (cls != CKO.CKO_PRIVATE_KEY) {
            throw new ProviderException("object 0x" + Long.toHexString(h.objectID64) + " is not a key");
        }
        boolean always = alwaysAuthenticate(h);
        return privateKey(h, type, origin, id, tok, sens, extr, always);
    }

    boolean alwaysAuthenticate(NativePKCS11Object h) {
        try {
            byte[] b = call(s -> s.getByteArrayAttributeValue(h, CKA.CKA_ALWAYS_AUTHENTICATE));
            return b != null && b.length > 0 && b[0] != 0;
        } catch (PKCS11Exception e) {
            return false; // not a private key attribute this token knows
        }
    }

    P11Key.Private privateKey(NativePKCS11Object h, int type, P11Key.Origin origin, byte[] id, boolean tok,
            boolean sens, boolean extr, boolean always) throws PKCS11Exception {
        switch (type) {
        case CKK.CKK_RSA: {
            BigInteger n = call(s -> s.getBigIntegerAttributeValue(h, CKA.CKA_MODULUS));
            return new P11Key.RSAPrivate(this, h, n, origin, id, tok, sens, extr, always);
        }
        case CKK.CKK_EC: {
            byte[] params = call(s -> s.getByteArrayAttributeValue(h, CKA.CKA_EC_PARAMS));
            return new P11Key.ECPrivate(this, h, Curves.spec(params), origin, id, tok, sens, extr, always);
        }
        case CKK_EC_EDWARDS:
            return new P11Key.EdPrivate(this, h, origin, id, tok, sens, extr, always);
        default:
            throw new ProviderException("private key type 0x" + Integer.toHexString(type) + " is not supported");
        }
    }

    static String secretAlgorithm(int type) {
        switch (type) {
        case CKK.CKK_AES:
            return "AES";
        case CKK.CKK_GENERIC_SECRET:
            return "Generic";
        case CKK.CKK_DES3:
            return "DESede";
        default:
            return "0x" + Integer.toHexString(type);
        }
    }

    /** The value of a readable secret key; null when the token will not give it. */
    byte[] readSecretValue(P11Key key) {
        try {
            return call(s -> s.getByteArrayAttributeValue(key.handle(), CKA.CKA_VALUE), key);
        } catch (PKCS11Exception e) {
            return null;
        }
    }

    /** Destroys an object, quietly: it may be gone already. */
    void destroyQuietly(NativePKCS11Object h) {
        try {
            call(s -> {
                s.destroyObject(h);
                return null;
            });
        } catch (PKCS11Exception | RuntimeException e) {
            // gone already, or the token is away; a session object dies with its session anyway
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

    /** Ends the provider's use of the module: never finalises one another user initialised. */
    void close() {
        pool.reselect = null;
        pool.closeIdle();
        finalise(module);
    }
}

package com.zemtra.pkcs11.nat;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11MechanismInfo;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.PKCS11SlotInfo;
import com.zemtra.pkcs11.PKCS11TokenInfo;

/**
 * Peer of one slot of a module, as {@link NativePKCS11#getSlotList} returns them. The native library reads
 * {@link #pkcs11} and {@link #slotID64} on every call. Any thread may call any method; calls into a module
 * that cannot lock for itself are serialised on {@code NativePKCS11.class}. Every method may fail with
 * {@code CKR_SLOT_ID_INVALID}, {@code CKR_CRYPTOKI_NOT_INITIALIZED} (the module was finalised) and the
 * module's other codes.
 */
public class NativePKCS11Slot implements PKCS11Slot {

    static {
        NativeLibrary.load();
    }

    /** The module peer. */
    public NativePKCS11 pkcs11;

    /** The PKCS#11 slot ID ({@code CK_SLOT_ID}), all 64 bits. */
    public long slotID64;

    // True only for an object of exactly this class made by a constructor: the native library then reads the
    // fields above with what it resolved for this class, and looks them up in the runtime class otherwise.
    private final boolean exactClass = getClass() == NativePKCS11Slot.class;

    // The step of a session's walk in Java through this slot: its module's function list, each field read
    // once; 0 for a peer of any other class or a null module, which the native walk then meets.
    final long exactFunctionList() {
        if (!exactClass) {
            return 0;
        }
        NativePKCS11 module = pkcs11;
        return module == null ? 0 : module.exactFunctionList();
    }

    /**
     * A peer for a slot of a module; {@link NativePKCS11#getSlotList} makes them.
     *
     * @param pkcs11 the module peer
     * @param slotID64 the slot ID
     */
    public NativePKCS11Slot(NativePKCS11 pkcs11, long slotID64) {
        this.pkcs11 = pkcs11;
        this.slotID64 = slotID64;
    }

    /**
     * Returns the module peer.
     *
     * @return {@link #pkcs11}
     */
    public NativePKCS11 getPKCS11() {
        return pkcs11;
    }

    @Override
    public long getSlotID() {
        return slotID64;
    }

    /**
     * Reads the slot's information record ({@code C_GetSlotInfo}).
     *
     * @return a new information record
     * @throws PKCS11Exception {@code CKR_SLOT_ID_INVALID}, or another code of the module
     */
    @Override
    public native PKCS11SlotInfo getInfo() throws PKCS11Exception;

    /**
     * Reads the token's information record ({@code C_GetTokenInfo}).
     *
     * @return a new information record
     * @throws PKCS11Exception {@code CKR_TOKEN_NOT_PRESENT} when the slot is empty, or another code
     */
    @Override
    public native PKCS11TokenInfo getTokenInfo() throws PKCS11Exception;

    /**
     * Lists the mechanism types the token supports ({@code C_GetMechanismList}).
     *
     * @return the types, each once, in the module's order
     * @throws PKCS11Exception {@code CKR_TOKEN_NOT_PRESENT}, or another code of the module
     */
    @Override
    public native int[] getMechanismList() throws PKCS11Exception;

    /**
     * Reads the information record of one mechanism type ({@code C_GetMechanismInfo}).
     *
     * @param type the mechanism type (see {@code CKM}), widened with its sign
     * @return a new information record
     * @throws PKCS11Exception {@code CKR_MECHANISM_INVALID} for a mechanism the token lacks, or another code
     */
    @Override
    public native PKCS11MechanismInfo getMechanismInfo(int type) throws PKCS11Exception;

    /**
     * Initialises the token ({@code C_InitToken}), destroying its objects; no session may be open on it.
     *
     * @param pin the security officer's PIN as a {@code String}, {@code char[]} or {@code byte[]} of at most 50
     *        bytes; null to use the token's protected authentication path
     * @param label the token label as a {@code String}, {@code char[]} or {@code byte[]} of at most 32 bytes
     *        (text as its modified UTF-8 bytes); padded with
     *        blanks to 32 bytes
     * @throws PKCS11Exception {@code CKR_PIN_INCORRECT}, {@code CKR_PIN_LOCKED}, {@code CKR_SESSION_EXISTS},
     *         {@code CKR_TOKEN_NOT_PRESENT}, or another code
     */
    public native void initToken(Object pin, Object label) throws PKCS11Exception;

    /**
     * Opens a session ({@code C_OpenSession}). Give each thread a session of its own: a session is used by
     * one thread at a time.
     *
     * @param flags the session flags, passed as they are: {@code CKF_SERIAL_SESSION}, and
     *        {@code CKF_RW_SESSION} for a read-write session
     * @param callback must be null: notification callbacks are not supported
     * @return the new session's peer
     * @throws PKCS11Exception {@code CKR_TOKEN_NOT_RECOGNIZED} (SoftHSM2's answer for a token not initialised
     *         yet: its {@code CKF_TOKEN_INITIALIZED} flag is clear),
     *         {@code CKR_SESSION_PARALLEL_NOT_SUPPORTED} (no {@code CKF_SERIAL_SESSION}),
     *         {@code CKR_SESSION_COUNT}, {@code CKR_TOKEN_NOT_PRESENT}, or another code
     */
    public native NativePKCS11Session openSession(int flags, Object callback) throws PKCS11Exception;

    /**
     * Closes all sessions of the slot ({@code C_CloseAllSessions}); their peers are not changed.
     *
     * @throws PKCS11Exception {@code CKR_TOKEN_NOT_PRESENT}, or another code of the module
     */
    public native void closeAllSessions() throws PKCS11Exception;

    @Override
    public String toString() {
        return "NativePKCS11Slot[slotID=0x" + Long.toHexString(slotID64) + "]";
    }
}

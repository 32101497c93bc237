package com.zemtra.pkcs11.nat;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11MechanismInfo;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.PKCS11SlotInfo;
import com.zemtra.pkcs11.PKCS11TokenInfo;

/**
 * Peer of one slot of a module. The native library reads {@link #pkcs11} and {@link #slotID64} on every call.
 */
public class NativePKCS11Slot implements PKCS11Slot {

    static {
        NativeLibrary.load();
    }

    /** The module peer. */
    public NativePKCS11 pkcs11;

    /** The PKCS#11 slot ID ({@code CK_SLOT_ID}), all 64 bits. */
    public long slotID64;

    public NativePKCS11Slot(NativePKCS11 pkcs11, long slotID64) {
        this.pkcs11 = pkcs11;
        this.slotID64 = slotID64;
    }

    public NativePKCS11 getPKCS11() {
        return pkcs11;
    }

    @Override
    public long getSlotID() {
        return slotID64;
    }

    @Override
    public native PKCS11SlotInfo getInfo() throws PKCS11Exception;

    /** Reads the token's information record; fails with {@code CKR_TOKEN_NOT_PRESENT} when the slot is empty. */
    @Override
    public native PKCS11TokenInfo getTokenInfo() throws PKCS11Exception;

    @Override
    public native int[] getMechanismList() throws PKCS11Exception;

    @Override
    public native PKCS11MechanismInfo getMechanismInfo(int type) throws PKCS11Exception;

    /**
     * Initialises the token ({@code C_InitToken}).
     *
     * @param pin the security officer's PIN as a {@code String}, {@code char[]} or {@code byte[]} of at most 50
     *        bytes; null to use the token's protected authentication path
     * @param label the token label as a {@code String}, {@code char[]} or {@code byte[]} of at most 32 bytes
     *        (text as its modified UTF-8 bytes); padded with
     *        blanks to 32 bytes
     */
    public native void initToken(Object pin, Object label) throws PKCS11Exception;

    /**
     * Opens a session ({@code C_OpenSession}).
     *
     * @param flags the session flags, passed as they are: {@code CKF_SERIAL_SESSION}, and
     *        {@code CKF_RW_SESSION} for a read-write session
     * @param callback must be null: notification callbacks are not supported
     */
    public native NativePKCS11Session openSession(int flags, Object callback) throws PKCS11Exception;

    /** Closes all sessions of the slot ({@code C_CloseAllSessions}); their peers are not changed. */
    public native void closeAllSessions() throws PKCS11Exception;

    @Override
    public String toString() {
        return "NativePKCS11Slot[slotID=0x" + Long.toHexString(slotID64) + "]";
    }
}

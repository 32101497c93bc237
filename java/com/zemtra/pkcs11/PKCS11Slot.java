package com.zemtra.pkcs11;

/**
 * A slot of a PKCS#11 module. The slot lists of a module hold objects of this type (see
 * {@code com.zemtra.pkcs11.nat.NativePKCS11#getSlotList}).
 */
public interface PKCS11Slot {

    /** The PKCS#11 slot ID ({@code CK_SLOT_ID}), all 64 bits. */
    long getSlotID();

    /** Reads the slot's information record. */
    PKCS11SlotInfo getInfo() throws PKCS11Exception;

    /** Reads the information record of the token in the slot. */
    PKCS11TokenInfo getTokenInfo() throws PKCS11Exception;

    /** Lists the mechanism types the token supports, each once, in the module's order. */
    int[] getMechanismList() throws PKCS11Exception;

    /** Reads the information record of one mechanism type (see {@link CKM}). */
    PKCS11MechanismInfo getMechanismInfo(int type) throws PKCS11Exception;
}

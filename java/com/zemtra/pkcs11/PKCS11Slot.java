package com.zemtra.pkcs11;

/**
 * A slot of a PKCS#11 module. The slot lists of a module hold objects of this type (see
 * {@code com.zemtra.pkcs11.nat.NativePKCS11#getSlotList}).
 */
public interface PKCS11Slot {

    /**
     * Returns the slot's ID.
     *
     * @return the PKCS#11 slot ID ({@code CK_SLOT_ID}), all 64 bits
     */
    long getSlotID();

    /**
     * Reads the slot's information record.
     *
     * @return a new information record
     * @throws PKCS11Exception {@code CKR_SLOT_ID_INVALID}, or another code of the module
     */
    PKCS11SlotInfo getInfo() throws PKCS11Exception;

    /**
     * Reads the information record of the token in the slot.
     *
     * @return a new information record
     * @throws PKCS11Exception {@code CKR_TOKEN_NOT_PRESENT} when the slot is empty, or another code
     */
    PKCS11TokenInfo getTokenInfo() throws PKCS11Exception;

    /**
     * Lists the mechanism types the token supports.
     *
     * @return the types, each once, in the module's order
     * @throws PKCS11Exception {@code CKR_TOKEN_NOT_PRESENT}, or another code of the module
     */
    int[] getMechanismList() throws PKCS11Exception;

    /**
     * Reads the information record of one mechanism type.
     *
     * @param type the mechanism type (see {@link CKM})
     * @return a new information record
     * @throws PKCS11Exception {@code CKR_MECHANISM_INVALID} for a mechanism the token lacks, or another code
     */
    PKCS11MechanismInfo getMechanismInfo(int type) throws PKCS11Exception;
}

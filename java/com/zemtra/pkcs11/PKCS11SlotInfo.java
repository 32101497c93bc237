package com.zemtra.pkcs11;

/**
 * The information record of a slot ({@code CK_SLOT_INFO}). Text fields come without their blank padding;
 * versions are packed as {@code major * 256 + minor}.
 */
public final class PKCS11SlotInfo {

    private final String slotDescription;
    private final String manufacturerID;
    private final int flags;
    private final int hardwareVersion;
    private final int firmwareVersion;

    /**
     * An instance with the given values.
     *
     * @param slotDescription the slot description
     * @param manufacturerID the manufacturer ID
     * @param flags the flags
     * @param hardwareVersion the hardware version
     * @param firmwareVersion the firmware version
     */
    public PKCS11SlotInfo(String slotDescription, String manufacturerID, int flags, int hardwareVersion,
            int firmwareVersion) {
        this.slotDescription = slotDescription;
        this.manufacturerID = manufacturerID;
        this.flags = flags;
        this.hardwareVersion = hardwareVersion;
        this.firmwareVersion = firmwareVersion;
    }

    /**
     * Returns the slot description.
     *
     * @return the slot description
     */
    public String getSlotDescription() {
        return slotDescription;
    }

    /**
     * Returns the manufacturer ID.
     *
     * @return the manufacturer ID
     */
    public String getManufacturerID() {
        return manufacturerID;
    }

    /**
     * Returns the slot flags ({@code CKF_TOKEN_PRESENT}, {@code CKF_REMOVABLE_DEVICE}, {@code CKF_HW_SLOT}).
     *
     * @return the slot flags ({@code CKF_TOKEN_PRESENT}, {@code CKF_REMOVABLE_DEVICE}, {@code CKF_HW_SLOT})
     */
    public int getFlags() {
        return flags;
    }

    /**
     * True when {@code CKF_TOKEN_PRESENT} is set.
     *
     * @return true when {@code CKF_TOKEN_PRESENT} is set
     */
    public boolean isTokenPresent() {
        return (flags & CKF.CKF_TOKEN_PRESENT) != 0;
    }

    /**
     * Returns the hardware version, packed as {@code major * 256 + minor}.
     *
     * @return the hardware version, packed as {@code major * 256 + minor}
     */
    public int getHardwareVersion() {
        return hardwareVersion;
    }

    /**
     * Returns the firmware version, packed as {@code major * 256 + minor}.
     *
     * @return the firmware version, packed as {@code major * 256 + minor}
     */
    public int getFirmwareVersion() {
        return firmwareVersion;
    }

    @Override
    public String toString() {
        return "PKCS11SlotInfo[slotDescription=" + PKCS11Format.quote(slotDescription)
                + ", manufacturerID=" + PKCS11Format.quote(manufacturerID)
                + ", flags=" + PKCS11Format.hex(flags)
                + ", hardwareVersion=" + PKCS11Format.version(hardwareVersion)
                + ", firmwareVersion=" + PKCS11Format.version(firmwareVersion) + "]";
    }
}

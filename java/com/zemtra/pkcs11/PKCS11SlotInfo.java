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

    public PKCS11SlotInfo(String slotDescription, String manufacturerID, int flags, int hardwareVersion,
            int firmwareVersion) {
        this.slotDescription = slotDescription;
        this.manufacturerID = manufacturerID;
        this.flags = flags;
        this.hardwareVersion = hardwareVersion;
        this.firmwareVersion = firmwareVersion;
    }

    public String getSlotDescription() {
        return slotDescription;
    }

    public String getManufacturerID() {
        return manufacturerID;
    }

    /** The slot flags ({@code CKF_TOKEN_PRESENT}, {@code CKF_REMOVABLE_DEVICE}, {@code CKF_HW_SLOT}). */
    public int getFlags() {
        return flags;
    }

    /** True when {@code CKF_TOKEN_PRESENT} is set. */
    public boolean isTokenPresent() {
        return (flags & CKF.CKF_TOKEN_PRESENT) != 0;
    }

    /** The hardware version, packed as {@code major * 256 + minor}. */
    public int getHardwareVersion() {
        return hardwareVersion;
    }

    /** The firmware version, packed as {@code major * 256 + minor}. */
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

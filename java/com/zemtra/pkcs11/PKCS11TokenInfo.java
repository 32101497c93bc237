package com.zemtra.pkcs11;

/**
 * The information record of a token ({@code CK_TOKEN_INFO}). Text fields come without their blank padding;
 * versions are packed as {@code major * 256 + minor}; counts and sizes that the token cannot report are
 * {@link PKCS11Constants#CK_UNAVAILABLE_INFORMATION} (-1).
 */
public final class PKCS11TokenInfo {

    private final String label;
    private final String manufacturerID;
    private final String model;
    private final String serialNumber;
    private final int flags;
    private final int maxSessionCount;
    private final int sessionCount;
    private final int maxRwSessionCount;
    private final int rwSessionCount;
    private final int maxPinLen;
    private final int minPinLen;
    private final int totalPublicMemory;
    private final int freePublicMemory;
    private final int totalPrivateMemory;
    private final int freePrivateMemory;
    private final int hardwareVersion;
    private final int firmwareVersion;
    private final String utcTime;

    /**
     * An instance with the given values.
     *
     * @param label the label
     * @param manufacturerID the manufacturer ID
     * @param model the model
     * @param serialNumber the serial number
     * @param flags the flags
     * @param maxSessionCount the max session count
     * @param sessionCount the session count
     * @param maxRwSessionCount the max rw session count
     * @param rwSessionCount the rw session count
     * @param maxPinLen the max pin len
     * @param minPinLen the min pin len
     * @param totalPublicMemory the total public memory
     * @param freePublicMemory the free public memory
     * @param totalPrivateMemory the total private memory
     * @param freePrivateMemory the free private memory
     * @param hardwareVersion the hardware version
     * @param firmwareVersion the firmware version
     * @param utcTime the utc time
     */
    public PKCS11TokenInfo(String label, String manufacturerID, String model, String serialNumber, int flags,
            int maxSessionCount, int sessionCount, int maxRwSessionCount, int rwSessionCount, int maxPinLen,
            int minPinLen, int totalPublicMemory, int freePublicMemory, int totalPrivateMemory,
            int freePrivateMemory, int hardwareVersion, int firmwareVersion, String utcTime) {
        this.label = label;
        this.manufacturerID = manufacturerID;
        this.model = model;
        this.serialNumber = serialNumber;
        this.flags = flags;
        this.maxSessionCount = maxSessionCount;
        this.sessionCount = sessionCount;
        this.maxRwSessionCount = maxRwSessionCount;
        this.rwSessionCount = rwSessionCount;
        this.maxPinLen = maxPinLen;
        this.minPinLen = minPinLen;
        this.totalPublicMemory = totalPublicMemory;
        this.freePublicMemory = freePublicMemory;
        this.totalPrivateMemory = totalPrivateMemory;
        this.freePrivateMemory = freePrivateMemory;
        this.hardwareVersion = hardwareVersion;
        this.firmwareVersion = firmwareVersion;
        this.utcTime = utcTime;
    }

    /**
     * Returns the label.
     *
     * @return the label
     */
    public String getLabel() {
        return label;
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
     * Returns the model.
     *
     * @return the model
     */
    public String getModel() {
        return model;
    }

    /**
     * Returns the serial number.
     *
     * @return the serial number
     */
    public String getSerialNumber() {
        return serialNumber;
    }

    /**
     * Returns the token flags ({@code CKF_RNG}, {@code CKF_LOGIN_REQUIRED}, {@code CKF_TOKEN_INITIALIZED}, ...).
     *
     * @return the token flags ({@code CKF_RNG}, {@code CKF_LOGIN_REQUIRED}, {@code CKF_TOKEN_INITIALIZED}, ...)
     */
    public int getFlags() {
        return flags;
    }

    /**
     * Returns the maximum number of sessions; {@link PKCS11Constants#CK_EFFECTIVELY_INFINITE} (0) for no limit.
     *
     * @return the maximum number of sessions; {@link PKCS11Constants#CK_EFFECTIVELY_INFINITE} (0) for no limit
     */
    public int getMaxSessionCount() {
        return maxSessionCount;
    }

    /**
     * Returns the session count.
     *
     * @return the session count
     */
    public int getSessionCount() {
        return sessionCount;
    }

    /**
     * Returns the maximum number of read-write sessions; {@link PKCS11Constants#CK_EFFECTIVELY_INFINITE} for no limit.
     *
     * @return the maximum number of read-write sessions; {@link PKCS11Constants#CK_EFFECTIVELY_INFINITE} for no limit
     */
    public int getMaxRwSessionCount() {
        return maxRwSessionCount;
    }

    /**
     * Returns the rw session count.
     *
     * @return the rw session count
     */
    public int getRwSessionCount() {
        return rwSessionCount;
    }

    /**
     * Returns the max pin len.
     *
     * @return the max pin len
     */
    public int getMaxPinLen() {
        return maxPinLen;
    }

    /**
     * Returns the min pin len.
     *
     * @return the min pin len
     */
    public int getMinPinLen() {
        return minPinLen;
    }

    /**
     * Returns the total public memory.
     *
     * @return the total public memory
     */
    public int getTotalPublicMemory() {
        return totalPublicMemory;
    }

    /**
     * Returns the free public memory.
     *
     * @return the free public memory
     */
    public int getFreePublicMemory() {
        return freePublicMemory;
    }

    /**
     * Returns the total private memory.
     *
     * @return the total private memory
     */
    public int getTotalPrivateMemory() {
        return totalPrivateMemory;
    }

    /**
     * Returns the free private memory.
     *
     * @return the free private memory
     */
    public int getFreePrivateMemory() {
        return freePrivateMemory;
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

    /**
     * Returns the token's clock.
     *
     * @return the time (16 characters, {@code YYYYMMDDhhmmssxx}) when the token has a clock
     *         ({@code CKF_CLOCK_ON_TOKEN}); otherwise null
     */
    public String getUtcTime() {
        return utcTime;
    }

    @Override
    public String toString() {
        return "PKCS11TokenInfo[label=" + PKCS11Format.quote(label)
                + ", manufacturerID=" + PKCS11Format.quote(manufacturerID)
                + ", model=" + PKCS11Format.quote(model)
                + ", serialNumber=" + PKCS11Format.quote(serialNumber)
                + ", flags=" + PKCS11Format.hex(flags)
                + ", maxSessionCount=" + PKCS11Format.maxCount(maxSessionCount)
                + ", sessionCount=" + PKCS11Format.count(sessionCount)
                + ", maxRwSessionCount=" + PKCS11Format.maxCount(maxRwSessionCount)
                + ", rwSessionCount=" + PKCS11Format.count(rwSessionCount)
                + ", maxPinLen=" + PKCS11Format.count(maxPinLen)
                + ", minPinLen=" + PKCS11Format.count(minPinLen)
                + ", totalPublicMemory=" + PKCS11Format.count(totalPublicMemory)
                + ", freePublicMemory=" + PKCS11Format.count(freePublicMemory)
                + ", totalPrivateMemory=" + PKCS11Format.count(totalPrivateMemory)
                + ", freePrivateMemory=" + PKCS11Format.count(freePrivateMemory)
                + ", hardwareVersion=" + PKCS11Format.version(hardwareVersion)
                + ", firmwareVersion=" + PKCS11Format.version(firmwareVersion)
                + ", utcTime=" + PKCS11Format.quote(utcTime) + "]";
    }
}

package com.zemtra.pkcs11;

/**
 * The information record of a mechanism ({@code CK_MECHANISM_INFO}).
 */
public final class PKCS11MechanismInfo {

    private final int minKeySize;
    private final int maxKeySize;
    private final int flags;

    /**
     * An instance with the given values.
     *
     * @param minKeySize the min key size
     * @param maxKeySize the max key size
     * @param flags the flags
     */
    public PKCS11MechanismInfo(int minKeySize, int maxKeySize, int flags) {
        this.minKeySize = minKeySize;
        this.maxKeySize = maxKeySize;
        this.flags = flags;
    }

    /**
     * Returns the minimum key size, in bits or bytes as the mechanism defines.
     *
     * @return the minimum key size, in bits or bytes as the mechanism defines
     */
    public int getMinKeySize() {
        return minKeySize;
    }

    /**
     * Returns the maximum key size, in bits or bytes as the mechanism defines.
     *
     * @return the maximum key size, in bits or bytes as the mechanism defines
     */
    public int getMaxKeySize() {
        return maxKeySize;
    }

    /**
     * Returns the mechanism flags ({@code CKF_HW}, {@code CKF_ENCRYPT}, ...).
     *
     * @return the mechanism flags ({@code CKF_HW}, {@code CKF_ENCRYPT}, ...)
     */
    public int getFlags() {
        return flags;
    }

    @Override
    public String toString() {
        return "PKCS11MechanismInfo[minKeySize=" + Integer.toUnsignedString(minKeySize)
                + ", maxKeySize=" + Integer.toUnsignedString(maxKeySize)
                + ", flags=" + PKCS11Format.hex(flags) + "]";
    }
}

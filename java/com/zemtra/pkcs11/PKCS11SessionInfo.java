package com.zemtra.pkcs11;

/**
 * The information record of a session ({@code CK_SESSION_INFO}, without its slot ID).
 */
public final class PKCS11SessionInfo {

    private final int state;
    private final int flags;
    private final int deviceError;

    /**
     * An instance with the given values.
     *
     * @param state the state
     * @param flags the flags
     * @param deviceError the device error
     */
    public PKCS11SessionInfo(int state, int flags, int deviceError) {
        this.state = state;
        this.flags = flags;
        this.deviceError = deviceError;
    }

    /**
     * Returns the session state (see {@link CKS}).
     *
     * @return the session state (see {@link CKS})
     */
    public int getState() {
        return state;
    }

    /**
     * Returns the session flags ({@code CKF_RW_SESSION}, {@code CKF_SERIAL_SESSION}).
     *
     * @return the session flags ({@code CKF_RW_SESSION}, {@code CKF_SERIAL_SESSION})
     */
    public int getFlags() {
        return flags;
    }

    /**
     * Returns the token's device-specific error code.
     *
     * @return the token's device-specific error code
     */
    public int getDeviceError() {
        return deviceError;
    }

    @Override
    public String toString() {
        String stateName = CKS.name(state);
        return "PKCS11SessionInfo[state=" + (stateName != null ? stateName : Integer.toUnsignedString(state))
                + ", flags=" + PKCS11Format.hex(flags)
                + ", deviceError=" + PKCS11Format.hex(deviceError) + "]";
    }
}

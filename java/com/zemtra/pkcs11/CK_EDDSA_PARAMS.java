package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_EDDSA} ({@code CK_EDDSA_PARAMS}). A {@code null} parameter instead asks for
 * plain Ed25519 or Ed448.
 */
public class CK_EDDSA_PARAMS {

    /** Whether the pre-hashed variant is used. */
    public boolean phFlag;

    /** The context; {@code null} for none. */
    public byte[] contextData;

    /** An instance with every field zero or null, to be set before use. */
    public CK_EDDSA_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param phFlag the value of {@link #phFlag}
     * @param contextData the value of {@link #contextData}
     */
    public CK_EDDSA_PARAMS(boolean phFlag, byte[] contextData) {
        this.phFlag = phFlag;
        this.contextData = contextData;
    }

    @Override
    public String toString() {
        return "CK_EDDSA_PARAMS[phFlag=" + phFlag
                + ", contextData=" + PKCS11Format.bytes(contextData) + "]";
    }
}

package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_RC2_MAC_GENERAL} ({@code CK_RC2_MAC_GENERAL_PARAMS}): the effective key length and
 * the length of the MAC in bytes.
 */
public class PKCS11MechPar_RC2_GENMAC extends PKCS11MechPar_RC2 {

    /** Length of the MAC in bytes. */
    public int macLength;

    /** An instance with every field zero or null, to be set before use. */
    public PKCS11MechPar_RC2_GENMAC() {
    }

    /**
     * An instance with the given values.
     *
     * @param bits the bits
     * @param macLength the value of {@link #macLength}
     */
    public PKCS11MechPar_RC2_GENMAC(int bits, int macLength) {
        super(bits);
        this.macLength = macLength;
    }

    @Override
    String fieldsToString() {
        return super.fieldsToString() + ", macLength=" + macLength;
    }
}

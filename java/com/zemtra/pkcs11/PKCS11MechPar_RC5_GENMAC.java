package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_RC5_MAC_GENERAL} ({@code CK_RC5_MAC_GENERAL_PARAMS}): word size, number of rounds
 * and the length of the MAC in bytes.
 */
public class PKCS11MechPar_RC5_GENMAC extends PKCS11MechPar_RC5 {

    /** Length of the MAC in bytes. */
    public int macLength;

    /** An instance with every field zero or null, to be set before use. */
    public PKCS11MechPar_RC5_GENMAC() {
    }

    /**
     * An instance with the given values.
     *
     * @param wordSize the word size
     * @param rounds the rounds
     * @param macLength the value of {@link #macLength}
     */
    public PKCS11MechPar_RC5_GENMAC(int wordSize, int rounds, int macLength) {
        super(wordSize, rounds);
        this.macLength = macLength;
    }

    @Override
    String fieldsToString() {
        return super.fieldsToString() + ", macLength=" + macLength;
    }
}

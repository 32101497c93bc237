package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_RC5_ECB} and {@code CKM_RC5_MAC} ({@code CK_RC5_PARAMS}): word size and number of
 * rounds. The native library reads the fields of the mechanism parameter classes by name, so they keep these
 * names.
 */
public class PKCS11MechPar_RC5 {

    /** Word size in bytes. */
    public int wordSize;

    /** Number of rounds. */
    public int rounds;

    /** An instance with every field zero or null, to be set before use. */
    public PKCS11MechPar_RC5() {
    }

    /**
     * An instance with the given values.
     *
     * @param wordSize the value of {@link #wordSize}
     * @param rounds the value of {@link #rounds}
     */
    public PKCS11MechPar_RC5(int wordSize, int rounds) {
        this.wordSize = wordSize;
        this.rounds = rounds;
    }

    @Override
    public String toString() {
        return getClass().getSimpleName() + "[" + fieldsToString() + "]";
    }

    String fieldsToString() {
        return "wordSize=" + wordSize + ", rounds=" + rounds;
    }
}

package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_RC5_CBC} and {@code CKM_RC5_CBC_PAD} ({@code CK_RC5_CBC_PARAMS}): word size, number
 * of rounds and the initialisation vector (twice the word size long).
 */
public class PKCS11MechPar_RC5_CBC extends PKCS11MechPar_RC5 {

    /** The initialisation vector. */
    public byte[] iv;

    /** An instance with every field zero or null, to be set before use. */
    public PKCS11MechPar_RC5_CBC() {
    }

    /**
     * An instance with the given values.
     *
     * @param wordSize the word size
     * @param rounds the rounds
     * @param iv the value of {@link #iv}
     */
    public PKCS11MechPar_RC5_CBC(int wordSize, int rounds, byte[] iv) {
        super(wordSize, rounds);
        this.iv = iv;
    }

    @Override
    String fieldsToString() {
        return super.fieldsToString() + ", iv=" + PKCS11Format.bytes(iv);
    }
}

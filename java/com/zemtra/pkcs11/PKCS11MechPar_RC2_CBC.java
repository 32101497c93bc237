package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_RC2_CBC} and {@code CKM_RC2_CBC_PAD} ({@code CK_RC2_CBC_PARAMS}): the effective key
 * length and the 8-byte initialisation vector.
 */
public class PKCS11MechPar_RC2_CBC extends PKCS11MechPar_RC2 {

    /** The initialisation vector, 8 bytes. */
    public byte[] iv;

    /** An instance with every field zero or null, to be set before use. */
    public PKCS11MechPar_RC2_CBC() {
    }

    /**
     * An instance with the given values.
     *
     * @param bits the bits
     * @param iv the value of {@link #iv}
     */
    public PKCS11MechPar_RC2_CBC(int bits, byte[] iv) {
        super(bits);
        this.iv = iv;
    }

    @Override
    String fieldsToString() {
        return super.fieldsToString() + ", iv=" + PKCS11Format.bytes(iv);
    }
}

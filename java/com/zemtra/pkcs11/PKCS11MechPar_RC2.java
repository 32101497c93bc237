package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_RC2_ECB} and {@code CKM_RC2_MAC} ({@code CK_RC2_PARAMS}): the effective key length.
 * The native library reads the fields of the mechanism parameter classes by name, so they keep these names.
 */
public class PKCS11MechPar_RC2 {

    /** Effective number of key bits, 1 to 1024. */
    public int bits;

    /** An instance with every field zero or null, to be set before use. */
    public PKCS11MechPar_RC2() {
    }

    /**
     * An instance with the given values.
     *
     * @param bits the value of {@link #bits}
     */
    public PKCS11MechPar_RC2(int bits) {
        this.bits = bits;
    }

    @Override
    public String toString() {
        return getClass().getSimpleName() + "[" + fieldsToString() + "]";
    }

    String fieldsToString() {
        return "bits=" + bits;
    }
}

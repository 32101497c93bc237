package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_CONCATENATE_BASE_AND_DATA}, {@code CKM_CONCATENATE_DATA_AND_BASE},
 * {@code CKM_XOR_BASE_AND_DATA} and the {@code CKM_..._ECB_ENCRYPT_DATA} derivations
 * ({@code CK_KEY_DERIVATION_STRING_DATA}).
 */
public class CK_KEY_DERIVATION_STRING_DATA {

    /** The data (required). */
    public byte[] data;

    /** An instance with every field zero or null, to be set before use. */
    public CK_KEY_DERIVATION_STRING_DATA() {
    }

    /**
     * An instance with the given values.
     *
     * @param data the value of {@link #data}
     */
    public CK_KEY_DERIVATION_STRING_DATA(byte[] data) {
        this.data = data;
    }

    @Override
    public String toString() {
        return "CK_KEY_DERIVATION_STRING_DATA[data=" + PKCS11Format.bytes(data) + "]";
    }
}

package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_DES_CBC_ENCRYPT_DATA} and {@code CKM_DES3_CBC_ENCRYPT_DATA}
 * ({@code CK_DES_CBC_ENCRYPT_DATA_PARAMS}).
 */
public class CK_DES_CBC_ENCRYPT_DATA_PARAMS {

    /** The initialisation vector: exactly 8 bytes. */
    public byte[] iv;

    /** The data to be encrypted (required). */
    public byte[] data;

    /** An instance with every field zero or null, to be set before use. */
    public CK_DES_CBC_ENCRYPT_DATA_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param iv the value of {@link #iv}
     * @param data the value of {@link #data}
     */
    public CK_DES_CBC_ENCRYPT_DATA_PARAMS(byte[] iv, byte[] data) {
        this.iv = iv;
        this.data = data;
    }

    @Override
    public String toString() {
        return "CK_DES_CBC_ENCRYPT_DATA_PARAMS[iv=" + PKCS11Format.bytes(iv)
                + ", data=" + PKCS11Format.bytes(data) + "]";
    }
}

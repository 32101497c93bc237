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

    public CK_DES_CBC_ENCRYPT_DATA_PARAMS() {
    }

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

package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_AES_CCM} ({@code CK_CCM_PARAMS}). The nonce and AAD lengths are those of the arrays.
 */
public class CK_CCM_PARAMS {

    /** The length of the data to be processed, in bytes. */
    public int dataLen;

    /** The nonce (required). */
    public byte[] nonce;

    /** Additional authenticated data; {@code null} for none. */
    public byte[] aad;

    /** The length of the MAC in bytes. */
    public int macLen;

    /** An instance with every field zero or null, to be set before use. */
    public CK_CCM_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param dataLen the value of {@link #dataLen}
     * @param nonce the value of {@link #nonce}
     * @param aad the value of {@link #aad}
     * @param macLen the value of {@link #macLen}
     */
    public CK_CCM_PARAMS(int dataLen, byte[] nonce, byte[] aad, int macLen) {
        this.dataLen = dataLen;
        this.nonce = nonce;
        this.aad = aad;
        this.macLen = macLen;
    }

    @Override
    public String toString() {
        return "CK_CCM_PARAMS[dataLen=" + dataLen
                + ", nonce=" + PKCS11Format.bytes(nonce)
                + ", aad=" + PKCS11Format.bytes(aad)
                + ", macLen=" + macLen + "]";
    }
}

package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_AES_CTR} ({@code CK_AES_CTR_PARAMS}).
 */
public class CK_AES_CTR_PARAMS {

    /** How many bits of the counter block are incremented (1 to 128). */
    public int counterBits;

    /** The initial counter block: exactly 16 bytes. */
    public byte[] cb;

    /** An instance with every field zero or null, to be set before use. */
    public CK_AES_CTR_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param counterBits the value of {@link #counterBits}
     * @param cb the value of {@link #cb}
     */
    public CK_AES_CTR_PARAMS(int counterBits, byte[] cb) {
        this.counterBits = counterBits;
        this.cb = cb;
    }

    @Override
    public String toString() {
        return "CK_AES_CTR_PARAMS[counterBits=" + counterBits
                + ", cb=" + PKCS11Format.bytes(cb) + "]";
    }
}

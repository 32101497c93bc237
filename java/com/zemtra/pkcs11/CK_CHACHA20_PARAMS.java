package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_CHACHA20} ({@code CK_CHACHA20_PARAMS}): the initial block counter and the nonce, each
 * with the number of its bits the token uses, which may not exceed 8 times its array's length.
 */
public class CK_CHACHA20_PARAMS {

    /** The initial block counter (required), 4 or 8 bytes. */
    public byte[] blockCounter;

    /** The number of counter bits, 32 or 64. */
    public int blockCounterBits;

    /** The nonce (required). */
    public byte[] nonce;

    /** The number of nonce bits, 64, 96 or 128 as the counter leaves room. */
    public int nonceBits;

    /** An instance with every field zero or null, to be set before use. */
    public CK_CHACHA20_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param blockCounter the value of {@link #blockCounter}
     * @param blockCounterBits the value of {@link #blockCounterBits}
     * @param nonce the value of {@link #nonce}
     * @param nonceBits the value of {@link #nonceBits}
     */
    public CK_CHACHA20_PARAMS(byte[] blockCounter, int blockCounterBits, byte[] nonce, int nonceBits) {
        this.blockCounter = blockCounter;
        this.blockCounterBits = blockCounterBits;
        this.nonce = nonce;
        this.nonceBits = nonceBits;
    }

    @Override
    public String toString() {
        return "CK_CHACHA20_PARAMS[blockCounter=" + PKCS11Format.bytes(blockCounter)
                + ", blockCounterBits=" + blockCounterBits
                + ", nonce=" + PKCS11Format.bytes(nonce)
                + ", nonceBits=" + nonceBits + "]";
    }
}

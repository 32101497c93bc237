package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_CHACHA20_POLY1305} and {@code CKM_SALSA20_POLY1305} for the single-part and multi-part
 * calls ({@code CK_SALSA20_CHACHA20_POLY1305_PARAMS}); the lengths are those of the arrays.
 */
public class CK_SALSA20_CHACHA20_POLY1305_PARAMS {

    /** The nonce (required), 12 bytes for ChaCha20-Poly1305. */
    public byte[] nonce;

    /** Additional authenticated data; {@code null} for none. */
    public byte[] aad;

    /** An instance with every field null, to be set before use. */
    public CK_SALSA20_CHACHA20_POLY1305_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param nonce the value of {@link #nonce}
     * @param aad the value of {@link #aad}
     */
    public CK_SALSA20_CHACHA20_POLY1305_PARAMS(byte[] nonce, byte[] aad) {
        this.nonce = nonce;
        this.aad = aad;
    }

    @Override
    public String toString() {
        return "CK_SALSA20_CHACHA20_POLY1305_PARAMS[nonce=" + PKCS11Format.bytes(nonce)
                + ", aad=" + PKCS11Format.bytes(aad) + "]";
    }
}

package com.zemtra.pkcs11;

/**
 * Per-message parameter of message-based {@code CKM_CHACHA20_POLY1305}
 * ({@code CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS}), given to each {@code encryptMessage}/{@code decryptMessage}
 * call of a session peer. The nonce length is that of the array; the tag is 16 bytes. On encryption the token
 * writes the tag, and the nonce where it makes one, into the arrays (only those bytes); on decryption both are read.
 */
public class CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS {

    /** The nonce (required), 12 bytes for ChaCha20-Poly1305. */
    public byte[] nonce;

    /** The tag (required, 16 bytes): room for it on encryption, the tag to check on decryption. */
    public byte[] tag;

    /** An instance with every field null, to be set before use. */
    public CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param nonce the value of {@link #nonce}
     * @param tag the value of {@link #tag}
     */
    public CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS(byte[] nonce, byte[] tag) {
        this.nonce = nonce;
        this.tag = tag;
    }

    @Override
    public String toString() {
        return "CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS[nonce=" + PKCS11Format.bytes(nonce)
                + ", tag=" + PKCS11Format.bytes(tag) + "]";
    }
}

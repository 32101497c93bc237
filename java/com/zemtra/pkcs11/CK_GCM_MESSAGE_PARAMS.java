package com.zemtra.pkcs11;

/**
 * Per-message parameter of message-based {@code CKM_AES_GCM} ({@code CK_GCM_MESSAGE_PARAMS}), given to each
 * {@code encryptMessage}/{@code decryptMessage} call of a session peer. The IV and tag lengths are those of the
 * arrays. On encryption the token writes the tag into {@link #tag} and, unless {@link #ivGenerator} is
 * {@code CKG_NO_GENERATE}, the IV it generated into {@link #iv}; only those bytes of the arrays are written. On
 * decryption both are read.
 */
public class CK_GCM_MESSAGE_PARAMS {

    /** The IV (required): given, or room for the one the token generates. */
    public byte[] iv;

    /** How many leading bits of {@link #iv} the token keeps fixed when it generates the rest. */
    public int ivFixedBits;

    /** How the token makes the IV: {@code CKG_NO_GENERATE}, {@code CKG_GENERATE}, ... (see {@link CKG}). */
    public int ivGenerator;

    /** The tag (required): room for it on encryption, the tag to check on decryption. */
    public byte[] tag;

    /** The tag length in bits, at most 128 and at most 8 times the length of {@link #tag}. */
    public int tagBits;

    /** An instance with every field zero or null, to be set before use. */
    public CK_GCM_MESSAGE_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param iv the value of {@link #iv}
     * @param ivFixedBits the value of {@link #ivFixedBits}
     * @param ivGenerator the value of {@link #ivGenerator}
     * @param tag the value of {@link #tag}
     * @param tagBits the value of {@link #tagBits}
     */
    public CK_GCM_MESSAGE_PARAMS(byte[] iv, int ivFixedBits, int ivGenerator, byte[] tag, int tagBits) {
        this.iv = iv;
        this.ivFixedBits = ivFixedBits;
        this.ivGenerator = ivGenerator;
        this.tag = tag;
        this.tagBits = tagBits;
    }

    @Override
    public String toString() {
        return "CK_GCM_MESSAGE_PARAMS[iv=" + PKCS11Format.bytes(iv)
                + ", ivFixedBits=" + ivFixedBits
                + ", ivGenerator=" + ivGenerator
                + ", tag=" + PKCS11Format.bytes(tag)
                + ", tagBits=" + tagBits + "]";
    }
}

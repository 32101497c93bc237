package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_AES_GCM} ({@code CK_GCM_PARAMS}, the 48-byte form with {@code ulIvBits}).
 * The IV and AAD lengths are those of the arrays; {@link #ivBits} may not exceed 8 times the IV length and
 * {@link #tagBits} lies in 0 to 128.
 */
public class CK_GCM_PARAMS {

    /** The initialisation vector (required). */
    public byte[] iv;

    /** The number of IV bits the token uses, normally 8 times the IV length. */
    public int ivBits;

    /** Additional authenticated data; {@code null} for none. */
    public byte[] aad;

    /** The length of the authentication tag in bits, for example 128. */
    public int tagBits;

    /** An instance with every field zero or null, to be set before use. */
    public CK_GCM_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param iv the value of {@link #iv}
     * @param ivBits the value of {@link #ivBits}
     * @param aad the value of {@link #aad}
     * @param tagBits the value of {@link #tagBits}
     */
    public CK_GCM_PARAMS(byte[] iv, int ivBits, byte[] aad, int tagBits) {
        this.iv = iv;
        this.ivBits = ivBits;
        this.aad = aad;
        this.tagBits = tagBits;
    }

    @Override
    public String toString() {
        return "CK_GCM_PARAMS[iv=" + PKCS11Format.bytes(iv)
                + ", ivBits=" + ivBits
                + ", aad=" + PKCS11Format.bytes(aad)
                + ", tagBits=" + tagBits + "]";
    }
}

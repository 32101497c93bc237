package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_ECDH1_DERIVE} and {@code CKM_ECDH1_COFACTOR_DERIVE} ({@code CK_ECDH1_DERIVE_PARAMS}).
 * The lengths given to the token are the two length fields, not the lengths of the arrays; the three-argument
 * constructor sets them from the arrays.
 */
public class CK_ECDH1_DERIVE_PARAMS {

    /** The key derivation function (see {@link CKD}, for example {@code CKD_NULL}). */
    public int kdf;

    /** Length of the shared data; 0 for none. */
    public int sharedDataLen;

    /** The shared data; null for none. */
    public byte[] sharedData;

    /** Length of the other party's public value. */
    public int publicDataLen;

    /** The other party's public value. */
    public byte[] publicData;

    /** An instance with every field zero or null, to be set before use. */
    public CK_ECDH1_DERIVE_PARAMS() {
    }

    /**
     * Parameters whose length fields are the lengths of the arrays (0 for a null array).
     *
     * @param kdf the value of {@link #kdf}
     * @param sharedData the value of {@link #sharedData}, and its length that of {@link #sharedDataLen}
     * @param publicData the value of {@link #publicData}, and its length that of {@link #publicDataLen}
     */
    public CK_ECDH1_DERIVE_PARAMS(int kdf, byte[] sharedData, byte[] publicData) {
        this(kdf, length(sharedData), sharedData, length(publicData), publicData);
    }

    /**
     * An instance with the given values.
     *
     * @param kdf the value of {@link #kdf}
     * @param sharedDataLen the value of {@link #sharedDataLen}
     * @param sharedData the value of {@link #sharedData}
     * @param publicDataLen the value of {@link #publicDataLen}
     * @param publicData the value of {@link #publicData}
     */
    public CK_ECDH1_DERIVE_PARAMS(int kdf, int sharedDataLen, byte[] sharedData, int publicDataLen,
            byte[] publicData) {
        this.kdf = kdf;
        this.sharedDataLen = sharedDataLen;
        this.sharedData = sharedData;
        this.publicDataLen = publicDataLen;
        this.publicData = publicData;
    }

    static int length(byte[] data) {
        return data == null ? 0 : data.length;
    }

    @Override
    public String toString() {
        String kdfName = CKD.name(kdf);
        return "CK_ECDH1_DERIVE_PARAMS[kdf=" + (kdfName != null ? kdfName : PKCS11Format.hex(kdf))
                + ", sharedDataLen=" + sharedDataLen
                + ", sharedData=" + PKCS11Format.bytes(sharedData)
                + ", publicDataLen=" + publicDataLen
                + ", publicData=" + PKCS11Format.bytes(publicData) + "]";
    }
}

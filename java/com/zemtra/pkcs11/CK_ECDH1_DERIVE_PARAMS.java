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

    public byte[] sharedData;

    public int publicDataLen;

    /** The other party's public value. */
    public byte[] publicData;

    public CK_ECDH1_DERIVE_PARAMS() {
    }

    /** Parameters whose length fields are the lengths of the arrays (0 for a null array). */
    public CK_ECDH1_DERIVE_PARAMS(int kdf, byte[] sharedData, byte[] publicData) {
        this(kdf, length(sharedData), sharedData, length(publicData), publicData);
    }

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

package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_ECMQV_DERIVE} ({@code CK_ECMQV_DERIVE_PARAMS}). The native library does not encode
 * this parameter: a derivation with {@code CKM_ECMQV_DERIVE} is refused before it reaches the token.
 */
public class CK_ECMQV_DERIVE_PARAMS {

    /** The key derivation function (see {@link CKD}). */
    public int kdf;

    /** Length of the shared data; 0 for none. */
    public int sharedDataLen;

    /** The shared data; null for none. */
    public byte[] sharedData;

    /** Length of the other party's first public value. */
    public int publicDataLen;

    /** The other party's first public value. */
    public byte[] publicData;

    /** Length of the second private key's value. */
    public int privateDataLen;

    /** The second private key of this party. */
    public PKCS11Object privateData;

    /** Length of the other party's second public value. */
    public int publicDataLen2;

    /** The other party's second public value. */
    public byte[] publicData2;

    /** The public key of the second key pair of this party. */
    public PKCS11Object publicKey;

    /** An instance with every field zero or null, to be set before use. */
    public CK_ECMQV_DERIVE_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param kdf the value of {@link #kdf}
     * @param sharedDataLen the value of {@link #sharedDataLen}
     * @param sharedData the value of {@link #sharedData}
     * @param publicDataLen the value of {@link #publicDataLen}
     * @param publicData the value of {@link #publicData}
     * @param privateDataLen the value of {@link #privateDataLen}
     * @param privateData the value of {@link #privateData}
     * @param publicDataLen2 the value of {@link #publicDataLen2}
     * @param publicData2 the value of {@link #publicData2}
     * @param publicKey the value of {@link #publicKey}
     */
    public CK_ECMQV_DERIVE_PARAMS(int kdf, int sharedDataLen, byte[] sharedData, int publicDataLen,
            byte[] publicData, int privateDataLen, PKCS11Object privateData, int publicDataLen2, byte[] publicData2,
            PKCS11Object publicKey) {
        this.kdf = kdf;
        this.sharedDataLen = sharedDataLen;
        this.sharedData = sharedData;
        this.publicDataLen = publicDataLen;
        this.publicData = publicData;
        this.privateDataLen = privateDataLen;
        this.privateData = privateData;
        this.publicDataLen2 = publicDataLen2;
        this.publicData2 = publicData2;
        this.publicKey = publicKey;
    }

    @Override
    public String toString() {
        String kdfName = CKD.name(kdf);
        return "CK_ECMQV_DERIVE_PARAMS[kdf=" + (kdfName != null ? kdfName : PKCS11Format.hex(kdf))
                + ", sharedDataLen=" + sharedDataLen
                + ", sharedData=" + PKCS11Format.bytes(sharedData)
                + ", publicDataLen=" + publicDataLen
                + ", publicData=" + PKCS11Format.bytes(publicData)
                + ", privateDataLen=" + privateDataLen
                + ", privateData=" + privateData
                + ", publicDataLen2=" + publicDataLen2
                + ", publicData2=" + PKCS11Format.bytes(publicData2)
                + ", publicKey=" + publicKey + "]";
    }
}

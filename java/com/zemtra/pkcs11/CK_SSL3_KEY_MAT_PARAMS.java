package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_SSL3_KEY_AND_MAC_DERIVE} and {@code CKM_TLS_KEY_AND_MAC_DERIVE}
 * ({@code CK_SSL3_KEY_MAT_PARAMS}). The derived keys and IVs are returned in {@link #returnedKeyMaterial}.
 */
public class CK_SSL3_KEY_MAT_PARAMS {

    /** Length of each MAC secret in bits. */
    public int macSizeInBits;

    /** Length of each key in bits. */
    public int keySizeInBits;

    /** Length of each initialisation vector in bits, 0 to 4096; 0 for none. */
    public int ivSizeInBits;

    /** {@code CK_TRUE} (1) for an export cipher suite, {@code CK_FALSE} (0) otherwise. */
    public byte exportable;

    /** The client and server random data (required). */
    public CK_SSL3_RANDOM_DATA randomData;

    /** Receives the derived keys and initialisation vectors. */
    public CK_SSL3_KEY_MAT_OUT returnedKeyMaterial;

    /** An instance with every field zero or null, to be set before use. */
    public CK_SSL3_KEY_MAT_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param macSizeInBits the value of {@link #macSizeInBits}
     * @param keySizeInBits the value of {@link #keySizeInBits}
     * @param ivSizeInBits the value of {@link #ivSizeInBits}
     * @param exportable the value of {@link #exportable}
     * @param randomData the value of {@link #randomData}
     * @param returnedKeyMaterial the value of {@link #returnedKeyMaterial}
     */
    public CK_SSL3_KEY_MAT_PARAMS(int macSizeInBits, int keySizeInBits, int ivSizeInBits, boolean exportable,
            CK_SSL3_RANDOM_DATA randomData, CK_SSL3_KEY_MAT_OUT returnedKeyMaterial) {
        this.macSizeInBits = macSizeInBits;
        this.keySizeInBits = keySizeInBits;
        this.ivSizeInBits = ivSizeInBits;
        this.exportable = exportable ? PKCS11Constants.CK_TRUE : PKCS11Constants.CK_FALSE;
        this.randomData = randomData;
        this.returnedKeyMaterial = returnedKeyMaterial;
    }

    @Override
    public String toString() {
        return "CK_SSL3_KEY_MAT_PARAMS[macSizeInBits=" + macSizeInBits
                + ", keySizeInBits=" + keySizeInBits
                + ", ivSizeInBits=" + ivSizeInBits
                + ", exportable=" + exportable
                + ", randomData=" + randomData
                + ", returnedKeyMaterial=" + returnedKeyMaterial + "]";
    }
}

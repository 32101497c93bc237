package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_RSA_PKCS_OAEP} ({@code CK_RSA_PKCS_OAEP_PARAMS}).
 */
public class CK_RSA_PKCS_OAEP_PARAMS {

    /** The hash mechanism, for example {@code CKM_SHA_1}. */
    public int hashAlg;

    /** The mask generation function (see {@link CKG}). */
    public int mgf;

    /** The source of the encoding parameter (see {@link CKZ}). */
    public int source;

    /** The encoding parameter (the label); {@code null} for none. */
    public byte[] sourceData;

    /** An instance with every field zero or null, to be set before use. */
    public CK_RSA_PKCS_OAEP_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param hashAlg the value of {@link #hashAlg}
     * @param mgf the value of {@link #mgf}
     * @param source the value of {@link #source}
     * @param sourceData the value of {@link #sourceData}
     */
    public CK_RSA_PKCS_OAEP_PARAMS(int hashAlg, int mgf, int source, byte[] sourceData) {
        this.hashAlg = hashAlg;
        this.mgf = mgf;
        this.source = source;
        this.sourceData = sourceData;
    }

    @Override
    public String toString() {
        return "CK_RSA_PKCS_OAEP_PARAMS[hashAlg=" + PKCS11Format.named(CKM.name(hashAlg), hashAlg)
                + ", mgf=" + PKCS11Format.named(CKG.name(mgf), mgf)
                + ", source=" + PKCS11Format.named(CKZ.name(source), source)
                + ", sourceData=" + PKCS11Format.bytes(sourceData) + "]";
    }
}

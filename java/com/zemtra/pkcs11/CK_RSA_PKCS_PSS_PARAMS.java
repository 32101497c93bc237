package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_RSA_PKCS_PSS} and the {@code CKM_SHA..._RSA_PKCS_PSS} mechanisms
 * ({@code CK_RSA_PKCS_PSS_PARAMS}).
 */
public class CK_RSA_PKCS_PSS_PARAMS {

    /** The hash mechanism, for example {@code CKM_SHA256}. */
    public int hashAlg;

    /** The mask generation function (see {@link CKG}). */
    public int mgf;

    /** The salt length in bytes. */
    public int sLen;

    /** An instance with every field zero or null, to be set before use. */
    public CK_RSA_PKCS_PSS_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param hashAlg the value of {@link #hashAlg}
     * @param mgf the value of {@link #mgf}
     * @param sLen the value of {@link #sLen}
     */
    public CK_RSA_PKCS_PSS_PARAMS(int hashAlg, int mgf, int sLen) {
        this.hashAlg = hashAlg;
        this.mgf = mgf;
        this.sLen = sLen;
    }

    @Override
    public String toString() {
        return "CK_RSA_PKCS_PSS_PARAMS[hashAlg=" + PKCS11Format.named(CKM.name(hashAlg), hashAlg)
                + ", mgf=" + PKCS11Format.named(CKG.name(mgf), mgf)
                + ", sLen=" + sLen + "]";
    }
}

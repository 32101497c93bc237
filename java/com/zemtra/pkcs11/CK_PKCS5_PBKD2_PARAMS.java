package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_PKCS5_PBKD2} ({@code CK_PKCS5_PBKD2_PARAMS}). The password is a secret: the
 * library's copy of it is wiped after the call, and {@link #toString()} shows only its length.
 */
public class CK_PKCS5_PBKD2_PARAMS {

    /** The source of the salt, for example {@code CKZ_SALT_SPECIFIED}. */
    public int saltSource;

    /** The salt; {@code null} for none. */
    public byte[] saltSourceData;

    /** The iteration count. */
    public int iterations;

    /** The pseudo-random function, for example {@code CKP_PKCS5_PBKD2_HMAC_SHA1}. */
    public int prf;

    /** Data of the pseudo-random function; {@code null} for none. */
    public byte[] prfData;

    /** The password, as UTF-8 bytes (required). */
    public byte[] password;

    /** An instance with every field zero or null, to be set before use. */
    public CK_PKCS5_PBKD2_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param saltSource the value of {@link #saltSource}
     * @param saltSourceData the value of {@link #saltSourceData}
     * @param iterations the value of {@link #iterations}
     * @param prf the value of {@link #prf}
     * @param prfData the value of {@link #prfData}
     * @param password the value of {@link #password}
     */
    public CK_PKCS5_PBKD2_PARAMS(int saltSource, byte[] saltSourceData, int iterations, int prf, byte[] prfData, byte[] password) {
        this.saltSource = saltSource;
        this.saltSourceData = saltSourceData;
        this.iterations = iterations;
        this.prf = prf;
        this.prfData = prfData;
        this.password = password;
    }

    @Override
    public String toString() {
        return "CK_PKCS5_PBKD2_PARAMS[saltSource=" + PKCS11Format.named(CKZ.name(saltSource), saltSource)
                + ", saltSourceData=" + PKCS11Format.bytes(saltSourceData)
                + ", iterations=" + iterations
                + ", prf=" + PKCS11Format.named(CKP.name(prf), prf)
                + ", prfData=" + PKCS11Format.bytes(prfData)
                + ", password=" + PKCS11Format.secret(password) + "]";
    }
}

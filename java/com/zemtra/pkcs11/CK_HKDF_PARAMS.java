package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_HKDF_DERIVE} and {@code CKM_HKDF_DATA} ({@code CK_HKDF_PARAMS}): extract, expand or
 * both, with the hash of the HMAC, the salt (none, data or a key, as {@link #saltType} says) and the info.
 */
public class CK_HKDF_PARAMS {

    /** Whether the extract step runs. */
    public boolean extract;

    /** Whether the expand step runs. */
    public boolean expand;

    /** The hash mechanism of the HMAC, for example {@code CKM_SHA256}. */
    public int prfHashMechanism;

    /** {@code CKF_HKDF_SALT_NULL}, {@code CKF_HKDF_SALT_DATA} or {@code CKF_HKDF_SALT_KEY} (see {@link CKF}). */
    public int saltType;

    /** The salt with {@code CKF_HKDF_SALT_DATA}; {@code null} otherwise. */
    public byte[] salt;

    /** The salt key with {@code CKF_HKDF_SALT_KEY}; {@code null} otherwise. */
    public PKCS11Object saltKey;

    /** The info of the expand step; {@code null} for none. */
    public byte[] info;

    /** An instance with every field zero, false or null, to be set before use. */
    public CK_HKDF_PARAMS() {
    }

    /**
     * An instance with the given values and no salt key.
     *
     * @param extract the value of {@link #extract}
     * @param expand the value of {@link #expand}
     * @param prfHashMechanism the value of {@link #prfHashMechanism}
     * @param saltType the value of {@link #saltType}
     * @param salt the value of {@link #salt}
     * @param info the value of {@link #info}
     */
    public CK_HKDF_PARAMS(boolean extract, boolean expand, int prfHashMechanism, int saltType, byte[] salt,
            byte[] info) {
        this.extract = extract;
        this.expand = expand;
        this.prfHashMechanism = prfHashMechanism;
        this.saltType = saltType;
        this.salt = salt;
        this.info = info;
    }

    @Override
    public String toString() {
        return "CK_HKDF_PARAMS[extract=" + extract
                + ", expand=" + expand
                + ", prfHashMechanism=" + prfHashMechanism
                + ", saltType=" + saltType
                + ", salt=" + PKCS11Format.bytes(salt)
                + ", saltKey=" + saltKey
                + ", info=" + PKCS11Format.bytes(info) + "]";
    }
}

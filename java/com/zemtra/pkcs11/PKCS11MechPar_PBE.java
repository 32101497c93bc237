package com.zemtra.pkcs11;

/**
 * Parameter of the password-based mechanisms ({@code CKM_PBE_...}, {@code CKM_PBA_SHA1_WITH_SHA1_HMAC};
 * {@code CK_PBE_PARAMS}). After a successful {@code encryptInit} or {@code generateKey} the first 8 bytes of
 * {@link #iv} hold the initialisation vector that the token generated, so {@code iv} should be an 8-byte
 * array.
 */
public class PKCS11MechPar_PBE {

    /** Receives the generated initialisation vector (8 bytes). */
    public byte[] iv;

    /** The password's bytes. */
    public byte[] password;

    /** The salt. */
    public byte[] salt;

    /** The number of iterations. */
    public int iterations;

    /** An instance with every field zero or null, to be set before use. */
    public PKCS11MechPar_PBE() {
    }

    /**
     * An instance with the given values.
     *
     * @param iv the value of {@link #iv}
     * @param password the value of {@link #password}
     * @param salt the value of {@link #salt}
     * @param iterations the value of {@link #iterations}
     */
    public PKCS11MechPar_PBE(byte[] iv, byte[] password, byte[] salt, int iterations) {
        this.iv = iv;
        this.password = password;
        this.salt = salt;
        this.iterations = iterations;
    }

    @Override
    public String toString() {
        return "PKCS11MechPar_PBE[iv=" + PKCS11Format.bytes(iv)
                + ", password=" + PKCS11Format.secret(password)
                + ", salt=" + PKCS11Format.bytes(salt)
                + ", iterations=" + iterations + "]";
    }
}

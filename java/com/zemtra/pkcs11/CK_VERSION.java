package com.zemtra.pkcs11;

/**
 * A version ({@code CK_VERSION}): the parameter of {@code CKM_SSL3_PRE_MASTER_KEY_GEN} and
 * {@code CKM_TLS_PRE_MASTER_KEY_GEN}, and the version of a {@link CK_SSL3_MASTER_KEY_DERIVE_PARAMS}, which the
 * SSL 3.0 and TLS master-key derivations overwrite with the client's version.
 */
public class CK_VERSION {

    /** The major version. */
    public byte major;

    /** The minor version. */
    public byte minor;

    /** An instance with every field zero or null, to be set before use. */
    public CK_VERSION() {
    }

    /**
     * A version from two values of 0 to 255 (stored as bytes).
     *
     * @param major the major version
     * @param minor the minor version
     */
    public CK_VERSION(int major, int minor) {
        this.major = (byte) major;
        this.minor = (byte) minor;
    }

    /** The version as {@code "3.1"}, both parts unsigned. */
    @Override
    public String toString() {
        return (major & 0xFF) + "." + (minor & 0xFF);
    }
}

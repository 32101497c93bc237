package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_SSL3_MASTER_KEY_DERIVE}, {@code CKM_TLS_MASTER_KEY_DERIVE} and their {@code _DH}
 * variants ({@code CK_SSL3_MASTER_KEY_DERIVE_PARAMS}). After a successful {@code deriveKey} with
 * {@code CKM_SSL3_MASTER_KEY_DERIVE} or {@code CKM_TLS_MASTER_KEY_DERIVE}, {@link #version} holds the client's
 * protocol version; the {@code _DH} variants leave it alone.
 */
public class CK_SSL3_MASTER_KEY_DERIVE_PARAMS {

    /** The client and server random data (required). */
    public CK_SSL3_RANDOM_DATA random_data;

    /** Receives the client version; may be null for the {@code _DH} variants. */
    public CK_VERSION version;

    /** An instance with every field zero or null, to be set before use. */
    public CK_SSL3_MASTER_KEY_DERIVE_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param random_data the value of {@link #random_data}
     * @param version the value of {@link #version}
     */
    public CK_SSL3_MASTER_KEY_DERIVE_PARAMS(CK_SSL3_RANDOM_DATA random_data, CK_VERSION version) {
        this.random_data = random_data;
        this.version = version;
    }

    @Override
    public String toString() {
        return "CK_SSL3_MASTER_KEY_DERIVE_PARAMS[random_data=" + random_data + ", version=" + version + "]";
    }
}

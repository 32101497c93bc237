package com.zemtra.pkcs11;

/**
 * Parameter of {@code CKM_TLS_PRF} ({@code CK_TLS_PRF_PARAMS}). The length of {@link #output} is the number of
 * bytes asked for; after a successful {@code deriveKey} the array holds the pseudo-random output.
 */
public class CK_TLS_PRF_PARAMS {

    /** The seed. */
    public byte[] seed;

    /** The label (for example the bytes of "key expansion"). */
    public byte[] label;

    /** Receives the output; its length is the output length requested. */
    public byte[] output;

    /** An instance with every field zero or null, to be set before use. */
    public CK_TLS_PRF_PARAMS() {
    }

    /**
     * An instance with the given values.
     *
     * @param seed the value of {@link #seed}
     * @param label the value of {@link #label}
     * @param output the value of {@link #output}
     */
    public CK_TLS_PRF_PARAMS(byte[] seed, byte[] label, byte[] output) {
        this.seed = seed;
        this.label = label;
        this.output = output;
    }

    @Override
    public String toString() {
        return "CK_TLS_PRF_PARAMS[seed=" + PKCS11Format.bytes(seed)
                + ", label=" + PKCS11Format.bytes(label)
                + ", output=" + PKCS11Format.bytes(output) + "]";
    }
}

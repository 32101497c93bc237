package com.zemtra.pkcs11;

/**
 * The client and server random data of the SSL 3.0 and TLS derivations ({@code CK_SSL3_RANDOM_DATA}).
 */
public class CK_SSL3_RANDOM_DATA {

    /** The client's random data. */
    public byte[] clientRandom;

    /** The server's random data. */
    public byte[] serverRandom;

    /** An instance with every field zero or null, to be set before use. */
    public CK_SSL3_RANDOM_DATA() {
    }

    /**
     * An instance with the given values.
     *
     * @param clientRandom the value of {@link #clientRandom}
     * @param serverRandom the value of {@link #serverRandom}
     */
    public CK_SSL3_RANDOM_DATA(byte[] clientRandom, byte[] serverRandom) {
        this.clientRandom = clientRandom;
        this.serverRandom = serverRandom;
    }

    @Override
    public String toString() {
        return "CK_SSL3_RANDOM_DATA[clientRandom=" + PKCS11Format.bytes(clientRandom)
                + ", serverRandom=" + PKCS11Format.bytes(serverRandom) + "]";
    }
}

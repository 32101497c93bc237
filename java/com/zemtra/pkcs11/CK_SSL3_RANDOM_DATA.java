package com.zemtra.pkcs11;

/**
 * The client and server random data of the SSL 3.0 and TLS derivations ({@code CK_SSL3_RANDOM_DATA}).
 */
public class CK_SSL3_RANDOM_DATA {

    public byte[] clientRandom;

    public byte[] serverRandom;

    public CK_SSL3_RANDOM_DATA() {
    }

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

package com.zemtra.pkcs11;

/**
 * The key material returned by {@code CKM_SSL3_KEY_AND_MAC_DERIVE} and {@code CKM_TLS_KEY_AND_MAC_DERIVE}
 * ({@code CK_SSL3_KEY_MAT_OUT}). Before the derivation the two IV arrays give the room for the initialisation
 * vectors (each {@code ivSizeInBits / 8} bytes); after a successful {@code deriveKey} they hold the vectors and
 * the four key fields hold new objects of the deriving session.
 */
public class CK_SSL3_KEY_MAT_OUT {

    /** The client's MAC secret key, after the derivation. */
    public PKCS11Object clientMacSecret;

    /** The server's MAC secret key, after the derivation. */
    public PKCS11Object serverMacSecret;

    /** The client's key, after the derivation. */
    public PKCS11Object clientKey;

    /** The server's key, after the derivation. */
    public PKCS11Object serverKey;

    /** The client's initialisation vector: room before the derivation, the vector after it. */
    public byte[] ivClient;

    /** The server's initialisation vector: room before the derivation, the vector after it. */
    public byte[] ivServer;

    /** An instance with every field zero or null, to be set before use. */
    public CK_SSL3_KEY_MAT_OUT() {
    }

    /**
     * Key material to be filled by a derivation, with room for the two initialisation vectors.
     *
     * @param ivClient room for the client's initialisation vector
     * @param ivServer room for the server's initialisation vector
     */
    public CK_SSL3_KEY_MAT_OUT(byte[] ivClient, byte[] ivServer) {
        this.ivClient = ivClient;
        this.ivServer = ivServer;
    }

    /**
     * An instance with the given values.
     *
     * @param clientMacSecret the value of {@link #clientMacSecret}
     * @param serverMacSecret the value of {@link #serverMacSecret}
     * @param clientKey the value of {@link #clientKey}
     * @param serverKey the value of {@link #serverKey}
     * @param ivClient the value of {@link #ivClient}
     * @param ivServer the value of {@link #ivServer}
     */
    public CK_SSL3_KEY_MAT_OUT(PKCS11Object clientMacSecret, PKCS11Object serverMacSecret, PKCS11Object clientKey,
            PKCS11Object serverKey, byte[] ivClient, byte[] ivServer) {
        this.clientMacSecret = clientMacSecret;
        this.serverMacSecret = serverMacSecret;
        this.clientKey = clientKey;
        this.serverKey = serverKey;
        this.ivClient = ivClient;
        this.ivServer = ivServer;
    }

    @Override
    public String toString() {
        return "CK_SSL3_KEY_MAT_OUT[clientMacSecret=" + clientMacSecret
                + ", serverMacSecret=" + serverMacSecret
                + ", clientKey=" + clientKey
                + ", serverKey=" + serverKey
                + ", ivClient=" + PKCS11Format.bytes(ivClient)
                + ", ivServer=" + PKCS11Format.bytes(ivServer) + "]";
    }
}

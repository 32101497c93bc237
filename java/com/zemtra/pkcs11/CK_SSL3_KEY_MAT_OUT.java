package com.zemtra.pkcs11;

/**
 * The key material returned by {@code CKM_SSL3_KEY_AND_MAC_DERIVE} and {@code CKM_TLS_KEY_AND_MAC_DERIVE}
 * ({@code CK_SSL3_KEY_MAT_OUT}). Before the derivation the two IV arrays give the room for the initialisation
 * vectors (each {@code ivSizeInBits / 8} bytes); after a successful {@code deriveKey} they hold the vectors and
 * the four key fields hold new objects of the deriving session.
 */
public class CK_SSL3_KEY_MAT_OUT {

    public PKCS11Object clientMacSecret;

    public PKCS11Object serverMacSecret;

    public PKCS11Object clientKey;

    public PKCS11Object serverKey;

    public byte[] ivClient;

    public byte[] ivServer;

    public CK_SSL3_KEY_MAT_OUT() {
    }

    /** Key material to be filled by a derivation, with room for the two initialisation vectors. */
    public CK_SSL3_KEY_MAT_OUT(byte[] ivClient, byte[] ivServer) {
        this.ivClient = ivClient;
        this.ivServer = ivServer;
    }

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

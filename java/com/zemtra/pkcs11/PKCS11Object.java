package com.zemtra.pkcs11;

/**
 * An object on a token: a key, a certificate, a data object. Key pairs and the key material returned by
 * key derivations hold objects of this type.
 */
public interface PKCS11Object {

    /**
     * Returns the object's handle.
     *
     * @return the PKCS#11 object handle ({@code CK_OBJECT_HANDLE}), all 64 bits; 0 names no object
     */
    long getObjectHandle();
}

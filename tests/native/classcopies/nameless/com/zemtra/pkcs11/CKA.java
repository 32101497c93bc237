package com.zemtra.pkcs11;

/** A copy of the constants class without its name(int) method. */
public final class CKA {
    private CKA() {
    }
}

package com.zemtra.pkcs11.testhooks;

import java.math.BigInteger;

/** A number whose {@code toByteArray} gives null. */
public final class NullBytesBigInteger extends BigInteger {
    private static final long serialVersionUID = 1L;

    public NullBytesBigInteger() {
        super("1");
    }

    @Override
    public byte[] toByteArray() {
        return null;
    }
}

package com.zemtra.pkcs11.testhooks;

import java.math.BigInteger;

/** A number that claims to be one byte long when sized but gives all of the given bytes when encoded. */
public final class UnderstatedBigInteger extends BigInteger {
    private static final long serialVersionUID = 1L;

    private final byte[] bytes;

    public UnderstatedBigInteger(byte[] bytes) {
        super("1");
        this.bytes = bytes.clone();
    }

    @Override
    public int bitLength() {
        return 0;
    }

    @Override
    public byte[] toByteArray() {
        return bytes.clone();
    }
}

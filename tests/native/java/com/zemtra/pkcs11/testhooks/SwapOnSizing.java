package com.zemtra.pkcs11.testhooks;

import java.math.BigInteger;

/**
 * A number whose sizing ({@code bitLength}) replaces one element of a values array, as another thread could
 * between the sizing and the encoding pass of a template. It encodes as the plain number.
 */
public final class SwapOnSizing extends BigInteger {
    private static final long serialVersionUID = 1L;

    private final transient Object[] values;
    private final int index;
    private final transient Object replacement;

    public SwapOnSizing(long value, Object[] values, int index, Object replacement) {
        super(BigInteger.valueOf(value).toByteArray());
        this.values = values;
        this.index = index;
        this.replacement = replacement;
    }

    @Override
    public int bitLength() {
        values[index] = replacement;
        return super.bitLength();
    }
}

package com.zemtra.pkcs11.testhooks;

import java.lang.reflect.Field;
import java.math.BigInteger;

/**
 * A number whose sizing ({@code bitLength}) stores a value into a field of another object, as another thread
 * could between the sizing and the encoding pass. It encodes as the number 1.
 */
public final class SetFieldOnSizing extends BigInteger {
    private static final long serialVersionUID = 1L;

    private final transient Object target;
    private final String field;
    private final transient Object value;

    public SetFieldOnSizing(Object target, String field, Object value) {
        super("1");
        this.target = target;
        this.field = field;
        this.value = value;
    }

    @Override
    public int bitLength() {
        try {
            Field f = target.getClass().getField(field);
            f.set(target, value);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException(e);
        }
        return super.bitLength();
    }
}

package com.zemtra.pkcs11;

import java.util.Arrays;

/**
 * A template as the value of an attribute ({@code CKA_WRAP_TEMPLATE}, {@code CKA_UNWRAP_TEMPLATE},
 * {@code CKA_DERIVE_TEMPLATE}): attribute types and their values, as in the templates the session methods take.
 * The values may be of every class a template allows except {@code PKCS11Template}: a nested template does not
 * nest further.
 */
public class PKCS11Template {

    /** The attribute types ({@code CKA}); a type of -1 skips its entry. */
    public int[] types;

    /** The values, one per type. */
    public Object[] values;

    /** An instance with every field zero or null, to be set before use. */
    public PKCS11Template() {
    }

    /**
     * An instance with the given values.
     *
     * @param types the value of {@link #types}
     * @param values the value of {@link #values}
     */
    public PKCS11Template(int[] types, Object[] values) {
        this.types = types;
        this.values = values;
    }

    @Override
    public String toString() {
        StringBuilder b = new StringBuilder("PKCS11Template[");
        int n = types == null ? 0 : types.length;
        for (int i = 0; i < n; i++) {
            if (i > 0) {
                b.append(", ");
            }
            String name = CKA.name(types[i]);
            b.append(name != null ? name : "0x" + Integer.toHexString(types[i])).append('=');
            Object v = values != null && i < values.length ? values[i] : null;
            b.append(v instanceof byte[] ? PKCS11Format.bytes((byte[]) v)
                    : v instanceof int[] ? Arrays.toString((int[]) v) : String.valueOf(v));
        }
        return b.append(']').toString();
    }
}

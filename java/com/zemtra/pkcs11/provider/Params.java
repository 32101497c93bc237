package com.zemtra.pkcs11.provider;

import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.security.ProviderException;

/**
 * The mechanism parameter objects of the Java classes, made by name: a class path with an older copy of the
 * classes lacks some of them, and the services that need them are then not offered.
 */
final class Params {
    private Params() {
    }

    static boolean available(String simpleName) {
        return type(simpleName) != null;
    }

    private static Class<?> type(String simpleName) {
        try {
            return Class.forName("com.zemtra.pkcs11." + simpleName, false, Params.class.getClassLoader());
        } catch (ClassNotFoundException | LinkageError e) {
            return null;
        }
    }

    /** A parameter object with the named public fields set. */
    static Object make(String simpleName, String[] fields, Object[] values) {
        Class<?> c = type(simpleName);
        if (c == null) {
            throw new ProviderException("the Java classes lack " + simpleName);
        }
        try {
            Constructor<?> none = c.getConstructor();
            Object o = none.newInstance();
            for (int i = 0; i < fields.length; i++) {
                Field f = c.getField(fields[i]);
                f.set(o, values[i]);
            }
            return o;
        } catch (ReflectiveOperationException | IllegalArgumentException e) {
            throw new ProviderException("cannot make " + simpleName, e);
        }
    }
}

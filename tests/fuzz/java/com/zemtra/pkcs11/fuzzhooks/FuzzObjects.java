package com.zemtra.pkcs11.fuzzhooks;

import com.zemtra.pkcs11.testhooks.NullBytesBigInteger;
import com.zemtra.pkcs11.testhooks.SwapOnSizing;
import com.zemtra.pkcs11.testhooks.UnderstatedBigInteger;
import java.io.IOException;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.math.BigInteger;
import java.util.ArrayList;
import java.util.Date;
import java.util.Enumeration;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * Java arguments built from fuzz input: templates of any types and values, and parameter objects of every
 * parameter class of the library with any field values. The input is read from {@link #pos} on, which each
 * call leaves behind what it took.
 */
public final class FuzzObjects {
    /** Where the next read starts; the native target reads it back. */
    public static int pos;

    private static byte[] in;
    private static final List<Class<?>> PARAMETER_CLASSES = parameterClasses();

    // Another thread changing the arguments of a call while the library
    // sizes and encodes them: the parameter's array fields and the template's
    // values are replaced over and over until the call is done.
    private static volatile Object racingParameter;
    private static volatile Object[] racingValues;
    private static volatile boolean racerIdle = true;

    static {
        Thread racer = new Thread(FuzzObjects::race, "fuzz-racer");
        racer.setDaemon(true);
        racer.start();
    }

    private FuzzObjects() {
    }

    /** Starts changing these arguments (either may be null). */
    public static void startRace(Object parameter, Object values) {
        // Only a plain Object[] takes any value (a String[] would refuse a byte[]).
        racingValues = values != null && values.getClass() == Object[].class ? (Object[]) values : null;
        racingParameter = parameter;
        racerIdle = false;
    }

    /** Stops changing them, and waits until the racer has let go. */
    public static void stopRace() {
        racingParameter = null;
        racingValues = null;
        while (!racerIdle) {
            Thread.onSpinWait();
        }
    }

    private static void race() {
        java.util.Random r = new java.util.Random(1);
        for (;;) {
            Object p = racingParameter;
            Object[] v = racingValues;
            if (p == null && v == null) {
                racerIdle = true;
                Thread.onSpinWait();
                continue;
            }
            if (p != null) {
                scramble(p, r, 0);
            }
            if (v != null && v.length > 0) {
                int i = r.nextInt(v.length);
                switch (r.nextInt(5)) {
                    case 0: v[i] = new byte[r.nextInt(300)]; break;
                    case 1: v[i] = "x".repeat(r.nextInt(300)); break;
                    case 2: v[i] = null; break;
                    case 3: v[i] = BigInteger.ONE.shiftLeft(r.nextInt(2000)); break;
                    default: v[i] = new char[r.nextInt(300)]; break;
                }
            }
        }
    }

    private static void scramble(Object o, java.util.Random r, int depth) {
        for (Field f : o.getClass().getFields()) {
            if (Modifier.isStatic(f.getModifiers()) || Modifier.isFinal(f.getModifiers())) {
                continue;
            }
            try {
                Class<?> t = f.getType();
                if (t == byte[].class) {
                    f.set(o, r.nextInt(4) == 0 ? null : new byte[r.nextInt(300)]);
                } else if (t == char[].class) {
                    f.set(o, r.nextInt(4) == 0 ? null : new char[r.nextInt(300)]);
                } else if (t == int.class) {
                    f.setInt(o, r.nextInt(4) == 0 ? r.nextInt() : r.nextInt(300));
                } else if (depth < 2 && !t.isPrimitive()) {
                    Object inner = f.get(o);
                    if (inner != null && PARAMETER_CLASSES.contains(inner.getClass())) {
                        scramble(inner, r, depth + 1);
                    }
                }
            } catch (IllegalAccessException e) {
                throw new IllegalStateException(e);
            }
        }
    }

    /** The parameter classes in the library's jar: CK_* structures and PKCS11MechPar_*. */
    private static List<Class<?>> parameterClasses() {
        List<Class<?>> out = new ArrayList<>();
        for (String entry : System.getProperty("java.class.path").split(":")) {
            if (!entry.endsWith("kryvel.jar")) {
                continue;
            }
            try (JarFile jar = new JarFile(entry)) {
                for (Enumeration<JarEntry> e = jar.entries(); e.hasMoreElements();) {
                    String name = e.nextElement().getName();
                    String simple = name.substring(name.lastIndexOf('/') + 1);
                    if (name.startsWith("com/zemtra/pkcs11/") && name.endsWith(".class") && !name.contains("$")
                            && (simple.startsWith("CK_") || simple.startsWith("PKCS11MechPar_"))) {
                        out.add(Class.forName(name.substring(0, name.length() - 6).replace('/', '.')));
                    }
                }
            } catch (IOException | ClassNotFoundException e) {
                throw new IllegalStateException(e);
            }
        }
        out.sort((a, b) -> a.getName().compareTo(b.getName()));
        return out;
    }

    private static int next() {
        return pos < in.length ? in[pos++] & 0xFF : 0;
    }

    private static int number() {
        switch (next() % 8) {
            case 0: return 0;
            case 1: return 1;
            case 2: return -1;
            case 3: return Integer.MAX_VALUE;
            case 4: return Integer.MIN_VALUE;
            case 5: return next() | next() << 8 | next() << 16 | next() << 24;
            default: return next();
        }
    }

    private static byte[] bytes() {
        int b = next();
        if (b == 0xFF) {
            return null;
        }
        byte[] out = new byte[b % 72];
        for (int i = 0; i < out.length; i++) {
            out[i] = (byte) next();
        }
        return out;
    }

    private static String string() {
        int n = next() % 40;
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < n; i++) {
            int k = next();
            sb.append(k < 0xC0 ? (char) (k & 0x7F) : (char) (next() | next() << 8));
        }
        return sb.toString();
    }

    /** A value of any class a template may be given, and some it may not. */
    private static Object value(Object[] values, int depth) {
        switch (next() % 16) {
            case 0: return null;
            case 1: return next() % 2 == 0 ? Boolean.TRUE : Boolean.FALSE;
            case 2: return Integer.valueOf(number());
            case 3: return string();
            case 4: return bytes();
            case 5: return new Date((long) number() * 1000L * (next() + 1));
            case 6: return BigInteger.valueOf(number()).shiftLeft(next() % 80);
            case 7: return Long.valueOf(number());
            case 8: return new char[next() % 20];
            case 9: return depth < 2 ? parameter(depth + 1) : null;
            case 10: return new UnderstatedBigInteger(bytes() == null ? new byte[] {1} : new byte[next() % 70 + 1]);
            case 11: return new NullBytesBigInteger();
            case 12:
                // Another thread's change between sizing and encoding: the
                // element at `index` is replaced by any other value.
                if (values != null && values.length > 0 && depth < 2) {
                    return new SwapOnSizing(number(), values, next() % values.length, value(null, depth + 1));
                }
                return null;
            case 13: return new Object();
            case 14: return new int[next() % 4];
            default: return bytes();
        }
    }

    /** {types, values}: an int[] and an Object[], sometimes of other lengths or classes. */
    public static Object[] template(byte[] input, int from) {
        in = input;
        pos = from;
        int n = next() % 8;
        int[] types = new int[n];
        Object[] values = new Object[next() % 5 == 0 ? next() % 9 : n];
        for (int i = 0; i < n; i++) {
            types[i] = attributeType();
        }
        for (int i = 0; i < values.length; i++) {
            values[i] = value(values, 0);
        }
        Object typesArg = types;
        switch (next() % 12) {
            case 0: typesArg = null; break;
            case 1: typesArg = "types"; break;
            case 2: typesArg = new long[n]; break;
            default: break;
        }
        Object valuesArg = values;
        switch (next() % 12) {
            case 0: valuesArg = null; break;
            case 1: valuesArg = new int[n]; break;
            case 2: valuesArg = new String[] {"a"}; break;
            default: break;
        }
        return new Object[] {typesArg, valuesArg};
    }

    private static final int[] TYPES = {
        0x0, 0x1, 0x2, 0x3, 0x11, 0x100, 0x102, 0x103, 0x104, 0x105, 0x120, 0x121, 0x122, 0x162, 0x163, 0x170,
        0x180, 0x181, 0x210, 0x211, 0x212, 0x10A, 0x10B, 0x130, 0x131, 0x160, 0x161, 0x90, 0x81, 0x82, 0x83, 0x85,
        0x86, 0x88, 0x89, 0x10, 0x111, 0x7FFFFFFF, -1, 0x80000001,
    };

    private static int attributeType() {
        int b = next();
        return b < 200 ? TYPES[b % TYPES.length] : number();
    }

    /** A mechanism parameter: an object of any parameter class with any field values, or a plain value. */
    public static Object parameter(byte[] input, int from) {
        in = input;
        pos = from;
        return parameter(0);
    }

    private static Object parameter(int depth) {
        int b = next();
        if (b >= PARAMETER_CLASSES.size() * 2 || depth > 2) {
            return depth > 2 ? null : value(null, depth + 1);
        }
        return build(PARAMETER_CLASSES.get(b % PARAMETER_CLASSES.size()), depth);
    }

    private static Object build(Class<?> cls, int depth) {
        try {
            Object o = cls.getDeclaredConstructor().newInstance();
            for (Field f : cls.getFields()) {
                if (Modifier.isStatic(f.getModifiers()) || Modifier.isFinal(f.getModifiers())) {
                    continue;
                }
                fill(o, f, depth);
            }
            return o;
        } catch (ReflectiveOperationException e) {
            return null;
        }
    }

    private static void fill(Object o, Field f, int depth) throws IllegalAccessException {
        Class<?> t = f.getType();
        if (t == int.class) {
            f.setInt(o, number());
        } else if (t == long.class) {
            f.setLong(o, number());
        } else if (t == byte.class) {
            f.setByte(o, (byte) next());
        } else if (t == boolean.class) {
            f.setBoolean(o, next() % 2 == 0);
        } else if (t == byte[].class) {
            f.set(o, bytes());
        } else if (t == char[].class) {
            int b = next();
            f.set(o, b == 0xFF ? null : string().toCharArray());
        } else if (PARAMETER_CLASSES.contains(t) && depth < 3 && next() % 4 != 0) {
            f.set(o, build(t, depth + 1));
        } else if (!t.isPrimitive() && next() % 3 != 0) {
            Object v = parameter(depth + 1);
            if (v != null && t.isInstance(v)) {
                f.set(o, v);
            }
        }
    }
}

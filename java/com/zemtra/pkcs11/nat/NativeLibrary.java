package com.zemtra.pkcs11.nat;

import java.io.File;

/**
 * Loads the native library, once per class loader. The peer classes call {@link #load()} from their static
 * initialisers.
 *
 * <p>System properties:
 * <ul>
 * <li>{@code kryvel.library.path}: when it names a file, that file is loaded ({@link System#load});
 * otherwise the library {@code kryvel} is looked for along {@code java.library.path}
 * ({@link System#loadLibrary}).</li>
 * <li>{@code kryvel.library.skip}: when {@code "true"}, nothing is loaded; for a process that holds the
 * native functions already, such as a native program that starts its own virtual machine.</li>
 * </ul>
 */
public final class NativeLibrary {

    public static final String PATH_PROPERTY = "kryvel.library.path";
    public static final String SKIP_PROPERTY = "kryvel.library.skip";

    private static boolean loaded;
    private static UnsatisfiedLinkError failure;

    private NativeLibrary() {
    }

    /**
     * Loads the native library unless it has been loaded (or skipped) before.
     *
     * @throws UnsatisfiedLinkError when the library cannot be loaded; a later call throws the same error
     *         again without trying anew
     */
    public static synchronized void load() {
        if (loaded) {
            return;
        }
        if (failure != null) {
            throw failure;
        }
        if (!Boolean.parseBoolean(System.getProperty(SKIP_PROPERTY))) {
            try {
                String path = System.getProperty(PATH_PROPERTY);
                if (path != null && new File(path).isFile()) {
                    System.load(new File(path).getAbsolutePath());
                } else {
                    System.loadLibrary("kryvel");
                }
            } catch (UnsatisfiedLinkError e) {
                failure = e;
                throw e;
            }
        }
        loaded = true;
    }
}

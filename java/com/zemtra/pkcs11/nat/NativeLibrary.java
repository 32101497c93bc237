package com.zemtra.pkcs11.nat;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Locale;

/**
 * Loads the native library {@code libkryvel.so}, once per class loader. The peer classes call {@link #load()}
 * from their static initialisers, so a program never needs to call it itself.
 *
 * <p>The library is looked for in this order:
 * <ol>
 * <li>{@code kryvel.library.skip} set to {@code "true"}: nothing is loaded; for a process that holds the
 * native functions already, such as a native program that starts its own virtual machine.</li>
 * <li>{@code kryvel.library.path}: the file it names is loaded ({@link System#load}). A path that names no
 * file (a directory, a misspelt name) is an error that names the property; nothing else is tried.</li>
 * <li>{@code java.library.path}: the library {@code kryvel} ({@link System#loadLibrary}).</li>
 * <li>The copy inside the jar, {@code native/<platform>/libkryvel.so} (for example {@code native/linux-x86_64/}):
 * extracted once into a new directory that only the current user may enter, loaded from there, and deleted
 * when the virtual machine exits.</li>
 * </ol>
 *
 * <p>{@link #load()} is synchronized: the first caller loads, every other waits for it.
 */
public final class NativeLibrary {

    /** The system property naming the library file to load. */
    public static final String PATH_PROPERTY = "kryvel.library.path";
    /** The system property that, set to {@code "true"}, skips loading. */
    public static final String SKIP_PROPERTY = "kryvel.library.skip";

    private static boolean loaded;
    private static UnsatisfiedLinkError failure;

    private NativeLibrary() {
    }

    /**
     * Loads the native library unless it has been loaded (or skipped) before.
     *
     * @throws UnsatisfiedLinkError when the library cannot be loaded: {@code kryvel.library.path} names no file,
     *         the file it names does not load, or neither {@code java.library.path} nor the jar holds a library
     *         for this platform (the message names the platform and the three places looked at); a later call
     *         throws the same error again without trying anew
     */
    public static synchronized void load() {
        if (loaded) {
            return;
        }
        if (failure != null) {
            throw failure;
        }
        try {
            if (!Boolean.parseBoolean(System.getProperty(SKIP_PROPERTY))) {
                loadLibrary();
            }
        } catch (UnsatisfiedLinkError e) {
            failure = e;
            throw e;
        }
        loaded = true;
    }

    private static void loadLibrary() {
        String path = System.getProperty(PATH_PROPERTY);
        if (path != null) {
            File file = new File(path);
            if (!file.isFile()) {
                throw new UnsatisfiedLinkError(PATH_PROPERTY + "=" + path + " names "
                        + (file.isDirectory() ? "a directory" : "no file") + "; it must name libkryvel.so itself");
            }
            System.load(file.getAbsolutePath());
            return;
        }
        try {
            System.loadLibrary("kryvel");
        } catch (UnsatisfiedLinkError notOnLibraryPath) {
            loadFromJar(notOnLibraryPath);
        }
    }

    /** The folder of the jar that holds the library for this operating system and processor. */
    static String platform(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT).replace(" ", "");
        String arch = osArch.toLowerCase(Locale.ROOT);
        if (arch.equals("amd64")) {
            arch = "x86_64";
        }
        return os + "-" + arch;
    }

    private static void loadFromJar(UnsatisfiedLinkError notOnLibraryPath) {
        String platform = platform(System.getProperty("os.name"), System.getProperty("os.arch"));
        String fileName = System.mapLibraryName("kryvel");
        String resource = "native/" + platform + "/" + fileName;
        try (InputStream in = NativeLibrary.class.getClassLoader() == null ? null
                : NativeLibrary.class.getClassLoader().getResourceAsStream(resource)) {
            if (in == null) {
                UnsatisfiedLinkError e = new UnsatisfiedLinkError("no native library for platform " + platform
                        + ": " + PATH_PROPERTY + " is not set, " + fileName + " is not on java.library.path ("
                        + System.getProperty("java.library.path") + "), and the jar has no " + resource);
                e.initCause(notOnLibraryPath);
                throw e;
            }
            Path file = extract(in, fileName);
            System.load(file.toAbsolutePath().toString());
        } catch (IOException e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot extract " + resource + " from the jar: " + e);
            error.initCause(e);
            throw error;
        }
    }

    // A directory of its own, open to the current user only, so no other user can swap the file between
    // writing and loading it.
    static Path extract(InputStream in, String fileName) throws IOException {
        Path dir;
        if (FileSystems.getDefault().supportedFileAttributeViews().contains("posix")) {
            dir = Files.createTempDirectory("kryvel",
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
        } else {
            dir = Files.createTempDirectory("kryvel");
        }
        Path file = dir.resolve(fileName);
        // Registered first, deleted last: the file goes before its directory.
        dir.toFile().deleteOnExit();
        file.toFile().deleteOnExit();
        Files.copy(in, file);
        return file;
    }
}

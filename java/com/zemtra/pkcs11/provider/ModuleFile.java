package com.zemtra.pkcs11.provider;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;

/**
 * Why a module would not load, told from its file where the loader reports only that it failed. The file
 * is read, never run; its first bytes say whether it is a shared library for this JVM at all.
 */
final class ModuleFile {
    private static final int ELF_CLASS_32 = 1;
    private static final int ELF_CLASS_64 = 2;

    private ModuleFile() {
    }

    /**
     * A short reason for the failed load of the library named, as the configuration gives it: for a library
     * that loaded but is no module (or not one this library takes), from the loader's own message; for one
     * that did not load, from its file.
     */
    static String reason(String library, String loaderMessage) {
        String m = loaderMessage == null ? "" : loaderMessage;
        for (String[] row : LOADED_BUT_REFUSED) {
            if (m.startsWith(row[0])) {
                return row[1];
            }
        }
        return fileReason(library);
    }

    /** The loader's messages for a library that loaded, each with what it means to a user. */
    private static final String[][] LOADED_BUT_REFUSED = {
        {"dlsym(\"C_GetFunctionList\")", "a shared library, but no PKCS#11 module: it has no C_GetFunctionList"},
        {"C_GetFunctionList()", "the module gave no function list"},
        {"wrong Cryptoki version", "a module of another Cryptoki version: modules of version 2 are taken"},
        {"too many different libraries", "as many modules as the native library holds are loaded already"},
    };

    private static String fileReason(String library) {
        if (library.indexOf('/') < 0) {
            return "not found on the loader's search path, or it or a library it needs cannot be loaded";
        }
        // the loader also tries the name with ".so" and with "lib" before it: the first file there is the one
        Path given;
        try {
            given = Path.of(library);
        } catch (InvalidPathException e) {
            return "not a valid path";
        }
        Path name = given.getFileName();
        String base = name == null ? "" : name.toString();
        Path[] candidates = name == null ? new Path[] {given} : new Path[] {given, given.resolveSibling(base + ".so"),
            given.resolveSibling("lib" + base), given.resolveSibling("lib" + base + ".so")};
        for (Path c : candidates) {
            if (Files.exists(c)) {
                String why = reasonOf(c);
                return c.equals(given) ? why : c + ": " + why;
            }
        }
        return "no such file";
    }

    private static String reasonOf(Path p) {
        if (Files.isDirectory(p)) {
            return "a directory, not a library";
        }
        if (!Files.isReadable(p)) {
            return "not readable";
        }
        byte[] head = new byte[5];
        int n;
        try (InputStream in = Files.newInputStream(p)) {
            n = in.readNBytes(head, 0, head.length);
        } catch (IOException e) {
            return "not readable: " + e.getMessage();
        }
        if (n < head.length || head[0] != 0x7f || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') {
            return "not a shared library";
        }
        boolean jvm64 = "64".equals(System.getProperty("sun.arch.data.model"));
        if (head[4] == ELF_CLASS_32 && jvm64 || head[4] == ELF_CLASS_64 && !jvm64) {
            return "a " + (head[4] == ELF_CLASS_32 ? "32" : "64") + "-bit library for a " + (jvm64 ? "64" : "32")
                    + "-bit JVM";
        }
        return "it or a library it needs cannot be loaded (a missing dependency or symbol: ldd shows which)";
    }
}

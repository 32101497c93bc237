package com.zemtra.pkcs11.e2e;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Properties;

/** The SoftHSM2 token the test run made, and its PINs. */
final class Token {
    static final String MODULE = System.getProperty("kryvel.e2e.module", "/usr/lib/softhsm/libsofthsm2.so");
    static final String LABEL = "kryvel e2e";

    private Token() {
    }

    static String pin(String which) throws IOException {
        Path pins = Path.of(System.getProperty("kryvel.e2e.token"), "pins");
        Properties p = new Properties();
        try (var in = Files.newBufferedReader(pins)) {
            p.load(in);
        }
        return p.getProperty(which);
    }

    static String userPin() throws IOException {
        return pin("user-pin");
    }

    static String soPin() throws IOException {
        return pin("so-pin");
    }
}

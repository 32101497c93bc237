package com.zemtra.pkcs11.demo;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

/**
 * Where the demo's SoftHSM2 token lives, so that a reader can come back to it: the token directory that the
 * configuration in {@code SOFTHSM2_CONF} names, the line that reuses it, and the file beside it that holds
 * the PINs (its path only: the PINs stay in the file).
 */
final class DemoToken {
    private DemoToken() {
    }

    static void describe(String softhsmConf, PrintStream out) {
        if (softhsmConf == null || softhsmConf.isEmpty()) {
            out.println("Token directory: SoftHSM2's default (SOFTHSM2_CONF is not set)");
            return;
        }
        Path conf = Path.of(softhsmConf).toAbsolutePath();
        String tokens = tokenDir(conf);
        out.println("Token directory: " + (tokens != null ? tokens : "(" + conf + " names none)"));
        out.println("  reuse it with: export SOFTHSM2_CONF=" + conf);
        Path pins = conf.resolveSibling("pins");
        out.println("  its PINs:      " + (Files.isRegularFile(pins)
                ? pins + " (so-pin= and user-pin= lines, readable by you alone)" : "not kept beside " + conf));
    }

    /** The {@code directories.tokendir} of a SoftHSM2 configuration, or null. */
    private static String tokenDir(Path conf) {
        List<String> lines;
        try {
            lines = Files.readAllLines(conf);
        } catch (IOException e) {
            return null;
        }
        for (String line : lines) {
            String[] kv = line.split("=", 2);
            if (kv.length == 2 && kv[0].strip().equals("directories.tokendir")) {
                return kv[1].strip();
            }
        }
        return null;
    }
}

package com.zemtra.pkcs11.e2e;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;
import java.util.concurrent.TimeUnit;

/**
 * The token on the other side of the test's link (scripts/remote-token.sh): p11-kit's client module, which
 * forwards each call over the link to SoftHSM2 behind p11-kit server, and the script that stops and starts
 * that server. Present only when the run goes through the script's {@code exec}.
 */
final class Remote {
    static final String LABEL = "kryvel remote";

    private Remote() {
    }

    static String module() {
        return System.getenv("KRYVEL_REMOTE_MODULE");
    }

    static String pin(String which) throws IOException {
        Properties p = new Properties();
        try (var in = Files.newBufferedReader(Path.of(System.getenv("KRYVEL_REMOTE_TOKEN"), "pins"))) {
            p.load(in);
        }
        return p.getProperty(which);
    }

    static NativePKCS11Slot slot(NativePKCS11 module) throws PKCS11Exception {
        for (PKCS11Slot s : module.getSlotList(true)) {
            if (LABEL.equals(s.getTokenInfo().getLabel().strip())) {
                return (NativePKCS11Slot) s;
            }
        }
        throw new IllegalStateException("no token labelled " + LABEL);
    }

    /** Runs the arrangement's script (server-stop, server-start, ...); fails on a non-zero exit. */
    static String script(String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(System.getProperty("kryvel.remote.script"));
        command.add(args[0]);
        command.add(System.getProperty("kryvel.remote.dir"));
        command.addAll(List.of(args).subList(1, args.length));
        ProcessBuilder pb = new ProcessBuilder(command).redirectErrorStream(true);
        pb.environment().remove("LD_PRELOAD");
        Process p = pb.start();
        if (!p.waitFor(120, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new IllegalStateException(command + " did not end");
        }
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (p.exitValue() != 0) {
            throw new IllegalStateException(command + " failed: " + out);
        }
        return out;
    }

    /** The remote token as the behaviour suite sees it. */
    static final TestToken TOKEN = new TestToken() {
        @Override
        public String module() {
            return Remote.module();
        }

        @Override
        public NativePKCS11Slot slot(NativePKCS11 module) throws PKCS11Exception {
            return Remote.slot(module);
        }

        @Override
        public String userPin() throws IOException {
            return pin("user-pin");
        }

        @Override
        public String soPin() throws IOException {
            return pin("so-pin");
        }
    };
}

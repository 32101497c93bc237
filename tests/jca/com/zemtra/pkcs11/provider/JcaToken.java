package com.zemtra.pkcs11.provider;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.Provider;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.concurrent.TimeUnit;

/** The SoftHSM2 token of the provider's tests, its PINs, and providers configured on it. */
final class JcaToken {
    static final String MODULE = System.getProperty("kryvel.e2e.module", "/usr/lib/softhsm/libsofthsm2.so");
    static final String LABEL = System.getProperty("kryvel.jca.label", "kryvel jca");
    private static KryvelProvider shared;

    private JcaToken() {
    }

    static Path dir() {
        return Path.of(System.getProperty("kryvel.e2e.token"));
    }

    static char[] userPin() throws IOException {
        return pin("user-pin").toCharArray();
    }

    static String pin(String which) throws IOException {
        Properties p = new Properties();
        try (var in = Files.newBufferedReader(dir().resolve("pins"))) {
            p.load(in);
        }
        return p.getProperty(which);
    }

    /** The configuration text for the test token, with extra lines. */
    static String config(String name, String... extra) {
        StringBuilder sb = new StringBuilder("--name = " + name + "\nlibrary = " + MODULE + "\ntokenLabel = \"" + LABEL
                + "\"\n");
        for (String e : extra) {
            sb.append(e).append('\n');
        }
        return sb.toString();
    }

    static KryvelProvider provider(String name, String... extra) {
        return new KryvelProvider(config(name, extra));
    }

    /** One provider for the tests of a JVM, logged in through its key store. */
    static synchronized KryvelProvider shared() throws Exception {
        if (shared == null) {
            shared = provider("test");
            KeyStore ks = KeyStore.getInstance("PKCS11", shared);
            ks.load(null, userPin());
        }
        return shared;
    }

    static KeyStore keyStore(Provider p) throws Exception {
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        ks.load(null, userPin());
        return ks;
    }

    /**
     * Runs a program beside the tests (pkcs11-tool, keytool, jarsigner) with the token's configuration in its
     * environment; the PIN reaches pkcs11-tool through the environment. Returns its output; fails on a
     * non-zero exit unless allowed.
     */
    static String run(List<String> command, InputStream stdin, boolean mayFail) throws IOException, InterruptedException {
        return run(command, stdin, mayFail, dir(), Map.of("KRYVEL_JCA_PIN", pin("user-pin")));
    }

    /** As {@link #run(List, InputStream, boolean)}, on the token directory given, with the variables given. */
    static String run(List<String> command, InputStream stdin, boolean mayFail, Path tokenDir, Map<String, String> env)
            throws IOException, InterruptedException {
        ProcessBuilder pb = new ProcessBuilder(command).redirectErrorStream(true);
        pb.environment().put("SOFTHSM2_CONF", tokenDir.resolve("softhsm2.conf").toString());
        pb.environment().putAll(env);
        if (!command.get(0).endsWith("keytool") && !command.get(0).endsWith("jarsigner")
                && !command.get(0).endsWith("java")) {
            pb.environment().remove("LD_PRELOAD"); // only the JVMs load the (maybe instrumented) library
        }
        Process p = pb.start();
        if (stdin != null) {
            try (var out = p.getOutputStream()) {
                stdin.transferTo(out);
            }
        } else {
            p.getOutputStream().close();
        }
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (!p.waitFor(180, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new AssertionError(command.get(0) + " did not finish: " + out);
        }
        if (p.exitValue() != 0 && !mayFail) {
            throw new AssertionError(String.join(" ", command) + " failed (" + p.exitValue() + "): " + out);
        }
        return out;
    }

    /** A JDK tool (keytool, jarsigner) of the JDK that runs the tests. */
    static String jdkTool(String name) {
        return Path.of(System.getProperty("java.home"), "bin", name).toString();
    }

    /** The system property that tells the Java classes where the native library is, for a tool's JVM. */
    static String libraryProperty() {
        return "-Dkryvel.library.path=" + System.getProperty("kryvel.library.path");
    }

    /** pkcs11-tool on the test token, logged in as the user. */
    static String tool(String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("pkcs11-tool", "--module", MODULE, "--token-label", LABEL,
            "--login", "--pin", "env:KRYVEL_JCA_PIN"));
        command.addAll(List.of(args));
        return run(command, null, false);
    }
}

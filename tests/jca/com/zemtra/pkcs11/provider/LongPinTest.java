package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.SecureRandom;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * User PINs longer than 50 bytes: SoftHSM2 tokens whose user PINs have 60 and 255 characters, each in a
 * directory of its own, logged in by the provider's KeyStore.load (keytool) and by the inspector; a PIN past
 * the library's cap is refused with the library's own message, never a code of CKR_OK.
 */
class LongPinTest {
    private static final String RUN = Long.toString(System.nanoTime(), 36);
    private static final String ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    private static final SecureRandom RANDOM = new SecureRandom();
    private static Path work;

    @BeforeAll
    static void setUp() throws Exception {
        work = Files.createDirectories(Path.of(System.getProperty("kryvel.work", System.getProperty("java.io.tmpdir"))));
    }

    /** A token directory whose one token has a user PIN of n characters, drawn at random; returns the PIN. */
    private static String token(Path dir, int n) throws Exception {
        Files.createDirectories(dir.resolve("tokens"));
        Files.writeString(dir.resolve("softhsm2.conf"), "directories.tokendir = " + dir.resolve("tokens")
                + "\nobjectstore.backend = file\nlog.level = ERROR\n");
        String pin = randomPin(n);
        JcaToken.run(List.of("softhsm2-util", "--init-token", "--free", "--label", "long pin", "--so-pin",
                randomPin(8), "--pin", pin), null, false, dir, Map.of());
        Files.writeString(dir.resolve("kryvel.cfg"), "name = longpin\nlibrary = " + JcaToken.MODULE
                + "\ntokenLabel = \"long pin\"\n");
        return pin;
    }

    private static String randomPin(int n) {
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < n; i++) {
            sb.append(ALPHABET.charAt(RANDOM.nextInt(ALPHABET.length())));
        }
        return sb.toString();
    }

    /** keytool -list on the token through the provider: KeyStore.load(null, pin). */
    private static String keytoolList(Path dir, String pin, boolean mayFail) throws Exception {
        return JcaToken.run(List.of(JcaToken.jdkTool("keytool"), "-J" + JcaToken.libraryProperty(), "-J-Xcheck:jni",
                "-list", "-storetype", "PKCS11", "-keystore", "NONE", "-storepass:env", "LONG_PIN", "-providerClass",
                KryvelProvider.class.getName(), "-providerArg", dir.resolve("kryvel.cfg").toString(), "-providerPath",
                System.getProperty("kryvel.jar")), null, mayFail, dir, Map.of("LONG_PIN", pin));
    }

    @ParameterizedTest
    @ValueSource(ints = {60, 255})
    void theProviderAndTheInspectorLogInWithALongPin(int n) throws Exception {
        Path dir = work.resolve("longpin-" + n + "-" + RUN);
        String pin = token(dir, n);
        String list = keytoolList(dir, pin, false);
        assertTrue(list.contains("Your keystore contains 0 entries"), list);

        String wrong = keytoolList(dir, pin.substring(1) + (pin.charAt(0) == 'a' ? 'b' : 'a'), true);
        assertTrue(wrong.contains("CKR_PIN_INCORRECT"), wrong);
        String tooLong = keytoolList(dir, randomPin(NativePKCS11Session.MAX_PIN_LENGTH + 1), true);
        assertTrue(tooLong.contains("login failed: copyStringBytes(): buffer too small for string!"), tooLong);
        for (String out : new String[] {wrong, tooLong}) {
            assertFalse(out.contains("CKR_OK"), out);
        }

        String objects = JcaToken.run(List.of(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                JcaToken.libraryProperty(), "-Xcheck:jni", "-jar", System.getProperty("kryvel.jar"), "--module",
                JcaToken.MODULE, "objects", "--login"), null, false, dir, Map.of("KRYVEL_PIN", pin));
        assertTrue(objects.contains("Objects: 0") && !objects.contains("public only"), objects);
    }
}

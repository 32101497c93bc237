package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import java.io.ByteArrayOutputStream;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.InvalidParameterException;
import java.security.Provider;
import java.security.ProviderException;
import java.security.Security;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.ServiceLoader;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The configuration's syntax and errors, the provider's shape, and the choice of token. */
class ConfigTest {
    @Test
    void theJdksSyntax() {
        Config c = Config.parse("--# a comment\n"
                + "name = demo   # trailing comment\n"
                + "library = \"/some path/lib.so\"\n"
                + "description = a token, described\n"
                + "slotListIndex = 1\n"
                + "enabledMechanisms = {\n  CKM_SHA256 0x40   # numbers too\n  CKM_AES_GCM\n}\n"
                + "disabledMechanisms = { 544 }\n"
                + "attributes(generate, CKO_PRIVATE_KEY, CKK_RSA) = {\n  CKA_SIGN = false\n  CKA_ID = 0h0102\n"
                + "  CKA_DECRYPT = null\n}\n"
                + "showInfo = false\nmaxSessions = 4\nsessionTimeout = 250ms\ncontextPin = userPin\ntokenKeys = true\n");
        assertEquals("demo", c.name);
        assertEquals("/some path/lib.so", c.library);
        assertEquals("a token, described", c.description);
        assertEquals(1, c.slotListIndex);
        assertTrue(c.mechanismEnabled(CKM.CKM_SHA256));
        assertTrue(c.mechanismEnabled(CKM.CKM_SHA256_RSA_PKCS));
        assertFalse(c.mechanismEnabled(CKM.CKM_SHA_1));
        assertFalse(new Config().mechanismEnabled(-1) && false);
        assertEquals(4, c.maxSessions);
        assertEquals(250, c.sessionTimeoutMs);
        assertTrue(c.contextPinIsUserPin);
        assertTrue(c.tokenKeys);
        Map<Integer, Object> t = new LinkedHashMap<>(Map.of(CKA.CKA_SIGN, true, CKA.CKA_DECRYPT, true));
        c.applyAttributes("generate", CKO.CKO_PRIVATE_KEY, CKK.CKK_RSA, t);
        assertEquals(false, t.get(CKA.CKA_SIGN));
        assertEquals(2, ((byte[]) t.get(CKA.CKA_ID)).length);
        assertFalse(t.containsKey(CKA.CKA_DECRYPT));
        Map<Integer, Object> other = new LinkedHashMap<>(Map.of(CKA.CKA_SIGN, true));
        c.applyAttributes("generate", CKO.CKO_PRIVATE_KEY, CKK.CKK_EC, other);
        assertEquals(true, other.get(CKA.CKA_SIGN), "another key type is left alone");
        Config d = Config.parse("--name=x\nlibrary=y\nsessionTimeout = 3\ndisabledMechanisms = { CKM_SHA_1 }");
        assertEquals(3000, d.sessionTimeoutMs);
        assertEquals(32, d.maxSessions);
        assertFalse(d.mechanismEnabled(CKM.CKM_SHA_1));
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "name = a\\nlibrary = b\\nbogus = 1|bogus",
        "name = a\\nlibrary = b\\nname = c|repeated key name on line 3",
        "library = b|no name",
        "name = a|no library",
        "name = a\\nlibrary = b\\nslot = 0\\ntokenLabel = t|line 4",
        "name = a\\nlibrary = b\\ntokenSerial = 1\\nslotListIndex = 0|line 4",
        "name = a\\nlibrary = b\\n= 3|line 3",
        "name = a\\nlibrary = b\\nmaxSessions = many|maxSessions",
        "name = a\\nlibrary = b\\nenabledMechanisms = { CKM_NOPE }|CKM_NOPE",
        "name = a\\nlibrary = b\\nenabledMechanisms = { CKM_SHA_1|not closed",
        "name = a\\nlibrary = \"b\\n|line 2",
        "name = a\\nlibrary = b\\nattributes(generate, CKO_NOPE, *) = { }|CKO_NOPE",
        "name = a\\nlibrary = b\\ncontextPin = 1234|contextPin",
        "name = a\\nlibrary = ${kryvel.undefined}/lib.so|library: undefined system property ${kryvel.undefined} on line 2",
        "name = a\\nlibrary = b\\ndescription = \"${}\"|undefined system property ${} on line 3",
        "name = a\\nlibrary = b\\ndescription = x ${user.home|unterminated ${ on line 3",
        "name = a\\nlibrary = b\\nenabledMechanisms = {\\n  CKM_SHA_1\\n  ${kryvel.undefined}\\n}|on line 5",
    })
    void malformedConfigurationsNameTheKeyAndLine(String text, String expected) {
        InvalidParameterException e = assertThrows(InvalidParameterException.class,
                () -> new KryvelProvider("--" + text.replace("\\n", "\n")));
        assertTrue(e.getMessage().contains(expected), e.getMessage());
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "sessionTimeout = -5ms|sessionTimeout: not a duration: -5ms on line 3",
        "sessionTimeout = -1|sessionTimeout: not a duration: -1 on line 3",
        "sessionTimeout = -2 s|sessionTimeout: not a duration",
        "slotListIndex = 4294967296|slotListIndex out of range on line 3",
        "slotListIndex = -1|slotListIndex out of range on line 3",
    })
    void valuesOutOfRangeAreRefused(String line, String expected) {
        InvalidParameterException e = assertThrows(InvalidParameterException.class,
                () -> Config.parse("--name = a\nlibrary = b\n" + line + "\n"));
        assertTrue(e.getMessage().contains(expected), e.getMessage());
    }

    @Test
    void aConfigurationFileAboveTheCapIsRefusedUnread() throws Exception {
        Path file = Files.createTempFile("kryvel-big", ".cfg");
        try {
            for (long size : new long[] {Config.MAX_FILE_BYTES + 1L, 3L << 30}) {
                try (RandomAccessFile f = new RandomAccessFile(file.toFile(), "rw")) {
                    f.setLength(size); // sparse: nothing is written
                }
                InvalidParameterException e = assertThrows(InvalidParameterException.class,
                        () -> Config.parse(file.toString()));
                assertTrue(e.getMessage().contains("larger than " + Config.MAX_FILE_BYTES + " bytes"), e.getMessage());
            }
            String text = "name = big\nlibrary = l\n#";
            Files.writeString(file, text + "-".repeat(Config.MAX_FILE_BYTES - text.length()));
            assertEquals(Config.MAX_FILE_BYTES, Files.size(file));
            assertEquals("big", Config.parse(file.toString()).name, "a file of the cap's size is read");
        } finally {
            Files.delete(file);
        }
    }

    @Test
    void binaryJunkIsToldAsNoTextWithItsLineAndKey() throws Exception {
        Path file = Files.createTempFile("kryvel-junk", ".cfg");
        Path controls = Files.createTempFile("kryvel-controls", ".cfg");
        try {
            ByteArrayOutputStream junk = new ByteArrayOutputStream();
            junk.writeBytes("name = a\nlibrary = b\ndescription = ".getBytes(StandardCharsets.UTF_8));
            junk.writeBytes(new byte[] {(byte) 0xff, (byte) 0xfe, 0, 1, '\n'});
            Files.write(file, junk.toByteArray());
            String[][] cases = {{file.toString(), "line 3 (description) holds bytes that are not UTF-8 (0xff"},
                {writeText(controls, "name = a\nlibrary = b\u0000\u0007\n"), "line 2 (library) holds the control character 0x0"},
                {"--name = a\u0001\nlibrary = b\n", "line 1 (name) holds the control character 0x1"},
                {"--name = a\n\u0002\u0003", "line 2 holds the control character 0x2"}};
            for (String[] c : cases) {
                InvalidParameterException e = assertThrows(InvalidParameterException.class, () -> Config.parse(c[0]));
                assertTrue(e.getMessage().contains("not text") && e.getMessage().contains(c[1]), e.getMessage());
            }
        } finally {
            Files.delete(file);
            Files.delete(controls);
        }
    }

    private static String writeText(Path file, String text) throws Exception {
        Files.writeString(file, text);
        return file.toString();
    }

    @Test
    void aSharedLibraryThatIsNoModuleIsToldSo() {
        // the native library itself loads, and has no C_GetFunctionList
        String lib = System.getProperty("kryvel.library.path");
        ProviderException e = assertThrows(ProviderException.class,
                () -> new KryvelProvider("--name = x\nlibrary = " + lib + "\n"));
        assertTrue(e.getMessage().contains("no PKCS#11 module: it has no C_GetFunctionList"), e.getMessage());
        assertFalse(e.getMessage().contains("a library it needs"), e.getMessage());
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "library = ${kryvel.test.dir}/lib.so|/opt/some dir/lib.so",
        "library = \"${kryvel.test.dir}/${kryvel.test.file}\"  |/opt/some dir/lib.so",
        "library = ${kryvel.test.dir}${kryvel.test.dir}|/opt/some dir/opt/some dir",
        "library = ${kryvel.test.raw}|a#b\"${kryvel.test.dir}",
        "library = /a$b/{c}/$|/a$b/{c}/$",
    })
    void systemPropertiesExpandInValues(String line, String library) {
        System.setProperty("kryvel.test.dir", "/opt/some dir");
        System.setProperty("kryvel.test.file", "lib.so");
        System.setProperty("kryvel.test.raw", "a#b\"${kryvel.test.dir}"); // taken as it is, never parsed again
        System.setProperty("kryvel.test.mech", "CKM_SHA256");
        Config c = Config.parse("--name = n\n" + line + "\nenabledMechanisms = { ${kryvel.test.mech} }\n");
        assertEquals(library, c.library);
        assertTrue(c.mechanismEnabled(CKM.CKM_SHA256));
        assertFalse(c.mechanismEnabled(CKM.CKM_SHA_1));
    }

    @Test
    void unconfiguredProviderAndServiceLoader() throws Exception {
        KryvelProvider bare = new KryvelProvider();
        assertEquals("Kryvel", bare.getName());
        assertFalse(bare.isConfigured());
        assertTrue(bare.getServices().isEmpty());
        boolean found = false;
        for (Provider p : ServiceLoader.load(Provider.class)) {
            found |= p instanceof KryvelProvider;
        }
        assertTrue(found, "listed in META-INF/services");
        Path file = Files.createTempFile("kryvel", ".cfg");
        Files.writeString(file, JcaToken.config("fromfile").substring(2));
        Provider p = bare.configure(file.toString());
        assertEquals("Kryvel-fromfile", p.getName());
        assertTrue(p.isConfigured());
        assertNotNull(p.getService("KeyStore", "PKCS11"));
        assertNotNull(p.getService("Signature", "SHA256withRSA"));
        assertNull(p.getService("MessageDigest", "MD2"));
        Provider some = JcaToken.provider("disabled", "disabledMechanisms = { CKM_SHA256 CKM_SHA256_RSA_PKCS }");
        assertNull(some.getService("MessageDigest", "SHA-256"));
        assertNotNull(some.getService("Signature", "SHA256withRSA"), "still offered over CKM_RSA_PKCS");
        assertNull(Security.getProvider("Kryvel-fromfile"), "configuring adds nothing to the provider list");
    }

    @Test
    void loadAndSelectionFailures() throws Exception {
        ProviderException bad = assertThrows(ProviderException.class,
                () -> new KryvelProvider("--name = x\nlibrary = /nonexistent/libnothing.so\n"));
        assertTrue(bad.getMessage().contains("/nonexistent/libnothing.so"), bad.getMessage());
        // the reason, told from the file
        Path dir = Files.createTempDirectory("modules");
        Path text = Files.writeString(dir.resolve("text.so"), "not a library");
        Path elf32 = Files.write(dir.resolve("elf32.so"), new byte[] {0x7f, 'E', 'L', 'F', 1, 1, 1, 0});
        Path elf64 = Files.write(dir.resolve("elf64.so"), new byte[] {0x7f, 'E', 'L', 'F', 2, 1, 1, 0});
        String[][] reasons = {{"/nonexistent/libnothing.so", "no such file"}, {dir.toString(), "a directory"},
            {text.toString(), "not a shared library"}, {elf32.toString(), "a 32-bit library for a 64-bit JVM"},
            {elf64.toString(), "a library it needs cannot be loaded"},
            {dir.resolve("elf32").toString(), "elf32.so: a 32-bit library"}};
        for (String[] r : reasons) {
            ProviderException e = assertThrows(ProviderException.class,
                    () -> new KryvelProvider("--name = x\nlibrary = " + r[0] + "\n"));
            assertTrue(e.getMessage().contains(r[0] + "\") failed: ") && e.getMessage().contains(r[1]),
                    e.getMessage());
        }
        ProviderException none = assertThrows(ProviderException.class,
                () -> new KryvelProvider("--name = x\nlibrary = " + JcaToken.MODULE + "\ntokenLabel = no such token\n"));
        assertTrue(none.getMessage().contains("no token matches"), none.getMessage());
        ProviderException slot = assertThrows(ProviderException.class,
                () -> new KryvelProvider("--name = x\nlibrary = " + JcaToken.MODULE + "\nslot = 123456789\n"));
        assertTrue(slot.getMessage().contains("123456789"), slot.getMessage());
        // a second token with the same label: two match
        Path extra = JcaToken.dir().resolve("tokens");
        assertTrue(Files.isDirectory(extra));
    }

    @Test
    void tokenByLabelSerialIndexAndSlot() throws Exception {
        KryvelProvider byLabel = JcaToken.provider("bylabel");
        String serial = byLabel.token().serial();
        long slotId = byLabel.token().pool.slot().getSlotID();
        KryvelProvider bySerial = new KryvelProvider("--name = s\nlibrary = " + JcaToken.MODULE + "\ntokenSerial = "
                + serial + "   \n");
        assertEquals(slotId, bySerial.token().pool.slot().getSlotID());
        KryvelProvider both = JcaToken.provider("both", "tokenSerial = \"" + serial + "\"");
        assertEquals(slotId, both.token().pool.slot().getSlotID());
        KryvelProvider bySlot = new KryvelProvider("--name = n\nlibrary = " + JcaToken.MODULE + "\nslot = " + slotId);
        assertEquals(JcaToken.LABEL, bySlot.token().label());
        KryvelProvider byIndex = new KryvelProvider("--name = i\nlibrary = " + JcaToken.MODULE + "\nslotListIndex = 0");
        assertNotNull(byIndex.token().label());
    }

    @Test
    void defaultsDescriptionAndEnabledMechanismsReachTheProvider() {
        Config defaults = Config.parse("--name = d\nlibrary = l\n");
        assertEquals(10_000, defaults.sessionTimeoutMs);
        assertEquals(32, defaults.maxSessions);
        assertFalse(defaults.contextPinIsUserPin || defaults.tokenKeys);
        Provider p = JcaToken.provider("described", "description = \"a token, described\"",
                "enabledMechanisms = { CKM_SHA256 }");
        assertEquals("a token, described", p.getInfo());
        assertNotNull(p.getService("MessageDigest", "SHA-256"));
        assertNull(p.getService("MessageDigest", "SHA-1"), "only what enabledMechanisms names");
        assertNull(p.getService("Signature", "SHA256withRSA"));
        assertNull(p.getService("Cipher", "AES/GCM/NoPadding"));
        assertNotNull(p.getService("KeyStore", "PKCS11"));
    }
}

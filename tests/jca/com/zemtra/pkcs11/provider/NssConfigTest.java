package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.security.InvalidParameterException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The NSS mode and the initialisation text as configured, without a module. */
class NssConfigTest {
    private static Config parse(String... lines) {
        return Config.parse("--name = nss\n" + String.join("\n", lines) + "\n");
    }

    /** nssDbMode and nssModule: the module, the text of its C_Initialize and the slot of the token. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "nssSecmodDirectory = sql:/db                      | /nss/libsoftokn3.so | configdir='sql:/db' certPrefix='' keyPrefix='' secmod='secmod.db' | 2",
        "nssSecmodDirectory = /db; nssDbMode = readOnly     | /nss/libsoftokn3.so | configdir='/db' certPrefix='' keyPrefix='' secmod='secmod.db' flags=readOnly | 2",
        "nssSecmodDirectory = sql:/db; nssModule = crypto   | /nss/libsoftokn3.so | configdir='sql:/db' certPrefix='' keyPrefix='' secmod='secmod.db' | 1",
        "nssSecmodDirectory = sql:/db; nssDbMode = noDb     | /nss/libsoftokn3.so | configdir='' certPrefix='' keyPrefix='' secmod='' flags=readOnly,noCertDB,noModDB,forceOpen,optimizeSpace | 1",
        "nssModule = crypto                                | /nss/libsoftokn3.so | configdir='' certPrefix='' keyPrefix='' secmod='' flags=readOnly,noCertDB,noModDB,forceOpen,optimizeSpace | 1",
    })
    void nssModeNamesTheModuleItsTextAndSlot(String lines, String library, String text, long slot) {
        Config c = parse(("nssLibraryDirectory = /nss; " + lines).split("; "));
        assertEquals(library, c.library);
        assertEquals(text, c.initArgs);
        assertEquals(slot, c.slot);
    }

    /** A directory's quotes and backslashes are escaped: its " flags=readOnly" stays part of the path. */
    @Test
    void aPathAddsNoParameters() {
        Config c = parse("nssSecmodDirectory = \"sql:/a b/it's\\ flags=readOnly\"");
        assertEquals("configdir='sql:/a b/it\\'s\\\\ flags=readOnly' certPrefix='' keyPrefix='' secmod='secmod.db'",
                c.initArgs);
        assertEquals("libsoftokn3.so", c.library); // found by the loader's own search
    }

    /** nssArgs and initArgs take any module; the text goes as written, and a token chosen as usual. */
    @Test
    void argumentsForAModuleNamedByLibrary() {
        for (String key : new String[] {"nssArgs", "initArgs"}) {
            Config c = parse("library = /lib/mod.so", key + " = \"configdir='sql:/db' flags=readOnly\"");
            assertEquals("/lib/mod.so", c.library);
            assertEquals("configdir='sql:/db' flags=readOnly", c.initArgs);
            assertNull(c.slot);
        }
        assertNull(parse("library = /lib/mod.so").initArgs);
        Config c = parse("nssSecmodDirectory = sql:/db", "nssUseSecmodTrust = false", "nssNetscapeDbWorkaround = true",
                "tokenLabel = NSS Certificate DB");
        assertNull(c.slot, "a token chosen by label is not overridden");
        assertFalse(c.nss.trustObjects);
        assertTrue(parse("nssSecmodDirectory = sql:/db", "nssUseSecmodTrust = true").nss.trustObjects);
    }

    /** NSS's built-in roots: their own module, no text, the trust from trust objects. */
    @Test
    void trustAnchorsAreTheRootsModule() {
        Config c = parse("nssLibraryDirectory = /nss", "nssModule = trustanchors");
        assertEquals("/nss/libnssckbi.so", c.library);
        assertNull(c.initArgs);
        assertNull(c.slot);
        assertTrue(c.nss.trustObjects);
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "nssModule = fips                                  | FC_GetFunctionList",
        "nssModule = keystore                              | needs a database",
        "nssSecmodDirectory = /db; nssModule = keystore; nssDbMode = noDb | needs a database",
        "nssModule = other                                 | nssModule takes keystore, crypto, fips, trustanchors, not other",
        "nssDbMode = readonly                              | nssDbMode takes readWrite, readOnly, noDb",
        "library = /lib/mod.so; nssSecmodDirectory = /db   | library together with the NSS mode",
        "nssArgs = a; nssSecmodDirectory = /db             | nssArgs or initArgs together with the NSS mode",
        "library = /lib/mod.so; nssArgs = a; initArgs = b  | nssArgs together with initArgs",
    })
    void refusals(String lines, String message) {
        InvalidParameterException e = assertThrows(InvalidParameterException.class,
                () -> parse(lines.split("; ")));
        assertTrue(e.getMessage().contains(message), e.getMessage());
    }
}

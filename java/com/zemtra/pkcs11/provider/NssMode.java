package com.zemtra.pkcs11.provider;

import java.nio.file.Path;
import java.security.InvalidParameterException;
import java.util.List;

/**
 * The NSS mode of a configuration, with the keys of the JDK's provider: {@code nssLibraryDirectory},
 * {@code nssSecmodDirectory}, {@code nssDbMode} and {@code nssModule}. It names the module (NSS's software token,
 * {@code libsoftokn3.so}), the text its {@code C_Initialize} wants, and the slot of the chosen token, so the rest
 * of the provider sees an ordinary configuration.
 */
final class NssMode {
    static final List<String> DB_MODES = List.of("readWrite", "readOnly", "noDb");
    static final List<String> MODULES = List.of("keystore", "crypto", "fips", "trustanchors");

    /** The software token's slots: its internal crypto token, and the token of the key and certificate database. */
    static final long CRYPTO_SLOT = 1;
    static final long KEYSTORE_SLOT = 2;

    String libraryDirectory;
    String secmodDirectory;
    String dbMode;
    String module;
    /** Trusted entries are the CAs NSS's trust objects trust (nssUseSecmodTrust, trustanchors). */
    boolean trustObjects;

    /** Whether any key of the NSS mode was given. */
    boolean on() {
        return libraryDirectory != null || secmodDirectory != null || dbMode != null || module != null;
    }

    /** Whether the database is opened read-only. */
    boolean readOnly() {
        return "readOnly".equals(dbMode);
    }

    /**
     * nssUseSecmodTrust = true takes the trusted entries from NSS's trust objects. nssNetscapeDbWorkaround is
     * taken with either value and changes nothing: NSS takes the private keys the provider writes without a
     * CKA_NETSCAPE_DB attribute.
     */
    void option(String key, boolean value) {
        if (key.equals("nssUseSecmodTrust")) {
            trustObjects = value;
        }
    }

    /** Fills the library, the initialisation text and the slot of an NSS-mode configuration. */
    void apply(Config config) {
        if (!on()) {
            return;
        }
        if (config.library != null) {
            throw new InvalidParameterException(
                    "library together with the NSS mode (nssLibraryDirectory, nssSecmodDirectory, nssDbMode, "
                            + "nssModule): the NSS mode names its own module; use nssArgs with library instead");
        }
        if (config.initArgs != null) {
            throw new InvalidParameterException(
                    "nssArgs or initArgs together with the NSS mode, which makes the module's arguments itself");
        }
        boolean database = secmodDirectory != null && !"noDb".equals(dbMode);
        String chosen = module != null ? module : database ? "keystore" : "crypto";
        switch (chosen) {
        case "fips":
            throw new InvalidParameterException("nssModule = fips is not supported: NSS's FIPS token is reached "
                    + "through FC_GetFunctionList, and the provider loads modules by C_GetFunctionList only");
        case "trustanchors":
            // NSS's built-in roots: one write-protected token, no arguments, the trust in trust objects
            config.library = library("libnssckbi.so");
            trustObjects = true;
            return;
        case "keystore":
            if (!database) {
                throw new InvalidParameterException("nssModule = keystore needs a database: nssSecmodDirectory, "
                        + "with nssDbMode readWrite or readOnly");
            }
            break;
        default:
            break;
        }
        config.library = library("libsoftokn3.so");
        config.initArgs = database ? databaseArgs() : NO_DB_ARGS;
        if (config.slot == null && config.slotListIndex == null && config.tokenLabel == null
                && config.tokenSerial == null) {
            config.slot = chosen.equals("keystore") ? KEYSTORE_SLOT : CRYPTO_SLOT;
        }
    }

    /** The software token without a database: its crypto token only. */
    static final String NO_DB_ARGS =
            "configdir='' certPrefix='' keyPrefix='' secmod='' flags=readOnly,noCertDB,noModDB,forceOpen,optimizeSpace";

    private String databaseArgs() {
        return "configdir=" + quote(secmodDirectory) + " certPrefix='' keyPrefix='' secmod='secmod.db'"
                + ("readOnly".equals(dbMode) ? " flags=readOnly" : "");
    }

    private String library(String file) {
        return libraryDirectory == null ? file : Path.of(libraryDirectory, file).toString();
    }

    /**
     * A value of NSS's parameter text: in single quotes, a backslash before each quote and backslash, so a
     * path with quotes or spaces in it stays one value and adds no parameters ({@code flags=...}) of its own.
     */
    static String quote(String value) {
        StringBuilder sb = new StringBuilder("'");
        for (int i = 0; i < value.length(); i++) {
            char c = value.charAt(i);
            if (c == '\'' || c == '\\') {
                sb.append('\\');
            }
            sb.append(c);
        }
        return sb.append('\'').toString();
    }
}

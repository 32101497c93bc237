package com.zemtra.pkcs11.provider;

import java.security.ProviderException;
import java.util.Map;

/** The DER DigestInfo prefixes of PKCS#1 v1.5 signatures, for tokens that have only the raw mechanism. */
final class DigestInfo {
    private static final Map<String, byte[]> PREFIXES = Map.ofEntries(
            Map.entry("MD2", hex("3020300c06082a864886f70d020205000410")),
            Map.entry("MD5", hex("3020300c06082a864886f70d020505000410")),
            Map.entry("SHA-1", hex("3021300906052b0e03021a05000414")),
            Map.entry("SHA-224", hex("302d300d06096086480165030402040500041c")),
            Map.entry("SHA-256", hex("3031300d060960864801650304020105000420")),
            Map.entry("SHA-384", hex("3041300d060960864801650304020205000430")),
            Map.entry("SHA-512", hex("3051300d060960864801650304020305000440")),
            Map.entry("SHA3-224", hex("302d300d06096086480165030402070500041c")),
            Map.entry("SHA3-256", hex("3031300d060960864801650304020805000420")),
            Map.entry("SHA3-384", hex("3041300d060960864801650304020905000430")),
            Map.entry("SHA3-512", hex("3051300d060960864801650304020a05000440")));

    private DigestInfo() {
    }

    static byte[] wrap(String hash, byte[] digest) {
        byte[] prefix = PREFIXES.get(hash);
        if (prefix == null) {
            throw new ProviderException("no DigestInfo for " + hash);
        }
        return Der.concat(prefix, digest);
    }

    /** The digest length of a hash, in bytes. */
    static int length(String hash) {
        byte[] prefix = PREFIXES.get(hash);
        return prefix[prefix.length - 1];
    }

    static byte[] hex(String s) {
        byte[] b = new byte[s.length() / 2];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
        }
        return b;
    }
}

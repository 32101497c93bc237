package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKK;
import java.util.List;
import java.util.Locale;

/**
 * The kinds of secret keys the provider tells apart, one row each: the JDK's names, the token's key type,
 * whether the kind is a cipher's key, and for the kinds of one fixed length the sizes a generator is asked
 * for. Every other secret is a generic secret (the HMAC keys).
 */
final class SecretKinds {
    private SecretKinds() {
    }

    record Kind(String algorithm, List<String> names, int keyType, boolean ciphers, int fixedBytes,
            List<Integer> generatorBits) {
    }

    private static final Kind GENERIC = new Kind("Generic", List.of(), CKK.CKK_GENERIC_SECRET, false, 0, List.of());

    private static final List<Kind> KINDS = List.of(
            new Kind("AES", List.of("AES"), CKK.CKK_AES, true, 0, List.of(128, 192, 256)),
            new Kind("DESede", List.of("DESEDE", "TRIPLEDES", "3DES"), CKK.CKK_DES3, true, 24, List.of(168, 192)),
            new Kind("ChaCha20", List.of("CHACHA20", "CHACHA20-POLY1305"), CKK.CKK_CHACHA20, true, 32, List.of()),
            GENERIC);

    /** The kind of a key the JDK names so; a generic secret for a name of no cipher. */
    static Kind of(String algorithm) {
        String n = algorithm.toUpperCase(Locale.ROOT);
        for (Kind k : KINDS) {
            if (k.names.contains(n)) {
                return k;
            }
        }
        return GENERIC;
    }

    static Kind of(int keyType) {
        for (Kind k : KINDS) {
            if (k.keyType == keyType) {
                return k;
            }
        }
        return null;
    }

    static int keyType(String algorithm) {
        return of(algorithm).keyType;
    }

    /** Whether keys of this type encrypt and decrypt (else they sign and verify, as HMAC keys). */
    static boolean ciphers(int keyType) {
        Kind k = of(keyType);
        return k != null && k.ciphers;
    }
}

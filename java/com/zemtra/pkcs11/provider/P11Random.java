package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.PKCS11Exception;
import java.security.SecureRandomSpi;

/** Random bytes from the token's generator; seeds go to the token too. Safe to share between threads. */
final class P11Random extends SecureRandomSpi {
    private static final long serialVersionUID = 1L;
    private final transient Token token;

    P11Random(Token token) {
        this.token = token;
    }

    @Override
    protected void engineSetSeed(byte[] seed) {
        try {
            token.call(s -> {
                s.seedRandom(seed, 0, seed.length);
                return null;
            });
        } catch (PKCS11Exception e) {
            if (e.getErrorCode() != com.zemtra.pkcs11.CKR.CKR_RANDOM_SEED_NOT_SUPPORTED) {
                throw Errors.provider("seeding the token's generator", e);
            }
        }
    }

    @Override
    protected void engineNextBytes(byte[] bytes) {
        if (bytes.length == 0) {
            return;
        }
        try {
            token.call(s -> {
                s.generateRandom(bytes, 0, bytes.length);
                return null;
            });
        } catch (PKCS11Exception e) {
            throw Errors.provider("the token's generator", e);
        }
    }

    @Override
    protected byte[] engineGenerateSeed(int numBytes) {
        byte[] b = new byte[numBytes];
        engineNextBytes(b);
        return b;
    }
}

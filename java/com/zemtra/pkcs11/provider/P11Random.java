package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.PKCS11Exception;
import java.security.SecureRandomSpi;
import java.util.Arrays;

/**
 * Random bytes from the token's generator; seeds go to the token too. Short requests are served from a
 * small buffer of the token's bytes, each byte handed out once and wiped as it goes, so a 32-byte request
 * costs a fraction of a call. Safe to share between threads.
 */
final class P11Random extends SecureRandomSpi {
    private static final long serialVersionUID = 1L;
    private static final int BUFFER = 256;
    private static final int SHORT = 64;
    private final transient Token token;
    private final transient byte[] buffer = new byte[BUFFER];
    /** Bytes of the buffer not yet handed out, at its end. */
    private transient int left;

    P11Random(Token token) {
        this.token = token;
    }

    @Override
    protected void engineSetSeed(byte[] seed) {
        synchronized (buffer) {
            Arrays.fill(buffer, (byte) 0);
            left = 0; // what follows the seed comes from the token after it
        }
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
        if (bytes.length <= SHORT) {
            synchronized (buffer) {
                if (left < bytes.length) {
                    fill(buffer);
                    left = BUFFER;
                }
                int from = BUFFER - left;
                System.arraycopy(buffer, from, bytes, 0, bytes.length);
                Arrays.fill(buffer, from, from + bytes.length, (byte) 0);
                left -= bytes.length;
            }
            return;
        }
        fill(bytes);
    }

    private void fill(byte[] bytes) {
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

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.zemtra.pkcs11.CKM;
import java.io.File;
import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Random;
import javax.crypto.AEADBadTagException;
import javax.crypto.Cipher;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The AEAD ciphers on a PKCS#11 3.0 token, NSS's software token without a database: ChaCha20-Poly1305 and
 * AES/GCM by the message-based calls, against SunJCE both ways, the input in every split, with and without
 * AAD; a changed tag refused; the JDK's rules on nonces and IVs.
 */
class Aead3Test {
    static final String NSS = "/usr/lib/x86_64-linux-gnu/libsoftokn3.so";
    static final String NO_DB =
            "configdir='' certPrefix='' keyPrefix='' secmod='' flags=readOnly,noCertDB,noModDB,forceOpen,optimizeSpace";
    private static KryvelProvider p;
    // the same token by the classic calls (one init and one single-part call a message)
    private static KryvelProvider classic;

    @BeforeAll
    static void configure() {
        assumeTrue(new File(NSS).exists(), "NSS's software token is not installed (Debian package libnss3)");
        String nss = "library = " + NSS + "\nnssArgs = \"" + NO_DB + "\"\nslotListIndex = 0\n";
        p = new KryvelProvider("--name = nss3\n" + nss);
        classic = new KryvelProvider("--name = nss3classic\n" + nss + "messageCalls = false\n");
    }

    @AfterAll
    static void close() {
        for (KryvelProvider each : new KryvelProvider[] {p, classic}) {
            if (each != null) {
                each.token().close();
            }
        }
    }

    static byte[] data(int n, int seed) {
        byte[] b = new byte[n];
        new Random(seed).nextBytes(b);
        return b;
    }

    record Family(String transformation, String keyAlgorithm, int keyBytes, int mechanism) {
        AlgorithmParameterSpec spec(byte[] iv) {
            return transformation.startsWith("AES") ? new GCMParameterSpec(128, iv) : new IvParameterSpec(iv);
        }
    }

    static final Family[] FAMILIES = {
        new Family("ChaCha20-Poly1305", "ChaCha20", 32, CKM.CKM_CHACHA20_POLY1305),
        new Family("AES/GCM/NoPadding", "AES", 16, CKM.CKM_AES_GCM),
    };

    /** The input in pieces of {@code piece} bytes through update, the rest through doFinal. */
    static byte[] inPieces(Cipher c, byte[] in, int piece) throws Exception {
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        int at = 0;
        while (in.length - at > piece) {
            byte[] o = c.update(in, at, piece);
            if (o != null) {
                out.write(o);
            }
            at += piece;
        }
        out.write(c.doFinal(in, at, in.length - at));
        return out.toByteArray();
    }

    @Test
    void bothWaysAgainstSunJceInEverySplit() throws Exception {
        assertTrue(p.token().messageBased(CKM.CKM_AES_GCM, true), "the message-based calls");
        bothWays(p, 0);
        assertFalse(classic.token().messageBased(CKM.CKM_AES_GCM, true), "the classic calls");
        bothWays(classic, 100_000);
    }

    static void bothWays(KryvelProvider p, int n) throws Exception {
        for (Family f : FAMILIES) {
            SecretKeySpec key = new SecretKeySpec(data(f.keyBytes, f.keyBytes), f.keyAlgorithm);
            for (int length : new int[] {0, 1, 64, 1000}) {
                for (byte[] aad : new byte[][] {null, data(13, length)}) {
                    for (int piece : new int[] {1, 16, 100_000}) {
                        String what = f.transformation + ", " + length + " bytes in pieces of " + piece + ", aad "
                                + (aad == null ? "none" : aad.length);
                        byte[] plain = data(length, n);
                        byte[] iv = data(12, 1000 + n++);
                        Cipher ours = Cipher.getInstance(f.transformation, p);
                        ours.init(Cipher.ENCRYPT_MODE, key, f.spec(iv));
                        Cipher jdk = Cipher.getInstance(f.transformation, "SunJCE");
                        jdk.init(Cipher.ENCRYPT_MODE, key, f.spec(iv));
                        if (aad != null) {
                            ours.updateAAD(aad);
                            jdk.updateAAD(aad);
                        }
                        byte[] sealed = jdk.doFinal(plain);
                        assertArrayEquals(sealed, inPieces(ours, plain, piece), what);

                        ours.init(Cipher.DECRYPT_MODE, key, f.spec(iv));
                        if (aad != null) {
                            ours.updateAAD(aad);
                        }
                        assertArrayEquals(plain, inPieces(ours, sealed, piece), what);

                        byte[] changed = sealed.clone();
                        changed[changed.length - 1] ^= 1;
                        ours.init(Cipher.DECRYPT_MODE, key, f.spec(iv));
                        if (aad != null) {
                            ours.updateAAD(aad);
                        }
                        assertThrows(AEADBadTagException.class, () -> ours.doFinal(changed), what);
                    }
                }
            }
        }
    }

    @Test
    void theJdksRulesOnNoncesAndIvs() throws Exception {
        SecretKeySpec chachaKey = new SecretKeySpec(data(32, 5), "ChaCha20");
        Cipher c = Cipher.getInstance("ChaCha20-Poly1305", p);
        // no nonce given: one drawn, which the parameters carry to SunJCE
        c.init(Cipher.ENCRYPT_MODE, chachaKey);
        byte[] sealed = c.doFinal(data(40, 6));
        assertEquals(12, c.getIV().length);
        AlgorithmParameters params = c.getParameters();
        Cipher jdk = Cipher.getInstance("ChaCha20-Poly1305", "SunJCE");
        jdk.init(Cipher.DECRYPT_MODE, chachaKey, params);
        assertArrayEquals(data(40, 6), jdk.doFinal(sealed));
        // the same key and nonce again, a decryption without a nonce, a nonce of another length, an AES key
        byte[] nonce = c.getIV();
        assertThrows(IllegalStateException.class, () -> c.doFinal(new byte[1]));
        assertThrows(InvalidKeyException.class, () -> c.init(Cipher.ENCRYPT_MODE, chachaKey, new IvParameterSpec(nonce)));
        assertThrows(InvalidKeyException.class, () -> c.init(Cipher.DECRYPT_MODE, chachaKey));
        assertThrows(InvalidAlgorithmParameterException.class,
                () -> c.init(Cipher.ENCRYPT_MODE, chachaKey, new IvParameterSpec(new byte[8])));
        assertThrows(InvalidKeyException.class,
                () -> c.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(new byte[32], "AES"), new IvParameterSpec(new byte[12])));

        // AES/GCM keeps its refusal of a repeated key and IV on the message-based path
        SecretKeySpec aes = new SecretKeySpec(data(16, 7), "AES");
        Cipher g = Cipher.getInstance("AES/GCM/NoPadding", p);
        g.init(Cipher.ENCRYPT_MODE, aes, new GCMParameterSpec(128, new byte[12]));
        g.doFinal(new byte[5]);
        assertThrows(InvalidAlgorithmParameterException.class,
                () -> g.init(Cipher.ENCRYPT_MODE, aes, new GCMParameterSpec(128, new byte[12])));
        // a shorter tag as the JDK makes it
        byte[] iv = data(12, 8);
        g.init(Cipher.ENCRYPT_MODE, aes, new GCMParameterSpec(96, iv));
        Cipher jg = Cipher.getInstance("AES/GCM/NoPadding", "SunJCE");
        jg.init(Cipher.ENCRYPT_MODE, aes, new GCMParameterSpec(96, iv));
        assertArrayEquals(jg.doFinal(data(33, 9)), g.doFinal(data(33, 9)));
    }
}

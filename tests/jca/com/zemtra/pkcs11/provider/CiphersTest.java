package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.ByteArrayOutputStream;
import java.security.Key;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import javax.crypto.Cipher;
import javax.crypto.SecretKey;
import javax.crypto.ShortBufferException;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Every cipher against SunJCE in both directions, the input fed in pieces that meet every block edge (single
 * bytes, a block less one, a block, a block and one) with empty updates between, through both update forms:
 * the bytes must be those of one call. A decryption's output comes from what the token releases, so a piece
 * that completes a block the token kept back must find room for it.
 */
class CiphersTest {
    private static final int[] PIECES = {1, 15, 16, 17};
    private static KryvelProvider p;
    private static KeyPair tokenRsa;
    private static KeyPair jdkRsa;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.shared();
        tokenRsa = rsaPair(p);
        jdkRsa = rsaPair(java.security.Security.getProvider("SunRsaSign"));
    }

    /** A 2048-bit RSA key pair of a provider. */
    static KeyPair rsaPair(java.security.Provider of) throws Exception {
        KeyPairGenerator g = KeyPairGenerator.getInstance("RSA", of);
        g.initialize(2048);
        return g.generateKeyPair();
    }

    /** Feeds all but the last piece to update, with an empty update before each; the last to doFinal. */
    static byte[] inPieces(Cipher c, byte[] in, int piece, boolean intoArrays) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int at = 0;
        while (in.length - at > piece) {
            write(out, c.update(new byte[0]));
            if (intoArrays) {
                byte[] o = new byte[c.getOutputSize(piece)];
                out.write(o, 0, c.update(in, at, piece, o, 0));
            } else {
                write(out, c.update(in, at, piece));
            }
            at += piece;
        }
        if (intoArrays) {
            byte[] o = new byte[c.getOutputSize(in.length - at)];
            out.write(o, 0, c.doFinal(in, at, in.length - at, o, 0));
        } else {
            write(out, c.doFinal(in, at, in.length - at));
        }
        return out.toByteArray();
    }

    private static void write(ByteArrayOutputStream out, byte[] b) {
        if (b != null) {
            out.write(b, 0, b.length);
        }
    }

    /** The lengths each cipher takes: around its block edges, within what the mode allows. */
    private static int[] lengths(String alg) {
        if (alg.startsWith("RSA/ECB/NoPadding")) {
            return new int[] {1, 100, 256};
        }
        if (alg.startsWith("RSA")) {
            return new int[] {0, 1, 17, 100};
        }
        if (alg.contains("/KW/")) {
            return new int[] {16, 40};
        }
        if (alg.contains("/KWP/")) {
            return new int[] {1, 17, 40};
        }
        if (alg.contains("ECB") || alg.contains("CBC/NoPadding")) {
            return new int[] {16, 32, 80};
        }
        return new int[] {0, 1, 15, 16, 17, 31, 32, 33, 100};
    }

    @ParameterizedTest
    @ValueSource(strings = {"AES/ECB/NoPadding", "AES/CBC/NoPadding", "AES/CBC/PKCS5Padding", "AES/CTR/NoPadding",
        "AES/GCM/NoPadding", "AES/KW/NoPadding", "AES/KWP/NoPadding", "RSA/ECB/PKCS1Padding", "RSA/ECB/NoPadding",
        "RSA/ECB/OAEPPadding", "RSA/ECB/OAEPWithSHA-1AndMGF1Padding"})
    void everySplitGivesTheBytesOfOneCall(String alg) throws Exception {
        if (p.getService("Cipher", alg) == null) {
            return;
        }
        boolean rsa = alg.startsWith("RSA");
        boolean randomised = rsa && !alg.contains("NoPadding");
        if (alg.contains("/KW") && !(p.token().hasFlag(keyWrap(alg), com.zemtra.pkcs11.CKF.CKF_ENCRYPT)
                && p.token().hasFlag(keyWrap(alg), com.zemtra.pkcs11.CKF.CKF_DECRYPT))) {
            return; // the token offers key wrap only for keys
        }
        SecretKey aes = new SecretKeySpec(ServicesTest.data(16), "AES");
        Key encryptKey = rsa ? jdkRsa.getPublic() : aes;
        Key jdkDecryptKey = rsa ? jdkRsa.getPrivate() : aes;
        Key ourDecryptKey = rsa ? tokenRsa.getPrivate() : aes;
        Key jdkEncryptKey = rsa ? tokenRsa.getPublic() : aes;
        for (int length : lengths(alg)) {
            byte[] plain = ServicesTest.data(length);
            if (rsa && length == 256) {
                plain[0] = 0; // below the modulus
            }
            for (int piece : PIECES) {
                for (boolean intoArrays : new boolean[] {false, true}) {
                    String what = alg + ", " + length + " bytes in pieces of " + piece + (intoArrays ? " into arrays" : "");
                    // encryption: the JDK's parameters (a fresh IV each time), our bytes
                    Cipher jdk = init(Cipher.getInstance(alg, "SunJCE"), Cipher.ENCRYPT_MODE, encryptKey, null);
                    byte[] expected = jdk.doFinal(plain);
                    byte[] ct = inPieces(init(Cipher.getInstance(alg, p), Cipher.ENCRYPT_MODE, encryptKey,
                            parameters(jdk, alg)), plain, piece, intoArrays);
                    if (randomised) {
                        Cipher back = init(Cipher.getInstance(alg, "SunJCE"), Cipher.DECRYPT_MODE, jdkDecryptKey, null);
                        assertArrayEquals(plain, back.doFinal(ct), what + ": encryption");
                    } else {
                        assertArrayEquals(expected, ct, what + ": encryption");
                    }
                    // decryption of the JDK's ciphertext
                    Cipher jenc = init(Cipher.getInstance(alg, "SunJCE"), Cipher.ENCRYPT_MODE, jdkEncryptKey, null);
                    byte[] jct = jenc.doFinal(plain);
                    byte[] got = inPieces(init(Cipher.getInstance(alg, p), Cipher.DECRYPT_MODE, ourDecryptKey,
                            parameters(jenc, alg)), jct, piece, intoArrays);
                    assertArrayEquals(rsa && alg.contains("NoPadding") ? rawPlain(plain) : plain, got,
                            what + ": decryption");
                }
            }
        }
    }

    private static Cipher init(Cipher c, int op, Key k, java.security.AlgorithmParameters params) throws Exception {
        c.init(op, k, params);
        return c;
    }

    /** The IV or OAEP parameters the JDK's cipher chose; key wrap's default IV is no parameter of ours. */
    private static java.security.AlgorithmParameters parameters(Cipher c, String alg) {
        return alg.contains("/KW") ? null : c.getParameters();
    }

    /** A raw RSA decryption gives the modulus's length, the input padded with zeros in front. */
    private static byte[] rawPlain(byte[] plain) {
        byte[] b = new byte[256];
        System.arraycopy(plain, 0, b, 256 - plain.length, plain.length);
        return b;
    }

    private static int keyWrap(String alg) {
        return alg.contains("KWP") ? com.zemtra.pkcs11.CKM.CKM_AES_KEY_WRAP_PAD : com.zemtra.pkcs11.CKM.CKM_AES_KEY_WRAP;
    }

    /** GCM's output length is exact: too little room is refused before the token sees anything. */
    @Test
    void gcmTooLittleRoomLeavesTheCipherAsItWas() throws Exception {
        if (p.getService("Cipher", "AES/GCM/NoPadding") == null) {
            return;
        }
        SecretKey k = new SecretKeySpec(ServicesTest.data(16), "AES");
        byte[] plain = ServicesTest.data(40);
        Cipher enc = Cipher.getInstance("AES/GCM/NoPadding", p);
        enc.init(Cipher.ENCRYPT_MODE, k);
        enc.updateAAD(new byte[] {7});
        enc.update(plain, 0, 10);
        assertThrows(ShortBufferException.class, () -> enc.doFinal(plain, 10, 30, new byte[55], 0));
        byte[] ct = new byte[56];
        assertEquals(56, enc.doFinal(plain, 10, 30, ct, 0));

        Cipher dec = Cipher.getInstance("AES/GCM/NoPadding", p);
        dec.init(Cipher.DECRYPT_MODE, k, enc.getParameters());
        dec.updateAAD(new byte[] {7});
        dec.update(ct, 0, 20);
        assertThrows(ShortBufferException.class, () -> dec.doFinal(ct, 20, 36, new byte[39], 0));
        byte[] out = new byte[45];
        assertEquals(40, dec.doFinal(ct, 20, 36, out, 5));
        assertArrayEquals(plain, java.util.Arrays.copyOfRange(out, 5, 45));
    }
}

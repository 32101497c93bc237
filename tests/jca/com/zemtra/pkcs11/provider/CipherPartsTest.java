package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayOutputStream;
import java.security.Key;
import java.security.KeyPair;
import java.security.Provider;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import javax.crypto.Cipher;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The streaming ciphers fed in uneven parts, and the output arrays a caller gives them, against SunJCE: the
 * bytes are those of SunJCE's one call, and an array too short for what an update gives back (or none at all)
 * is refused as SunJCE refuses it.
 */
class CipherPartsTest {
    private static final String[] STREAMING = {"AES/ECB/NoPadding", "AES/CBC/NoPadding", "AES/CBC/PKCS5Padding",
        "AES/CTR/NoPadding", "AES/GCM/NoPadding"};
    /** Lengths of successive updates, repeated until the input is spent (0 is an empty update); the rest goes to doFinal. */
    private static final int[][] SPLITS = {{16, 1}, {1, 16}, {15, 1}, {17, 0, 15}, {0, 31, 0, 1}, {1, 0, 0, 17},
        {16, 16, 1}, {33}};
    private static final SecretKeySpec AES = new SecretKeySpec(ServicesTest.data(16), "AES");
    private static KryvelProvider p;
    private static KeyPair rsa;
    private static KeyPair jdkRsa;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.shared();
        rsa = CiphersTest.rsaPair(p);
        jdkRsa = CiphersTest.rsaPair(java.security.Security.getProvider("SunRsaSign"));
    }

    private static Cipher cipher(String alg, Provider of, int op, Key k) throws Exception {
        Cipher c = of == null ? Cipher.getInstance(alg, "SunJCE") : Cipher.getInstance(alg, of);
        AlgorithmParameterSpec paramSpec = alg.contains("GCM") ? new GCMParameterSpec(128, ServicesTest.data(12))
                : alg.contains("CBC") || alg.contains("CTR") ? new IvParameterSpec(ServicesTest.data(16)) : null;
        c.init(op, k, paramSpec);
        return c;
    }

    /** Runs the split; {@code form} 0 takes update's arrays, 1 gives arrays of getOutputSize, 2 of the update's bound. */
    private static byte[] split(Cipher c, byte[] in, int[] split, int form) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int at = 0;
        for (int i = 0; in.length - at > split[i % split.length]; i++) {
            int n = split[i % split.length];
            if (form == 0) {
                byte[] b = c.update(in, at, n);
                if (b != null) {
                    out.write(b, 0, b.length);
                }
            } else {
                byte[] o = new byte[form == 1 ? c.getOutputSize(n) : c.getOutputSize(n) - c.getBlockSize()];
                out.write(o, 0, c.update(in, at, n, o, 0));
            }
            at += n;
        }
        byte[] o = new byte[c.getOutputSize(in.length - at)];
        out.write(o, 0, c.doFinal(in, at, in.length - at, o, 0));
        return out.toByteArray();
    }

    @Test
    void everySplitGivesSunJcesBytes() throws Exception {
        for (String alg : STREAMING) {
            boolean whole = alg.contains("ECB") || alg.contains("CBC/NoPadding");
            for (int length : whole ? new int[] {48, 80} : new int[] {0, 31, 32, 33, 81}) {
                byte[] plain = ServicesTest.data(length);
                byte[] ct = cipher(alg, null, Cipher.ENCRYPT_MODE, AES).doFinal(plain);
                for (int[] s : SPLITS) {
                    for (int form = 0; form < (alg.contains("GCM") ? 2 : 3); form++) {
                        String what = alg + ", " + length + " bytes in parts " + Arrays.toString(s) + ", form " + form;
                        assertArrayEquals(ct, split(cipher(alg, p, Cipher.ENCRYPT_MODE, AES), plain, s, form),
                                what + ": encryption");
                        assertArrayEquals(plain, split(cipher(alg, p, Cipher.DECRYPT_MODE, AES), ct, s, form),
                                what + ": decryption");
                    }
                }
            }
        }
    }

    /** What an update of 16 bytes after one byte answers with output room of {@code room} (-1: no array). */
    private static String update(String alg, Provider of, int op, int room) {
        try {
            KeyPair pair = of == null ? jdkRsa : rsa;
            Key k = !alg.startsWith("RSA") ? AES : op == Cipher.ENCRYPT_MODE ? pair.getPublic() : pair.getPrivate();
            Cipher c = cipher(alg, of, op, k);
            byte[] in = ServicesTest.data(17);
            c.update(in, 0, 1);
            try {
                return "returns " + c.update(in, 1, 16, room < 0 ? null : new byte[room], 0);
            } finally {
                try {
                    c.doFinal(new byte[c.getOutputSize(0) + 32], 0); // the operation ends either way
                } catch (Exception e) {
                    // the bytes were no whole ciphertext
                }
            }
        } catch (Exception | Error e) {
            return e.getClass().getName();
        }
    }

    @Test
    void shortOrMissingOutputIsRefusedAsSunJceRefusesIt() throws Exception {
        for (String alg : new String[] {"AES/ECB/NoPadding", "AES/CBC/NoPadding", "AES/CBC/PKCS5Padding",
            "AES/CTR/NoPadding", "AES/GCM/NoPadding", "RSA/ECB/PKCS1Padding"}) {
            for (int op : new int[] {Cipher.ENCRYPT_MODE, Cipher.DECRYPT_MODE}) {
                for (int room : new int[] {-1, 0, 15, 16}) {
                    String what = alg + (op == Cipher.ENCRYPT_MODE ? " encryption" : " decryption") + ", room " + room;
                    String jdk = update(alg, null, op, room);
                    if (jdk.equals(NullPointerException.class.getName())) {
                        jdk = update(alg, null, op, 0); // SunJCE's GCM reads a missing array; it is no room
                    }
                    if (alg.equals("AES/CBC/PKCS5Padding") && op == Cipher.DECRYPT_MODE && room >= 0) {
                        // SunJCE holds back a block longer than the token: the token gives back the first one now
                        jdk = room < 16 ? "javax.crypto.ShortBufferException" : "returns 16";
                    }
                    String ours = update(alg, p, op, room);
                    if (alg.contains("GCM") && ours.startsWith("returns")) {
                        // all of GCM comes out of doFinal here; SunJCE's encryption gives the blocks earlier
                        jdk = jdk.replaceAll("returns [0-9]+", "returns 0");
                    }
                    assertEquals(jdk, ours, what);
                }
            }
        }
    }
}

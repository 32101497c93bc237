package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import java.math.BigInteger;
import java.security.KeyPair;
import java.security.interfaces.RSAPublicKey;
import java.util.Arrays;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * RSA encryption's input limits as SunJCE draws them, and decryptions of crafted blocks: whatever is wrong
 * with a block of the modulus's length, a padded decryption says BadPaddingException and nothing else (the
 * answer may not tell one fault from another).
 */
class RsaCipherTest {
    private static final int K = 256;
    private static KryvelProvider p;
    private static KeyPair rsa;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.shared();
        rsa = CiphersTest.rsaPair(p);
    }

    private static String encrypt(String alg, java.security.Provider of, byte[] in) {
        try {
            Cipher c = of == null ? Cipher.getInstance(alg, "SunJCE") : Cipher.getInstance(alg, of);
            c.init(Cipher.ENCRYPT_MODE, rsa.getPublic());
            return "ok " + c.doFinal(in).length;
        } catch (Exception e) {
            return e.getClass().getName();
        }
    }

    @Test
    void tooLongAnInputIsRefusedAsSunJceRefusesIt() throws Exception {
        String[] algs = {"RSA/ECB/PKCS1Padding", "RSA/ECB/OAEPPadding", "RSA/ECB/OAEPWithSHA-1AndMGF1Padding",
            "RSA/ECB/OAEPWithSHA-256AndMGF1Padding", "RSA/ECB/NoPadding"};
        int[] limits = {K - 11, K - 42, K - 42, K - 66, K};
        byte[] aboveModulus = new byte[K];
        Arrays.fill(aboveModulus, (byte) 0xff);
        for (int i = 0; i < algs.length; i++) {
            if (p.getService("Cipher", algs[i]) == null || encrypt(algs[i], p, new byte[1]).startsWith("java")) {
                continue; // SoftHSM2 hashes OAEP with SHA-1 only
            }
            for (int length : new int[] {limits[i] - 1, limits[i], limits[i] + 1, K, K + 1, 2 * K}) {
                byte[] in = ServicesTest.data(length);
                if (length > 0) {
                    in[0] = 0; // the raw cipher's block stays below the modulus
                }
                assertEquals(encrypt(algs[i], null, in), encrypt(algs[i], p, in), algs[i] + ", " + length + " bytes");
            }
            assertEquals(encrypt(algs[i], null, aboveModulus), encrypt(algs[i], p, aboveModulus),
                    algs[i] + ", the modulus's length above the modulus");
        }
    }

    /** The raw RSA of a block: a ciphertext whose decryption is exactly that block. */
    private static byte[] raw(byte[] block) throws Exception {
        Cipher c = Cipher.getInstance("RSA/ECB/NoPadding", "SunJCE");
        c.init(Cipher.ENCRYPT_MODE, rsa.getPublic());
        return c.doFinal(block);
    }

    private static byte[] block(int... head) {
        byte[] b = ServicesTest.data(K);
        for (int i = 0; i < b.length; i++) {
            b[i] = b[i] == 0 ? 1 : b[i]; // no zero byte unless placed
        }
        for (int i = 0; i < head.length; i++) {
            b[i] = (byte) head[i];
        }
        return b;
    }

    @Test
    void everyBadBlockIsBadPadding() throws Exception {
        BigInteger n = ((RSAPublicKey) rsa.getPublic()).getModulus();
        byte[] noSeparator = block(0, 2);
        byte[] shortPadding = block(0, 2, 1, 2, 3, 4, 5, 6, 7, 0);
        byte[] typeOne = block(0, 1);
        Arrays.fill(typeOne, 2, 200, (byte) 0xff);
        typeOne[200] = 0;
        byte[] leadingByte = block(1, 2);
        byte[] aboveModulus = new byte[K];
        Arrays.fill(aboveModulus, (byte) 0xff);
        byte[][] ciphertexts = {raw(noSeparator), raw(shortPadding), raw(typeOne), raw(leadingByte), raw(block(0, 0)),
            new byte[K], aboveModulus, n.toByteArray().length == K ? n.toByteArray() : Arrays.copyOfRange(n.toByteArray(), 1, K + 1)};
        Cipher rawCipher = Cipher.getInstance("RSA/ECB/NoPadding", p);
        rawCipher.init(Cipher.DECRYPT_MODE, rsa.getPrivate());
        assertThrows(BadPaddingException.class, () -> rawCipher.doFinal(aboveModulus), "raw, above the modulus");
        for (String alg : new String[] {"RSA/ECB/PKCS1Padding", "RSA/ECB/OAEPPadding"}) {
            for (int i = 0; i < ciphertexts.length; i++) {
                Cipher c = Cipher.getInstance(alg, p);
                c.init(Cipher.DECRYPT_MODE, rsa.getPrivate());
                byte[] ct = ciphertexts[i];
                assertThrows(BadPaddingException.class, () -> c.doFinal(ct), alg + ", block " + i);
                // the cipher is ready for the next decryption
                Cipher enc = Cipher.getInstance(alg, "SunJCE");
                enc.init(Cipher.ENCRYPT_MODE, rsa.getPublic());
                assertEquals(48, c.doFinal(enc.doFinal(new byte[48])).length, alg + ", after block " + i);
            }
        }
    }

    /** A block's decryption fails as bad padding whatever the token answers, unless the session or key is gone. */
    @ParameterizedTest
    @CsvSource({
        "CKR_ENCRYPTED_DATA_INVALID, javax.crypto.BadPaddingException",
        "CKR_ENCRYPTED_DATA_LEN_RANGE, javax.crypto.BadPaddingException",
        "CKR_DATA_INVALID, javax.crypto.BadPaddingException",
        "CKR_DATA_LEN_RANGE, javax.crypto.BadPaddingException",
        "CKR_GENERAL_ERROR, javax.crypto.BadPaddingException",
        "CKR_FUNCTION_FAILED, javax.crypto.BadPaddingException",
        "CKR_DEVICE_ERROR, javax.crypto.BadPaddingException",
        "CKR_SESSION_HANDLE_INVALID, java.security.ProviderException",
        "CKR_OBJECT_HANDLE_INVALID, java.security.ProviderException",
    })
    void everyAnswerToABlockIsBadPadding(String code, Class<?> expected) throws Exception {
        PKCS11Exception e = new PKCS11Exception(CKR.class.getField(code).getInt(null));
        Exception x = Errors.translate(e, Errors.Stage.PADDED_BLOCK);
        assertEquals(expected, x.getClass(), code);
        assertSame(e, x.getCause(), code);
    }
}

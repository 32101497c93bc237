package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKG;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKZ;
import com.zemtra.pkcs11.CK_AES_CBC_ENCRYPT_DATA_PARAMS;
import com.zemtra.pkcs11.CK_AES_CTR_PARAMS;
import com.zemtra.pkcs11.CK_GCM_PARAMS;
import com.zemtra.pkcs11.CK_KEY_DERIVATION_STRING_DATA;
import com.zemtra.pkcs11.CK_RSA_PKCS_OAEP_PARAMS;
import com.zemtra.pkcs11.CK_RSA_PKCS_PSS_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.PublicKey;
import java.security.Signature;
import java.security.interfaces.RSAPublicKey;
import java.security.spec.MGF1ParameterSpec;
import java.security.spec.PSSParameterSpec;
import java.security.spec.RSAPublicKeySpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.Arrays;
import javax.crypto.Cipher;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.OAEPParameterSpec;
import javax.crypto.spec.PSource;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The newer mechanisms on SoftHSM2 through the Java classes (GCM, CTR, PSS, OAEP, Ed25519, derivation by
 * encryption, AES key wrap), every result checked by the JDK's own crypto with the same key material.
 */
class NewerMechanismsTest {
    private static final byte[] AES_KEY = bytes(16, 0x31);
    private static final byte[] MESSAGE =
            "the newer mechanisms, checked by the JDK".getBytes(StandardCharsets.US_ASCII);

    private static NativePKCS11 module;
    private static NativePKCS11Session session;
    private static NativePKCS11Object aes;
    private static PKCS11Object rsaPublic;
    private static PKCS11Object rsaPrivate;

    @BeforeAll
    static void setUp() throws Exception {
        module = Token.openModule();
        session = Token.slot(module).openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null);
        Token.login(session);
        aes = secretKey(AES_KEY, CKA.CKA_ENCRYPT, CKA.CKA_DECRYPT, CKA.CKA_DERIVE, CKA.CKA_WRAP);
        PKCS11Object[] pair = session.generateKeyPair(CKM.CKM_RSA_PKCS_KEY_PAIR_GEN, null,
                new int[] {CKA.CKA_TOKEN, CKA.CKA_MODULUS_BITS, CKA.CKA_PUBLIC_EXPONENT, CKA.CKA_VERIFY,
                    CKA.CKA_ENCRYPT},
                new Object[] {false, 2048, BigInteger.valueOf(65537), true, true},
                new int[] {CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_SIGN, CKA.CKA_DECRYPT},
                new Object[] {false, true, true, true});
        rsaPublic = pair[0];
        rsaPrivate = pair[1];
    }

    @AfterAll
    static void tearDown() throws PKCS11Exception {
        if (module != null) {
            module.libFinalize();
        }
    }

    private static byte[] bytes(int n, int first) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) {
            b[i] = (byte) (first + i);
        }
        return b;
    }

    /** A session AES key of the given value, with the given usage attributes set. */
    private static NativePKCS11Object secretKey(byte[] value, int... usages) throws PKCS11Exception {
        int[] types = new int[5 + usages.length];
        Object[] values = new Object[types.length];
        int[] fixed = {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_VALUE, CKA.CKA_EXTRACTABLE};
        Object[] fixedValues = {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, value, true};
        System.arraycopy(fixed, 0, types, 0, fixed.length);
        System.arraycopy(fixedValues, 0, values, 0, fixed.length);
        for (int i = 0; i < usages.length; i++) {
            types[fixed.length + i] = usages[i];
            values[fixed.length + i] = true;
        }
        return session.createObject(types, values);
    }

    /** Runs a single-part encryption or decryption on the token. */
    private static byte[] token(boolean encrypt, int mechanism, Object parameter, PKCS11Object key, byte[] in)
            throws PKCS11Exception {
        byte[] out = new byte[in.length + 512];
        int n;
        if (encrypt) {
            session.encryptInit(mechanism, parameter, key);
            n = session.encrypt(in, 0, in.length, out, 0);
        } else {
            session.decryptInit(mechanism, parameter, key);
            n = session.decrypt(in, 0, in.length, out, 0);
        }
        return Arrays.copyOf(out, n);
    }

    private static SecretKeySpec jdkAes() {
        return new SecretKeySpec(AES_KEY, "AES");
    }

    private static PublicKey jdkRsaPublic(PKCS11Object key) throws Exception {
        BigInteger n = new BigInteger(1, session.getByteArrayAttributeValue(key, CKA.CKA_MODULUS));
        BigInteger e = new BigInteger(1, session.getByteArrayAttributeValue(key, CKA.CKA_PUBLIC_EXPONENT));
        return KeyFactory.getInstance("RSA").generatePublic(new RSAPublicKeySpec(n, e));
    }

    /** A JDK key pair whose public half is imported into the token. */
    private static KeyPair jdkPairWithTokenPublic(PKCS11Object[] tokenPublic) throws Exception {
        KeyPairGenerator g = KeyPairGenerator.getInstance("RSA");
        g.initialize(2048);
        KeyPair pair = g.generateKeyPair();
        RSAPublicKey pub = (RSAPublicKey) pair.getPublic();
        tokenPublic[0] = session.createObject(
                new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_MODULUS, CKA.CKA_PUBLIC_EXPONENT,
                    CKA.CKA_VERIFY, CKA.CKA_ENCRYPT},
                new Object[] {CKO.CKO_PUBLIC_KEY, CKK.CKK_RSA, false, pub.getModulus(), pub.getPublicExponent(),
                    true, true});
        return pair;
    }

    @Test
    void aesGcmBothWaysWithAndWithoutAad() throws Exception {
        for (byte[] iv : new byte[][] {bytes(12, 0x50), bytes(16, 0x60)}) {
            for (byte[] aad : new byte[][] {null, bytes(20, 0x70)}) {
                String what = iv.length + "-byte IV, " + (aad == null ? "no AAD" : "AAD");
                Cipher jdk = Cipher.getInstance("AES/GCM/NoPadding");
                jdk.init(Cipher.ENCRYPT_MODE, jdkAes(), new GCMParameterSpec(128, iv));
                if (aad != null) {
                    jdk.updateAAD(aad);
                }
                byte[] expected = jdk.doFinal(MESSAGE);
                CK_GCM_PARAMS params = new CK_GCM_PARAMS(iv, 8 * iv.length, aad, 128);

                assertArrayEquals(expected, token(true, CKM.CKM_AES_GCM, params, aes, MESSAGE), what);
                assertArrayEquals(MESSAGE, token(false, CKM.CKM_AES_GCM, params, aes, expected), what);

                byte[] forged = expected.clone();
                forged[forged.length - 1] ^= 1;  // a bit of the tag
                assertThrows(PKCS11Exception.class, () -> token(false, CKM.CKM_AES_GCM, params, aes, forged), what);
            }
        }
    }

    @Test
    void aesCtrBothWays() throws Exception {
        byte[] counter = bytes(16, 0xF0);  // the low bytes roll over within the message
        Cipher jdk = Cipher.getInstance("AES/CTR/NoPadding");
        jdk.init(Cipher.ENCRYPT_MODE, jdkAes(), new IvParameterSpec(counter));
        byte[] expected = jdk.doFinal(MESSAGE);
        CK_AES_CTR_PARAMS params = new CK_AES_CTR_PARAMS(128, counter);
        assertArrayEquals(expected, token(true, CKM.CKM_AES_CTR, params, aes, MESSAGE));
        assertArrayEquals(MESSAGE, token(false, CKM.CKM_AES_CTR, params, aes, expected));
    }

    @Test
    void rsaPssSignedByTheTokenAndByTheJdk() throws Exception {
        PSSParameterSpec paramSpec = new PSSParameterSpec("SHA-256", "MGF1", MGF1ParameterSpec.SHA256, 32, 1);
        CK_RSA_PKCS_PSS_PARAMS params = new CK_RSA_PKCS_PSS_PARAMS(CKM.CKM_SHA256, CKG.CKG_MGF1_SHA256, 32);
        Signature verifier = Signature.getInstance("RSASSA-PSS");
        verifier.setParameter(paramSpec);
        verifier.initVerify(jdkRsaPublic(rsaPublic));

        // The hash-and-sign mechanism over the message, and the plain one over its digest.
        byte[] digest = MessageDigest.getInstance("SHA-256").digest(MESSAGE);
        Object[][] cases = {{CKM.CKM_SHA256_RSA_PKCS_PSS, MESSAGE}, {CKM.CKM_RSA_PKCS_PSS, digest}};
        for (Object[] c : cases) {
            byte[] input = (byte[]) c[1];
            session.signInit((Integer) c[0], params, rsaPrivate);
            byte[] sig = new byte[256];
            assertEquals(256, session.sign(input, 0, input.length, sig, 0));
            verifier.update(MESSAGE);
            assertTrue(verifier.verify(sig), CKM.name((Integer) c[0]));
        }

        PKCS11Object[] imported = new PKCS11Object[1];
        KeyPair jdkPair = jdkPairWithTokenPublic(imported);
        Signature signer = Signature.getInstance("RSASSA-PSS");
        signer.setParameter(paramSpec);
        signer.initSign(jdkPair.getPrivate());
        signer.update(MESSAGE);
        byte[] sig = signer.sign();
        session.verifyInit(CKM.CKM_SHA256_RSA_PKCS_PSS, params, imported[0]);
        assertTrue(session.verify(MESSAGE, 0, MESSAGE.length, sig, 0, sig.length));
        sig[7] ^= 0x10;
        session.verifyInit(CKM.CKM_SHA256_RSA_PKCS_PSS, params, imported[0]);
        assertFalse(session.verify(MESSAGE, 0, MESSAGE.length, sig, 0, sig.length));
    }

    /** SoftHSM2 takes OAEP with SHA-1, MGF1-SHA1 and no label only. */
    @Test
    void rsaOaepBothWays() throws Exception {
        OAEPParameterSpec paramSpec = new OAEPParameterSpec("SHA-1", "MGF1", MGF1ParameterSpec.SHA1,
                PSource.PSpecified.DEFAULT);
        CK_RSA_PKCS_OAEP_PARAMS params =
                new CK_RSA_PKCS_OAEP_PARAMS(CKM.CKM_SHA_1, CKG.CKG_MGF1_SHA1, CKZ.CKZ_DATA_SPECIFIED, null);

        Cipher jdkEncrypt = Cipher.getInstance("RSA/ECB/OAEPPadding");
        jdkEncrypt.init(Cipher.ENCRYPT_MODE, jdkRsaPublic(rsaPublic), paramSpec);
        byte[] byJdk = jdkEncrypt.doFinal(MESSAGE);
        assertArrayEquals(MESSAGE, token(false, CKM.CKM_RSA_PKCS_OAEP, params, rsaPrivate, byJdk));

        PKCS11Object[] imported = new PKCS11Object[1];
        KeyPair jdkPair = jdkPairWithTokenPublic(imported);
        byte[] byToken = token(true, CKM.CKM_RSA_PKCS_OAEP, params, imported[0], MESSAGE);
        Cipher jdkDecrypt = Cipher.getInstance("RSA/ECB/OAEPPadding");
        jdkDecrypt.init(Cipher.DECRYPT_MODE, jdkPair.getPrivate(), paramSpec);
        assertArrayEquals(MESSAGE, jdkDecrypt.doFinal(byToken));
    }

    @Test
    void ed25519SignedByTheTokenVerifiedByTheJdk() throws Exception {
        byte[] ed25519 = {0x06, 0x03, 0x2B, 0x65, 0x70};  // the OID 1.3.101.112
        PKCS11Object[] pair = session.generateKeyPair(CKM.CKM_EC_EDWARDS_KEY_PAIR_GEN, null,
                new int[] {CKA.CKA_TOKEN, CKA.CKA_EC_PARAMS, CKA.CKA_VERIFY},
                new Object[] {false, ed25519, true},
                new int[] {CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_SIGN},
                new Object[] {false, true, true});
        assertEquals(CKK.CKK_EC_EDWARDS, session.getIntAttributeValue(pair[1], CKA.CKA_KEY_TYPE));

        session.signInit(CKM.CKM_EDDSA, null, pair[1]);
        byte[] sig = new byte[64];
        assertEquals(64, session.sign(MESSAGE, 0, MESSAGE.length, sig, 0));

        // CKA_EC_POINT is the 32-byte key in an OCTET STRING: 04 20 ...
        byte[] point = session.getByteArrayAttributeValue(pair[0], CKA.CKA_EC_POINT);
        assertEquals(34, point.length);
        assertEquals(0x04, point[0]);
        assertEquals(0x20, point[1]);
        byte[] spki = new byte[44];
        byte[] prefix = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};
        System.arraycopy(prefix, 0, spki, 0, prefix.length);
        System.arraycopy(point, 2, spki, prefix.length, 32);
        PublicKey jdkKey = KeyFactory.getInstance("Ed25519").generatePublic(new X509EncodedKeySpec(spki));
        Signature v = Signature.getInstance("Ed25519");
        v.initVerify(jdkKey);
        v.update(MESSAGE);
        assertTrue(v.verify(sig));
    }

    /** The derived key's value equals the JDK's encryption of the data under the base key. */
    @Test
    void aesDerivationByEncryption() throws Exception {
        byte[] data = bytes(32, 0x80);
        byte[] iv = bytes(16, 0x90);
        Cipher ecb = Cipher.getInstance("AES/ECB/NoPadding");
        ecb.init(Cipher.ENCRYPT_MODE, jdkAes());
        Cipher cbc = Cipher.getInstance("AES/CBC/NoPadding");
        cbc.init(Cipher.ENCRYPT_MODE, jdkAes(), new IvParameterSpec(iv));
        Object[][] cases = {
            {CKM.CKM_AES_ECB_ENCRYPT_DATA, new CK_KEY_DERIVATION_STRING_DATA(data), ecb.doFinal(data)},
            {CKM.CKM_AES_CBC_ENCRYPT_DATA, new CK_AES_CBC_ENCRYPT_DATA_PARAMS(iv, data), cbc.doFinal(data)},
        };
        for (Object[] c : cases) {
            NativePKCS11Object derived = session.deriveKey((Integer) c[0], c[1], aes,
                    new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_VALUE_LEN,
                        CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE},
                    new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_GENERIC_SECRET, false, 32, false, true});
            assertArrayEquals((byte[]) c[2], session.getByteArrayAttributeValue(derived, CKA.CKA_VALUE),
                    CKM.name((Integer) c[0]));
        }
    }

    /** No parameter: the default initial value, as the JDK's AESWrap uses. */
    @Test
    void aesKeyWrapWithoutParameter() throws Exception {
        byte[] value = bytes(32, 0xA0);
        NativePKCS11Object wrapped = secretKey(value);
        byte[] out = new byte[64];
        int n = session.wrapKey(CKM.CKM_AES_KEY_WRAP, null, aes, wrapped, out, 0);
        Cipher jdk = Cipher.getInstance("AESWrap");
        jdk.init(Cipher.WRAP_MODE, jdkAes());
        assertArrayEquals(jdk.wrap(new SecretKeySpec(value, "AES")), Arrays.copyOf(out, n));
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.ByteArrayOutputStream;
import java.security.AlgorithmParameters;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyPair;
import java.security.KeyFactory;
import java.security.KeyPairGenerator;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.Provider;
import java.security.Security;
import java.security.Signature;
import java.security.spec.MGF1ParameterSpec;
import java.security.spec.PSSParameterSpec;
import java.security.spec.RSAKeyGenParameterSpec;
import java.security.MessageDigest;
import java.security.interfaces.DSAKey;
import java.security.interfaces.DSAParams;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.DSAParameterSpec;
import java.security.spec.DSAPrivateKeySpec;
import java.security.spec.DSAPublicKeySpec;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.ECParameterSpec;
import java.util.Random;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.KeyGenerator;
import javax.crypto.Mac;
import javax.crypto.SecretKey;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The services a user of the JDK's PKCS#11 provider expects beyond the first set, each against the JDK's
 * software providers with the same key material, both ways, with the input given in random parts.
 */
class DropInServicesTest {
    private static KryvelProvider p;
    private static final Random RANDOM = new Random(19);

    private static KeyPair tokenRsa;
    private static KeyPair tokenEc;
    private static KeyPair jdkRsa;
    private static KeyPair jdkEc;
    private static KeyPair tokenDsa;
    private static KeyPair jdkDsa;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.shared();
        tokenRsa = pair("RSA", p, new RSAKeyGenParameterSpec(2048, RSAKeyGenParameterSpec.F4));
        tokenEc = pair("EC", p, new ECGenParameterSpec("secp256r1"));
        jdkRsa = pair("RSA", Security.getProvider("SunRsaSign"), new RSAKeyGenParameterSpec(2048,
                RSAKeyGenParameterSpec.F4));
        jdkEc = pair("EC", Security.getProvider("SunEC"), new ECGenParameterSpec("secp384r1"));
        KeyPairGenerator dsa = KeyPairGenerator.getInstance("DSA", p);
        tokenDsa = dsa.generateKeyPair();
        KeyPairGenerator jd = KeyPairGenerator.getInstance("DSA", "SUN");
        jd.initialize(1024); // SoftHSM2's DSA goes up to 1024 bits
        jdkDsa = jd.generateKeyPair();
    }

    static KeyPair pair(String alg, Provider provider, AlgorithmParameterSpec paramSpec) throws Exception {
        KeyPairGenerator g = KeyPairGenerator.getInstance(alg, provider);
        g.initialize(paramSpec);
        return g.generateKeyPair();
    }

    static byte[] data(int n) {
        byte[] b = new byte[n];
        RANDOM.nextBytes(b);
        return b;
    }

    /** A call given a part of the input; what it gives back, if anything. */
    interface Part {
        byte[] take(byte[] b, int off, int len) throws Exception;
    }

    /** The input in random parts, empty ones among them: each part to update, the rest to the last call. */
    static byte[] split(byte[] in, Part update, Part last) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int off = 0;
        while (off < in.length && RANDOM.nextInt(4) != 0) {
            int n = Math.min(in.length - off, RANDOM.nextInt(3) == 0 ? 0 : 1 + RANDOM.nextInt(40));
            byte[] r = update.take(in, off, n);
            if (r != null) {
                out.writeBytes(r);
            }
            off += n;
        }
        byte[] r = last.take(in, off, in.length - off);
        if (r != null) {
            out.writeBytes(r);
        }
        return out.toByteArray();
    }

    static byte[] run(Cipher c, byte[] in) throws Exception {
        return split(in, c::update, c::doFinal);
    }

    static Cipher cipher(String alg, String provider, int op, Key k, AlgorithmParameterSpec paramSpec) throws Exception {
        Cipher c = provider == null ? Cipher.getInstance(alg, p) : Cipher.getInstance(alg, provider);
        c.init(op, k, paramSpec);
        return c;
    }

    /** Encrypts here and decrypts with the JDK's, and the reverse, for every length. */
    static void bothWays(String ours, String theirs, Key k, AlgorithmParameterSpec paramSpec, int... lengths)
            throws Exception {
        for (int n : lengths) {
            byte[] plain = data(n);
            byte[] jdk = cipher(theirs, "SunJCE", Cipher.ENCRYPT_MODE, k, paramSpec).doFinal(plain);
            assertArrayEquals(jdk, run(cipher(ours, null, Cipher.ENCRYPT_MODE, k, paramSpec), plain), ours + " of " + n);
            assertArrayEquals(plain, run(cipher(ours, null, Cipher.DECRYPT_MODE, k, paramSpec), jdk), ours + " of " + n);
            assertArrayEquals(plain, cipher(theirs, "SunJCE", Cipher.DECRYPT_MODE, k, paramSpec).doFinal(
                    run(cipher(ours, null, Cipher.ENCRYPT_MODE, k, paramSpec), plain)), ours + " of " + n);
        }
    }

    @Test
    void md5AndHmacMd5MatchTheJdk() throws Exception {
        for (int n : new int[] {0, 1, 64, 1000, 100_000}) {
            byte[] d = data(n);
            MessageDigest md = MessageDigest.getInstance("MD5", p);
            byte[] ours = split(d, (b, off, len) -> {
                md.update(b, off, len);
                return null;
            }, (b, off, len) -> {
                md.update(b, off, len);
                return md.digest();
            });
            assertArrayEquals(MessageDigest.getInstance("MD5", "SUN").digest(d), ours, "MD5 of " + n);
            SecretKey k = new SecretKeySpec(data(16), "HmacMD5");
            Mac m = Mac.getInstance("HmacMD5", p);
            m.init(k);
            byte[] mac = split(d, (b, off, len) -> {
                m.update(b, off, len);
                return null;
            }, (b, off, len) -> {
                m.update(b, off, len);
                return m.doFinal();
            });
            Mac j = Mac.getInstance("HmacMD5", "SunJCE");
            j.init(k);
            assertArrayEquals(j.doFinal(d), mac, "HmacMD5 of " + n);
        }
        Mac m = Mac.getInstance("HmacMD5", p);
        m.init(KeyGenerator.getInstance("HmacMD5", p).generateKey());
        assertEquals(16, m.doFinal(new byte[3]).length);
    }

    @ParameterizedTest
    @CsvSource({"HmacMD5, 128", "HmacSHA512/224, 224", "HmacSHA512/256, 256", "HmacSHA3-224, 224",
        "HmacSHA3-256, 256", "HmacSHA3-384, 384", "HmacSHA3-512, 512", "1.2.840.113549.2.12, 224",
        "2.16.840.1.101.3.4.2.16, 512"})
    void secretKeyGeneratorsMakeSensitiveKeysOfTheHashsLength(String alg, int bits) throws Exception {
        KeyGenerator g = KeyGenerator.getInstance(alg, p);
        SecretKey k = g.generateKey();
        assertEquals(KeyGenerator.getInstance(alg, "SunJCE").getAlgorithm(), g.getAlgorithm());
        assertNull(k.getEncoded(), "generated keys are sensitive");
        assertEquals(bits, ((P11Key) k).bits);
        g.init(40 * 8);
        assertEquals(320, ((P11Key) g.generateKey()).bits);
    }

    @ParameterizedTest
    @ValueSource(strings = {"AES/ECB/PKCS5Padding", "AES"})
    void aesEcbWithPaddingMatchesSunJce(String alg) throws Exception {
        for (int size : new int[] {16, 24, 32}) {
            SecretKey k = new SecretKeySpec(data(size), "AES");
            bothWays(alg, "AES/ECB/PKCS5Padding", k, null, 0, 1, 15, 16, 17, 31, 32, 33, 1000);
            // a last block padded wrongly, a length no multiple of the block
            Cipher d = cipher(alg, null, Cipher.DECRYPT_MODE, k, null);
            Cipher e = Cipher.getInstance("AES/ECB/NoPadding", "SunJCE");
            e.init(Cipher.ENCRYPT_MODE, k);
            byte[] bad = e.doFinal(new byte[32]);
            assertThrows(BadPaddingException.class, () -> d.doFinal(bad));
            assertThrows(IllegalBlockSizeException.class, () -> d.doFinal(new byte[17]));
            // after a failure the cipher starts over, as SunJCE's does
            byte[] good = cipher(alg, "SunJCE", Cipher.ENCRYPT_MODE, k, null).doFinal(new byte[5]);
            assertArrayEquals(new byte[5], d.doFinal(good));
        }
    }

    @ParameterizedTest
    @CsvSource({"128, ECB", "128, CBC", "128, GCM", "192, ECB", "192, CBC", "192, GCM", "256, ECB", "256, CBC",
        "256, GCM"})
    void aesOfOneKeySizeMatchesSunJceAndRefusesTheOthers(int bits, String mode) throws Exception {
        String alg = "AES_" + bits + "/" + mode + "/NoPadding";
        AlgorithmParameterSpec paramSpec = mode.equals("ECB") ? null
                : mode.equals("CBC") ? new IvParameterSpec(data(16)) : new GCMParameterSpec(128, data(12));
        SecretKey k = new SecretKeySpec(data(bits / 8), "AES");
        if (mode.equals("GCM")) {
            // GCM cannot take an IV twice for encryption; one each way
            byte[] plain = data(77);
            byte[] jdk = cipher("AES/GCM/NoPadding", "SunJCE", Cipher.ENCRYPT_MODE, k, paramSpec).doFinal(plain);
            assertArrayEquals(plain, run(cipher(alg, null, Cipher.DECRYPT_MODE, k, paramSpec), jdk));
            GCMParameterSpec other = new GCMParameterSpec(128, data(12));
            byte[] ours = run(cipher(alg, null, Cipher.ENCRYPT_MODE, k, other), plain);
            assertArrayEquals(plain, cipher("AES/GCM/NoPadding", "SunJCE", Cipher.DECRYPT_MODE, k, other)
                    .doFinal(ours));
        } else {
            bothWays(alg, "AES/" + mode + "/NoPadding", k, paramSpec, 0, 16, 48, 1024);
        }
        Cipher byOid = Cipher.getInstance(Cipher.getInstance(alg, p).getProvider().getService("Cipher", alg)
                .getAlgorithm(), p);
        assertEquals(alg, byOid.getAlgorithm());
        for (int other : new int[] {128, 192, 256}) {
            if (other != bits) {
                Cipher c = Cipher.getInstance(alg, p);
                SecretKey wrong = new SecretKeySpec(data(other / 8), "AES");
                assertThrows(InvalidKeyException.class, () -> c.init(Cipher.ENCRYPT_MODE, wrong, paramSpec), alg);
                SecretKey generated = keyOf(other);
                assertThrows(InvalidKeyException.class, () -> c.init(Cipher.ENCRYPT_MODE, generated, paramSpec), alg);
            }
        }
    }

    private static SecretKey keyOf(int bits) throws Exception {
        KeyGenerator g = KeyGenerator.getInstance("AES", p);
        g.init(bits);
        return g.generateKey();
    }

    @Test
    void aesOfOneKeySizeAnswersToItsObjectIdentifier() throws Exception {
        SecretKey k = new SecretKeySpec(data(32), "AES");
        Cipher c = Cipher.getInstance("2.16.840.1.101.3.4.1.42", p);
        c.init(Cipher.ENCRYPT_MODE, k, new IvParameterSpec(new byte[16]));
        Cipher j = Cipher.getInstance("AES/CBC/NoPadding", "SunJCE");
        j.init(Cipher.ENCRYPT_MODE, k, new IvParameterSpec(new byte[16]));
        assertArrayEquals(j.doFinal(new byte[32]), c.doFinal(new byte[32]));
    }

    @ParameterizedTest
    @ValueSource(strings = {"secp256r1", "secp384r1", "secp521r1"})
    void ecParametersEncodeAsSunEcs(String curve) throws Exception {
        for (String name : new String[] {"EC", "EllipticCurve", "1.2.840.10045.2.1"}) {
            AlgorithmParameters ours = AlgorithmParameters.getInstance(name, p);
            ours.init(new ECGenParameterSpec(curve));
            AlgorithmParameters jdk = AlgorithmParameters.getInstance("EC", "SunEC");
            jdk.init(new ECGenParameterSpec(curve));
            assertArrayEquals(jdk.getEncoded(), ours.getEncoded(), curve);
            AlgorithmParameters read = AlgorithmParameters.getInstance(name, p);
            read.init(jdk.getEncoded());
            assertEquals(jdk.getParameterSpec(ECParameterSpec.class).toString(),
                    read.getParameterSpec(ECParameterSpec.class).toString());
            assertEquals(jdk.getParameterSpec(ECGenParameterSpec.class).getName(),
                    read.getParameterSpec(ECGenParameterSpec.class).getName());
        }
    }

    @Test
    void gcmParametersEncodeAsSunJces() throws Exception {
        for (int tag : new int[] {96, 128}) {
            GCMParameterSpec paramSpec = new GCMParameterSpec(tag, data(12));
            AlgorithmParameters ours = AlgorithmParameters.getInstance("GCM", p);
            ours.init(paramSpec);
            AlgorithmParameters jdk = AlgorithmParameters.getInstance("GCM", "SunJCE");
            jdk.init(paramSpec);
            assertArrayEquals(jdk.getEncoded(), ours.getEncoded());
            AlgorithmParameters read = AlgorithmParameters.getInstance("GCM", p);
            read.init(jdk.getEncoded());
            GCMParameterSpec back = read.getParameterSpec(GCMParameterSpec.class);
            assertEquals(tag, back.getTLen());
            assertArrayEquals(paramSpec.getIV(), back.getIV());
        }
    }

    static byte[] signed(Signature s, byte[] m) throws Exception {
        return split(m, (b, off, len) -> {
            s.update(b, off, len);
            return null;
        }, (b, off, len) -> {
            s.update(b, off, len);
            return s.sign();
        });
    }

    static boolean verified(Signature v, byte[] m, byte[] sig) throws Exception {
        return split(m, (b, off, len) -> {
            v.update(b, off, len);
            return null;
        }, (b, off, len) -> {
            v.update(b, off, len);
            return new byte[] {(byte) (v.verify(sig) ? 1 : 0)};
        })[0] == 1;
    }

    /** The signature here, the JDK's name for it and its parameters: the same signatures both ways. */
    @ParameterizedTest
    @CsvSource({"SHA3-224withRSA, SHA3-224withRSA, SunRsaSign", "SHA3-256withRSA, SHA3-256withRSA, SunRsaSign",
        "SHA3-384withRSA, SHA3-384withRSA, SunRsaSign", "SHA3-512withRSA, SHA3-512withRSA, SunRsaSign",
        "2.16.840.1.101.3.4.3.14, SHA3-256withRSA, SunRsaSign", "MD2withRSA, MD2withRSA, SunRsaSign",
        "MD5withRSA, MD5withRSA, SunRsaSign", "1.2.840.113549.1.1.4, MD5withRSA, SunRsaSign",
        "SHA1withRSASSA-PSS, RSASSA-PSS, SunRsaSign", "SHA224withRSASSA-PSS, RSASSA-PSS, SunRsaSign",
        "SHA3-224withECDSA, SHA3-224withECDSA, SunEC", "SHA3-256withECDSA, SHA3-256withECDSA, SunEC",
        "SHA3-384withECDSA, SHA3-384withECDSA, SunEC", "SHA3-512withECDSA, SHA3-512withECDSA, SunEC",
        "2.16.840.1.101.3.4.3.12, SHA3-512withECDSA, SunEC",
        "SHA3-224withECDSAinP1363Format, SHA3-224withECDSAinP1363Format, SunEC",
        "SHA3-256withECDSAinP1363Format, SHA3-256withECDSAinP1363Format, SunEC",
        "SHA3-384withECDSAinP1363Format, SHA3-384withECDSAinP1363Format, SunEC",
        "SHA3-512withECDSAinP1363Format, SHA3-512withECDSAinP1363Format, SunEC",
        "SHA1withDSA, SHA1withDSA, SUN", "DSA, SHA1withDSA, SUN", "SHAwithDSA, SHA1withDSA, SUN",
        "1.2.840.10040.4.3, SHA1withDSA, SUN", "SHA224withDSA, SHA224withDSA, SUN",
        "SHA256withDSA, SHA256withDSA, SUN", "2.16.840.1.101.3.4.3.2, SHA256withDSA, SUN",
        "SHA384withDSA, SHA384withDSA, SUN", "SHA512withDSA, SHA512withDSA, SUN",
        "DSAinP1363Format, SHA1withDSAinP1363Format, SUN",
        "SHA224withDSAinP1363Format, SHA224withDSAinP1363Format, SUN",
        "SHA256withDSAinP1363Format, SHA256withDSAinP1363Format, SUN",
        "SHA384withDSAinP1363Format, SHA384withDSAinP1363Format, SUN",
        "SHA512withDSAinP1363Format, SHA512withDSAinP1363Format, SUN", "RawDSA, NONEwithDSA, SUN",
        "NONEwithDSA, NONEwithDSA, SUN", "RawDSAinP1363Format, NONEwithDSAinP1363Format, SUN"})
    void signaturesHashedHereBothWays(String ours, String theirs, String provider) throws Exception {
        boolean ec = provider.equals("SunEC");
        boolean dsa = provider.equals("SUN");
        PSSParameterSpec pss = !theirs.equals("RSASSA-PSS") ? null : ours.startsWith("SHA1")
                ? new PSSParameterSpec("SHA-1", "MGF1", MGF1ParameterSpec.SHA1, 20, 1)
                : new PSSParameterSpec("SHA-224", "MGF1", MGF1ParameterSpec.SHA224, 28, 1);
        // the raw form signs a digest's bytes as given
        for (int n : theirs.startsWith("NONE") ? new int[] {20} : new int[] {0, 41, 100_000}) {
            byte[] m = data(n);
            for (KeyPair k : ec ? new KeyPair[] {tokenEc, jdkEc} : dsa ? new KeyPair[] {tokenDsa, jdkDsa}
                    : new KeyPair[] {tokenRsa, jdkRsa}) {
                boolean tokenKey = k == tokenEc || k == tokenRsa || k == tokenDsa;
                Signature s = tokenKey ? Signature.getInstance(ours, p) : Signature.getInstance(theirs, provider);
                Signature v = tokenKey ? Signature.getInstance(theirs, provider) : Signature.getInstance(ours, p);
                if (pss != null) {
                    (tokenKey ? v : s).setParameter(pss);
                }
                s.initSign(k.getPrivate());
                byte[] sig = signed(s, m);
                v.initVerify(k.getPublic());
                assertTrue(verified(v, m, sig), ours + (tokenKey ? " signed here" : " signed by the JDK") + ", " + n);
                sig[sig.length - 1] ^= 1;
                v.initVerify(k.getPublic());
                boolean changed;
                try {
                    changed = verified(v, m, sig);
                } catch (java.security.SignatureException e) {
                    changed = false; // a DER signature made invalid may no longer parse
                }
                assertFalse(changed, ours + ": a changed signature fails");
            }
        }
    }

    @ParameterizedTest
    @CsvSource({"DESede/ECB/NoPadding, DESede/ECB/NoPadding", "DESede/ECB/PKCS5Padding, DESede/ECB/PKCS5Padding",
        "DESede, DESede/ECB/PKCS5Padding", "TripleDES, DESede/ECB/PKCS5Padding",
        "DESede/CBC/NoPadding, DESede/CBC/NoPadding", "DESede/CBC/PKCS5Padding, DESede/CBC/PKCS5Padding"})
    void desedeMatchesSunJce(String ours, String theirs) throws Exception {
        String family = "DESede";
        SecretKey k = new SecretKeySpec(data(24), family);
        AlgorithmParameterSpec iv = theirs.contains("/CBC/") ? new IvParameterSpec(data(8)) : null;
        int[] lengths = theirs.endsWith("NoPadding") ? new int[] {0, 8, 16, 1000 * 8}
                : new int[] {0, 1, 7, 8, 9, 15, 16, 17, 1001};
        bothWays(ours, theirs, k, iv, lengths);
        // a key of the factory works as the JDK's; a key of the generator as itself; a key of another kind not
        javax.crypto.SecretKeyFactory f = javax.crypto.SecretKeyFactory.getInstance(family, p);
        SecretKey made = f.generateSecret(new javax.crypto.spec.DESedeKeySpec(k.getEncoded()));
        byte[] plain = data(64);
        assertArrayEquals(cipher(theirs, "SunJCE", Cipher.ENCRYPT_MODE, k, iv).doFinal(plain),
                cipher(ours, null, Cipher.ENCRYPT_MODE, made, iv).doFinal(plain));
        SecretKey generated = KeyGenerator.getInstance(family, p).generateKey();
        assertNull(generated.getEncoded(), "generated keys are sensitive");
        assertEquals(family, generated.getAlgorithm());
        byte[] sealed = cipher(ours, null, Cipher.ENCRYPT_MODE, generated, iv).doFinal(plain);
        assertArrayEquals(plain, cipher(ours, null, Cipher.DECRYPT_MODE, generated, iv).doFinal(sealed));
        Cipher c = Cipher.getInstance(ours, p);
        SecretKey other = new SecretKeySpec(data(8), "DES");
        assertThrows(InvalidKeyException.class, () -> c.init(Cipher.ENCRYPT_MODE, other, iv));
        SecretKey aes = new SecretKeySpec(data(16), "AES");
        assertThrows(InvalidKeyException.class, () -> c.init(Cipher.ENCRYPT_MODE, aes, iv));
        assertEquals(8, c.getBlockSize());
    }

    @ParameterizedTest
    @ValueSource(ints = {168, 192})
    void desedeKeyGeneratorTakesTheJdksSizes(int bits) throws Exception {
        String alg = "DESede";
        KeyGenerator g = KeyGenerator.getInstance(alg, p);
        g.init(bits);
        SecretKey k = g.generateKey();
        Cipher c = Cipher.getInstance(alg + "/ECB/NoPadding", p);
        c.init(Cipher.ENCRYPT_MODE, k);
        assertEquals(8, c.doFinal(new byte[8]).length);
        assertThrows(java.security.InvalidParameterException.class, () -> g.init(128));
    }

    @Test
    void dsaKeysAsTheJdksKeyFactoryAndGeneratorMakeThem() throws Exception {
        KeyFactory f = KeyFactory.getInstance("DSA", p);
        assertEquals(tokenDsa.getPublic(), f.generatePublic(f.getKeySpec(tokenDsa.getPublic(),
                DSAPublicKeySpec.class)));
        DSAParams params = ((DSAKey) tokenDsa.getPrivate()).getParams();
        assertEquals(1024, params.getP().bitLength(), "the most SoftHSM2 takes");
        assertEquals(params.getQ(), ((DSAKey) tokenDsa.getPublic()).getParams().getQ());
        // the JDK's private key written to the token signs as the JDK's does
        KeyFactory jdk = KeyFactory.getInstance("DSA", "SUN");
        PrivateKey written = f.generatePrivate(jdk.getKeySpec(jdkDsa.getPrivate(), DSAPrivateKeySpec.class));
        assertNull(written.getEncoded());
        Signature s = Signature.getInstance("SHA256withDSA", p);
        s.initSign(written);
        s.update(data(100));
        byte[] sig = s.sign();
        Signature v = Signature.getInstance("SHA256withDSA", "SUN");
        v.initVerify(jdkDsa.getPublic());
        v.update(data(0)); // nothing: RANDOM moved on, so verify the same bytes below
        assertFalse(v.verify(sig));
        byte[] m = data(100);
        s.initSign(written);
        s.update(m);
        v.initVerify(jdkDsa.getPublic());
        v.update(m);
        assertTrue(v.verify(s.sign()));
        // a generator given the domain parameters, or a size, uses them
        KeyPairGenerator g = KeyPairGenerator.getInstance("DSA", p);
        DSAParams jp = ((DSAKey) jdkDsa.getPublic()).getParams();
        g.initialize(new DSAParameterSpec(jp.getP(), jp.getQ(), jp.getG()));
        KeyPair made = g.generateKeyPair();
        assertEquals(jp.getQ(), ((DSAKey) made.getPrivate()).getParams().getQ());
        assertEquals(jp.getQ(), ((DSAKey) made.getPublic()).getParams().getQ());
        g.initialize(1024);
        assertEquals(1024, ((DSAKey) g.generateKeyPair().getPublic()).getParams().getP().bitLength());
        assertThrows(java.security.InvalidParameterException.class, () -> g.initialize(2048),
                "beyond the token's range");
    }

    @Test
    void diffieHellmanAgreesWithSunJceBothWays() throws Exception {
        for (String name : new String[] {"DH", "DiffieHellman"}) {
            KeyPair token = KeyPairGenerator.getInstance(name, p).generateKeyPair();
            javax.crypto.spec.DHParameterSpec group = ((javax.crypto.interfaces.DHKey) token.getPrivate()).getParams();
            assertEquals(2048, group.getP().bitLength());
            KeyPairGenerator jg = KeyPairGenerator.getInstance("DH", "SunJCE");
            jg.initialize(group);
            // a shared secret with a leading zero byte (one in 256) keeps it, as the JDK's does
            KeyPair zero = null;
            for (int i = 0; i < 10_000 && zero == null; i++) {
                KeyPair j = jg.generateKeyPair();
                javax.crypto.KeyAgreement a = javax.crypto.KeyAgreement.getInstance("DH", "SunJCE");
                a.init(j.getPrivate());
                a.doPhase(token.getPublic(), true);
                zero = a.generateSecret()[0] == 0 ? j : null;
            }
            assertTrue(zero != null, "a secret with a leading zero");
            for (int i = 0; i < 4; i++) {
                KeyPair jdk = i == 0 ? zero : jg.generateKeyPair();
                javax.crypto.KeyAgreement ours = javax.crypto.KeyAgreement.getInstance(name, p);
                ours.init(token.getPrivate());
                ours.doPhase(jdk.getPublic(), true);
                javax.crypto.KeyAgreement theirs = javax.crypto.KeyAgreement.getInstance("DH", "SunJCE");
                theirs.init(jdk.getPrivate());
                theirs.doPhase(token.getPublic(), true);
                assertArrayEquals(theirs.generateSecret(), ours.generateSecret());
            }
            // the JDK's private key through the key factory, and a public key of another group
            KeyPair jdk = jg.generateKeyPair();
            KeyFactory f = KeyFactory.getInstance(name, p);
            PrivateKey written = f.generatePrivate(KeyFactory.getInstance("DH", "SunJCE").getKeySpec(
                    jdk.getPrivate(), javax.crypto.spec.DHPrivateKeySpec.class));
            javax.crypto.KeyAgreement ours = javax.crypto.KeyAgreement.getInstance(name, p);
            ours.init(written);
            ours.doPhase(token.getPublic(), true);
            javax.crypto.KeyAgreement theirs = javax.crypto.KeyAgreement.getInstance("DH", "SunJCE");
            theirs.init(jdk.getPrivate());
            theirs.doPhase(token.getPublic(), true);
            assertArrayEquals(theirs.generateSecret(), ours.generateSecret());
            KeyPairGenerator other = KeyPairGenerator.getInstance("DH", "SunJCE");
            other.initialize(3072);
            PublicKey stranger = other.generateKeyPair().getPublic();
            ours.init(token.getPrivate());
            assertThrows(InvalidKeyException.class, () -> ours.doPhase(stranger, true));
            assertThrows(InvalidKeyException.class, () -> ours.init(tokenEc.getPrivate()));
        }
    }
}

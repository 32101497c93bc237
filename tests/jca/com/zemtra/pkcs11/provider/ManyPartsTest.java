package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.Signature;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.SecretKey;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Input in many small parts, so that the buffer in Java holds it in several pieces and (for the services
 * that stream) moves to the token past its threshold: every service gives the bytes of one call.
 */
class ManyPartsTest {
    private static final int LENGTH = 150_000;
    private static final int[] PARTS = {1000, 4097};
    private static KryvelProvider p;
    private static byte[] data;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.shared();
        data = ServicesTest.data(LENGTH);
    }

    private interface Sink {
        void update(byte[] b, int off, int len) throws Exception;
    }

    private static void inParts(byte[] in, int part, Sink sink) throws Exception {
        for (int at = 0; at < in.length; at += part) {
            sink.update(in, at, Math.min(part, in.length - at));
        }
    }

    @Test
    void digestsMacsAndSignatures() throws Exception {
        SecretKey hk = new SecretKeySpec(ServicesTest.data(32), "HmacSHA256");
        Mac jmac = Mac.getInstance("HmacSHA256", "SunJCE");
        jmac.init(hk);
        byte[] mac = jmac.doFinal(data);
        byte[] digest = MessageDigest.getInstance("SHA-256", "SUN").digest(data);
        KeyPairGenerator g = KeyPairGenerator.getInstance("RSA", p);
        g.initialize(2048);
        KeyPair rsa = g.generateKeyPair();
        for (int part : PARTS) {
            MessageDigest d = MessageDigest.getInstance("SHA-256", p);
            inParts(data, part, d::update);
            assertArrayEquals(digest, d.digest(), "SHA-256 in parts of " + part);
            MessageDigest half = MessageDigest.getInstance("SHA-256", p);
            inParts(java.util.Arrays.copyOf(data, 60_000), part, half::update);
            MessageDigest copy = (MessageDigest) half.clone(); // still buffered: several pieces copied
            copy.update(data, 60_000, LENGTH - 60_000);
            assertArrayEquals(digest, copy.digest(), "a clone of a digest in parts of " + part);

            Mac m = Mac.getInstance("HmacSHA256", p);
            m.init(hk);
            inParts(data, part, m::update);
            assertArrayEquals(mac, m.doFinal(), "HmacSHA256 in parts of " + part);

            Signature s = Signature.getInstance("SHA256withRSA", p);
            s.initSign(rsa.getPrivate());
            inParts(data, part, s::update);
            Signature v = Signature.getInstance("SHA256withRSA", "SunRsaSign");
            v.initVerify(rsa.getPublic());
            v.update(data);
            assertTrue(v.verify(s.sign()), "SHA256withRSA in parts of " + part);
        }
    }

    @Test
    void gcmBothWays() throws Exception {
        if (p.getService("Cipher", "AES/GCM/NoPadding") == null) {
            return;
        }
        SecretKey k = new SecretKeySpec(ServicesTest.data(16), "AES");
        for (int part : PARTS) {
            Cipher jenc = Cipher.getInstance("AES/GCM/NoPadding", "SunJCE");
            jenc.init(Cipher.ENCRYPT_MODE, k);
            jenc.updateAAD(new byte[] {1, 2});
            byte[] expected = jenc.doFinal(data);

            Cipher enc = Cipher.getInstance("AES/GCM/NoPadding", p);
            enc.init(Cipher.ENCRYPT_MODE, k, jenc.getParameters());
            enc.updateAAD(new byte[] {1, 2});
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            inParts(data, part, (b, o, l) -> out.writeBytes(enc.update(b, o, l)));
            out.writeBytes(enc.doFinal());
            assertArrayEquals(expected, out.toByteArray(), "encryption in parts of " + part);

            Cipher dec = Cipher.getInstance("AES/GCM/NoPadding", p);
            dec.init(Cipher.DECRYPT_MODE, k, jenc.getParameters());
            dec.updateAAD(new byte[] {1, 2});
            inParts(expected, part, (b, o, l) -> assertTrue(dec.update(b, o, l).length == 0, "no plaintext early"));
            byte[] plain = new byte[LENGTH + 3];
            dec.doFinal(plain, 3);
            assertArrayEquals(data, java.util.Arrays.copyOfRange(plain, 3, LENGTH + 3), "decryption in parts of " + part);
        }
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import javax.crypto.Cipher;
import javax.crypto.KeyAgreement;
import javax.crypto.KeyGenerator;
import javax.crypto.Mac;
import javax.crypto.SecretKey;
import javax.crypto.spec.GCMParameterSpec;
import org.junit.jupiter.api.Test;

/**
 * What the token refuses at init (for ECDH: at doPhase, which makes the token call) comes from there, as
 * the JCA's init exceptions, and costs no session.
 */
class InitErrorsTest {
    private interface Init {
        void run(Key k) throws Exception;
    }

    private static final Init SIGN = k -> Signature.getInstance("SHA256withECDSA", JcaToken.shared()).initSign((PrivateKey) k);
    private static final Init GCM = k -> Cipher.getInstance("AES/GCM/NoPadding", JcaToken.shared())
            .init(Cipher.ENCRYPT_MODE, k, new GCMParameterSpec(128, new byte[12]));
    private static final Init CBC = k -> Cipher.getInstance("AES/CBC/PKCS5Padding", JcaToken.shared())
            .init(Cipher.ENCRYPT_MODE, k);
    private static final Init MAC = k -> Mac.getInstance("HmacSHA256", JcaToken.shared()).init(k);

    private static PKCS11Exception tokenCause(Throwable t) {
        for (Throwable c = t; c != null; c = c.getCause()) {
            if (c instanceof PKCS11Exception) {
                return (PKCS11Exception) c;
            }
        }
        throw new AssertionError("no PKCS11Exception in the causes", t);
    }

    @Test
    void keysTheirUsageForbidsAreRefusedAtInit() throws Exception {
        KryvelProvider p = JcaToken.provider("nousage",
                "attributes(generate, CKO_PRIVATE_KEY, CKK_EC) = {", "  CKA_SIGN = false", "  CKA_DERIVE = false", "}",
                "attributes(generate, CKO_SECRET_KEY, CKK_AES) = {", "  CKA_ENCRYPT = false", "}",
                "attributes(generate, CKO_SECRET_KEY, CKK_GENERIC_SECRET) = {", "  CKA_SIGN = false", "}");
        JcaToken.keyStore(p);
        KeyPairGenerator ec = KeyPairGenerator.getInstance("EC", p);
        ec.initialize(new ECGenParameterSpec("secp256r1"));
        PrivateKey ecKey = ec.generateKeyPair().getPrivate();
        KeyPairGenerator jdk = KeyPairGenerator.getInstance("EC", "SunEC");
        jdk.initialize(new ECGenParameterSpec("secp256r1"));
        PublicKey peer = jdk.generateKeyPair().getPublic();
        Key[] keys = {ecKey, KeyGenerator.getInstance("AES", p).generateKey(),
            KeyGenerator.getInstance("AES", p).generateKey(), KeyGenerator.getInstance("HmacSHA256", p).generateKey(),
            ecKey};
        Init[] inits = {
            k -> Signature.getInstance("SHA256withECDSA", p).initSign((PrivateKey) k),
            k -> Cipher.getInstance("AES/GCM/NoPadding", p).init(Cipher.ENCRYPT_MODE, k,
                    new GCMParameterSpec(128, new byte[12])),
            k -> Cipher.getInstance("AES/CBC/PKCS5Padding", p).init(Cipher.ENCRYPT_MODE, k),
            k -> Mac.getInstance("HmacSHA256", p).init(k),
            k -> {
                KeyAgreement a = KeyAgreement.getInstance("ECDH", p);
                a.init(k);
                a.doPhase(peer, true);
            }};
        for (int i = 0; i < keys.length; i++) {
            Key k = keys[i];
            Init init = inits[i];
            InvalidKeyException e = assertThrows(InvalidKeyException.class, () -> init.run(k), k.toString());
            assertEquals(CKR.CKR_KEY_FUNCTION_NOT_PERMITTED, tokenCause(e).getErrorCode(), k.toString());
            assertEquals(0, p.token().pool.inUse(), "the refused init kept no session");
        }
    }

    @Test
    void aGeneratedSessionKeyTheTokenLostIsAnInvalidKey() throws Exception {
        KryvelProvider p = JcaToken.shared();
        KeyPairGenerator ec = KeyPairGenerator.getInstance("EC", p);
        ec.initialize(new ECGenParameterSpec("secp256r1"));
        Key[] keys = {ec.generateKeyPair().getPrivate(), KeyGenerator.getInstance("AES", p).generateKey(),
            KeyGenerator.getInstance("AES", p).generateKey(), KeyGenerator.getInstance("HmacSHA256", p).generateKey()};
        Init[] inits = {SIGN, GCM, CBC, MAC};
        for (int i = 0; i < keys.length; i++) {
            P11Key k = (P11Key) keys[i];
            inits[i].run(k);
            p.token().destroyQuietly(k.handle());
            Init init = inits[i];
            InvalidKeyException e = assertThrows(InvalidKeyException.class, () -> init.run(k), k.toString());
            assertTrue(e.getMessage().contains("gone"), e.getMessage());
        }
    }

    @Test
    void singlePartOperationsLeftUnusedLeaveTheirSessionFree() throws Exception {
        // one session: an operation the token kept running would refuse every init after it
        KryvelProvider p = JcaToken.provider("onesession", "maxSessions = 1");
        JcaToken.keyStore(p);
        KeyPair rsa = KeyPairGenerator.getInstance("RSA", p).generateKeyPair();
        KeyPairGenerator ecg = KeyPairGenerator.getInstance("EC", p);
        ecg.initialize(new ECGenParameterSpec("secp256r1"));
        KeyPair ec = ecg.generateKeyPair();
        String[] algorithms = {"NONEwithRSA", "SHA256withECDSA", "Ed25519"};
        KeyPair[] pairs = {rsa, ec, p.getService("KeyPairGenerator", "Ed25519") == null ? null
            : KeyPairGenerator.getInstance("Ed25519", p).generateKeyPair()};
        for (int i = 0; i < algorithms.length; i++) {
            if (pairs[i] == null) {
                continue;
            }
            Signature s = Signature.getInstance(algorithms[i], p);
            s.initSign(pairs[i].getPrivate());
            s.initSign(pairs[i].getPrivate()); // the first operation is ended, having taken no data
            s.update(new byte[32]);
            byte[] sig = s.sign();
            Signature v = Signature.getInstance(algorithms[i], p);
            v.initVerify(pairs[i].getPublic());
            v.initVerify(pairs[i].getPublic());
            v.update(new byte[32]);
            assertTrue(v.verify(sig), algorithms[i]);
        }
        Cipher c = Cipher.getInstance("RSA/ECB/PKCS1Padding", p);
        c.init(Cipher.DECRYPT_MODE, rsa.getPrivate());
        c.init(Cipher.ENCRYPT_MODE, rsa.getPublic());
        assertEquals(256, c.doFinal(new byte[10]).length);
        assertEquals(0, p.token().pool.inUse());
    }

    private interface Wrong {
        void run(KryvelProvider p, KeyPair rsa, KeyPair ec) throws Exception;
    }

    @Test
    void wrongInputsFailAsTheJcaSaysAndKeepNoSession() throws Exception {
        KryvelProvider p = JcaToken.provider("wronginputs", "maxSessions = 1", "sessionTimeout = 500ms");
        JcaToken.keyStore(p);
        KeyPair rsa = KeyPairGenerator.getInstance("RSA", p).generateKeyPair();
        KeyPairGenerator ecg = KeyPairGenerator.getInstance("EC", p);
        ecg.initialize(new ECGenParameterSpec("secp256r1"));
        KeyPair ec = ecg.generateKeyPair();
        SecretKey aes = new javax.crypto.spec.SecretKeySpec(new byte[16], "AES");
        javax.crypto.spec.IvParameterSpec zeroIv = new javax.crypto.spec.IvParameterSpec(new byte[16]);
        Wrong[] wrongs = {
            // GCM: a ciphertext shorter than its tag; a tag length GCM does not have
            (q, r, e) -> {
                Cipher c = Cipher.getInstance("AES/GCM/NoPadding", q);
                c.init(Cipher.DECRYPT_MODE, aes, new GCMParameterSpec(128, new byte[12]));
                c.doFinal(new byte[5]);
            },
            (q, r, e) -> Cipher.getInstance("AES/GCM/NoPadding", q).init(Cipher.ENCRYPT_MODE, aes,
                    new GCMParameterSpec(8, new byte[12])),
            // CBC: a ciphertext of no whole blocks, after an update; an IV of the wrong length
            (q, r, e) -> {
                Cipher c = Cipher.getInstance("AES/CBC/PKCS5Padding", q);
                c.init(Cipher.DECRYPT_MODE, aes, zeroIv);
                c.update(new byte[20]);
                c.doFinal(new byte[7]);
            },
            (q, r, e) -> Cipher.getInstance("AES/CBC/NoPadding", q).init(Cipher.ENCRYPT_MODE, aes,
                    new javax.crypto.spec.IvParameterSpec(new byte[5])),
            // RSA: more bytes than the modulus; random bytes for OAEP
            (q, r, e) -> {
                Cipher c = Cipher.getInstance("RSA/ECB/PKCS1Padding", q);
                c.init(Cipher.DECRYPT_MODE, r.getPrivate());
                c.doFinal(new byte[300]);
            },
            (q, r, e) -> {
                Cipher c = Cipher.getInstance("RSA/ECB/OAEPPadding", q);
                c.init(Cipher.DECRYPT_MODE, r.getPrivate());
                c.doFinal(ServicesTest.data(256));
            },
            // signatures: bytes that are no signature; a key of another kind; a salt too long for the modulus;
            // more than NONEwithRSA can sign
            (q, r, e) -> {
                Signature v = Signature.getInstance("SHA256withECDSA", q);
                v.initVerify(e.getPublic());
                v.update(new byte[3]);
                if (!v.verify(ServicesTest.data(70))) {
                    throw new java.security.SignatureException("not verified");
                }
            },
            (q, r, e) -> Signature.getInstance("SHA256withECDSA", q).initSign(r.getPrivate()),
            (q, r, e) -> {
                Signature s = Signature.getInstance("RSASSA-PSS", q);
                s.setParameter(new java.security.spec.PSSParameterSpec("SHA-256", "MGF1",
                        java.security.spec.MGF1ParameterSpec.SHA256, 300, 1));
                s.initSign(r.getPrivate());
                s.update(new byte[3]);
                s.sign();
            },
            (q, r, e) -> {
                Signature s = Signature.getInstance("NONEwithRSA", q);
                s.initSign(r.getPrivate());
                s.update(new byte[300]);
                s.sign();
            },
            // ECDH with a point of another curve
            (q, r, e) -> {
                KeyAgreement a = KeyAgreement.getInstance("ECDH", q);
                a.init(e.getPrivate());
                KeyPairGenerator j = KeyPairGenerator.getInstance("EC", "SunEC");
                j.initialize(384);
                a.doPhase(j.generateKeyPair().getPublic(), true);
            },
        };
        for (int i = 0; i < wrongs.length; i++) {
            Wrong w = wrongs[i];
            Exception x = assertThrows(Exception.class, () -> w.run(p, rsa, ec), "wrong input " + i);
            assertTrue(x instanceof java.security.GeneralSecurityException || x instanceof java.security.ProviderException
                    || x instanceof IllegalArgumentException || x instanceof IllegalStateException,
                    "wrong input " + i + ": " + x);
            // a Cipher still initialised may hold its session until it is collected, never for good
            for (int j = 0; j < 50 && p.token().pool.inUse() > 0; j++) {
                System.gc();
                Thread.sleep(20);
            }
            assertEquals(0, p.token().pool.inUse(), "wrong input " + i + " kept a session");
        }
        Signature s = Signature.getInstance("SHA256withECDSA", p);
        s.initSign(ec.getPrivate());
        s.update(new byte[3]);
        assertTrue(s.sign().length > 0);
    }
}

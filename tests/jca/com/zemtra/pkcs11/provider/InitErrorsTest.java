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
}

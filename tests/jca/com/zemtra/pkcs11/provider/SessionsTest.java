package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.ArrayList;
import java.util.List;
import javax.crypto.Cipher;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;

/** The sessions of operations that fail: each goes back to the pool at once, not when the GC runs. */
class SessionsTest {
    private static final SecretKeySpec AES = new SecretKeySpec(new byte[16], "AES");

    private interface Failing {
        interface Body {
            void run() throws GeneralSecurityException;
        }

        /** Runs the operation up to its failure; true when it failed as it should (an exception or false). */
        boolean fails(List<Object> keep) throws Exception;
    }

    private static Cipher cipher(KryvelProvider p, String name, int mode, java.security.spec.AlgorithmParameterSpec params,
            List<Object> keep) throws GeneralSecurityException {
        Cipher c = Cipher.getInstance(name, p);
        c.init(mode, AES, params);
        keep.add(c);
        return c;
    }

    private static boolean throwsSecurity(Failing.Body body) {
        try {
            body.run();
            return false;
        } catch (GeneralSecurityException e) {
            return true;
        }
    }

    @Test
    void aFailedOperationGivesItsSessionBackAtOnce() throws Exception {
        KryvelProvider p = JcaToken.provider("failures", "maxSessions = 4", "sessionTimeout = 60s");
        KeyPairGenerator g = KeyPairGenerator.getInstance("EC", "SunEC");
        g.initialize(new ECGenParameterSpec("secp256r1"));
        KeyPair pair = g.generateKeyPair();
        IvParameterSpec iv = new IvParameterSpec(new byte[16]);
        Object[][] rows = {
            {"CBC without padding, an uneven input", (Failing) keep -> throwsSecurity(() ->
                    cipher(p, "AES/CBC/NoPadding", Cipher.ENCRYPT_MODE, iv, keep).doFinal(new byte[15]))},
            {"CBC without padding, an uneven input in parts", (Failing) keep -> throwsSecurity(() -> {
                Cipher c = cipher(p, "AES/CBC/NoPadding", Cipher.ENCRYPT_MODE, iv, keep);
                c.update(new byte[20]);
                c.doFinal(new byte[1]);
            })},
            {"CBC decryption, bad padding", (Failing) keep -> throwsSecurity(() ->
                    cipher(p, "AES/CBC/PKCS5Padding", Cipher.DECRYPT_MODE, iv, keep).doFinal(new byte[16]))},
            {"GCM decryption, a wrong tag", (Failing) keep -> throwsSecurity(() ->
                    cipher(p, "AES/GCM/NoPadding", Cipher.DECRYPT_MODE, new GCMParameterSpec(128, new byte[12]), keep)
                            .doFinal(new byte[32]))},
            {"ECDSA verification, a malformed signature", (Failing) keep -> {
                Signature v = Signature.getInstance("SHA256withECDSA", p);
                v.initVerify(pair.getPublic());
                keep.add(v);
                v.update(new byte[3]);
                return throwsSecurity(() -> v.verify(new byte[] {0x30, 0x03, 0x02, 0x01}));
            }},
            {"ECDSA verification, a wrong signature", (Failing) keep -> {
                Signature v = Signature.getInstance("SHA256withECDSA", p);
                v.initVerify(pair.getPublic());
                keep.add(v);
                v.update(new byte[3]);
                return !v.verify(new byte[] {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01});
            }},
        };
        List<Object> keep = new ArrayList<>(); // no collection gives a session back here
        for (Object[] row : rows) {
            for (int i = 0; i < 5; i++) {
                assertFalse(!((Failing) row[1]).fails(keep), row[0] + ": did not fail");
            }
            assertEquals(0, p.token().pool.inUse(), row[0] + ": sessions kept by failed operations");
        }
        keep.clear();
    }
}

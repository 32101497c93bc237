package com.zemtra.pkcs11.demo;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKD;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CK_ECDH1_DERIVE_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;

import java.io.PrintStream;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HexFormat;

/**
 * Demonstration step for keys: generates AES, RSA and EC keys in the session, wraps and unwraps a key,
 * agrees on a secret with ECDH, and reads and changes attributes. Every key is a session object: nothing
 * stays on the token.
 */
final class DemoKeys {

    /** DER of the OID of the NIST P-256 curve. */
    private static final byte[] P256 = {0x06, 0x08, 0x2A, (byte) 0x86, 0x48, (byte) 0xCE, 0x3D, 0x03, 0x01, 0x07};
    private static final byte[] BLOCK = "sixteen byte msg".getBytes(StandardCharsets.US_ASCII);

    private DemoKeys() {
    }

    static void run(NativePKCS11Session session, String userPin, PrintStream out) throws Exception {
        boolean loggedIn = Demo.loginUser(session, userPin);
        try {
            NativePKCS11Object kek = aes(session, "demo wrapping key", false);
            NativePKCS11Object key = aes(session, "demo data key", true);
            out.println("generated two AES-256 keys (handles " + kek.getObjectHandle() + ", " + key.getObjectHandle()
                + ")");
            PKCS11Object[] rsa = rsa(session);
            BigInteger modulus = session.getBigIntegerAttributeValue(rsa[0], CKA.CKA_MODULUS);
            out.println("generated an RSA key pair, modulus of " + modulus.bitLength() + " bits");

            byte[] expected = encryptBlock(session, key);
            byte[] wrapped = new byte[64];
            int len = session.wrapKey(CKM.CKM_AES_KEY_WRAP, null, kek, key, wrapped, 0);
            NativePKCS11Object back = session.unwrapKey(CKM.CKM_AES_KEY_WRAP, null, kek, wrapped, 0, len,
                new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_ENCRYPT},
                new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, true});
            out.println("wrapped the data key with AES key wrap (" + len + " bytes) and unwrapped it: "
                + same(expected, encryptBlock(session, back)));
            byte[] rsaWrapped = new byte[256];
            int rsaLen = session.wrapKey(CKM.CKM_RSA_PKCS, null, rsa[0], key, rsaWrapped, 0);
            NativePKCS11Object fromRsa = session.unwrapKey(CKM.CKM_RSA_PKCS, null, rsa[1], rsaWrapped, 0, rsaLen,
                new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_ENCRYPT},
                new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, true});
            out.println("wrapped it under RSA (" + rsaLen + " bytes) and unwrapped it: "
                + same(expected, encryptBlock(session, fromRsa)));

            PKCS11Object[] alice = ec(session, "demo alice");
            PKCS11Object[] bob = ec(session, "demo bob");
            byte[] a = agree(session, alice[1], bob[0]);
            byte[] b = agree(session, bob[1], alice[0]);
            out.println("ECDH on P-256: both sides derived " + HexFormat.of().formatHex(a, 0, 8) + "... "
                + (Arrays.equals(a, b) ? "(the same secret)" : "(DIFFERENT secrets!)"));

            int[] types = {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_LABEL, CKA.CKA_VALUE_LEN, CKA.CKA_ENCRYPT,
                CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE};
            Object[] values = session.getAttributeValues(key, types, types.length);
            out.println("attributes of the data key, read in one call:");
            for (int i = 0; i < types.length; i++) {
                out.println(String.format("  %-15s %s", CKA.name(types[i]), show(types[i], values[i])));
            }
            key.setAttributeValue(CKA.CKA_LABEL, "demo data key (renamed)");
            key.setBoolAttributeValue(CKA.CKA_ENCRYPT, false);
            out.println("renamed it to \"" + key.getStringAttributeValue(CKA.CKA_LABEL) + "\"; CKA_ENCRYPT now "
                + key.getBoolAttributeValue(CKA.CKA_ENCRYPT));
            try {
                session.getByteArrayAttributeValue(rsa[1], CKA.CKA_PRIVATE_EXPONENT);
                out.println("the RSA private exponent was readable (it should not be!)");
            } catch (PKCS11Exception e) {
                out.println("the RSA private exponent stays on the token: " + e.getMessage());
            }
        } finally {
            if (loggedIn) {
                session.logout();
            }
        }
    }

    private static NativePKCS11Object aes(NativePKCS11Session s, String label, boolean extractable)
            throws PKCS11Exception {
        return s.generateKey(CKM.CKM_AES_KEY_GEN, null,
            new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_VALUE_LEN, CKA.CKA_TOKEN, CKA.CKA_LABEL,
                CKA.CKA_ENCRYPT, CKA.CKA_WRAP, CKA.CKA_UNWRAP, CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE},
            new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, 32, false, label, true, true, true, !extractable,
                extractable});
    }

    private static PKCS11Object[] rsa(NativePKCS11Session s) throws PKCS11Exception {
        return s.generateKeyPair(CKM.CKM_RSA_PKCS_KEY_PAIR_GEN, null,
            new int[] {CKA.CKA_MODULUS_BITS, CKA.CKA_PUBLIC_EXPONENT, CKA.CKA_TOKEN, CKA.CKA_WRAP},
            new Object[] {2048, BigInteger.valueOf(65537), false, true},
            new int[] {CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_UNWRAP, CKA.CKA_SENSITIVE},
            new Object[] {false, true, true, true});
    }

    private static PKCS11Object[] ec(NativePKCS11Session s, String label) throws PKCS11Exception {
        return s.generateKeyPair(CKM.CKM_EC_KEY_PAIR_GEN, null,
            new int[] {CKA.CKA_EC_PARAMS, CKA.CKA_TOKEN, CKA.CKA_LABEL},
            new Object[] {P256, false, label},
            new int[] {CKA.CKA_TOKEN, CKA.CKA_PRIVATE, CKA.CKA_LABEL, CKA.CKA_DERIVE, CKA.CKA_SENSITIVE},
            new Object[] {false, true, label, true, true});
    }

    private static byte[] agree(NativePKCS11Session s, PKCS11Object mine, PKCS11Object theirs)
            throws PKCS11Exception {
        byte[] der = s.getByteArrayAttributeValue(theirs, CKA.CKA_EC_POINT);
        byte[] point = Arrays.copyOfRange(der, 2, der.length);  // the point inside its DER octet string
        NativePKCS11Object secret = s.deriveKey(CKM.CKM_ECDH1_DERIVE,
            new CK_ECDH1_DERIVE_PARAMS(CKD.CKD_NULL, 0, null, point.length, point), mine,
            new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_VALUE_LEN, CKA.CKA_TOKEN, CKA.CKA_SENSITIVE,
                CKA.CKA_EXTRACTABLE},
            new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_GENERIC_SECRET, 32, false, false, true});
        return secret.getByteArrayAttributeValue(CKA.CKA_VALUE);
    }

    private static byte[] encryptBlock(NativePKCS11Session s, PKCS11Object key) throws PKCS11Exception {
        s.encryptInit(CKM.CKM_AES_ECB, null, key);
        byte[] out = new byte[BLOCK.length];
        s.encrypt(BLOCK, 0, BLOCK.length, out, 0);
        return out;
    }

    private static String same(byte[] a, byte[] b) {
        return Arrays.equals(a, b) ? "it encrypts exactly as the original" : "it encrypts DIFFERENTLY";
    }

    private static String show(int type, Object value) {
        if (type == CKA.CKA_CLASS) {
            return CKO.name((Integer) value);
        }
        if (type == CKA.CKA_KEY_TYPE) {
            return CKK.name((Integer) value);
        }
        return String.valueOf(value);
    }
}

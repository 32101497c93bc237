package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.ByteArrayOutputStream;
import java.math.BigInteger;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PublicKey;
import java.security.Signature;
import java.security.SignatureException;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECGenParameterSpec;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * DER ECDSA signatures are read strictly: each encoding of a token signature that is not the one DER form
 * gets the answer SunEC gives for the same bytes (false or SignatureException), never true.
 */
class EcdsaDerTest {
    private static final byte[] DATA = "the signed message".getBytes();
    private static KryvelProvider p;

    @BeforeAll
    static void setUp() throws Exception {
        p = JcaToken.shared();
    }

    /** A named variant of the signature's bytes. */
    private static final class Form {
        final String name;
        final byte[] bytes;

        Form(String name, byte[] bytes) {
            this.name = name;
            this.bytes = bytes;
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"secp256r1:SHA256withECDSA", "secp384r1:SHA384withECDSA", "secp256r1:SHA1withECDSA",
        "secp521r1:SHA512withECDSA"})
    void everyNonDerFormGetsSunEcsAnswer(String curveAndAlgorithm) throws Exception {
        String curve = curveAndAlgorithm.split(":")[0];
        String algorithm = curveAndAlgorithm.split(":")[1];
        KeyPairGenerator g = KeyPairGenerator.getInstance("EC", p);
        g.initialize(new ECGenParameterSpec(curve));
        KeyPair pair = g.generateKeyPair();
        BigInteger order = ((ECPublicKey) pair.getPublic()).getParams().getOrder();
        // a signature whose r has its top bit set, so that r also has a form without its sign byte
        BigInteger r = null;
        BigInteger s = null;
        for (int i = 0; i < 64 && (r == null || r.bitLength() % 8 != 0); i++) {
            Signature signer = Signature.getInstance(algorithm, p);
            signer.initSign(pair.getPrivate());
            signer.update(DATA);
            BigInteger[] rs = decode(signer.sign());
            r = rs[0];
            s = rs[1];
        }
        assertEquals(0, r.bitLength() % 8, "no signature with r's top bit set in 64 tries");
        List<Form> forms = forms(r, s, order);
        List<String> differ = new ArrayList<>();
        for (Form f : forms) {
            String jdk = verify(Signature.getInstance(algorithm, "SunEC"), pair.getPublic(), f.bytes);
            String ours = verify(Signature.getInstance(algorithm, p), pair.getPublic(), f.bytes);
            // SunEC reads an INTEGER's bytes as unsigned: a negative r whose bytes are r's verifies there
            String expected = jdk.equals("true") && !f.name.equals("DER") ? "false" : jdk;
            if (!expected.equals(ours) || ours.equals("true") != f.name.equals("DER")) {
                differ.add(f.name + ": SunEC " + jdk + ", kryvel " + ours);
            }
        }
        assertEquals("true", verify(Signature.getInstance(algorithm, p), pair.getPublic(), forms.get(0).bytes));
        assertEquals(List.of(), differ);
    }

    private static String verify(Signature v, PublicKey key, byte[] sig) throws Exception {
        v.initVerify(key);
        v.update(DATA);
        try {
            return Boolean.toString(v.verify(sig));
        } catch (SignatureException e) {
            return "SignatureException";
        }
    }

    private static List<Form> forms(BigInteger r, BigInteger s, BigInteger order) {
        byte[] rd = r.toByteArray(); // with its sign byte
        byte[] sd = s.toByteArray();
        byte[] rBare = Arrays.copyOfRange(rd, 1, rd.length); // r's magnitude alone: a negative INTEGER
        List<Form> f = new ArrayList<>();
        f.add(new Form("DER", seq(integer(rd), integer(sd))));
        f.add(new Form("SEQUENCE length in long form", tlvLonger(0x30, cat(integer(rd), integer(sd)), 1)));
        f.add(new Form("SEQUENCE length with a zero length byte", tlvLonger(0x30, cat(integer(rd), integer(sd)), 2)));
        f.add(new Form("INTEGER r length in long form", seq(tlvLonger(0x02, rd, 1), integer(sd))));
        f.add(new Form("INTEGER s length in long form", seq(integer(rd), tlvLonger(0x02, sd, 1))));
        f.add(new Form("r with a redundant zero byte", seq(integer(cat(new byte[1], rd)), integer(sd))));
        f.add(new Form("s with a redundant zero byte", seq(integer(rd), integer(cat(new byte[1], sd)))));
        f.add(new Form("s with two redundant zero bytes", seq(integer(rd), integer(cat(new byte[2], sd)))));
        f.add(new Form("r without its sign byte (negative)", seq(integer(rBare), integer(sd))));
        f.add(new Form("r negated", seq(integer(r.negate().toByteArray()), integer(sd))));
        f.add(new Form("r with a redundant 0xff byte", seq(integer(cat(new byte[] {-1}, r.negate().toByteArray())),
                integer(sd))));
        f.add(new Form("r zero", seq(integer(new byte[1]), integer(sd))));
        f.add(new Form("r empty", seq(integer(new byte[0]), integer(sd))));
        f.add(new Form("r plus the order", seq(integer(r.add(order).toByteArray()), integer(sd))));
        f.add(new Form("s plus the order", seq(integer(rd), integer(s.add(order).toByteArray()))));
        f.add(new Form("a byte after the SEQUENCE", cat(seq(integer(rd), integer(sd)), new byte[1])));
        f.add(new Form("an INTEGER after s", seq(cat(cat(integer(rd), integer(sd)), integer(new byte[] {1})))));
        f.add(new Form("a zero byte after s inside the SEQUENCE", seq(cat(cat(integer(rd), integer(sd)), new byte[1]))));
        f.add(new Form("s missing", seq(integer(rd))));
        f.add(new Form("indefinite length", cat(cat(new byte[] {0x30, (byte) 0x80}, cat(integer(rd), integer(sd))),
                new byte[2])));
        byte[] der = seq(integer(rd), integer(sd));
        f.add(new Form("SEQUENCE length one short", withByte(der, 1, der[1] - 1)));
        f.add(new Form("SEQUENCE length one long", withByte(der, 1, der[1] + 1)));
        f.add(new Form("a SET, not a SEQUENCE", withByte(der, 0, 0x31)));
        f.add(new Form("r tagged as a BIT STRING", withByte(der, 2, 0x03)));
        f.add(new Form("empty", new byte[0]));
        f.add(new Form("cut in the middle", Arrays.copyOf(der, der.length / 2)));
        return f;
    }

    private static byte[] withByte(byte[] b, int at, int v) {
        byte[] c = b.clone();
        c[at] = (byte) v;
        return c;
    }

    private static byte[] integer(byte[] content) {
        return tlv(0x02, content);
    }

    private static byte[] seq(byte[] a, byte[] b) {
        return tlv(0x30, cat(a, b));
    }

    private static byte[] seq(byte[] content) {
        return tlv(0x30, content);
    }

    /** The minimal DER header for the length. */
    private static byte[] tlv(int tag, byte[] content) {
        int n = content.length;
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write(tag);
        if (n < 0x80) {
            out.write(n);
        } else {
            out.write(0x81);
            out.write(n);
        }
        out.writeBytes(content);
        return out.toByteArray();
    }

    /** The length in the long form with {@code extra} more length bytes than its DER form has. */
    private static byte[] tlvLonger(int tag, byte[] content, int extra) {
        int lengthBytes = (content.length < 0x80 ? 0 : 1) + extra;
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write(tag);
        out.write(0x80 | lengthBytes);
        for (int i = lengthBytes - 1; i >= 0; i--) {
            out.write(i < 4 ? content.length >> (8 * i) : 0);
        }
        out.writeBytes(content);
        return out.toByteArray();
    }

    private static byte[] cat(byte[] a, byte[] b) {
        byte[] c = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, c, a.length, b.length);
        return c;
    }

    /** r and s of a DER signature the token made (always in the DER form). */
    private static BigInteger[] decode(byte[] der) {
        int p = der[1] == (byte) 0x81 ? 3 : 2;
        int rl = der[p + 1];
        BigInteger r = new BigInteger(Arrays.copyOfRange(der, p + 2, p + 2 + rl));
        p += 2 + rl;
        int sl = der[p + 1];
        BigInteger s = new BigInteger(Arrays.copyOfRange(der, p + 2, p + 2 + sl));
        return new BigInteger[] {r, s};
    }
}

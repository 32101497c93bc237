package com.zemtra.pkcs11.provider;

import java.io.ByteArrayOutputStream;
import java.math.BigInteger;
import java.security.SignatureException;
import java.util.Arrays;

/** The few DER pieces the provider writes and reads itself: lengths, integers, ECDSA signatures. */
final class Der {
    private Der() {
    }

    static byte[] tlv(int tag, byte[] content) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(content.length + 6);
        out.write(tag);
        int n = content.length;
        if (n < 0x80) {
            out.write(n);
        } else if (n < 0x100) {
            out.write(0x81);
            out.write(n);
        } else if (n < 0x10000) {
            out.write(0x82);
            out.write(n >> 8);
            out.write(n);
        } else {
            out.write(0x83);
            out.write(n >> 16);
            out.write(n >> 8);
            out.write(n);
        }
        out.write(content, 0, n);
        return out.toByteArray();
    }

    /** Writes the unsigned big-endian value into exactly len bytes. */
    static void putUnsigned(BigInteger v, byte[] out, int off, int len) {
        byte[] b = v.toByteArray();
        int skip = 0;
        while (skip < b.length - 1 && b[skip] == 0) {
            skip++;
        }
        int n = b.length - skip;
        if (n > len) {
            throw new IllegalArgumentException("value longer than " + len + " bytes");
        }
        System.arraycopy(b, skip, out, off + len - n, n);
    }

    /** r||s (each n bytes) as the DER SEQUENCE of two INTEGERs. */
    static byte[] ecdsaToDer(byte[] rs) {
        int n = rs.length / 2;
        byte[] r = new BigInteger(1, Arrays.copyOfRange(rs, 0, n)).toByteArray();
        byte[] s = new BigInteger(1, Arrays.copyOfRange(rs, n, rs.length)).toByteArray();
        byte[] seq = concat(tlv(0x02, r), tlv(0x02, s));
        return tlv(0x30, seq);
    }

    /** The DER signature as r||s of n bytes each; SignatureException for anything but a strict encoding. */
    static byte[] ecdsaFromDer(byte[] der, int n) throws SignatureException {
        int[] pos = {0};
        int seqLen = header(der, pos, 0x30);
        if (pos[0] + seqLen != der.length) {
            throw new SignatureException("invalid ECDSA signature encoding");
        }
        BigInteger r = integer(der, pos);
        BigInteger s = integer(der, pos);
        if (pos[0] != der.length || r.signum() <= 0 || s.signum() <= 0 || r.bitLength() > 8 * n
                || s.bitLength() > 8 * n) {
            throw new SignatureException("invalid ECDSA signature encoding");
        }
        byte[] out = new byte[2 * n];
        putUnsigned(r, out, 0, n);
        putUnsigned(s, out, n, n);
        return out;
    }

    private static BigInteger integer(byte[] der, int[] pos) throws SignatureException {
        int len = header(der, pos, 0x02);
        if (len == 0 || pos[0] + len > der.length) {
            throw new SignatureException("invalid ECDSA signature encoding");
        }
        BigInteger v = new BigInteger(Arrays.copyOfRange(der, pos[0], pos[0] + len));
        pos[0] += len;
        return v;
    }

    private static int header(byte[] der, int[] pos, int tag) throws SignatureException {
        int p = pos[0];
        if (p + 2 > der.length || (der[p] & 0xff) != tag) {
            throw new SignatureException("invalid ECDSA signature encoding");
        }
        int len = der[p + 1] & 0xff;
        p += 2;
        if (len == 0x81) {
            if (p >= der.length) {
                throw new SignatureException("invalid ECDSA signature encoding");
            }
            len = der[p++] & 0xff;
        } else if (len > 0x81) {
            throw new SignatureException("invalid ECDSA signature encoding");
        }
        pos[0] = p;
        return len;
    }

    static byte[] concat(byte[] a, byte[] b) {
        byte[] out = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, out, a.length, b.length);
        return out;
    }
}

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

    /**
     * The DER signature as r||s of n bytes each. SignatureException for anything but the one DER form: a
     * length in more bytes than it needs, an INTEGER with a redundant leading zero, bytes after the SEQUENCE
     * or after s. Null, a signature that cannot verify, for a DER form whose r or s is zero, negative or
     * longer than n bytes (SunEC answers false for those).
     */
    static byte[] ecdsaFromDer(byte[] der, int n) throws SignatureException {
        int[] pos = {0};
        int seqLen = header(der, pos, 0x30);
        if (pos[0] + seqLen != der.length) {
            throw invalid();
        }
        BigInteger r = integer(der, pos);
        BigInteger s = integer(der, pos);
        if (pos[0] != der.length) {
            throw invalid();
        }
        if (r.signum() <= 0 || s.signum() <= 0 || r.bitLength() > 8 * n || s.bitLength() > 8 * n) {
            return null;
        }
        byte[] out = new byte[2 * n];
        putUnsigned(r, out, 0, n);
        putUnsigned(s, out, n, n);
        return out;
    }

    private static BigInteger integer(byte[] der, int[] pos) throws SignatureException {
        int len = header(der, pos, 0x02);
        int p = pos[0];
        if (len == 0 || p + len > der.length) {
            throw invalid();
        }
        if (len > 1 && der[p] == 0 && der[p + 1] >= 0) {
            throw invalid(); // a zero byte that no sign bit needs
        }
        BigInteger v = new BigInteger(Arrays.copyOfRange(der, p, p + len));
        pos[0] += len;
        return v;
    }

    /** Tag and length; the length in its short form below 0x80, else in one byte (an ECDSA signature's). */
    private static int header(byte[] der, int[] pos, int tag) throws SignatureException {
        int p = pos[0];
        if (p + 2 > der.length || (der[p] & 0xff) != tag) {
            throw invalid();
        }
        int len = der[p + 1] & 0xff;
        p += 2;
        if (len == 0x81) {
            if (p >= der.length || (der[p] & 0xff) < 0x80) {
                throw invalid();
            }
            len = der[p++] & 0xff;
        } else if (len > 0x7f) {
            throw invalid();
        }
        pos[0] = p;
        return len;
    }

    private static SignatureException invalid() {
        return new SignatureException("invalid ECDSA signature encoding");
    }

    static byte[] concat(byte[] a, byte[] b) {
        byte[] out = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, out, a.length, b.length);
        return out;
    }
}

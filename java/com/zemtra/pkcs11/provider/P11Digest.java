package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.security.DigestException;
import java.security.MessageDigestSpi;

/**
 * Digests on the token. Short messages are buffered in Java and hashed by one C_Digest; a long one moves to
 * a multi-part digest on a session it keeps until the digest is done. A digest that has not moved can be
 * cloned.
 *
 * <p>An object belongs to one thread at a time, as every {@code MessageDigest} of the JCA.
 */
final class P11Digest extends MessageDigestSpi implements Cloneable {
    private final int length;
    private Buffered input;

    P11Digest(Token token, int mechanism, int length) {
        this.length = length;
        this.input = new Buffered(token, parts(mechanism), this, Buffered.STREAM_THRESHOLD);
    }

    private static Buffered.Part parts(int mechanism) {
        return new Buffered.Part() {
            @Override
            public Held.Kind kind() {
                return Held.Kind.DIGEST;
            }

            @Override
            public void start(NativePKCS11Session s) throws PKCS11Exception {
                s.digestInit(mechanism, null);
            }

            @Override
            public void update(NativePKCS11Session s, byte[] b, int off, int len) throws PKCS11Exception {
                s.digestUpdate(b, off, len);
            }
        };
    }

    @Override
    protected int engineGetDigestLength() {
        return length;
    }

    @Override
    protected void engineUpdate(byte b) {
        engineUpdate(new byte[] {b}, 0, 1);
    }

    @Override
    protected void engineUpdate(byte[] b, int off, int len) {
        input.update(b, off, len, "digest");
    }

    @Override
    protected byte[] engineDigest() {
        return finish(new byte[length], 0);
    }

    @Override
    protected int engineDigest(byte[] out, int off, int len) throws DigestException {
        if (len < length) {
            throw new DigestException("the digest needs " + length + " bytes");
        }
        finish(out, off);
        return length;
    }

    private byte[] finish(byte[] out, int off) {
        try {
            input.end(s -> s.digestFinal(out, off), (s, d, o, l) -> s.digest(d, o, l, out, off));
            return out;
        } catch (PKCS11Exception e) {
            input.reset();
            throw Errors.provider("digest", e);
        }
    }

    @Override
    protected void engineReset() {
        input.reset();
    }

    @Override
    public Object clone() throws CloneNotSupportedException {
        P11Digest c = (P11Digest) super.clone();
        c.input = input.copyFor(c);
        return c;
    }
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.io.ByteArrayOutputStream;
import java.lang.ref.Cleaner;
import java.security.DigestException;
import java.security.MessageDigestSpi;
import java.security.ProviderException;

/**
 * Digests on the token. Short messages are buffered in Java and hashed by one C_Digest; a long one moves to
 * a multi-part digest on a session it keeps until the digest is done. A digest that has not moved can be
 * cloned.
 *
 * <p>An object belongs to one thread at a time, as every {@code MessageDigest} of the JCA.
 */
final class P11Digest extends MessageDigestSpi implements Cloneable {
    private static final int STREAM_THRESHOLD = 64 * 1024;

    private final Token token;
    private final int mechanism;
    private final int length;
    private ByteArrayOutputStream buffer = new ByteArrayOutputStream();
    private Held held;
    private Cleaner.Cleanable cleanable;

    P11Digest(Token token, int mechanism, int length) {
        this.token = token;
        this.mechanism = mechanism;
        this.length = length;
    }

    @Override
    protected int engineGetDigestLength() {
        return length;
    }

    @Override
    protected void engineUpdate(byte input) {
        engineUpdate(new byte[] {input}, 0, 1);
    }

    @Override
    protected void engineUpdate(byte[] input, int offset, int len) {
        if (len == 0) {
            return;
        }
        if (held != null) {
            update(input, offset, len);
            return;
        }
        buffer.write(input, offset, len);
        if (buffer.size() > STREAM_THRESHOLD) {
            NativePKCS11Session s = token.pool.acquire();
            try {
                s.digestInit(mechanism, null);
            } catch (PKCS11Exception e) {
                token.pool.release(s);
                buffer.reset();
                throw Errors.provider("digest init", e);
            }
            held = new Held(token, Held.Kind.DIGEST, s);
            cleanable = Held.CLEANER.register(this, held);
            byte[] data = buffer.toByteArray();
            buffer.reset();
            update(data, 0, data.length);
        }
    }

    private void update(byte[] input, int offset, int len) {
        try {
            held.session().digestUpdate(input, offset, len);
        } catch (PKCS11Exception e) {
            engineReset();
            throw Errors.provider("digest update", e);
        }
    }

    @Override
    protected byte[] engineDigest() {
        byte[] out = new byte[length];
        try {
            engineDigest(out, 0, length);
        } catch (DigestException e) {
            throw new ProviderException(e);
        }
        return out;
    }

    @Override
    protected int engineDigest(byte[] out, int off, int len) throws DigestException {
        if (len < length) {
            throw new DigestException("the digest needs " + length + " bytes");
        }
        try {
            if (held != null) {
                int n = held.session().digestFinal(out, off);
                held.done();
                cleanable.clean();
                held = null;
                return n;
            }
            byte[] data = buffer.toByteArray();
            buffer.reset();
            return token.call(s -> {
                s.digestInit(mechanism, null);
                return s.digest(data, 0, data.length, out, off);
            });
        } catch (PKCS11Exception e) {
            engineReset();
            throw Errors.provider("digest", e);
        }
    }

    @Override
    protected void engineReset() {
        if (held != null) {
            held.abandon();
            cleanable.clean();
            held = null;
        }
        buffer.reset();
    }

    @Override
    public Object clone() throws CloneNotSupportedException {
        if (held != null) {
            throw new CloneNotSupportedException("a digest running on the token cannot be copied");
        }
        P11Digest c = (P11Digest) super.clone();
        c.buffer = new ByteArrayOutputStream();
        c.buffer.writeBytes(buffer.toByteArray());
        return c;
    }
}

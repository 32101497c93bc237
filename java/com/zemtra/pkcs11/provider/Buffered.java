package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.io.ByteArrayOutputStream;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;

/**
 * The input of a digest or MAC: buffered in Java while it is short, so the whole operation is one init and
 * one call; once it grows past the threshold it moves to a multi-part operation on a session kept until the
 * end (and finished by the cleaner if the owner is dropped first).
 */
final class Buffered {
    static final int STREAM_THRESHOLD = 64 * 1024;

    /** Starts the multi-part operation, and feeds it. */
    interface Part {
        void start(NativePKCS11Session s) throws PKCS11Exception;

        void update(NativePKCS11Session s, byte[] b, int off, int len) throws PKCS11Exception;
    }

    private final Token token;
    private final Held.Kind kind;
    private final Part part;
    private final Object owner;
    private ByteArrayOutputStream buffer = new ByteArrayOutputStream();
    /** The operation on the token: begun at init (for a key), or when the input grew past the threshold. */
    private Held held;
    /** True once input went to the token. */
    private boolean streaming;

    Buffered(Token token, Held.Kind kind, Part part, Object owner) {
        this.token = token;
        this.kind = kind;
        this.part = part;
        this.owner = owner;
    }

    /** Begins the operation on the token at init, so its refusal of the key comes from there. */
    void begin(P11Key key) throws InvalidKeyException, InvalidAlgorithmParameterException {
        reset();
        held = token.begin(kind, s -> {
            part.start(s);
            return null;
        }, owner, key);
    }

    /** The session of a multi-part operation that has taken input, or null while the input is buffered. */
    NativePKCS11Session streamingSession() {
        return streaming ? held.session() : null;
    }

    /** The operation begun at init that has taken no input yet, handed to the caller to end; or null. */
    Held takeBegun() {
        if (streaming) {
            return null;
        }
        Held h = held;
        held = null;
        return h;
    }

    void feed(byte[] b, int off, int len) throws PKCS11Exception {
        if (len == 0) {
            return;
        }
        if (streaming) {
            try {
                part.update(held.session(), b, off, len);
            } catch (PKCS11Exception | RuntimeException e) {
                reset();
                throw e;
            }
            return;
        }
        buffer.write(b, off, len);
        if (buffer.size() > STREAM_THRESHOLD) {
            if (held == null) {
                NativePKCS11Session s = token.pool.acquire();
                try {
                    part.start(s);
                } catch (PKCS11Exception | RuntimeException e) {
                    token.pool.release(s);
                    buffer.reset();
                    throw e;
                }
                held = Held.kept(token, kind, s, owner);
            }
            streaming = true;
            byte[] data = takeBuffer();
            feed(data, 0, data.length);
        }
    }

    /** The buffered input, which is forgotten. */
    byte[] takeBuffer() {
        byte[] data = buffer.toByteArray();
        buffer.reset();
        return data;
    }

    /** The multi-part operation ended on the token: its session goes back. */
    void ended() {
        if (held != null) {
            held.done();
            held = null;
        }
        streaming = false;
    }

    /** Drops the input; a running operation is finished into scratch. */
    void reset() {
        if (held != null) {
            held.abandon();
            held = null;
        }
        streaming = false;
        buffer.reset();
    }

    /** A copy for a clone of the owner, while the input is still buffered; the copy begins on the token later. */
    Buffered copyFor(Object newOwner) throws CloneNotSupportedException {
        if (streaming) {
            throw new CloneNotSupportedException("an operation running on the token cannot be copied");
        }
        Buffered c = new Buffered(token, kind, part, newOwner);
        c.buffer.writeBytes(buffer.toByteArray());
        return c;
    }
}

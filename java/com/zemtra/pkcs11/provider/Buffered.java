package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.util.ArrayList;

/**
 * The input of an operation and the session it runs on, for every service that takes its input in parts
 * (digests, MACs, signatures, ciphers). The operation is begun at init where a key is involved, so that the
 * token's refusal comes from there. Input is buffered in Java while it is short, so the whole operation is
 * one init and one call; past the threshold it moves to a multi-part operation on a session kept until the
 * end (and finished by the cleaner if the owner is dropped first). A cipher that streams from the first
 * byte takes that session at once ({@link #stream}).
 *
 * <p>The buffer is a list of pieces that never move once written: each byte is copied in once, and can be
 * handed to the token from its piece.
 */
final class Buffered {
    static final int STREAM_THRESHOLD = 64 * 1024;
    /** The threshold of an input that stays in Java until the end (AEAD, key wrap, RSA, a hash made here). */
    static final int NEVER = Integer.MAX_VALUE;
    private static final int FIRST_PIECE = 1024;

    /** The operation's kind, its init on a session, and (for an operation that streams) its update call. */
    interface Part {
        Held.Kind kind();

        void start(NativePKCS11Session s) throws PKCS11Exception;

        default void update(NativePKCS11Session s, byte[] b, int off, int len) throws PKCS11Exception {
            throw new IllegalStateException(kind() + " input is not streamed");
        }
    }

    /** A single-part call over the whole input. */
    interface Call<T> {
        T run(NativePKCS11Session s, byte[] data, int off, int len) throws PKCS11Exception;
    }

    private final Token token;
    private final Part part;
    private final Object owner;
    private final int threshold;
    private final ArrayList<byte[]> pieces = new ArrayList<>();
    /** Bytes used in the last piece; every other piece is full. */
    private int lastUsed;
    private int size;
    /** The operation on the token: begun at init (for a key), or when the input went to the token. */
    private Held held;
    /** True once input went to the token. */
    private boolean streaming;
    /** The key of the last init, for an operation begun later on the token. */
    private P11Key key;

    Buffered(Token token, Part part, Object owner, int threshold) {
        this.token = token;
        this.part = part;
        this.owner = owner;
        this.threshold = threshold;
    }

    /**
     * Begins the operation on the token at init, so its refusal of the key comes from there; a refusal
     * runs {@code refused} first (the owner forgets the key: it is not initialised).
     */
    void begin(P11Key key, Runnable refused) throws InvalidKeyException, InvalidAlgorithmParameterException {
        reset();
        this.key = key;
        try {
            held = token.begin(part.kind(), s -> {
                part.start(s);
                return null;
            }, owner, key);
        } catch (InvalidKeyException | InvalidAlgorithmParameterException | RuntimeException e) {
            refused.run();
            throw e;
        }
    }

    /** The session of a multi-part operation that has taken input, or null while the input is buffered. */
    NativePKCS11Session streamingSession() {
        return streaming ? held.session() : null;
    }

    /**
     * The session of the multi-part operation, which is begun on one now (with the recovery steps, as a
     * single-part call) if it was not yet.
     */
    NativePKCS11Session stream() throws PKCS11Exception {
        if (held == null) {
            held = token.keep(part.kind(), s -> {
                part.start(s);
                return null;
            }, owner, key);
        }
        streaming = true;
        return held.session();
    }

    /**
     * Runs a call on the operation's kept session, inside the module. A session of a load of the module that
     * was finalised since (the module was lost and loaded again) is never called: the operation fails.
     */
    <R> R onKept(Token.Op<R> op) throws PKCS11Exception {
        NativePKCS11Session s = held.session();
        if (!token.enter(s)) {
            throw new PKCS11Exception("the module was loaded again during the operation: begin it anew");
        }
        try {
            return op.run(s);
        } finally {
            token.exit();
        }
    }

    /** {@link #onKept} on the multi-part session, begun now if it was not yet (see {@link #stream}). */
    <R> R onStream(Token.Op<R> op) throws PKCS11Exception {
        stream();
        return onKept(op);
    }

    /** Takes input: buffered, or fed to the token once the buffer has grown past the threshold. */
    void feed(byte[] b, int off, int len) throws PKCS11Exception {
        if (len == 0) {
            return;
        }
        if (!streaming) {
            keep(b, off, len);
            if (size <= threshold) {
                return;
            }
            try {
                stream();
            } catch (PKCS11Exception | RuntimeException e) {
                clear();
                throw e;
            }
        }
        try {
            if (size > 0) {
                for (int i = 0; i < pieces.size(); i++) {
                    byte[] piece = pieces.get(i);
                    int n = pieceLength(i);
                    onKept(s -> {
                        part.update(s, piece, 0, n);
                        return null;
                    });
                }
                clear();
            } else {
                onKept(s -> {
                    part.update(s, b, off, len);
                    return null;
                });
            }
        } catch (PKCS11Exception | RuntimeException e) {
            reset();
            throw e;
        }
    }

    /** {@link #feed}, a failure reported as the ProviderException of the service named. */
    void update(byte[] b, int off, int len, String service) {
        try {
            feed(b, off, len);
        } catch (PKCS11Exception e) {
            throw Errors.provider(service, e);
        }
    }

    /** Buffers input whatever its length, for an operation that takes it all in its last call. */
    void keep(byte[] b, int off, int len) {
        int room = pieces.isEmpty() ? 0 : Math.min(len, pieces.get(pieces.size() - 1).length - lastUsed);
        if (room > 0) {
            System.arraycopy(b, off, pieces.get(pieces.size() - 1), lastUsed, room);
            lastUsed += room;
        }
        if (room < len) {
            // each new piece is as large as all before it, so there are few of them
            byte[] p = new byte[Math.max(len - room, Math.max(FIRST_PIECE, size))];
            System.arraycopy(b, off + room, p, 0, len - room);
            pieces.add(p);
            lastUsed = len - room;
        }
        size += len;
    }

    /** The number of bytes buffered. */
    int size() {
        return size;
    }

    int pieces() {
        return pieces.size();
    }

    byte[] piece(int i) {
        return pieces.get(i);
    }

    int pieceLength(int i) {
        return i == pieces.size() - 1 ? lastUsed : pieces.get(i).length;
    }

    /** The buffered input in one array, which is forgotten. */
    byte[] takeBuffer() {
        byte[] data = new byte[size];
        int at = 0;
        for (int i = 0; i < pieces.size(); i++) {
            int n = pieceLength(i);
            System.arraycopy(pieces.get(i), 0, data, at, n);
            at += n;
        }
        clear();
        return data;
    }

    /**
     * Runs the operation's single-part end: on the session it was begun on at init, or with an init of its
     * own on a session of the pool, with the recovery steps.
     */
    <T> T once(Token.Op<T> single, P11Key... keys) throws PKCS11Exception {
        Token.Op<T> whole = s -> {
            part.start(s);
            return single.run(s);
        };
        Held begun = held;
        held = null;
        streaming = false;
        return begun != null ? token.finish(begun, single, whole, keys) : token.call(whole, keys);
    }

    /** Ends the operation: the final call on the streaming session, or one call over the buffered input. */
    <T> T end(Token.Op<T> last, Call<T> single, P11Key... keys) throws PKCS11Exception {
        if (streaming) {
            T result = onKept(last);
            ended();
            return result;
        }
        // input in one piece goes to the token from there
        int n = size;
        byte[] data = pieces.size() == 1 ? pieces.get(0) : takeBuffer();
        clear();
        return once(s -> single.run(s, data, 0, n), keys);
    }

    /** The multi-part operation ended on the token: its session goes back, and the buffer is emptied. */
    void ended() {
        if (held != null) {
            held.done();
            held = null;
        }
        streaming = false;
        clear();
    }

    /** Drops the input; a running operation is finished into scratch. */
    void reset() {
        if (held != null) {
            held.abandon();
            held = null;
        }
        streaming = false;
        clear();
    }

    /** Empties the buffer; its first piece is kept for the next input. */
    private void clear() {
        while (pieces.size() > 1) {
            pieces.remove(pieces.size() - 1);
        }
        lastUsed = 0;
        size = 0;
    }

    /** A copy for a clone of the owner, while the input is still buffered; the copy begins on the token later. */
    Buffered copyFor(Object newOwner) throws CloneNotSupportedException {
        if (streaming) {
            throw new CloneNotSupportedException("an operation running on the token cannot be copied");
        }
        Buffered c = new Buffered(token, part, newOwner, threshold);
        c.key = key;
        for (int i = 0; i < pieces.size(); i++) {
            c.keep(pieces.get(i), 0, pieceLength(i));
        }
        return c;
    }
}

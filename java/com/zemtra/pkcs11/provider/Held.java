package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.lang.ref.Cleaner;

/**
 * A session an operation keeps between calls (a multi-part signature, cipher, MAC or digest). When the
 * operation's object is dropped halfway, the cleaner finishes the operation into a scratch buffer and gives
 * the session back, so no session is held for good: a token may be unable to cancel an operation.
 */
final class Held implements Runnable {
    static final Cleaner CLEANER = Cleaner.create();
    private static final int SCRATCH = 16 * 1024;

    /** A call that ends an operation, into a scratch buffer. */
    private interface Ending {
        void run(NativePKCS11Session s, byte[] scratch) throws PKCS11Exception;
    }

    private static final byte[] NONE = {};

    /** Which operation the session has running, with its final call and its single-part call. */
    enum Kind {
        SIGN((s, b) -> s.signFinal(b, 0), (s, b) -> s.sign(NONE, 0, 0, b, 0), CKF.CKF_SIGN),
        VERIFY((s, b) -> s.verifyFinal(b, 0, 1), (s, b) -> s.verify(NONE, 0, 0, b, 0, 1), CKF.CKF_VERIFY),
        ENCRYPT((s, b) -> s.encryptFinal(b, 0), (s, b) -> s.encrypt(NONE, 0, 0, b, 0), CKF.CKF_ENCRYPT),
        DECRYPT((s, b) -> s.decryptFinal(b, 0), (s, b) -> s.decrypt(NONE, 0, 0, b, 0), CKF.CKF_DECRYPT),
        DIGEST((s, b) -> s.digestFinal(b, 0), (s, b) -> s.digest(NONE, 0, 0, b, 0), CKF.CKF_DIGEST);

        private final Ending last;
        private final Ending single;
        /** The operation's flag for C_SessionCancel. */
        private final int cancelFlag;

        Kind(Ending last, Ending single, int cancelFlag) {
            this.last = last;
            this.single = single;
            this.cancelFlag = cancelFlag;
        }
    }

    /** Every operation a session can have running, the message-based ones of PKCS#11 3.0 too. */
    private static final int ALL_OPERATIONS = CKF.CKF_SIGN | CKF.CKF_VERIFY | CKF.CKF_ENCRYPT | CKF.CKF_DECRYPT
            | CKF.CKF_DIGEST | CKF.CKF_SIGN_RECOVER | CKF.CKF_VERIFY_RECOVER | CKF.CKF_MESSAGE_ENCRYPT
            | CKF.CKF_MESSAGE_DECRYPT | CKF.CKF_MESSAGE_SIGN | CKF.CKF_MESSAGE_VERIFY;

    /** Where a kept session goes when its operation ends: back to the pool, or reported lost. */
    interface Home {
        void release(NativePKCS11Session s);

        /** The session was found closed by the token. */
        void lost(NativePKCS11Session s);

        /**
         * Lets a call on the session into the module; false, with nothing to undo, when the session's load of
         * the module is gone (a call into a finalised load may never return). After true, {@link #exit}.
         */
        default boolean enter(NativePKCS11Session s) {
            return true;
        }

        default void exit() {
        }
    }

    private final Home home;
    private final Kind kind;
    private volatile NativePKCS11Session session;
    /** The operation's key, kept until the operation ends: its object (an import's) must outlive it. */
    private volatile P11Key key;
    private Cleaner.Cleanable cleanable;

    private Held(Home home, Kind kind, NativePKCS11Session session, P11Key key) {
        this.home = home;
        this.kind = kind;
        this.session = session;
        this.key = key;
    }

    /**
     * The session of an operation its owner keeps, with its key (or null); the cleaner finishes it if the
     * owner is dropped first.
     */
    static Held kept(Home home, Kind kind, NativePKCS11Session session, P11Key key, Object owner) {
        Held h = new Held(home, kind, session, key);
        h.cleanable = CLEANER.register(owner, h);
        return h;
    }

    NativePKCS11Session session() {
        return session;
    }

    /** The operation ended on the token: the session goes back to the pool. */
    void done() {
        giveBack(false);
    }

    /** The session was found closed: it no longer counts as open. */
    void lost() {
        giveBack(true);
    }

    private void giveBack(boolean lost) {
        NativePKCS11Session s = session;
        session = null;
        key = null;
        if (s != null && lost) {
            home.lost(s);
        } else if (s != null) {
            home.release(s);
        }
        cleanable.clean();
    }

    /** Ends the running operation whatever its state, then gives the session back. */
    void abandon() {
        finishAndRelease();
        cleanable.clean();
    }

    private void finishAndRelease() {
        NativePKCS11Session s = session;
        session = null;
        if (s != null) {
            if (home.enter(s)) {
                try {
                    finish(s, kind);
                } finally {
                    home.exit();
                }
            }
            home.release(s);
        }
        key = null;
    }

    @Override
    public void run() {
        finishAndRelease();
    }

    /**
     * Ends an operation of a session into a scratch buffer. The final call ends a multi-part operation; an
     * operation that took no data may be single-part only, which some tokens end only by the single-part
     * call (SoftHSM2 answers the final call with CKR_OPERATION_NOT_INITIALIZED and keeps it running), so
     * when the final call fails the single-part one is made too: any answer but "buffer too small" ends it.
     */
    static void finish(NativePKCS11Session s, Kind kind) {
        if (!cancelled(s, kind.cancelFlag)) {
            end(s, kind);
        }
    }

    /**
     * On a module of PKCS#11 3.0, C_SessionCancel ends the operations flagged in one call; false on a 2.x
     * module, or when the token could not cancel them (the final calls then end them).
     */
    private static boolean cancelled(NativePKCS11Session s, int flags) {
        try {
            if (s.getSlot().getPKCS11().getInterfaceVersion().major < 3) {
                return false;
            }
            s.sessionCancel(flags);
            return true;
        } catch (PKCS11Exception | RuntimeException e) {
            return false;
        }
    }

    private static void end(NativePKCS11Session s, Kind kind) {
        byte[] scratch = new byte[SCRATCH];
        try {
            kind.last.run(s, scratch);
            return;
        } catch (PKCS11Exception e) {
            if (Errors.sessionGone(e)) {
                return;
            }
        } catch (RuntimeException e) {
            return;
        }
        try {
            kind.single.run(s, scratch);
        } catch (PKCS11Exception | RuntimeException e) {
            // ended either way
        }
    }

    /** Ends whatever operation a session has running, when its kind is not known. */
    static void finishAny(NativePKCS11Session s) {
        if (cancelled(s, ALL_OPERATIONS)) {
            return;
        }
        for (Kind k : Kind.values()) {
            end(s, k);
        }
    }
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.util.ArrayDeque;
import java.util.HashSet;
import java.util.Iterator;
import java.util.Set;

/**
 * Message-based encryption and decryption (PKCS#11 3.0): sessions kept with the operation begun, one init
 * per key and direction for any number of messages, where the per-message init of the classic calls made
 * one init per message. The sessions come from the pool and count in {@code maxSessions}: at most a quarter
 * of them (one at least) wait here between messages, the oldest ending when more would, and the pool takes
 * one back (its operation ended) before it makes a caller wait. A session is used by one message at a time:
 * it leaves the cache for the call.
 */
final class MessageSessions {
    /** A message call on a session with the operation begun. */
    interface Call<T> {
        T run(NativePKCS11Session s) throws PKCS11Exception;
    }

    /** One kept session: the key (by identity), the mechanism and direction of its operation. */
    private record Kept(P11Key key, int mechanism, boolean encrypt, NativePKCS11Session session) {
        boolean serves(P11Key k, int m, boolean e) {
            return key == k && mechanism == m && encrypt == e;
        }
    }

    private final TokenRecovery recovery;
    private final int capacity;
    private final ArrayDeque<Kept> idle = new ArrayDeque<>();
    /** Mechanisms and directions whose message init the token refused: the classic calls serve them. */
    private final Set<Integer> refused = new HashSet<>();

    MessageSessions(TokenRecovery recovery, int maxSessions) {
        this.recovery = recovery;
        this.capacity = Math.max(1, maxSessions / 4);
    }

    private static int which(int mechanism, boolean encrypt) {
        return encrypt ? mechanism : ~mechanism;
    }

    /** False once the token refused the message init of the mechanism in that direction. */
    synchronized boolean offered(int mechanism, boolean encrypt) {
        return !refused.contains(which(mechanism, encrypt));
    }

    /**
     * Runs a message call on a session with the operation begun for the key; null when the token does not
     * begin message-based operations of the mechanism (the caller then uses the classic calls). A session
     * found closed is replaced once; after any other failure the session's operation is ended and the
     * session goes back to the pool.
     */
    <T> T run(int mechanism, boolean encrypt, P11Key key, Call<T> call) throws PKCS11Exception {
        for (boolean retried = false;; retried = true) {
            Kept k = take(key, mechanism, encrypt);
            boolean fresh = k == null;
            if (fresh) {
                k = begin(key, mechanism, encrypt);
                if (k == null) {
                    return null;
                }
            }
            try {
                T result = call.run(k.session);
                keep(k);
                return result;
            } catch (PKCS11Exception e) {
                if (Errors.sessionGone(e)) {
                    recovery.lost(k.session);
                    if (!fresh && !retried) {
                        continue;
                    }
                    throw e;
                }
                end(k);
                throw e;
            } catch (RuntimeException | Error e) {
                end(k);
                throw e;
            }
        }
    }

    private synchronized Kept take(P11Key key, int mechanism, boolean encrypt) {
        for (Iterator<Kept> it = idle.iterator(); it.hasNext();) {
            Kept k = it.next();
            if (k.serves(key, mechanism, encrypt)) {
                it.remove();
                return k;
            }
        }
        return null;
    }

    private Kept begin(P11Key key, int mechanism, boolean encrypt) throws PKCS11Exception {
        NativePKCS11Session s = recovery.pool.acquire();
        try {
            if (encrypt) {
                s.messageEncryptInit(mechanism, null, key.handle());
            } else {
                s.messageDecryptInit(mechanism, null, key.handle());
            }
            return new Kept(key, mechanism, encrypt, s);
        } catch (PKCS11Exception e) {
            if (Errors.sessionGone(e)) {
                recovery.lost(s);
                throw e;
            }
            recovery.pool.release(s);
            int code = e.getErrorCode();
            if (code == CKR.CKR_MECHANISM_INVALID || code == CKR.CKR_FUNCTION_NOT_SUPPORTED
                    || code == CKR.CKR_MECHANISM_PARAM_INVALID) {
                synchronized (this) {
                    refused.add(which(mechanism, encrypt));
                }
                return null;
            }
            throw e;
        } catch (RuntimeException | Error e) {
            recovery.pool.release(s);
            throw e;
        }
    }

    /** Back into the cache; the oldest kept session ends when there are more than the cache holds. */
    private void keep(Kept k) {
        Kept old = null;
        synchronized (this) {
            idle.addLast(k);
            if (idle.size() > capacity) {
                old = idle.pollFirst();
            }
        }
        if (old != null) {
            end(old);
        }
    }

    /** Ends the oldest kept session's operation and gives the session back: false when none is kept. */
    boolean reclaim() {
        Kept old;
        synchronized (this) {
            old = idle.pollFirst();
        }
        if (old == null) {
            return false;
        }
        end(old);
        return true;
    }

    /** Ends every kept operation, when the provider is done with the token. */
    void close() {
        while (reclaim()) {
            // each gives its session back
        }
    }

    private void end(Kept k) {
        try {
            if (k.encrypt) {
                k.session.messageEncryptFinal();
            } else {
                k.session.messageDecryptFinal();
            }
        } catch (PKCS11Exception | RuntimeException e) {
            if (e instanceof PKCS11Exception && Errors.sessionGone((PKCS11Exception) e)) {
                recovery.lost(k.session);
                return;
            }
            // the session may still have it running: a later init ends it as any left-over operation
        }
        recovery.pool.release(k.session);
    }
}

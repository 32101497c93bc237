package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.security.ProviderException;
import java.util.ArrayDeque;
import java.util.function.Consumer;
import java.util.function.IntConsumer;
import java.util.function.Supplier;

/**
 * The sessions of one provider: at most {@code max} open at once; a thread that finds none free waits at most
 * the timeout. Idle sessions stay open for the next operation (a session that owns session objects must not
 * be closed while they live). They are read-write, except on a write-protected token, which refuses those
 * ({@code CKR_TOKEN_WRITE_PROTECTED}); elsewhere a read-only session would make a security officer's login
 * fail.
 */
final class SessionPool {
    private final int max;
    private final long timeoutMs;
    private final int sessionFlags;
    private final ArrayDeque<NativePKCS11Session> idle = new ArrayDeque<>();
    private NativePKCS11Slot slot;
    private int open;
    private int peakOpen;
    /** Told of every session that opens (+1) and closes or is found closed (-1); for the tests that count them. */
    volatile IntConsumer openCounter;
    /** Told of every session opened, before an operation has it (a login lost under the provider is made again). */
    volatile Consumer<NativePKCS11Session> opened;
    /** Finds the token's slot again (by its label or serial); null when the token is not to be moved. */
    volatile Supplier<NativePKCS11Slot> reselect;
    /**
     * Gives back a session kept between messages (its operation ended) when none is free; false when it had
     * none. Asked before a caller waits, without the pool's lock.
     */
    volatile java.util.function.BooleanSupplier reclaim;
    /** The token left its slot: the next session opens where it is found again. */
    private boolean lost;

    SessionPool(NativePKCS11Slot slot, int max, long timeoutMs, boolean readOnly) {
        this.slot = slot;
        this.max = max;
        this.timeoutMs = timeoutMs;
        this.sessionFlags = CKF.CKF_SERIAL_SESSION | (readOnly ? 0 : CKF.CKF_RW_SESSION);
    }

    /** A session for one operation; give it back with {@link #release} or {@link #drop}. */
    NativePKCS11Session acquire() {
        java.util.function.BooleanSupplier r = reclaim;
        if (r != null && exhausted()) {
            r.getAsBoolean();
        }
        NativePKCS11Slot s;
        synchronized (this) {
            if (!idle.isEmpty()) {
                return idle.pop(); // the common case: no clock, no wait
            }
            long deadline = System.nanoTime() + timeoutMs * 1_000_000L;
            while (idle.isEmpty() && open >= max) {
                long left = (deadline - System.nanoTime()) / 1_000_000L;
                if (left <= 0) {
                    throw new ProviderException("no session free within " + timeoutMs + " ms (maxSessions "
                            + max + ")");
                }
                try {
                    wait(left);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    throw new ProviderException("interrupted while waiting for a session", e);
                }
            }
            if (!idle.isEmpty()) {
                return idle.pop();
            }
            open++;
            peakOpen = Math.max(peakOpen, open);
            s = slot;
            if (lost) {
                s = null;
            }
        }
        if (s == null) {
            NativePKCS11Slot found = reselect.get();
            synchronized (this) {
                if (found == null) {
                    open--;
                    notifyAll();
                    throw new ProviderException("the token is not present");
                }
                slot = found;
                lost = false;
            }
            s = found;
        }
        try {
            NativePKCS11Session session = s.openSession(sessionFlags, null);
            IntConsumer c = openCounter;
            if (c != null) {
                c.accept(1);
            }
            Consumer<NativePKCS11Session> o = opened;
            if (o != null) {
                try {
                    o.accept(session);
                } catch (RuntimeException e) {
                    // the operation that follows reports what is still wrong
                }
            }
            return session;
        } catch (PKCS11Exception e) {
            synchronized (this) {
                open--;
                notifyAll();
            }
            throw Errors.provider("cannot open a session", e);
        } catch (RuntimeException | Error e) {
            synchronized (this) {
                open--;
                notifyAll();
            }
            throw e;
        }
    }

    /**
     * Takes a session back for the next operation. One of a slot object the pool replaced stays if the token
     * is still in that slot; else it is closed, so it counts no more.
     */
    void release(NativePKCS11Session session) {
        synchronized (this) {
            if (!current(session)) {
                forget(); // of a load of the module that is gone: nothing to close
                return;
            }
            if (session.slot != slot && session.slot.slotID64 == slot.slotID64) {
                session.slot = slot;
            }
            if (session.slot == slot) {
                idle.push(session);
                notifyAll();
                return;
            }
        }
        drop(session, true);
    }

    /** Gives up a session that failed or that is to be closed: it no longer counts as open. */
    void drop(NativePKCS11Session session, boolean close) {
        if (close) {
            closeQuietly(session);
        }
        synchronized (this) {
            forget();
        }
    }

    private void forget() {
        open--;
        IntConsumer c = openCounter;
        if (c != null) {
            c.accept(-1);
        }
        notifyAll();
    }

    /**
     * After a session was found closed under the provider, optionally for another slot: the idle sessions
     * the token closed too no longer count; those still open (opened since) stay, with the session objects
     * they own, unless the token moved to another slot (they are closed then).
     */
    synchronized void reset(NativePKCS11Slot newSlot) {
        ArrayDeque<NativePKCS11Session> open = new ArrayDeque<>();
        while (!idle.isEmpty()) {
            NativePKCS11Session s = idle.pollLast();
            if (isOpen(s)) {
                open.push(s);
            } else {
                forget();
            }
        }
        if (newSlot != null) {
            slot = newSlot;
            lost = false;
        } else if (reselect != null) {
            lost = true;
        }
        for (NativePKCS11Session s : open) {
            if (!lost && s.slot.slotID64 == slot.slotID64) {
                s.slot = slot;
                idle.add(s);
            } else {
                closeQuietly(s);
                forget();
            }
        }
    }

    /**
     * The module was loaded again: the idle sessions died with the old load and no longer count (they are not
     * closed: their module is finalised), and new ones open in the token's slot of the new load.
     */
    synchronized void replace(NativePKCS11Slot newSlot) {
        while (!idle.isEmpty()) {
            idle.pop();
            forget();
        }
        slot = newSlot;
        lost = false;
    }

    /** False for a session of an earlier load of the module. */
    synchronized boolean current(NativePKCS11Session s) {
        return s.slot.pkcs11 == slot.pkcs11;
    }

    private static boolean isOpen(NativePKCS11Session s) {
        try {
            s.getInfo();
            return true;
        } catch (PKCS11Exception | RuntimeException e) {
            return false;
        }
    }

    private static void closeQuietly(NativePKCS11Session s) {
        try {
            s.close();
        } catch (PKCS11Exception | RuntimeException e) {
            // gone already
        }
    }

    /** Closes the idle sessions, when the provider is done with the token. */
    synchronized void closeIdle() {
        while (!idle.isEmpty()) {
            closeQuietly(idle.pop());
            forget();
        }
    }

    private synchronized boolean exhausted() {
        return idle.isEmpty() && open >= max;
    }

    synchronized NativePKCS11Slot slot() {
        return slot;
    }

    synchronized int idleCount() {
        return idle.size();
    }

    /** The sessions open and not idle: taken by an operation. */
    synchronized int inUse() {
        return open - idle.size();
    }

    synchronized int peakOpen() {
        return peakOpen;
    }
}

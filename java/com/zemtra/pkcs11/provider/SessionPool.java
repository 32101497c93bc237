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
 * be closed while they live).
 */
final class SessionPool {
    private final int max;
    private final long timeoutMs;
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
    /** The token left its slot: the next session opens where it is found again. */
    private boolean lost;

    SessionPool(NativePKCS11Slot slot, int max, long timeoutMs) {
        this.slot = slot;
        this.max = max;
        this.timeoutMs = timeoutMs;
    }

    /** A session for one operation; give it back with {@link #release} or {@link #drop}. */
    NativePKCS11Session acquire() {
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
            NativePKCS11Session session = s.openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null);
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

    /** Takes a session back for the next operation; one of a slot the pool left is closed, so it counts no more. */
    void release(NativePKCS11Session session) {
        synchronized (this) {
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
            try {
                session.close();
            } catch (PKCS11Exception | RuntimeException e) {
                // it is gone either way
            }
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
     * After a session was found closed under the provider: the idle sessions are closed (those opened since
     * may live, and a session only forgotten would stay open past the limit), optionally for another slot.
     */
    synchronized void reset(NativePKCS11Slot newSlot) {
        closeIdle();
        if (newSlot != null) {
            slot = newSlot;
            lost = false;
        } else if (reselect != null) {
            lost = true;
        }
    }

    /** Closes the idle sessions, when the provider is done with the token. */
    synchronized void closeIdle() {
        while (!idle.isEmpty()) {
            try {
                idle.pop().close();
            } catch (PKCS11Exception | RuntimeException e) {
                // gone already
            }
            forget();
        }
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

package com.zemtra.pkcs11.provider;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.LongAdder;
import java.util.function.Predicate;

/**
 * What the provider's soaks share, one run a process: threads running a random mix of named operations
 * until stopped (each checks its own result), a thread calling System.gc(), watchers polling what the run
 * counts, the longest wait of an init, and the table of operations and wrong results per service. An
 * exception the run expects (a session closed under the operation, say) is counted apart; any other is a
 * fault.
 */
final class SoakRun {
    /** Generous: sanitizers on 2 cores. */
    static final long TIMEOUT_MS = 60_000;

    private static final Map<String, LongAdder> OPS = new ConcurrentHashMap<>();
    private static final Map<String, LongAdder> WRONGS = new ConcurrentHashMap<>();
    private static final Map<String, LongAdder> EXPECTED = new ConcurrentHashMap<>();
    private static final Map<String, String> FIRST_FAULT = new ConcurrentHashMap<>();
    private static final LongAdder WRONG = new LongAdder();
    private static final AtomicLong MAX_WAIT_NS = new AtomicLong();
    private static final List<Thread> THREADS = new ArrayList<>();
    private static volatile boolean stop;
    private static Map<String, Op> ops;
    private static List<String> names;
    private static Predicate<Throwable> expected;
    private static String expectedColumn;

    private SoakRun() {
    }

    interface Op {
        void run(Random r) throws Exception;
    }

    /** An init, the place where an operation waits for a session. */
    interface Init {
        void run() throws Exception;
    }

    static final class Wrong extends Exception {
        private static final long serialVersionUID = 1L;

        Wrong(String what) {
            super(what);
        }
    }

    /**
     * Starts {@code threads} workers over the operations (named, in the table's order), the GC thread and
     * each watcher, run every 5 ms. {@code column} heads the count of the exceptions {@code expect} takes
     * (none when null).
     */
    static void start(Map<String, Op> operations, int threads, String column, Predicate<Throwable> expect,
            Runnable... watchers) {
        ops = operations;
        names = new ArrayList<>(operations.keySet());
        expectedColumn = column;
        expected = expect;
        for (int i = 0; i < threads; i++) {
            final long seed = i;
            THREADS.add(new Thread(() -> worker(seed), "jca-" + i));
        }
        THREADS.add(new Thread(() -> {
            while (!stop) {
                System.gc();
                sleep(200);
            }
        }, "gc"));
        for (Runnable w : watchers) {
            THREADS.add(new Thread(() -> {
                while (!stop) {
                    w.run();
                    sleep(5);
                }
            }, "watcher"));
        }
        for (Thread t : THREADS) {
            t.setDaemon(true);
            t.start();
        }
    }

    /** Stops every thread; one still running after twice the timeout is a fault. */
    static void stop() throws InterruptedException {
        stop = true;
        for (Thread t : THREADS) {
            t.join(TIMEOUT_MS * 2);
            if (t.isAlive()) {
                fault("hang", t.getName() + " still running");
            }
        }
    }

    /**
     * Prints the table (after {@code heading}), the longest wait and the faults; true when there is no
     * wrong result, no fault, no wait past the timeout and every service ran.
     */
    static boolean report(String heading) {
        System.out.println(heading);
        String extra = expectedColumn != null ? String.format(" %8s", expectedColumn) : "";
        System.out.printf("%-34s %10s %6s%s%n", "service", "ops", "wrong", extra);
        long total = 0;
        long totalExpected = 0;
        for (String n : names) {
            long c = sum(OPS, n);
            total += c;
            totalExpected += sum(EXPECTED, n);
            System.out.printf("%-34s %10d %6d%s%n", n, c, sum(WRONGS, n),
                    expectedColumn != null ? String.format(" %8d", sum(EXPECTED, n)) : "");
            if (c == 0) {
                fault(n, "never ran");
            }
        }
        System.out.printf("%-34s %10d %6d%s%n", "total", total, WRONG.sum(),
                expectedColumn != null ? String.format(" %8d", totalExpected) : "");
        System.out.printf("max wait for a session %.1f ms (sessionTimeout %d ms)%n", MAX_WAIT_NS.get() / 1e6,
                TIMEOUT_MS);
        FIRST_FAULT.forEach((k, v) -> System.out.println("FAULT " + k + ": " + v));
        return WRONG.sum() == 0 && FIRST_FAULT.isEmpty() && MAX_WAIT_NS.get() <= TIMEOUT_MS * 1_000_000L;
    }

    private static long sum(Map<String, LongAdder> m, String n) {
        LongAdder a = m.get(n);
        return a == null ? 0 : a.sum();
    }

    private static void worker(long seed) {
        Random r = new Random(seed);
        while (!stop) {
            String n = names.get(r.nextInt(names.size()));
            try {
                ops.get(n).run(r);
                OPS.computeIfAbsent(n, k -> new LongAdder()).increment();
            } catch (Wrong w) {
                WRONG.increment();
                WRONGS.computeIfAbsent(n, k -> new LongAdder()).increment();
                FIRST_FAULT.putIfAbsent(n, w.getMessage());
            } catch (Throwable t) {
                if (expected.test(t)) {
                    EXPECTED.computeIfAbsent(n, k -> new LongAdder()).increment();
                    OPS.computeIfAbsent(n, k -> new LongAdder()).increment();
                } else {
                    fault(n, t.toString());
                    t.printStackTrace();
                }
            }
        }
    }

    static void fault(String where, String what) {
        FIRST_FAULT.putIfAbsent(where, what);
    }

    static void check(boolean ok, String what) throws Wrong {
        if (!ok) {
            throw new Wrong(what);
        }
    }

    /** Runs an init and notes how long it took. */
    static void timed(Init init) throws Exception {
        long t0 = System.nanoTime();
        init.run();
        MAX_WAIT_NS.accumulateAndGet(System.nanoTime() - t0, Math::max);
    }

    static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    /** Random data: empty a quarter of the time, else up to 100 or up to 3000 bytes. */
    static byte[] data(Random r) {
        byte[] b = new byte[r.nextInt(4) == 0 ? 0 : r.nextInt(r.nextBoolean() ? 100 : 3000)];
        r.nextBytes(b);
        return b;
    }

    /** Cuts data into random pieces, empty ones among them. */
    static List<byte[]> pieces(Random r, byte[] d) {
        List<byte[]> out = new ArrayList<>();
        int at = 0;
        while (at < d.length || r.nextInt(4) == 0) {
            int n = r.nextInt(5) == 0 ? 0 : r.nextInt(d.length - at + 1);
            out.add(Arrays.copyOfRange(d, at, at + n));
            at += n;
            if (out.size() > 16) {
                out.add(Arrays.copyOfRange(d, at, d.length));
                break;
            }
        }
        return out;
    }
}

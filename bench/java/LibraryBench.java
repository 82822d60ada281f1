import com.quillmere.signature.Hash;
import java.util.Arrays;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.SynchronousQueue;

/**
 * The cost of the library's native frame against floors measured in the same
 * run: Hash.type() from one thread and from eight, Hash.add(byte[]) of 1 MiB,
 * a handoff between two Java threads, and two copies of 1 MiB. Each figure
 * is the median of timed rounds after warm-up rounds.
 *
 * Usage: java -Djava.library.path=... -cp qmvk-java-bench.jar:qmvk.jar LibraryBench [rounds]
 */
public final class LibraryBench {
    private static final int MIB = 1 << 20;
    private static final int WARMUP_ROUNDS = 5;
    private static int rounds = 15;
    private static volatile long sink;

    private LibraryBench() {
    }

    interface Batch {
        /** Runs one timed batch and returns the number of operations it did. */
        long run() throws Exception;
    }

    /** Median nanoseconds per operation over the timed rounds. */
    static double nanosPerOp(Batch batch) throws Exception {
        for (int i = 0; i < WARMUP_ROUNDS; i++) {
            batch.run();
        }
        double[] perOp = new double[rounds];
        for (int i = 0; i < rounds; i++) {
            long start = System.nanoTime();
            long ops = batch.run();
            perOp[i] = (double) (System.nanoTime() - start) / ops;
        }
        Arrays.sort(perOp);
        return perOp[rounds / 2];
    }

    /** How many rounds {@link #nanosPerOp} times. */
    static void rounds(int timed) {
        rounds = timed;
    }

    /** The floor of a handoff between two Java threads: the faster of the two round trips. */
    static double handoffFloor() throws Exception {
        return Math.min(queueHandoff(), monitorHandoff());
    }

    /** One request and its reply between two Java threads through a SynchronousQueue. */
    private static double queueHandoff() throws Exception {
        SynchronousQueue<Integer> requests = new SynchronousQueue<>();
        SynchronousQueue<Integer> replies = new SynchronousQueue<>();
        Thread server = new Thread(() -> {
            try {
                for (;;) {
                    replies.put(requests.take());
                }
            } catch (InterruptedException e) {
                // done
            }
        });
        server.setDaemon(true);
        server.start();
        final int n = 20_000;
        double result = nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                requests.put(i);
                sink += replies.take();
            }
            return n;
        });
        server.interrupt();
        return result;
    }

    /** One request and its reply between two Java threads waiting on one monitor. */
    private static double monitorHandoff() throws Exception {
        final int[] turn = new int[1];
        final Object lock = new Object();
        Thread server = new Thread(() -> {
            for (;;) {
                synchronized (lock) {
                    while (turn[0] != 1) {
                        try {
                            lock.wait();
                        } catch (InterruptedException e) {
                            return;
                        }
                    }
                    turn[0] = 0;
                    lock.notifyAll();
                }
            }
        });
        server.setDaemon(true);
        server.start();
        final int n = 20_000;
        double result = nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                synchronized (lock) {
                    turn[0] = 1;
                    lock.notifyAll();
                    while (turn[0] != 0) {
                        lock.wait();
                    }
                }
            }
            return n;
        });
        server.interrupt();
        return result;
    }

    private static double typeCall(Hash hash) throws Exception {
        final int n = 20_000;
        return nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                sink += hash.type();
            }
            return n;
        });
    }

    /** Calls per second of `threads` threads calling Hash.type() at once, each on its own Hash. */
    private static double typeCallsPerSecond(int threads) throws Exception {
        final int perThread = 20_000;
        Hash[] hashes = new Hash[threads];
        for (int t = 0; t < threads; t++) {
            hashes[t] = new Hash();
        }
        CyclicBarrier start = new CyclicBarrier(threads + 1);
        CyclicBarrier end = new CyclicBarrier(threads + 1);
        Thread[] workers = new Thread[threads];
        final boolean[] stop = new boolean[1];
        for (int t = 0; t < threads; t++) {
            final Hash mine = hashes[t];
            workers[t] = new Thread(() -> {
                try {
                    for (;;) {
                        start.await();
                        if (stop[0]) {
                            return;
                        }
                        for (int i = 0; i < perThread; i++) {
                            sink += mine.type();
                        }
                        end.await();
                    }
                } catch (Exception e) {
                    throw new IllegalStateException(e);
                }
            });
            workers[t].start();
        }
        double nanosPerCall = nanosPerOp(() -> {
            start.await();
            end.await();
            return (long) perThread * threads;
        });
        stop[0] = true;
        start.await();
        for (Thread w : workers) {
            w.join();
        }
        for (Hash h : hashes) {
            h.close();
        }
        return 1e9 / nanosPerCall;
    }

    /**
     * Hash.add of 1 MiB, each followed by Hash.clear(): the component keeps what is added until
     * it is cleared, and a growing store would measure the allocator instead of the call.
     */
    private static double addMebibyte(Hash hash, byte[] data) throws Exception {
        final int n = 16;
        return nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                hash.add(data);
                hash.clear();
            }
            return n;
        });
    }

    private static double copyMebibyteTwice(byte[] data) throws Exception {
        byte[] first = new byte[MIB];
        byte[] second = new byte[MIB];
        final int n = 64;
        return nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                data[i] = (byte) i;  // nothing to hoist
                System.arraycopy(data, 0, first, 0, MIB);
                System.arraycopy(first, 0, second, 0, MIB);
                sink += second[i];
            }
            return n;
        });
    }

    public static void main(String[] args) throws Exception {
        if (args.length > 0) {
            rounds = Integer.parseInt(args[0]);
        }
        byte[] data = new byte[MIB];
        for (int i = 0; i < MIB; i++) {
            data[i] = (byte) (i * 31);
        }

        double queue = queueHandoff();
        double monitor = monitorHandoff();
        double handoff = Math.min(queue, monitor);
        double copies = copyMebibyteTwice(data);
        double call;
        double add;
        try (Hash hash = new Hash()) {
            call = typeCall(hash);
            add = addMebibyte(hash, data);
        }
        double one = typeCallsPerSecond(1);
        double eight = typeCallsPerSecond(8);

        System.out.printf("floor  handoff, SynchronousQueue round trip   %10.0f ns%n", queue);
        System.out.printf("floor  handoff, monitor wait/notify round trip %9.0f ns%n", monitor);
        System.out.printf("floor  copying 1 MiB twice                    %10.0f ns%n", copies);
        System.out.printf("Hash.type(), 1 thread                          %10.0f ns per call   %5.2f x handoff  (goal <= 2)%n",
                call, call / handoff);
        System.out.printf("Hash.type(), 1 thread                          %10.0f calls/s%n", one);
        System.out.printf("Hash.type(), 8 threads                         %10.0f calls/s     %5.2f x 1 thread (goal >= 1)%n",
                eight, eight / one);
        System.out.printf("Hash.add(byte[1 MiB]) and clear()              %10.0f ns per call   %5.2f x copy floor (goal <= 3)%n",
                add, add / copies);
    }
}

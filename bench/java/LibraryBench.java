import com.quillmere.signature.Hash;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.SynchronousQueue;

/**
 * The cost of the library's native frame against floors measured in the same
 * run: Hash.type() from one thread and from eight, Hash.add(byte[]) of 1 MiB,
 * against handoffs between two Java threads (blocking, and spinning) and two
 * copies of 1 MiB; then the CPU time of an idle process whose apartment thread
 * runs, and of a thread waiting for a busy apartment. Each timed figure is the
 * median of timed rounds after warm-up rounds; the fastest round is printed too.
 *
 * Usage: java -Djava.library.path=... -cp qmvk-java-bench.jar:qmvk.jar LibraryBench [rounds [idle seconds]]
 */
public final class LibraryBench {
    private static final int MIB = 1 << 20;
    private static final int WARMUP_ROUNDS = 5;
    private static int rounds = 15;
    private static volatile long sink;
    private static volatile int turn;
    /** The fastest round of the last {@link #nanosPerOp}. */
    private static double fastest;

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
        fastest = perOp[0];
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
        final int n = 5_000;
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
        final int n = 5_000;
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

    /** One request and its reply between two Java threads that spin on a volatile field. */
    private static double spinningHandoff() throws Exception {
        Thread server = new Thread(() -> {
            for (;;) {
                int t;
                while ((t = turn) == 0) {
                    Thread.onSpinWait();
                }
                if (t < 0) {
                    return;
                }
                turn = 0;
            }
        });
        server.setDaemon(true);
        server.start();
        final int n = 200_000;
        double result = nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                turn = 1;
                while (turn != 0) {
                    Thread.onSpinWait();
                }
            }
            return n;
        });
        turn = -1;
        server.join();
        return result;
    }

    /** Ticks (utime + stime) of a /proc stat line: fields 14 and 15, after the name's ')'. */
    private static long ticks(Path stat) {
        try {
            String line = Files.readString(stat);
            String[] f = line.substring(line.lastIndexOf(')') + 2).split(" ");
            return Long.parseLong(f[11]) + Long.parseLong(f[12]);
        } catch (IOException | RuntimeException e) {
            return 0;  // a thread that ended meanwhile
        }
    }

    /** Ticks of every thread of the process, by thread id. */
    private static java.util.Map<String, Long> threadTicks() throws IOException {
        java.util.Map<String, Long> all = new java.util.HashMap<>();
        try (DirectoryStream<Path> tasks = Files.newDirectoryStream(Path.of("/proc/self/task"))) {
            for (Path t : tasks) {
                all.put(t.getFileName().toString(), ticks(t.resolve("stat")));
            }
        }
        return all;
    }

    /**
     * The process with its apartment thread started (a Hash exists) and nothing to do, over
     * `seconds`: its CPU ticks, and those of its busiest thread (0 for the apartment thread).
     */
    private static long[] idleTicks(int seconds) throws Exception {
        try (Hash hash = new Hash()) {
            sink += hash.type();
            java.util.Map<String, Long> before = threadTicks();
            long process = ticks(Path.of("/proc/self/stat"));
            Thread.sleep(seconds * 1000L);
            long spent = ticks(Path.of("/proc/self/stat")) - process;
            long busiest = 0;
            for (java.util.Map.Entry<String, Long> e : threadTicks().entrySet()) {
                busiest = Math.max(busiest, e.getValue() - before.getOrDefault(e.getKey(), 0L));
            }
            return new long[] {spent, busiest};
        }
    }

    /**
     * A thread calling Hash.type() while another keeps the apartment busy with Hash.add of
     * 16 MiB: the waiting thread's CPU time and wall time over its calls that waited 1 ms or more.
     */
    private static double[] waitingRequester() throws Exception {
        ThreadMXBean mx = ManagementFactory.getThreadMXBean();
        byte[] big = new byte[16 * MIB];
        final boolean[] stop = new boolean[1];  // read by the loader after each add
        double[] result = new double[3];
        try (Hash busy = new Hash(); Hash probe = new Hash()) {
            Thread loader = new Thread(() -> {
                try {
                    while (!stop[0]) {
                        busy.add(big);
                        busy.clear();
                    }
                } catch (Exception e) {
                    throw new IllegalStateException(e);
                }
            });
            loader.start();
            long cpu = 0;
            long wall = 0;
            int waits = 0;
            long until = System.nanoTime() + 3_000_000_000L;
            while (System.nanoTime() < until) {
                long c0 = mx.getCurrentThreadCpuTime();
                long w0 = System.nanoTime();
                sink += probe.type();
                long w = System.nanoTime() - w0;
                long c = mx.getCurrentThreadCpuTime() - c0;
                if (w >= 1_000_000) {
                    cpu += c;
                    wall += w;
                    waits++;
                }
            }
            stop[0] = true;
            loader.join();
            result[0] = waits;
            result[1] = waits == 0 ? 0 : (double) cpu / waits;
            result[2] = waits == 0 ? 0 : (double) wall / waits;
        }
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

    /**
     * The median of {@link #typeCallsPerSecond} over five sets of fresh threads: a thread keeps
     * the processor the scheduler first gives it, and one caller beside the apartment thread's
     * processor makes four times the calls of one across the machine.
     */
    private static double acrossPlacements(int threads) throws Exception {
        double[] samples = new double[5];
        for (int i = 0; i < samples.length; i++) {
            samples[i] = typeCallsPerSecond(threads);
        }
        Arrays.sort(samples);
        return samples[samples.length / 2];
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
        int idleSeconds = args.length > 1 ? Integer.parseInt(args[1]) : 10;
        byte[] data = new byte[MIB];
        for (int i = 0; i < MIB; i++) {
            data[i] = (byte) (i * 31);
        }

        double queue = queueHandoff();
        double monitor = monitorHandoff();
        double handoff = Math.min(queue, monitor);
        double spin = spinningHandoff();
        double spinFastest = fastest;
        double copies = copyMebibyteTwice(data);
        double copiesFastest = fastest;
        double call;
        double callFastest;
        double add;
        double addFastest;
        try (Hash hash = new Hash()) {
            call = typeCall(hash);
            callFastest = fastest;
            add = addMebibyte(hash, data);
            addFastest = fastest;
        }
        double one = acrossPlacements(1);
        double eight = acrossPlacements(8);
        double[] waiting = waitingRequester();
        long[] idle = idleTicks(idleSeconds);
        long hz = 100;  // USER_HZ: the ticks of /proc/<pid>/stat

        System.out.printf("floor  handoff, SynchronousQueue round trip   %10.0f ns%n", queue);
        System.out.printf("floor  handoff, monitor wait/notify round trip %9.0f ns%n", monitor);
        System.out.printf("floor  copying 1 MiB twice                    %10.0f ns%n", copies);
        System.out.printf("floor  handoff, spinning threads round trip    %9.0f ns (fastest round %.0f ns)%n",
                spin, spinFastest);
        System.out.printf("Hash.type(), 1 thread                          %10.0f ns per call   %5.2f x handoff  %6.2f x spinning handoff (goal <= 10); fastest rounds %.2f x%n",
                call, call / handoff, call / spin, callFastest / spinFastest);
        System.out.printf("Hash.type(), 1 thread                          %10.0f calls/s%n", one);
        System.out.printf("Hash.type(), 8 threads                         %10.0f calls/s     %5.2f x 1 thread (goal >= 2)%n",
                eight, eight / one);
        System.out.printf("Hash.add(byte[1 MiB]) and clear()              %10.0f ns per call   %5.2f x copy floor (goal <= 1.5); fastest rounds %.2f x%n",
                add, add / copies, addFastest / copiesFastest);
        System.out.printf("waiting requester, %d waits of %.1f ms each: %.1f us of CPU per wait (%.3f %% of its wait)%n",
                (int) waiting[0], waiting[2] / 1e6, waiting[1] / 1e3, 100 * waiting[1] / Math.max(1, waiting[2]));
        System.out.printf("idle process with the apartment thread, %d s: %d ticks of CPU (%.2f %% of a core); busiest thread %d ticks%n",
                idleSeconds, idle[0], 100.0 * idle[0] / (hz * idleSeconds), idle[1]);
    }
}

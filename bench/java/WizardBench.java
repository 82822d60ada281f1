import com.quillmere.signature.WizCtl;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.Arrays;
import java.util.concurrent.SynchronousQueue;

/**
 * The wizard's event road against the two-thread handoff floor of LibraryBench, measured in the
 * same run: a fireClick from a Java thread to onPadEvent and back, and endProcessEvents until
 * the thread waiting in processEvents has returned. Then the CPU time that a thread waiting in
 * processEvents costs while nothing happens, over a stretch of idle seconds.
 *
 * Usage: java -Djava.library.path=... -cp qmvk-java-bench.jar:qmvk.jar WizardBench [rounds [idle seconds]]
 */
public final class WizardBench {
    private static final int WAKE_UPS = 200;
    private static volatile long sink;

    private WizardBench() {
    }

    /** fireClick of a button whose handler answers true: the whole road there and back. */
    private static double fireClick(WizCtl wizard) throws Exception {
        final int n = 5_000;
        return LibraryBench.nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                wizard.fireClick("ok");
            }
            return n;
        });
    }

    /** padWidth(): a call through the same road that fires no event, for the event's share. */
    private static double plainCall(WizCtl wizard) throws Exception {
        final int n = 5_000;
        return LibraryBench.nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                sink += wizard.padWidth();
            }
            return n;
        });
    }

    /**
     * From the start of endProcessEvents to the waiting thread's return from processEvents.
     * Each wake-up starts from a reset (which clears the wizard event and attaches a new sink)
     * and gives the waiter time to be deep in its wait, so only the release is timed; the
     * median of the wake-ups counts.
     */
    private static double[] endToReturn(WizCtl wizard) throws Exception {
        SynchronousQueue<Long> returns = new SynchronousQueue<>();
        SynchronousQueue<Boolean> go = new SynchronousQueue<>();
        Thread waiter = new Thread(() -> {
            try {
                while (go.take()) {
                    wizard.processEvents();
                    returns.put(System.nanoTime());
                }
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        }, "waiting in processEvents");
        waiter.setDaemon(true);
        waiter.start();
        long[] latencies = new long[WAKE_UPS];
        long[] calls = new long[WAKE_UPS];
        for (int i = -WAKE_UPS / 10; i < WAKE_UPS; i++) {  // the first tenth warms up
            wizard.reset();
            go.put(true);
            Thread.sleep(2);  // into the native wait
            long start = System.nanoTime();
            wizard.endProcessEvents();
            long called = System.nanoTime() - start;
            long latency = returns.take() - start;
            if (i >= 0) {
                latencies[i] = latency;
                calls[i] = called;
            }
        }
        Arrays.sort(latencies);
        Arrays.sort(calls);
        double[] result = {latencies[WAKE_UPS / 2], calls[WAKE_UPS / 2]};
        go.put(false);
        waiter.join();
        return result;
    }

    /** CPU time, in percent of one core, of a thread waiting in processEvents for {@code seconds}. */
    private static double[] idleWait(WizCtl wizard, int seconds) throws Exception {
        ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        com.sun.management.OperatingSystemMXBean os =
                (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
        wizard.reset();
        Thread waiter = new Thread(() -> {
            try {
                wizard.processEvents();
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        }, "idle in processEvents");
        waiter.setDaemon(true);
        waiter.start();
        Thread.sleep(500);  // past the start of the wait and any compilation it caused
        System.gc();
        Thread.sleep(500);
        long threadStart = threads.getThreadCpuTime(waiter.getId());
        long processStart = os.getProcessCpuTime();
        long wallStart = System.nanoTime();
        Thread.sleep(seconds * 1000L);
        long wall = System.nanoTime() - wallStart;
        long process = os.getProcessCpuTime() - processStart;
        long thread = threads.getThreadCpuTime(waiter.getId()) - threadStart;
        wizard.endProcessEvents();
        waiter.join();
        return new double[] {100.0 * thread / wall, 100.0 * process / wall};
    }

    /** The same stretch with no thread waiting: what the idle JVM itself costs. */
    private static double idleProcess(int seconds) throws Exception {
        com.sun.management.OperatingSystemMXBean os =
                (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
        long processStart = os.getProcessCpuTime();
        long wallStart = System.nanoTime();
        Thread.sleep(seconds * 1000L);
        return 100.0 * (os.getProcessCpuTime() - processStart) / (System.nanoTime() - wallStart);
    }

    public static void main(String[] args) throws Exception {
        if (args.length > 0) {
            LibraryBench.rounds(Integer.parseInt(args[0]));
        }
        int idleSeconds = args.length > 1 ? Integer.parseInt(args[1]) : 10;
        double handoff = LibraryBench.handoffFloor();
        double click;
        double plain;
        double[] release;
        double[] idle;
        double quiet;
        try (WizCtl wizard = new WizCtl()) {
            wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", 600, 400, "OK", null);
            wizard.setEventHandler((control, id, value) -> {
                sink++;
                return true;
            });
            click = fireClick(wizard);
            plain = plainCall(wizard);
            release = endToReturn(wizard);
            idle = idleWait(wizard, idleSeconds);
            quiet = idleProcess(idleSeconds);
        }
        System.out.printf("floor  handoff between two Java threads, round trip %7.0f ns%n", handoff);
        System.out.printf("fireClick to onPadEvent and back                    %7.0f ns   %5.2f x handoff  (goal <= 2)%n",
                click, click / handoff);
        System.out.printf("  padWidth(), the same road without an event        %7.0f ns   %5.2f x handoff%n",
                plain, plain / handoff);
        System.out.printf("endProcessEvents to the waiter's return             %7.0f ns   %5.2f x handoff  (goal <= 2)%n",
                release[0], release[0] / handoff);
        System.out.printf("  of which the endProcessEvents call itself         %7.0f ns   %5.2f x handoff%n",
                release[1], release[1] / handoff);
        System.out.printf("waiting in processEvents, idle %d s: the waiter %.3f %% of a core, the process %.3f %%"
                + " (%.3f %% with no waiter)  (goal < 0.5 %%)%n", idleSeconds, idle[0], idle[1], quiet);
    }
}

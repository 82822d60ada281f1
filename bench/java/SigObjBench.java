import com.quillmere.signature.SigObj;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;

/**
 * SigObj's renderBitmap and sigData from Java against floors measured in the same run:
 * renderBitmap of a 3,000-point signature to a 600 x 300 antialiased PNG (as bytes) against
 * the same strokes drawn straight with Cairo and written as a PNG by a C++ program (the
 * helper), and sigData() and sigData(byte[]) of a 1 MiB signature against two copies of as
 * many bytes. The signatures are the helper's samples, loaded with sigData(byte[]). Each
 * figure is the best of timed rounds after warm-up rounds; a floor and its figures take
 * turns for three passes, and the best pass of each counts. A piece the build does not have
 * (a native method, or an operation of the component) is reported as not measured.
 *
 * Usage: java -Djava.library.path=... -cp qmvk-java-bench.jar:qmvk.jar SigObjBench
 *   &lt;qmink_java_bench_helper&gt; [rounds]
 */
public final class SigObjBench {
    private static final int WARMUP_ROUNDS = 5;
    private static final int PASSES = 3;
    private static int rounds = 15;
    private static volatile long sink;

    // The picture of the helper's floor (bench/components/cairo_floor.h).
    private static final int WIDTH = 600;
    private static final int HEIGHT = 300;
    private static final float INK_WIDTH = 3f;
    private static final int INK_COLOR = 0x1A237E;
    private static final int BACKGROUND = 0xFFFFFF;
    private static final float PADDING = 8f;

    private SigObjBench() {
    }

    interface Batch {
        /** Runs one timed batch and returns the number of operations it did. */
        long run() throws Exception;
    }

    /**
     * Nanoseconds per operation of the best timed round: on a shared machine the other
     * processes only ever add time, and the helper takes its floor the same way.
     */
    private static double nanosPerOp(Batch batch) throws Exception {
        for (int i = 0; i < WARMUP_ROUNDS; i++) {
            batch.run();
        }
        double best = Double.POSITIVE_INFINITY;
        for (int i = 0; i < rounds; i++) {
            long start = System.nanoTime();
            long ops = batch.run();
            best = Math.min(best, (double) (System.nanoTime() - start) / ops);
        }
        return best;
    }

    /** What the helper writes on standard output for these arguments. */
    private static byte[] helper(String path, String... args) throws IOException, InterruptedException {
        String[] command = new String[args.length + 1];
        command[0] = path;
        System.arraycopy(args, 0, command, 1, args.length);
        Process process = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (InputStream in = process.getInputStream()) {
            in.transferTo(out);
        }
        int exit = process.waitFor();
        if (exit != 0) {
            throw new IOException(String.join(" ", command) + " exited with " + exit);
        }
        return out.toByteArray();
    }

    /** The helper's render floor, nanoseconds a call. */
    private static double renderFloor(String path) throws Exception {
        String report = new String(helper(path, "render-floor", Integer.toString(rounds)), "UTF-8");
        for (String line : report.split("\n")) {
            if (line.startsWith("floor_ns ")) {
                return Double.parseDouble(line.substring("floor_ns ".length()).trim());
            }
        }
        throw new IOException("the helper gave no floor: " + report);
    }

    private static double renderBitmap(SigObj sig) throws Exception {
        final int flags = SigObj._outputBinary() | SigObj._colorAntiAlias();
        final int n = 10;
        return nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                byte[] png = (byte[]) sig.renderBitmap(null, WIDTH, HEIGHT, "image/png", INK_WIDTH, INK_COLOR,
                        BACKGROUND, PADDING, PADDING, flags);
                sink += png.length;
            }
            return n;
        });
    }

    private static double readSigData(SigObj sig) throws Exception {
        final int n = 16;
        return nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                sink += sig.sigData().length;
            }
            return n;
        });
    }

    private static double writeSigData(SigObj sig, byte[] data) throws Exception {
        final int n = 16;
        return nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                sig.sigData(data);
            }
            return n;
        });
    }

    private static double copyTwice(byte[] data) throws Exception {
        byte[] first = new byte[data.length];
        byte[] second = new byte[data.length];
        final int n = 64;
        return nanosPerOp(() -> {
            for (int i = 0; i < n; i++) {
                System.arraycopy(data, 0, first, 0, data.length);
                System.arraycopy(first, 0, second, 0, data.length);
                sink += second[i];
            }
            return n;
        });
    }

    interface Figure {
        double measure() throws Exception;
    }

    /** The figure, or NaN (reported as not measured) when a piece of the road is missing. */
    private static double tryMeasure(String what, Figure figure) {
        try {
            return figure.measure();
        } catch (UnsatisfiedLinkError e) {
            System.out.printf("%s: not measured, a native method is missing (%s)%n", what, e.getMessage());
        } catch (Exception e) {
            System.out.printf("%s: not measured (%s)%n", what, e);
        }
        return Double.NaN;
    }

    private static void report(String what, double figure, double floor, String goal) {
        if (Double.isNaN(figure)) {
            System.out.printf("%-40s not measured%n", what);
        } else {
            System.out.printf("%-40s %10.0f ns per call  %6.2f x floor  (goal <= %s)%n", what, figure,
                    figure / floor, goal);
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length < 1) {
            System.err.println("usage: SigObjBench <qmink_java_bench_helper> [rounds]");
            System.exit(2);
        }
        String path = args[0];
        if (args.length > 1) {
            rounds = Integer.parseInt(args[1]);
        }
        byte[] small = helper(path, "sample-3000");
        byte[] large = helper(path, "sample-1mib");

        // The floor and the Java rounds take turns, so that a change in the machine's load
        // falls on both; the best pass of each counts.
        double renderFloor = Double.POSITIVE_INFINITY;
        double render = Double.POSITIVE_INFINITY;
        StringBuilder floors = new StringBuilder();
        for (int pass = 0; pass < PASSES; pass++) {
            double floor = renderFloor(path);
            floors.append(pass == 0 ? "" : ", ").append(String.format("%.0f", floor));
            renderFloor = Math.min(renderFloor, floor);
            render = Math.min(render, tryMeasure("SigObj.renderBitmap", () -> {
                try (SigObj sig = new SigObj()) {
                    sig.sigData(small);
                    return renderBitmap(sig);
                }
            }));
            if (Double.isNaN(render)) {
                break;
            }
        }
        double floor = renderFloor(path);
        floors.append(", ").append(String.format("%.0f", floor));
        renderFloor = Math.min(renderFloor, floor);

        double copies = Double.POSITIVE_INFINITY;
        double[] sigData = {Double.POSITIVE_INFINITY, Double.POSITIVE_INFINITY};
        for (int pass = 0; pass < PASSES; pass++) {
            copies = Math.min(copies, copyTwice(large));
            double done = tryMeasure("SigObj.sigData", () -> {
                try (SigObj sig = new SigObj()) {
                    sig.sigData(large);
                    sigData[0] = Math.min(sigData[0], readSigData(sig));
                    sigData[1] = Math.min(sigData[1], writeSigData(sig, large));
                }
                return 0;
            });
            if (Double.isNaN(done)) {
                sigData[0] = sigData[1] = Double.NaN;
                break;
            }
        }

        System.out.printf("floor  Cairo draw + PNG in C++, 3,000 points  %10.0f ns (passes: %s)%n", renderFloor,
                floors);
        System.out.printf("floor  copying %d bytes twice           %10.0f ns%n", large.length, copies);
        report("renderBitmap(600 x 300 PNG, antialiased)", render, renderFloor, "1.3");
        report("sigData() of 1 MiB", sigData[0], copies, "3");
        report("sigData(byte[1 MiB])", sigData[1], copies, "3");
    }
}

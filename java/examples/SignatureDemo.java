import com.quillmere.signature.DynamicCapture;
import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import com.quillmere.signature.SigCtl;
import com.quillmere.signature.SigObj;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;

/**
 * Signs a document end to end: captures a signature from InkML pen input, binds it to the
 * SHA-256 hash of a document's text and seals it with a key, verifies both, and renders it to
 * PNG, BMP and JPEG files that any image viewer opens.
 *
 * <p>The exit status is 0 when every answer is that of a sound signature, 1 otherwise.
 *
 * <p>Arguments: the folder for the images (by default {@code out} in the build tree, the parent
 * of the folder holding this jar), then optionally an InkML file to capture from instead of the
 * built-in sample.
 */
public final class SignatureDemo {
    private static final String DOCUMENT = "Purchase order 4711: 12 oak chairs, 1,440.00 EUR, due 31 January";
    private static final String[] CAPTURE_STATUS = {"captured", "cancelled", "no pen input"};

    /** The answers printed; those not of a sound signature make the exit status. */
    private static final VerificationReport REPORT = new VerificationReport();

    private SignatureDemo() {
    }

    /**
     * Runs the demo.
     *
     * @param args the output folder, then an InkML file (both optional)
     * @throws Exception if a step of the signature library fails
     */
    public static void main(String[] args) throws Exception {
        Path folder = args.length > 0 ? Path.of(args[0]) : defaultFolder();
        String penInput = args.length > 1 ? Files.readString(Path.of(args[1]), StandardCharsets.UTF_8) : sampleInk();
        Files.createDirectories(folder);
        sign(folder, penInput);
        REPORT.exitOnUnexpected();
    }

    /** Captures, binds, seals, verifies and renders; the images go to {@code folder}. */
    private static void sign(Path folder, String penInput) throws Exception {
        try (Hash document = new Hash(); Key key = new Key(); SigCtl control = new SigCtl();
                DynamicCapture capture = new DynamicCapture()) {
            document.type(Hash._sha256());
            document.add(DOCUMENT);
            key.set(Key._sha256());
            System.out.println("Document: \"" + DOCUMENT + "\"");
            System.out.println("  SHA-256 as the hash gives it: " + document.hash());

            capture.setProperty("PenInput", penInput);
            int status = capture.capture(control, "Jane Doe", "Approval of the purchase order", document, key);
            System.out.println("Capture from InkML pen input: status " + status + " (" + statusText(status) + ")");
            if (status != 0) {
                REPORT.unexpected();
                return;
            }

            try (SigObj signature = control.signature()) {
                REPORT.signer(signature);
                System.out.println("  signature data: " + signature.sigData().length + " bytes");

                REPORT.verify(signature, document, key, DOCUMENT);

                System.out.println("Images in " + folder.toAbsolutePath() + ":");
                int flags = SigObj._outputFilename() | SigObj._color24BPP() | SigObj._colorAntiAlias()
                        | SigObj._encodeData();
                for (String[] format : new String[][] {{"png", "image/png"}, {"bmp", "image/bmp"},
                        {"jpg", "image/jpeg"}}) {
                    Path file = folder.resolve("signature." + format[0]);
                    signature.renderBitmap(file.toString(), 600, 300, format[1], 3.0f, 0x1a237e, 0xffffff, 12.0f, 12.0f,
                            flags);
                    System.out.printf("  %-26s %7d bytes, 600 x 300, %s%n", file.getFileName(), Files.size(file),
                            format[1]);
                }
                Path transparent = folder.resolve("signature-transparent.png");
                signature.renderBitmap(transparent.toString(), 600, 300, "image/png", 3.0f, 0x000000, 0xffffff, 12.0f,
                        12.0f, SigObj._outputFilename() | SigObj._color32BPP() | SigObj._colorAntiAlias()
                                | SigObj._backgroundTransparent());
                System.out.printf("  %-26s %7d bytes, 600 x 300, 32 bits with a transparent background%n",
                        transparent.getFileName(), Files.size(transparent));

                try (SigObj fromImage = new SigObj()) {
                    int read = fromImage.readEncodedBitmap(Files.readAllBytes(folder.resolve("signature.jpg")));
                    System.out.println("The signature read back from signature.jpg: readEncodedBitmap " + read
                            + ", signed by " + fromImage.who());
                    if (read != 0) {
                        REPORT.unexpected();
                    }
                    REPORT.integrity("  checkIntegrity(key)      ", fromImage.checkIntegrity(key), 0);
                    REPORT.signedData("  checkSignedData(document)", fromImage.checkSignedData(document), 0);
                }
            }
        }
    }

    private static String statusText(int status) {
        if (status == 100) {
            return "no pad";
        }
        return status >= 0 && status < CAPTURE_STATUS.length ? CAPTURE_STATUS[status] : "unknown";
    }

    /** {@code out} beside the folder of this program's jar: in the build tree, {@code <build>/out}. */
    private static Path defaultFolder() throws URISyntaxException {
        Path jar = Path.of(SignatureDemo.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        Path lib = Files.isDirectory(jar) ? jar : jar.getParent();
        return lib.resolveSibling("out");
    }

    /**
     * A hand-written name as a pad would report it: a capital and a run of loops, then an
     * underline; X and Y in pad units of a 2000 x 800 pad at 1000 units an inch, F the pressure,
     * T the milliseconds since the pen first touched.
     */
    static String sampleInk() {
        StringBuilder ink = new StringBuilder()
                .append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
                .append("<ink xmlns=\"http://www.w3.org/2003/InkML\">\n")
                .append("  <annotation type=\"padWidth\">2000</annotation>\n")
                .append("  <annotation type=\"padHeight\">800</annotation>\n")
                .append("  <annotation type=\"padResolution\">1000</annotation>\n")
                .append("  <traceFormat>\n")
                .append("    <channel name=\"X\" type=\"decimal\"/>\n")
                .append("    <channel name=\"Y\" type=\"decimal\"/>\n")
                .append("    <channel name=\"F\" type=\"decimal\"/>\n")
                .append("    <channel name=\"T\" type=\"integer\" units=\"ms\"/>\n")
                .append("  </traceFormat>\n");
        int[] clock = {0};
        // The capital: a bar flowing into a stem that hooks back to the left, one cubic Bezier curve.
        trace(ink, clock, 70, t -> {
            double u = 1 - t;
            return new double[] {u * u * u * 260 + 3 * u * u * t * 680 + 3 * u * t * t * 560 + t * t * t * 280,
                u * u * u * 210 + 3 * u * u * t * 60 + 3 * u * t * t * 760 + t * t * t * 520,
                0.35 + 0.55 * Math.sin(Math.PI * t)};
        });
        // The loops of the rest of the name, pressing harder in the middle.
        trace(ink, clock, 220, t -> {
            double turn = 7 * 2 * Math.PI * t;
            double height = 90 + 70 * Math.sin(3 * Math.PI * t) * Math.sin(3 * Math.PI * t);
            return new double[] {560 + 1000 * t - 70 * Math.sin(turn), 500 - height * (1 - Math.cos(turn)) / 2
                - 60 * Math.sin(Math.PI * t), 0.3 + 0.6 * Math.sin(Math.PI * t)};
        });
        // The underline, quick and light at its end.
        trace(ink, clock, 50, t -> new double[] {300 + 1350 * t, 640 - 30 * t + 20 * t * t, 0.8 - 0.5 * t});
        return ink.append("</ink>\n").toString();
    }

    private interface Curve {
        double[] at(double t);
    }

    private static void trace(StringBuilder ink, int[] clock, int points, Curve curve) {
        ink.append("  <trace>");
        for (int i = 0; i < points; i++) {
            double[] p = curve.at(i / (double) (points - 1));
            ink.append(i == 0 ? "" : ", ").append(String.format(Locale.ROOT, "%.1f %.1f %.2f %d", p[0], p[1],
                    Math.max(0.05, Math.min(1, p[2])), clock[0]));
            clock[0] += 8;
        }
        ink.append("</trace>\n");
        clock[0] += 150;  // the pen lifted between strokes
    }
}

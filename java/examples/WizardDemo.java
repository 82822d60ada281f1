import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import com.quillmere.signature.PadFont;
import com.quillmere.signature.SigObj;
import com.quillmere.signature.WizCtl;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;

/**
 * Signs a document on the wizard's virtual pad: a screen with the document's text, a signature
 * box and OK and Cancel buttons; a thread waits in {@code processEvents} while the handler
 * answers the pad's events. On a display the pad's screen is shown in the pad's window, where a
 * person signs in the box and taps OK; without one (or with {@code --inkml}) the events come
 * from InkML pen input replayed onto the pad (strokes in the box, then a tap on OK). The
 * signature from the box is then verified against the document's hash and the key it was
 * sealed with, and rendered. The pad's screen before and after signing and the signature go to
 * PNG files.
 *
 * <p>The exit status is 0 when the signature was given and every check answers as for a sound
 * signature, 1 otherwise.
 *
 * <p>Arguments: optionally {@code --window} (the pad's window, refused without a display) or
 * {@code --inkml} (the replay, even on a display); without either, the window when a display
 * exists. Then the folder for the pictures (by default {@code out/wizard} in the build tree),
 * then optionally an InkML file of pen input in pad pixels instead of the one shipped with the
 * examples ({@code wizard-pen-input.inkml}).
 */
public final class WizardDemo {
    private static final String DOCUMENT = "Purchase order 4711: 12 oak chairs, 1,440.00 EUR, due 31 January";
    private static final String SIGNER = "Jane Doe";
    private static final String REASON = "Approval of the purchase order";
    private static final long PATIENCE_SECONDS = 30;
    /** How long a person at the pad's window has to sign. */
    private static final long PERSON_PATIENCE_SECONDS = 600;

    /** Where the pad's events come from. */
    private enum Input { AUTO, WINDOW, INKML }

    /** The answers printed; those not of a sound signature make the exit status. */
    private static final VerificationReport REPORT = new VerificationReport();

    /** Whether the signer tapped Cancel. */
    private static volatile boolean cancelled;

    private WizardDemo() {
    }

    /**
     * Runs the demo.
     *
     * @param args the output folder, then an InkML file (both optional)
     * @throws Exception if a step of the wizard or the signature library fails
     */
    public static void main(String[] args) throws Exception {
        Input input = Input.AUTO;
        int first = 0;
        if (args.length > 0 && args[0].equals("--window")) {
            input = Input.WINDOW;
            first = 1;
        } else if (args.length > 0 && args[0].equals("--inkml")) {
            input = Input.INKML;
            first = 1;
        }
        Path folder = args.length > first ? Path.of(args[first]) : defaultFolder();
        String penInput = args.length > first + 1
                ? Files.readString(Path.of(args[first + 1]), StandardCharsets.UTF_8) : shippedInk();
        Files.createDirectories(folder);
        sign(folder, input, penInput);
        REPORT.exitOnUnexpected();
    }

    private static void sign(Path folder, Input input, String penInput) throws Exception {
        try (Hash document = new Hash(); Key key = new Key(); WizCtl wizard = new WizCtl()) {
            document.type(Hash._sha256());
            document.add(DOCUMENT);
            key.set(Key._sha256());
            System.out.println("Document: \"" + DOCUMENT + "\"");
            System.out.println("  SHA-256 as the hash gives it: " + document.hash());

            if (!wizard.padConnect()) {
                System.out.println("The pad does not connect");
                REPORT.unexpected();
                return;
            }
            System.out.println("Pad: " + wizard.padWidth() + " x " + wizard.padHeight() + " pixels");
            wizard.setProperty("SignatureHash", document);
            wizard.setProperty("SignatureKey", key);
            layOut(wizard);
            wizard.setEventHandler(WizardDemo::onPadEvent);
            // The window opens at display() when there is a display to show it on.
            wizard.enableWizardDisplay(input != Input.INKML);
            wizard.display();
            boolean onWindow = Integer.valueOf(1).equals(wizard.getProperty("PadWindow"));
            if (input == Input.WINDOW && !onWindow) {
                System.out.println("No display to show the pad's window on (DISPLAY names none that connects)");
                REPORT.unexpected();
                return;
            }
            write(folder.resolve("wizard-screen-before.png"), (byte[]) wizard.getProperty("ScreenImage"),
                    "the screen as displayed");

            Thread waiter = new Thread(() -> {
                try {
                    wizard.processEvents();
                    System.out.println("  processEvents returned on \"" + Thread.currentThread().getName() + "\"");
                } catch (Exception e) {
                    System.out.println("  processEvents failed: " + e.getMessage());
                    REPORT.unexpected();
                }
            }, "waiting for the pad");
            waiter.start();
            long patience = PATIENCE_SECONDS;
            if (onWindow) {
                patience = PERSON_PATIENCE_SECONDS;
                System.out.println("The pad's window is up: sign in the box and tap OK (Cancel, or closing the window,"
                        + " cancels); \"" + waiter.getName() + "\" waits in processEvents:");
            } else {
                System.out.println("Pen input replayed onto the pad; \"" + waiter.getName() + "\" waits in processEvents:");
                try {
                    wizard.setProperty("PenInput", penInput);
                } catch (Exception refused) {
                    System.out.println("  the pad refuses the pen input: " + refused.getMessage());
                    wizard.endProcessEvents();
                    waiter.join();
                    REPORT.unexpected();
                    return;
                }
            }
            waiter.join(TimeUnit.SECONDS.toMillis(patience));
            if (waiter.isAlive()) {
                System.out.println("  no answer from the pad within " + patience + " s");
                wizard.endProcessEvents();
                waiter.join();
                REPORT.unexpected();
                return;
            }
            write(folder.resolve("wizard-screen-after.png"), (byte[]) wizard.getProperty("ScreenImage"),
                    "the screen with the ink");

            if (cancelled) {
                System.out.println("The signer cancelled: nothing is verified");
                REPORT.unexpected();
                return;
            }
            Object data = wizard.getObjectState("sig");
            if (!(data instanceof byte[])) {
                System.out.println("The signature box holds no signature");
                REPORT.unexpected();
                return;
            }
            verify(folder, (byte[]) data, document, key);
            wizard.padDisconnect();
        }
    }

    /** The document, a signature box for the signer, and the two buttons. */
    private static void layOut(WizCtl wizard) throws Exception {
        wizard.setFont(new PadFont("Sans", 14.0));
        try (WizCtl.ObjectOptions title = new WizCtl.ObjectOptions(); WizCtl.ObjectOptions box = new WizCtl.ObjectOptions();
                WizCtl.ObjectOptions ok = new WizCtl.ObjectOptions(); WizCtl.ObjectOptions cancel = new WizCtl.ObjectOptions()) {
            title.setProperty("FontSize", 22.0);
            title.setProperty("FontBold", true);
            wizard.addObject(WizCtl.OBJECT_TEXT, "title", 24, 16, "Please sign the purchase order", title);
            wizard.addObject(WizCtl.OBJECT_TEXT, "document", 24, 62, DOCUMENT, null);
            box.setProperty("Why", REASON);
            box.setProperty("BorderColor", 0x90A4AE);
            wizard.addObject(WizCtl.OBJECT_SIGNATURE, "sig", 200, 120, SIGNER, box);
            try (WizCtl.ObjectOptions centred = new WizCtl.ObjectOptions()) {
                centred.setProperty("Align", WizCtl.ObjectOptions.ALIGN_CENTRE);
                centred.setProperty("Width", 400);
                centred.setProperty("ForeColor", 0x546E7A);
                wizard.addObject(WizCtl.OBJECT_TEXT, "signer", 200, 288, SIGNER + ", " + REASON.toLowerCase(), centred);
            }
            cancel.setProperty("Align", WizCtl.ObjectOptions.ALIGN_CENTRE);
            wizard.addObject(WizCtl.OBJECT_BUTTON, "cancel", 460, 400, "Cancel", cancel);
            ok.setProperty("BackColor", 0x2E7D32);
            ok.setProperty("ForeColor", 0xFFFFFF);
            ok.setProperty("Align", WizCtl.ObjectOptions.ALIGN_CENTRE);
            wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", 640, 400, "OK", ok);
            try (WizCtl.ObjectOptions rule = new WizCtl.ObjectOptions()) {
                rule.setProperty("ForeColor", 0xB0BEC5);
                wizard.addPrimitive(WizCtl.PRIMITIVE_LINE, 24, 100, 776, 100, 2, rule);
            }
        }
    }

    /**
     * The handler, on the library's own thread: a stroke in the box is noted; OK ends the wait
     * once the box holds a signature (before, the signer is asked to sign); Cancel, and the pad's
     * window closed, end it.
     */
    private static boolean onPadEvent(WizCtl wizard, String id, Object value) throws Exception {
        switch (id == null ? "" : id) {
            case "sig":
                System.out.println("  stroke " + value + " in the signature box");
                return true;
            case "ok":
                if (wizard.getObjectState("sig") == null) {
                    System.out.println("  OK tapped before signing: waiting for a signature");
                    return true;
                }
                System.out.println("  OK tapped: the handler answers false, the wait ends");
                return false;
            case "cancel":
                System.out.println("  Cancel tapped");
                cancelled = true;
                return false;
            case "_PadWindowClosed":
                System.out.println("  the pad's window was closed (" + value + "): taken as Cancel");
                cancelled = true;
                return false;
            default:
                System.out.println("  event \"" + id + "\" (" + value + ")");
                return true;
        }
    }

    /** Reads the box's signature data into a SigObj, checks them and renders them. */
    private static void verify(Path folder, byte[] data, Hash document, Key key) throws Exception {
        try (SigObj signature = new SigObj()) {
            signature.sigData(data);
            System.out.println("The signature from the box: " + data.length + " bytes of signature data");
            REPORT.signer(signature);
            REPORT.verify(signature, document, key, DOCUMENT);
            byte[] png = (byte[]) signature.renderBitmap(null, 600, 300, "image/png", 3.0f, 0x1a237e, 0xffffff, 12.0f,
                    12.0f, SigObj._outputBinary() | SigObj._color24BPP() | SigObj._colorAntiAlias() | SigObj._encodeData());
            write(folder.resolve("wizard-signature.png"), png, "the signature, 600 x 300, its data inside");
        }
    }

    private static void write(Path file, byte[] png, String what) throws IOException {
        if (png == null) {
            System.out.println("  no picture for " + file.getFileName());
            REPORT.unexpected();
            return;
        }
        Files.write(file, png);
        System.out.printf("  %-26s %7d bytes: %s%n", file.toAbsolutePath(), png.length, what);
    }

    /** {@code out/wizard} beside the folder of this program's jar: in the build tree, {@code <build>/out/wizard}. */
    private static Path defaultFolder() throws URISyntaxException {
        Path jar = Path.of(WizardDemo.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        Path lib = Files.isDirectory(jar) ? jar : jar.getParent();
        return lib.resolveSibling("out").resolve("wizard");
    }

    /** The pen input shipped in the examples' jar. */
    private static String shippedInk() throws IOException {
        try (InputStream ink = WizardDemo.class.getResourceAsStream("/examples/wizard-pen-input.inkml")) {
            if (ink == null) {
                throw new IOException("wizard-pen-input.inkml is not in the examples' jar; name an InkML file");
            }
            return new String(ink.readAllBytes(), StandardCharsets.UTF_8);
        }
    }
}

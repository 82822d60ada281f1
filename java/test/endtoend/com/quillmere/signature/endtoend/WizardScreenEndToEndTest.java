package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import com.quillmere.signature.SigObj;
import com.quillmere.signature.WizCtl;
import com.quillmere.signature.endtoend.VirtualPad.Event;
import com.quillmere.signature.endtoend.VirtualPad.Recorder;
import com.quillmere.signature.endtoend.VirtualPad.Waiter;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The virtual pad's screen through the real wizard: what display() draws (read back from
 * "ScreenImage" with javax.imageio), the objects it refuses, pen input replayed onto it (a tap
 * clicking a button, strokes inking a signature box), and the signature box's data read,
 * checked and rendered by SigObj.
 */
class WizardScreenEndToEndTest {
    private static final String DOCUMENT = "Delivery note 815: 3 pallets received in good order";

    /** The signature box of these screens and the OK button below it. */
    private static final int BOX_X = 200;
    private static final int BOX_Y = 100;
    private static final int OK_X = 660;
    private static final int OK_Y = 400;

    private static final String[] STROKES = {
        VirtualPad.wave(BOX_X + 30, BOX_Y + 80, 120, 30, 25),
        VirtualPad.wave(BOX_X + 170, BOX_Y + 90, 160, 40, 30),
        (BOX_X + 40) + " " + (BOX_Y + 130) + ", " + (BOX_X + 360) + " " + (BOX_Y + 125),
    };

    @Test
    void theScreenImageIsTheDisplayedScreenAtThePadsSize() throws Exception {
        try (WizCtl wizard = VirtualPad.connected(); WizCtl.ObjectOptions red = new WizCtl.ObjectOptions()) {
            assertNull(wizard.getProperty("ScreenImage"));
            assertEquals(VirtualPad.WIDTH, wizard.padWidth());
            assertEquals(VirtualPad.HEIGHT, wizard.padHeight());
            red.setProperty("ForeColor", 0xFF0000);
            wizard.addObject(WizCtl.OBJECT_TEXT, "title", 20, 20, "Please sign below", null);
            wizard.addPrimitive(WizCtl.PRIMITIVE_FILLED_RECTANGLE, 100, 200, 200, 260, null, red);
            wizard.addPrimitive(WizCtl.PRIMITIVE_LINE, 300, 300, 500, 300, 4, null);
            wizard.display();
            BufferedImage screen = VirtualPad.screen(wizard);
            assertEquals(VirtualPad.WIDTH, screen.getWidth());
            assertEquals(VirtualPad.HEIGHT, screen.getHeight());
            assertEquals(0xFFFFFF, VirtualPad.rgb(screen, 700, 100), "the background");
            assertEquals(0xFF0000, VirtualPad.rgb(screen, 150, 230), "inside the filled rectangle");
            assertEquals(0x000000, VirtualPad.rgb(screen, 400, 300), "on the line");
            assertTrue(VirtualPad.inked(screen, 20, 20, 300, 40) > 50, "the title is drawn");
            assertEquals("Please sign below", wizard.getObjectState("title"));
        }
    }

    @Test
    void namedPropertiesSizeThePadBeforeItConnects() throws Exception {
        try (WizCtl wizard = new WizCtl()) {
            wizard.setProperty("PadWidth", 640);
            wizard.setProperty("PadHeight", 400);
            wizard.setProperty("PadResolution", 200);
            for (String[] refused : new String[][] {{"PadWidth", "63"}, {"PadHeight", "4097"}, {"PadResolution", "49"}}) {
                assertThrows(Exception.class, () -> wizard.setProperty(refused[0], Integer.parseInt(refused[1])),
                        refused[0] + " " + refused[1]);
            }
            assertTrue(wizard.padConnect());
            assertTrue(wizard.padConnect(), "connecting again keeps the connection");
            assertEquals(640, wizard.padWidth());
            assertEquals(400, wizard.padHeight());
            wizard.display();
            BufferedImage screen = VirtualPad.screen(wizard);
            assertEquals(640, screen.getWidth());
            assertEquals(400, screen.getHeight());
        }
    }

    @Test
    void theZoomScalesTheDisplayImageAndStaysInItsRange() throws Exception {
        try (WizCtl wizard = VirtualPad.connected()) {
            assertEquals(1.0f, wizard.zoom());
            wizard.zoom(0.5f);
            assertThrows(Exception.class, () -> wizard.zoom(0.05f));
            assertThrows(Exception.class, () -> wizard.zoom(Float.NaN));
            assertEquals(0.5f, wizard.zoom());
            wizard.display();
            BufferedImage display = VirtualPad.decode((byte[]) wizard.getProperty("DisplayImage"));
            assertEquals(VirtualPad.WIDTH / 2, display.getWidth());
            assertEquals(VirtualPad.HEIGHT / 2, display.getHeight());
            assertFalse(wizard.enableWizardDisplay());
            wizard.enableWizardDisplay(true);
            assertTrue(wizard.enableWizardDisplay());
            assertTrue(wizard.inkingPad());
        }
    }

    @Test
    void anImageObjectShowsItsPicture() throws Exception {
        BufferedImage blue = new BufferedImage(40, 30, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = blue.createGraphics();
        g.setColor(new Color(0x1565C0));
        g.fillRect(0, 0, 40, 30);
        g.dispose();
        ByteArrayOutputStream png = new ByteArrayOutputStream();
        ImageIO.write(blue, "png", png);
        try (WizCtl wizard = VirtualPad.connected()) {
            wizard.addObject(WizCtl.OBJECT_IMAGE, "logo", 10, 10, png.toByteArray(), null);
            wizard.display();
            BufferedImage screen = VirtualPad.screen(wizard);
            assertEquals(0x1565C0, VirtualPad.rgb(screen, 30, 25));
            assertEquals(0xFFFFFF, VirtualPad.rgb(screen, 60, 25));
            assertNull(wizard.getObjectState("logo"));
        }
    }

    interface Step {
        void on(WizCtl wizard) throws Exception;
    }

    static Stream<Arguments> refusals() {
        return Stream.of(
                Arguments.of("a second object with an id", (Step) w -> w.addObject(WizCtl.OBJECT_BUTTON, "ok", 0, 0, "Again", null),
                        "AddObject: an object with id \"ok\" exists"),
                Arguments.of("an unknown object type", (Step) w -> w.addObject(99, "x", 0, 0, "?", null), null),
                Arguments.of("an input field without an InputObj", (Step) w -> w.addObject(WizCtl.OBJECT_INPUT, "in", 0, 0, "text", null), null),
                Arguments.of("options that are not ObjectOptions", (Step) w -> w.addObject(WizCtl.OBJECT_TEXT, "t", 0, 0, "text", "options"), null),
                Arguments.of("a coordinate that is no number", (Step) w -> w.addObject(WizCtl.OBJECT_TEXT, "t", "left", 0, "text", null), null),
                Arguments.of("an unknown primitive type", (Step) w -> w.addPrimitive(0, 0, 0, 10, 10, null, null), null),
                Arguments.of("a line wider than 64", (Step) w -> w.addPrimitive(WizCtl.PRIMITIVE_LINE, 0, 0, 10, 10, 65, null), null),
                Arguments.of("the state of an unknown id", (Step) w -> w.getObjectState("nobody"),
                        "GetObjectState: no object with id \"nobody\""),
                Arguments.of("a click on a text", (Step) w -> w.fireClick("title"),
                        "FireClick: object \"title\" cannot be clicked"),
                Arguments.of("a click on a signature box", (Step) w -> w.fireClick("sig"),
                        "FireClick: object \"sig\" cannot be clicked"),
                Arguments.of("a click on an unknown id", (Step) w -> w.fireClick("nobody"), null),
                Arguments.of("display without a pad", (Step) WizCtl::display, "Display: no pad is connected"),
                Arguments.of("pen input that is not InkML", (Step) w -> w.setProperty("PenInput", "<svg/>"), null),
                Arguments.of("keypad input without an input field", (Step) w -> w.setProperty("KeypadInput", "1234"),
                        "KeypadInput: no input field on the screen"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusals")
    void theWizardRefusesWithAClearErrorAndKeepsItsScreen(String behaviour, Step step, String message) throws Exception {
        try (WizCtl wizard = new WizCtl()) {
            wizard.addObject(WizCtl.OBJECT_TEXT, "title", 20, 20, "Title", null);
            wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", OK_X, OK_Y, "OK", null);
            wizard.addObject(WizCtl.OBJECT_SIGNATURE, "sig", BOX_X, BOX_Y, "Jane Doe", null);
            Exception refusal = assertThrows(Exception.class, () -> step.on(wizard));
            if (message != null) {
                assertTrue(refusal.getMessage().contains(message), refusal.getMessage());
            }
            assertEquals("Title", wizard.getObjectState("title"));
            assertNull(wizard.getObjectState("sig"));
        }
    }

    @Test
    void aTapReplayedFromPenInputClicksTheButtonUnderIt() throws Exception {
        Recorder handler = new Recorder(id -> !"ok".equals(id));
        try (WizCtl wizard = VirtualPad.connected()) {
            wizard.setEventHandler(handler);
            wizard.addObject(WizCtl.OBJECT_CHECKBOX, "agree", 20, 300, "I agree", null);
            wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", OK_X, OK_Y, "OK", null);
            // Taps beside the objects click nothing; the check box's own and the button's do.
            String ink = VirtualPad.inkml(VirtualPad.tap(400, 50), VirtualPad.tap(32, 312), VirtualPad.tap(OK_X + 60, OK_Y + 24));
            wizard.setProperty("PenInput", ink);
            assertEquals(ink, wizard.getProperty("PenInput"), "queued until displayed");
            Waiter waiter = Waiter.start(wizard);
            try {
                wizard.display();
                assertNull(waiter.awaitReturn());
                Event agree = handler.next();
                assertEquals("agree", agree.id());
                assertEquals(1, agree.value());
                assertEquals("ok", handler.next().id());
                assertTrue(handler.events.isEmpty(), "more events: " + handler.events);
                assertEquals(1, wizard.getObjectState("agree"));
                assertNull(wizard.getProperty("PenInput"), "everything replayed");
            } finally {
                waiter.release(wizard);
            }
        }
    }

    @Test
    void theSignatureBoxsDataAreBoundSealedAndRendered() throws Exception {
        Recorder handler = new Recorder(id -> !"ok".equals(id));
        try (WizCtl wizard = VirtualPad.connected(); Hash document = InkSamples.hashOf(DOCUMENT, Hash._sha256());
                Key key = InkSamples.newKey(); WizCtl.ObjectOptions options = new WizCtl.ObjectOptions()) {
            wizard.setEventHandler(handler);
            wizard.setProperty("SignatureHash", document);
            wizard.setProperty("SignatureKey", key);
            options.setProperty("Why", "Goods received");
            options.setProperty("InkColor", 0xC00000);
            wizard.addObject(WizCtl.OBJECT_SIGNATURE, "sig", BOX_X, BOX_Y, "Jane Doe", options);
            wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", OK_X, OK_Y, "OK", null);
            wizard.display();
            assertEquals(0, reddish(VirtualPad.screen(wizard)), "ink before any stroke");
            List<String> strokes = new ArrayList<>(List.of(STROKES));
            strokes.add(VirtualPad.tap(OK_X + 60, OK_Y + 24));
            long before = System.currentTimeMillis();
            Waiter waiter = Waiter.start(wizard);
            try {
                wizard.setProperty("PenInput", VirtualPad.inkml(strokes.toArray(String[]::new)));
                assertNull(waiter.awaitReturn());
            } finally {
                waiter.release(wizard);
            }
            long after = System.currentTimeMillis();
            for (int count = 1; count <= STROKES.length; count++) {
                Event stroke = handler.next();
                assertEquals("sig", stroke.id());
                assertEquals(count, stroke.value());
            }
            assertEquals("ok", handler.next().id());
            assertTrue(reddish(VirtualPad.screen(wizard)) > 200, "the strokes are inked on the screen");

            Object state = wizard.getObjectState("sig");
            assertInstanceOf(byte[].class, state);
            try (SigObj signature = new SigObj()) {
                signature.sigData((byte[]) state);
                assertTrue(signature.isCaptured());
                assertEquals("Jane Doe", signature.who());
                assertEquals("Goods received", signature.why());
                assertEquals("Quillmere virtual pad", signature.additionalData(0));
                assertEquals(100, signature.additionalData(2));
                assertEquals(STROKES.length, signature.additionalData(4));
                long when = signature.when(0).getTime();
                assertTrue(when >= before - 1000 && when <= after + 1000, "signed at " + when);
                assertEquals(0, signature.checkSignedData(document));
                assertEquals(0, signature.checkIntegrity(key));
                try (Hash altered = InkSamples.hashOf(DOCUMENT.replace("3 pallets", "30 pallets"), Hash._sha256());
                        Key stranger = InkSamples.newKey()) {
                    assertEquals(2, signature.checkSignedData(altered));
                    assertEquals(3, signature.checkIntegrity(stranger));
                }
                byte[] png = (byte[]) signature.renderBitmap(null, 400, 160, "image/png", 2.0f, 0x000000, 0xFFFFFF,
                        8.0f, 8.0f, SigObj._outputBinary());
                BufferedImage rendered = VirtualPad.decode(png);
                assertEquals(400, rendered.getWidth());
                assertTrue(VirtualPad.inked(rendered, 0, 0, 400, 160) > 200, "the signature is rendered");
            }
            // The same strokes give the same record until something new is written.
            assertArrayEquals((byte[]) state, (byte[]) wizard.getObjectState("sig"));
        }
    }

    @Test
    void withoutInkingTheStrokesReachTheBoxButNotTheScreen() throws Exception {
        Recorder handler = new Recorder(id -> !"ok".equals(id));
        try (WizCtl wizard = VirtualPad.connected(); WizCtl.ObjectOptions options = new WizCtl.ObjectOptions();
                Hash document = InkSamples.hashOf(DOCUMENT, Hash._sha256())) {
            wizard.setProperty("InkingPad", false);
            assertFalse(wizard.inkingPad());
            wizard.setEventHandler(handler);
            options.setProperty("InkColor", 0xC00000);
            wizard.addObject(WizCtl.OBJECT_SIGNATURE, "sig", BOX_X, BOX_Y, null, options);
            wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", OK_X, OK_Y, "OK", null);
            wizard.setProperty("PenInput", VirtualPad.inkml(STROKES[0], VirtualPad.tap(OK_X + 60, OK_Y + 24)));
            Waiter waiter = Waiter.start(wizard);
            try {
                wizard.display();
                assertNull(waiter.awaitReturn());
            } finally {
                waiter.release(wizard);
            }
            assertEquals(0, reddish(VirtualPad.screen(wizard)));
            try (SigObj signature = new SigObj()) {
                signature.sigData((byte[]) wizard.getObjectState("sig"));
                assertEquals(1, signature.additionalData(4));
                assertEquals(3, signature.checkSignedData(document), "without a SignatureHash nothing is bound");
                try (Key any = InkSamples.newKey()) {
                    assertEquals(4, signature.checkIntegrity(any), "without a SignatureKey not sealed");
                }
            }
        }
    }

    @Test
    void aResetDropsPenInputNotYetReplayed() throws Exception {
        try (WizCtl wizard = VirtualPad.connected()) {
            wizard.addObject(WizCtl.OBJECT_SIGNATURE, "sig", BOX_X, BOX_Y, null, null);
            wizard.setProperty("PenInput", VirtualPad.inkml(STROKES));
            wizard.reset();
            assertNull(wizard.getProperty("PenInput"));
            wizard.addObject(WizCtl.OBJECT_SIGNATURE, "sig", BOX_X, BOX_Y, null, null);
            wizard.display();
            Thread.sleep(200);
            assertNull(wizard.getObjectState("sig"));
        }
    }

    /** Pixels of the strong red ink these screens use, to tell ink from the black border. */
    private static int reddish(BufferedImage screen) {
        int count = 0;
        for (int y = BOX_Y; y < BOX_Y + 160; y++) {
            for (int x = BOX_X; x < BOX_X + 400; x++) {
                int rgb = VirtualPad.rgb(screen, x, y);
                if ((rgb >> 16) > 150 && ((rgb >> 8) & 0xFF) < 100 && (rgb & 0xFF) < 100) {
                    count++;
                }
            }
        }
        return count;
    }
}

package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.SigObj;
import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Base64;
import java.util.HashSet;
import java.util.HexFormat;
import java.util.Set;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Rendering through the Java classes and the real components: every render flag and format of
 * renderBitmap, decoded back with javax.imageio, the signature data carried in an image and read
 * back with readEncodedBitmap, and the window drawing that this version refuses.
 */
class RenderEndToEndTest {
    private static final int INK = 0x1a237e;
    private static final int PAPER = 0xfff8e1;
    private static final int BINARY = SigObj._outputBinary();

    /** A signature made of the sample's ink alone: no capture facts, no seal. */
    private static SigObj drawn() throws Exception {
        SigObj signature = new SigObj();
        signature.ink(InkSamples.SIGNATURE);
        return signature;
    }

    private static byte[] render(SigObj signature, String mimeType, float inkWidth, int flags) throws Exception {
        return (byte[]) signature.renderBitmap(null, 600, 300, mimeType, inkWidth, INK, PAPER, 0.0f, 0.0f, BINARY | flags);
    }

    private static BufferedImage decoded(byte[] file) throws IOException {
        BufferedImage image = ImageIO.read(new ByteArrayInputStream(file));
        assertNotNull(image, "javax.imageio cannot read the image");
        return image;
    }

    private static Set<Integer> colours(BufferedImage image) {
        Set<Integer> seen = new HashSet<>();
        for (int y = 0; y < image.getHeight(); y++) {
            for (int x = 0; x < image.getWidth(); x++) {
                seen.add(image.getRGB(x, y) & 0xffffff);
            }
        }
        return seen;
    }

    /** The smallest rectangle around the pixels that are not the background; null when there are none. */
    private static Rectangle inkBox(BufferedImage image, int background) {
        Rectangle box = null;
        for (int y = 0; y < image.getHeight(); y++) {
            for (int x = 0; x < image.getWidth(); x++) {
                if ((image.getRGB(x, y) & 0xffffff) != background) {
                    if (box == null) {
                        box = new Rectangle(x, y, 1, 1);
                    } else {
                        box.add(new Rectangle(x, y, 1, 1));
                    }
                }
            }
        }
        return box;
    }

    @ParameterizedTest(name = "{0} is {1}")
    @CsvSource({
        "_outputBinary, 0x800", "_outputFilename, 0x1000", "_outputBase64, 0x2000",
        "_backgroundTransparent, 0x10000", "_color1BPP, 0x20000", "_color24BPP, 0x40000",
        "_color32BPP, 0x80000", "_colorAntiAlias, 0x100000", "_encodeData, 0x400000",
        "_watermark, 0x800000", "_renderClipped, 0x1000000", "_renderRelative, 0x2000000",
    })
    void eachRenderFlagIsItsBit(String flag, String value) throws Exception {
        assertEquals(Integer.decode(value), SigObj.class.getMethod(flag).invoke(null));
    }

    @ParameterizedTest(name = "{0} at {1} bits is read as {3} bits a pixel")
    @CsvSource({
        "image/png,  1,  89504e47, 1,  false",
        "image/png,  24, 89504e47, 24, false",
        "image/png,  32, 89504e47, 32, true",
        "image/bmp,  1,  424d,     1,  false",
        "image/bmp,  24, 424d,     24, false",
        "image/bmp,  32, 424d,     32, true",
        "image/jpeg, 1,  ffd8ff,   8,  false",
        "image/jpeg, 24, ffd8ff,   24, false",
        "image/jpeg, 32, ffd8ff,   24, false",
    })
    void eachFormatAndDepthDecodesAtTheRequestedSize(String mimeType, int depth, String magic, int pixelBits,
            boolean alpha) throws Exception {
        int depthFlag = depth == 1 ? SigObj._color1BPP() : depth == 24 ? SigObj._color24BPP() : SigObj._color32BPP();
        try (SigObj signature = drawn()) {
            byte[] file = render(signature, mimeType, 3.0f, depthFlag | SigObj._colorAntiAlias());
            assertEquals(magic, HexFormat.of().formatHex(file, 0, magic.length() / 2));
            BufferedImage image = decoded(file);
            assertEquals(600, image.getWidth());
            assertEquals(300, image.getHeight());
            assertEquals(pixelBits, image.getColorModel().getPixelSize());
            assertEquals(alpha, image.getColorModel().hasAlpha());
            assertNotNull(inkBox(image, image.getRGB(0, 0) & 0xffffff), "no ink drawn");
        }
    }

    @Test
    void withoutAntialiasingTheImageHoldsOnlyTheInkAndBackgroundColours() throws Exception {
        try (SigObj signature = drawn()) {
            assertEquals(Set.of(INK, PAPER), colours(decoded(render(signature, "image/png", 4.0f, SigObj._color24BPP()))));
            assertTrue(colours(decoded(render(signature, "image/png", 4.0f,
                    SigObj._color24BPP() | SigObj._colorAntiAlias()))).size() > 2, "antialiased edges have shades");
            assertTrue(colours(decoded(render(signature, "image/png", 4.0f, 0))).size() > 2,
                    "without a depth flag the edges are smooth");
        }
    }

    @Test
    void oneBitImagesAreBlackAndWhite() throws Exception {
        try (SigObj signature = drawn()) {
            assertEquals(Set.of(0x000000, 0xffffff),
                    colours(decoded(render(signature, "image/png", 4.0f, SigObj._color1BPP()))));
        }
    }

    @ParameterizedTest(name = "{0} at {1} bits: transparent background {2}")
    @CsvSource({
        "image/png,  32, true",
        "image/bmp,  32, true",
        "image/png,  0,  true",
        "image/png,  24, false",
        "image/jpeg, 32, false",
    })
    void aTransparentBackgroundIsKeptWhereTheFileKeepsAlpha(String mimeType, int depth, boolean transparent)
            throws Exception {
        int depthFlag = depth == 0 ? 0 : depth == 24 ? SigObj._color24BPP() : SigObj._color32BPP();
        try (SigObj signature = drawn()) {
            BufferedImage image = decoded(render(signature, mimeType, 4.0f,
                    depthFlag | SigObj._backgroundTransparent()));
            int corner = image.getRGB(0, 0);
            if (transparent) {
                assertEquals(0, corner >>> 24, "the corner's alpha");
                Rectangle box = inkBox(image, corner & 0xffffff);
                assertNotNull(box);
            } else {
                assertEquals(0xff, corner >>> 24);
                // The background colour shows where no alpha is kept (JPEG only near it).
                int difference = Math.abs(((corner >> 16) & 0xff) - ((PAPER >> 16) & 0xff))
                        + Math.abs(((corner >> 8) & 0xff) - ((PAPER >> 8) & 0xff)) + Math.abs((corner & 0xff) - (PAPER & 0xff));
                assertTrue(difference <= 6, String.format("corner %06x, background %06x", corner & 0xffffff, PAPER));
            }
        }
    }

    @Test
    void theFileOutputWritesTheImageAndAnswersItsSize(@TempDir Path folder) throws Exception {
        try (SigObj signature = drawn()) {
            Path file = folder.resolve("signature.png");
            Object size = signature.renderBitmap(file.toString(), 600, 300, "image/png", 3.0f, INK, PAPER, 0.0f, 0.0f,
                    SigObj._outputFilename());
            assertEquals((int) Files.size(file), size);
            assertEquals(600, decoded(Files.readAllBytes(file)).getWidth());
            try (var left = Files.list(folder)) {
                assertEquals(1, left.count(), "only the file is left in its folder");
            }
        }
    }

    @Test
    void withoutAnOutputFlagAFileNameAsksForTheFileAndNoneForTheBytes(@TempDir Path folder) throws Exception {
        try (SigObj signature = drawn()) {
            Path file = folder.resolve("signature.bmp");
            Object size = signature.renderBitmap(file.toString(), 200, 100, "image/bmp", 3.0f, INK, PAPER, 0.0f, 0.0f, 0);
            assertEquals((int) Files.size(file), size);
            Object bytes = signature.renderBitmap(null, 200, 100, "image/bmp", 3.0f, INK, PAPER, 0.0f, 0.0f, 0);
            assertArrayEquals(Files.readAllBytes(file), (byte[]) bytes);
        }
    }

    @Test
    void theBase64OutputIsTheTextOfTheFilesBytes() throws Exception {
        try (SigObj signature = drawn()) {
            Object text = signature.renderBitmap(null, 600, 300, "image/jpeg", 3.0f, INK, PAPER, 0.0f, 0.0f,
                    SigObj._outputBase64());
            assertInstanceOf(String.class, text);
            assertArrayEquals(render(signature, "image/jpeg", 3.0f, 0), Base64.getDecoder().decode((String) text));
        }
    }

    @Test
    void paddingIsLeftEmptyAndTheInkWidthIsInPixels() throws Exception {
        try (SigObj signature = drawn()) {
            BufferedImage padded = decoded((byte[]) signature.renderBitmap(null, 600, 300, "image/png", 4.0f, INK, PAPER,
                    40.0f, 30.0f, BINARY | SigObj._color24BPP() | SigObj._renderRelative()));
            Rectangle box = inkBox(padded, PAPER);
            assertTrue(box.x >= 40 && box.y >= 30 && box.getMaxX() <= 560 && box.getMaxY() <= 270, box.toString());
            assertTrue(box.x <= 45 || box.getMaxX() >= 555 || box.y <= 35 || box.getMaxY() >= 265,
                    "the strokes fill the area inside the padding: " + box);
            assertNull(inkBox(decoded(render(signature, "image/png", 0.0f, SigObj._color24BPP())), PAPER),
                    "an ink width of 0 draws no ink");
        }
    }

    @Test
    void theWatermarkIsDrawnUnderTheInk() throws Exception {
        try (SigObj signature = drawn()) {
            assertNull(inkBox(decoded(render(signature, "image/png", 0.0f, SigObj._color24BPP())), PAPER));
            Rectangle mark = inkBox(decoded(render(signature, "image/png", 0.0f,
                    SigObj._color24BPP() | SigObj._watermark())), PAPER);
            assertNotNull(mark, "no watermark drawn");
            assertTrue(mark.contains(300, 150) || mark.width > 300, "across the middle: " + mark);
        }
    }

    @Test
    void clippedRenderingDrawsAtTrueSizeFromTheTopLeft() throws Exception {
        // The pad is 2000 x 800 units at 1000 an inch: 192 x 77 pixels at 96 pixels an inch.
        try (SigObj signature = drawn()) {
            Rectangle clipped = inkBox(decoded(render(signature, "image/png", 2.0f,
                    SigObj._color24BPP() | SigObj._renderClipped())), PAPER);
            assertTrue(clipped.getMaxX() <= 194 && clipped.getMaxY() <= 79, clipped.toString());
            Rectangle fitted = inkBox(decoded(render(signature, "image/png", 2.0f, SigObj._color24BPP())), PAPER);
            assertTrue(fitted.width > 2 * clipped.width, "fitted " + fitted + ", clipped " + clipped);
        }
    }

    @Test
    void relativeRenderingFitsTheStrokesInsteadOfThePad() throws Exception {
        try (SigObj signature = drawn()) {
            Rectangle onPad = inkBox(decoded(render(signature, "image/png", 2.0f, SigObj._color24BPP())), PAPER);
            Rectangle relative = inkBox(decoded(render(signature, "image/png", 2.0f,
                    SigObj._color24BPP() | SigObj._renderRelative())), PAPER);
            assertTrue(relative.width > onPad.width && relative.height > onPad.height,
                    "relative " + relative + ", on the pad " + onPad);
        }
    }

    @ParameterizedTest(name = "{0} as {1}")
    @CsvSource({
        "image/png, bytes", "image/bmp, bytes", "image/jpeg, bytes",
        "image/png, base64", "image/bmp, base64", "image/jpeg, base64",
    })
    void anImageWithEncodedDataGivesTheSignatureBack(String mimeType, String form) throws Exception {
        try (SigObj signature = drawn(); SigObj loaded = new SigObj()) {
            signature.extraData("order", "4711");
            int flags = SigObj._encodeData() | (form.equals("bytes") ? BINARY : SigObj._outputBase64());
            Object image = signature.renderBitmap(null, 400, 200, mimeType, 3.0f, INK, PAPER, 0.0f, 0.0f, flags);
            int status = form.equals("bytes") ? loaded.readEncodedBitmap((byte[]) image)
                    : loaded.readEncodedBitmap((String) image);
            assertEquals(0, status);
            assertArrayEquals(signature.sigData(), loaded.sigData());
            assertEquals("4711", loaded.extraData("order"));
        }
    }

    @ParameterizedTest(name = "{0}: {1}")
    @CsvSource({
        "an image without encoded data, 1",
        "bytes that are no image, 2",
        "a truncated image, 2",
        "no bytes at all, 2",
    })
    void readEncodedBitmapAnswersWhatTheBytesHold(String behaviour, int status) throws Exception {
        try (SigObj source = drawn(); SigObj target = drawn()) {
            byte[] plain = render(source, "image/png", 3.0f, 0);
            byte[] bytes = switch (behaviour) {
                case "an image without encoded data" -> plain;
                case "bytes that are no image" -> "GIF89a, or rather not".getBytes(StandardCharsets.US_ASCII);
                case "a truncated image" -> Arrays.copyOf(render(source, "image/png", 3.0f, SigObj._encodeData()), 40);
                default -> null;
            };
            byte[] before = target.sigData();
            assertEquals(status, target.readEncodedBitmap(bytes));
            assertArrayEquals(before, target.sigData(), "the object changes only when a signature is read");
        }
    }

    @ParameterizedTest(name = "the text {0}: {1}")
    @CsvSource({
        "of an image without encoded data, 1",
        "that is not base64, 2",
        "of bytes that are no image, 2",
    })
    void readEncodedBitmapOfTextAnswersWhatTheTextHolds(String behaviour, int status) throws Exception {
        try (SigObj source = drawn(); SigObj target = drawn()) {
            String text = switch (behaviour) {
                case "of an image without encoded data" -> Base64.getEncoder().encodeToString(render(source, "image/bmp", 3.0f, 0));
                case "that is not base64" -> "not base64 at all!";
                default -> Base64.getEncoder().encodeToString(new byte[] {1, 2, 3, 4, 5, 6});
            };
            byte[] before = target.sigData();
            assertEquals(status, target.readEncodedBitmap(text));
            assertArrayEquals(before, target.sigData());
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        "an image type it does not write, image/gif, 600, 300, 0",
        "a width of 0,                    image/png, 0,   300, 0",
        "a side over 16384 pixels,        image/png, 600, 16385, 0",
        "two output flags,                image/png, 600, 300, 0x2800",
        "two depth flags,                 image/png, 600, 300, 0x60000",
        "a file without a name,           image/png, 600, 300, 0x1000",
    })
    void renderBitmapRefusesWhatItCannotDo(String behaviour, String mimeType, int width, int height, String flags)
            throws Exception {
        try (SigObj signature = drawn()) {
            assertThrows(Exception.class, () -> signature.renderBitmap(null, width, height, mimeType, 3.0f, INK, PAPER,
                    0.0f, 0.0f, Integer.decode(flags)));
        }
    }

    @Test
    void anEmptyObjectHasNothingToRender() throws Exception {
        try (SigObj empty = new SigObj()) {
            Exception refusal = assertThrows(Exception.class, () -> render(empty, "image/png", 3.0f, 0));
            assertTrue(refusal.getMessage().contains("holds no signature"), refusal.getMessage());
        }
    }

    @Test
    void drawingWithoutAWindowIsRefusedWithAClearError() throws Exception {
        // With a display the missing window is named, without one the missing display.
        String why = System.getenv("DISPLAY") == null || System.getenv("DISPLAY").isEmpty()
                ? "there is no display to draw on" : "there is no window to draw into";
        try (SigObj signature = drawn()) {
            Exception render = assertThrows(Exception.class,
                    () -> signature.render(0, 0, 600, 300, 3.0f, INK, false, (short) 0, (short) 0));
            assertTrue(render.getMessage().contains(why), render.getMessage());
            Exception renderRect = assertThrows(Exception.class, () -> signature.renderRect(0, 0, 600, 300, PAPER, INK, 3.0f,
                    SigObj._colorAntiAlias(), 96, (short) 0, (short) 0));
            assertTrue(renderRect.getMessage().contains(why), renderRect.getMessage());
        }
    }

    @Test
    void aStruckThroughSignatureIsCrossedOut() throws Exception {
        try (SigObj signature = drawn(); SigObj struck = new SigObj()) {
            struck.ink(InkSamples.CROSSED_OUT);
            assertFalse(signature.crossedOut());
            assertTrue(struck.crossedOut());
        }
    }
}

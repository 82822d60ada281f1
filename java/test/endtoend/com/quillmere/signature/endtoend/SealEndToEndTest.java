package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import com.quillmere.signature.SigCtl;
import com.quillmere.signature.SigObj;
import com.quillmere.signature.eSeal;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Base64;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The electronic seal through the Java classes and the real component: its settings (numbers
 * kept as given, 16-bit ones as their low 16 bits; image URLs of the file: and data: schemes
 * only; an identifier of its own per seal) and its capture, a signature that carries the seal's
 * image, bound and sealed as a pen capture's.
 */
class SealEndToEndTest {
    private static final int SEAL_RED = 0xc62828;
    private static final String GUID = "\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}";

    @Test
    void aNewSealHasTheDefaultSettingsAndAnIdentifierOfItsOwn() throws Exception {
        try (eSeal seal = new eSeal(); eSeal other = new eSeal()) {
            assertEquals("", seal.url());
            assertEquals(0, seal.hAlign());
            assertEquals(0, seal.vAlign());
            assertEquals(100, seal.hScale());
            assertEquals(100, seal.vScale());
            assertEquals(0, seal.transparency());
            assertFalse(seal.cacheImage());
            assertEquals("", seal.name());
            assertTrue(seal.id().matches(GUID), seal.id());
            assertEquals(seal.id(), seal.id());
            assertNotEquals(seal.id(), other.id());
        }
    }

    interface Setting {
        void set(eSeal seal, int value) throws Exception;
    }

    interface Reading {
        int get(eSeal seal) throws Exception;
    }

    private static void write(eSeal seal, String setting, int value) throws Exception {
        Setting writer = switch (setting) {
            case "hAlign" -> eSeal::hAlign;
            case "vAlign" -> eSeal::vAlign;
            case "hScale" -> eSeal::hScale;
            case "vScale" -> eSeal::vScale;
            case "transparency" -> eSeal::transparency;
            default -> throw new IllegalArgumentException(setting);
        };
        writer.set(seal, value);
    }

    private static int read(eSeal seal, String setting) throws Exception {
        Reading reader = switch (setting) {
            case "hAlign" -> eSeal::hAlign;
            case "vAlign" -> eSeal::vAlign;
            case "hScale" -> eSeal::hScale;
            case "vScale" -> eSeal::vScale;
            case "transparency" -> eSeal::transparency;
            default -> throw new IllegalArgumentException(setting);
        };
        return reader.get(seal);
    }

    @ParameterizedTest(name = "{0}({1}) reads back {2}")
    @CsvSource({
        "hAlign, -2147483648, -2147483648",
        "hAlign, 7,           7",
        "hAlign, 2147483647,  2147483647",
        "vAlign, -1,          -1",
        "vAlign, 123456789,   123456789",
        "hScale, 150,         150",
        "hScale, -5,          -5",
        "hScale, 40000,       -25536",
        "vScale, 32767,       32767",
        "vScale, 70000,       4464",
        "transparency, 65535, -1",
        "transparency, 0,     0",
        "transparency, 250,   250",
    })
    void numericSettingsKeepTheValueGivenIn16Or32Bits(String setting, int given, int readBack) throws Exception {
        try (eSeal seal = new eSeal()) {
            write(seal, setting, given);
            assertEquals(readBack, read(seal, setting));
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        "file:///srv/seals/company.png",
        "FILE:/srv/seals/company.png",
        "file://localhost/srv/seals/company%20seal.png",
        "'data:image/png;base64,iVBORw0KGgo='",
    })
    void fileAndDataUrlsAreTaken(String url) throws Exception {
        try (eSeal seal = new eSeal()) {
            seal.url(url);
            assertEquals(url, seal.url());
        }
    }

    @ParameterizedTest(name = "{0} is refused: {1}")
    @CsvSource(delimiter = '|', value = {
        "http://example.com/seal.png  | nothing is fetched from a network",
        "https://example.com/seal.png | nothing is fetched from a network",
        "ftp://example.com/seal.png   | nothing is fetched from a network",
        "seal.png                     | nothing is fetched from a network",
        "file://example.com/seal.png  | only local files are read",
        "data:text/html,<b>seal</b>   | a seal image is image/png, image/jpeg or image/bmp",
    })
    void otherUrlsAreRefusedAndTheLastOneKept(String url, String reason) throws Exception {
        try (eSeal seal = new eSeal()) {
            seal.url("file:///srv/seals/company.png");
            Exception refusal = assertThrows(Exception.class, () -> seal.url(url));
            assertTrue(refusal.getMessage().contains(reason), refusal.getMessage());
            assertEquals("file:///srv/seals/company.png", seal.url());
        }
    }

    /** A PNG of a red stamp, width x height pixels. */
    private static byte[] stampPng(int width, int height) throws Exception {
        BufferedImage stamp = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        Graphics2D pen = stamp.createGraphics();
        pen.setColor(new Color(SEAL_RED));
        pen.fillRect(0, 0, width, height);
        pen.dispose();
        ByteArrayOutputStream png = new ByteArrayOutputStream();
        ImageIO.write(stamp, "png", png);
        return png.toByteArray();
    }

    private static String dataUrl(byte[] png) {
        return "data:image/png;base64," + Base64.getEncoder().encodeToString(png);
    }

    @Test
    void theImageOfADataUrlGivesTheSealItsSize() throws Exception {
        try (eSeal seal = new eSeal()) {
            assertEquals(0, seal.width());
            seal.url(dataUrl(stampPng(120, 60)));
            assertEquals(120, seal.width());
            assertEquals(60, seal.height());
        }
    }

    @Test
    void aFileUrlIsReadAtUseAndKeptOnlyWithTheImageCache(@TempDir Path folder) throws Exception {
        Path file = folder.resolve("company seal.png");
        Files.write(file, stampPng(90, 45));
        try (eSeal seal = new eSeal()) {
            seal.url(file.toUri().toString());
            assertEquals(90, seal.width());
            seal.cacheImage(true);
            assertEquals(45, seal.height());
            Files.delete(file);
            assertEquals(90, seal.width(), "the cached image");
            seal.cacheImage(false);
            Exception gone = assertThrows(Exception.class, seal::width);
            assertTrue(gone.getMessage().contains("names no file"), gone.getMessage());
        }
    }

    @Test
    void aCaptureStoresASignatureThatCarriesTheSealBoundAndSealed() throws Exception {
        try (eSeal seal = new eSeal(); SigCtl control = new SigCtl();
                Hash document = InkSamples.hashOf("Purchase order 4711", Hash._sha256()); Key key = InkSamples.newKey()) {
            seal.url(dataUrl(stampPng(120, 60)));
            seal.name("Acme Ltd. purchasing");
            assertEquals(0, seal.capture(control, 7, "Acme Ltd.", "Seal of the order", document, key));
            try (SigObj signature = control.signature()) {
                assertTrue(signature.isCaptured());
                assertEquals(120, signature.width());
                assertEquals(60, signature.height());
                assertEquals("Acme Ltd.", signature.who());
                assertEquals("Seal of the order", signature.why());
                assertEquals("eSeal", signature.additionalData(0));
                assertEquals("7", signature.extraData("eSealNumber"));
                assertEquals(0, signature.checkSignedData(document));
                assertEquals(0, signature.checkIntegrity(key));
                try (SigObj loaded = new SigObj()) {
                    loaded.sigData(signature.sigData());
                    assertEquals(0, loaded.checkIntegrity(key));
                }
            }
        }
    }

    @Test
    void aCapturedSealRendersAsTheSealImage() throws Exception {
        try (eSeal seal = new eSeal(); SigCtl control = new SigCtl()) {
            seal.url(dataUrl(stampPng(120, 60)));
            assertEquals(0, seal.capture(control, 1, "Acme Ltd.", null, null, null));
            try (SigObj signature = control.signature()) {
                byte[] png = (byte[]) signature.renderBitmap(null, 240, 120, "image/png", 2.0f, 0x000000, 0xffffff,
                        0.0f, 0.0f, SigObj._outputBinary() | SigObj._color24BPP());
                BufferedImage image = ImageIO.read(new ByteArrayInputStream(png));
                assertEquals(SEAL_RED, image.getRGB(120, 60) & 0xffffff, "the middle shows the seal's image");
            }
        }
    }

    @Test
    void aCaptureWithoutAnImageStoresNothing() throws Exception {
        try (eSeal seal = new eSeal(); SigCtl control = new SigCtl()) {
            assertEquals(2, seal.capture(control, 1, "Acme Ltd.", "Seal of the order", null, null));
            assertNull(control.signature());
        }
    }

    @Test
    void nameAndCacheSwitchAreKeptAndOfferedAsNamedProperties() throws Exception {
        try (eSeal seal = new eSeal()) {
            seal.name("Acme Ltd. purchasing");
            seal.cacheImage(true);
            assertEquals("Acme Ltd. purchasing", seal.name());
            assertTrue(seal.cacheImage());
            assertEquals("Acme Ltd. purchasing", seal.getProperty("Name"));
            seal.setProperty("HAlign", 3);
            assertEquals(3, seal.hAlign());
            assertEquals(3, seal.getProperty("hAlign"));
            assertThrows(Exception.class, () -> seal.setProperty("Id", "{00000000-0000-0000-0000-000000000000}"));
        }
    }
}

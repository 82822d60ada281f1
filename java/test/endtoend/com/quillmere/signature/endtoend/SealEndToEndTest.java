package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.eSeal;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The electronic seal's settings through the Java classes and the real component: numbers kept
 * as given (16-bit ones as their low 16 bits), image URLs of the file: and data: schemes only,
 * and an identifier of its own per seal.
 */
class SealEndToEndTest {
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
        "data:image/png;base64,iVBORw0KGgo=",
        "Data:,plain",
    })
    void fileAndDataUrlsAreTaken(String url) throws Exception {
        try (eSeal seal = new eSeal()) {
            seal.url(url);
            assertEquals(url, seal.url());
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        "http://example.com/seal.png",
        "https://example.com/seal.png",
        "ftp://example.com/seal.png",
        "seal.png",
        "/srv/seals/company.png",
    })
    void otherUrlsAreRefusedAndTheLastOneKept(String url) throws Exception {
        try (eSeal seal = new eSeal()) {
            seal.url("file:///srv/seals/company.png");
            Exception refusal = assertThrows(Exception.class, () -> seal.url(url));
            assertTrue(refusal.getMessage().contains("nothing is fetched from a network"), refusal.getMessage());
            assertEquals("file:///srv/seals/company.png", seal.url());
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

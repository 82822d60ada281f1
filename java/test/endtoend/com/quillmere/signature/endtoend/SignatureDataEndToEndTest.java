package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import com.quillmere.signature.SigObj;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Base64;
import java.util.function.UnaryOperator;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * A captured signature's stored forms and checks through the Java classes and the real
 * components: sigData and sigText round trips, refusal of altered data, every code of
 * checkSignedData and checkIntegrity, and the capture facts behind when and additionalData.
 */
class SignatureDataEndToEndTest {
    private static final String DOCUMENT = "Pay 100 EUR to Acme";

    @Test
    void sigDataLoadsIntoANewObjectAsTheSameSignature() throws Exception {
        try (SigObj captured = InkSamples.captured(); SigObj loaded = new SigObj()) {
            captured.extraData("order", "4711");
            byte[] data = captured.sigData();
            // The magic and major version 1; the minor version grows with later sections.
            assertArrayEquals(new byte[] {'Q', 'M', 'S', 'D', 1, 0}, Arrays.copyOf(data, 6));
            loaded.sigData(data);
            assertArrayEquals(data, loaded.sigData());
            assertEquals(captured.ink(), loaded.ink());
            assertEquals("Jane Doe", loaded.who());
            assertEquals("Approval", loaded.why());
            assertEquals(captured.when(0), loaded.when(0));
            assertEquals("4711", loaded.extraData("order"));
            assertTrue(loaded.isCaptured());
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"sample-v1.0.qmsd", "sample-v1.1.qmsd"})
    void aStoredSampleIsReadWithAllItsFacts(String file) throws Exception {
        // The samples the signature data room keeps in the tree, one of each version; every later
        // version must read them.
        Path sample = Path.of(System.getProperty("qmvk.signature.samples"), file);
        try (SigObj stored = new SigObj()) {
            stored.sigData(Files.readAllBytes(sample));
            assertEquals("Zo\u00eb \u00c5str\u00f6m \ud83d\udd8b", stored.who());
            assertEquals("Approved: lease of flat 4B", stored.why());
            // Stored as 00:00:00.123 UTC; a COM date reaches Java in whole seconds.
            assertEquals(1_766_620_800_000L, stored.when(0).getTime());
            assertEquals(1_766_620_800_000L - 330 * 60_000L, stored.when(1).getTime());
            Object[] facts = {"Quillmere Pad 500", "QP5-000123", 2540, 4, 3, 0x8004, null, "frontdesk-2", "qmvk 3.3.0",
                -330, 9600, 6000};
            for (int selector = 0; selector < facts.length; selector++) {
                if (selector != 6) {
                    assertEquals(facts[selector], stored.additionalData(selector), "selector " + selector);
                }
            }
            byte[] digest = new byte[32];
            Arrays.fill(digest, (byte) 0xAB);
            assertArrayEquals(digest, (byte[]) stored.additionalData(6));
            assertEquals("second value kept in order", stored.extraData("contract"));  // stored twice: the later
            assertEquals(0, stored.checkIntegrity(null));
        }
    }

    @Test
    void sigTextIsTheBase64OfSigDataAndLoadsBack() throws Exception {
        try (SigObj captured = InkSamples.captured(); SigObj loaded = new SigObj()) {
            String text = captured.sigText();
            assertEquals(Base64.getEncoder().encodeToString(captured.sigData()), text);
            loaded.sigText(text);
            assertArrayEquals(captured.sigData(), loaded.sigData());
        }
    }

    @Test
    void inkWrittenIntoAnEmptyObjectMakesASignatureOfIt() throws Exception {
        try (SigObj captured = InkSamples.captured(); SigObj drawn = new SigObj()) {
            drawn.ink(captured.ink());
            assertTrue(drawn.isCaptured());
            assertEquals(captured.ink(), drawn.ink());
            assertEquals(21, drawn.additionalData(3));
        }
    }

    @Test
    void emptyDataEmptyTheObject() throws Exception {
        try (SigObj signature = InkSamples.captured()) {
            signature.sigData(null);
            assertFalse(signature.isCaptured());
            assertNull(signature.sigData());
            assertNull(signature.sigText());
            assertNull(signature.ink());
        }
    }

    static Stream<Arguments> alteredData() {
        return Stream.of(
                Arguments.of("a flipped byte fails the check value", (UnaryOperator<byte[]>) data -> {
                    byte[] altered = data.clone();
                    altered[altered.length / 2] ^= 0x01;
                    return altered;
                }, "check value"),
                Arguments.of("truncated data", (UnaryOperator<byte[]>) data -> Arrays.copyOf(data, data.length - 5),
                        "truncated"),
                Arguments.of("a newer major version", (UnaryOperator<byte[]>) data -> {
                    byte[] newer = data.clone();
                    newer[4] = 2;
                    return newer;
                }, "newer"),
                Arguments.of("not signature data", (UnaryOperator<byte[]>) data -> new byte[] {1, 2, 3, 4, 5, 6, 7, 8, 9},
                        "not signature data"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("alteredData")
    void alteredDataAreRefusedAndTheObjectStaysAsItWas(String behaviour, UnaryOperator<byte[]> alter,
            String reason) throws Exception {
        try (SigObj signature = InkSamples.captured()) {
            byte[] data = signature.sigData();
            Exception refusal = assertThrows(Exception.class, () -> signature.sigData(alter.apply(data)));
            assertTrue(refusal.getMessage().contains(reason), refusal.getMessage());
            assertArrayEquals(data, signature.sigData());
            Exception textRefusal = assertThrows(Exception.class,
                    () -> signature.sigText(Base64.getEncoder().encodeToString(alter.apply(data))));
            assertTrue(textRefusal.getMessage().contains(reason), textRefusal.getMessage());
            assertArrayEquals(data, signature.sigData());
        }
    }

    @Test
    void textThatIsNotExactlyBase64IsRefusedAndTheObjectStaysAsItWas() throws Exception {
        try (SigObj signature = InkSamples.captured()) {
            String text = signature.sigText();
            assertThrows(Exception.class, () -> signature.sigText(text.substring(0, 40) + "\n" + text.substring(40)));
            assertEquals(text, signature.sigText());
        }
    }

    @Test
    void badInkIsRefusedAndTheObjectStaysAsItWas() throws Exception {
        try (SigObj signature = InkSamples.captured()) {
            String ink = signature.ink();
            Exception refusal = assertThrows(Exception.class, () -> signature.ink(InkSamples.NOT_INKML));
            assertTrue(refusal.getMessage().contains("line 1, column"), refusal.getMessage());
            assertEquals(ink, signature.ink());
        }
    }

    /** The signatures checkSignedData is asked about, by the code it answers. */
    enum SignedDataCase {
        SAME_DATA(0), NO_SIGNATURE(1), OTHER_DATA(2), NOTHING_BOUND(3), OTHER_HASH_TYPE(4);

        final int code;

        SignedDataCase(int code) {
            this.code = code;
        }
    }

    @ParameterizedTest(name = "{0} answers {1}")
    @MethodSource("signedDataCases")
    void checkSignedDataAnswersEachCode(SignedDataCase which, int code) throws Exception {
        try (Hash bound = InkSamples.hashOf(DOCUMENT, Hash._sha256());
                SigObj signature = which == SignedDataCase.NO_SIGNATURE ? new SigObj()
                        : InkSamples.captured(InkSamples.SIGNATURE, which == SignedDataCase.NOTHING_BOUND ? null : bound,
                                null);
                Hash asked = InkSamples.hashOf(which == SignedDataCase.OTHER_DATA ? DOCUMENT + "!" : DOCUMENT,
                        which == SignedDataCase.OTHER_HASH_TYPE ? Hash._sha512() : Hash._sha256())) {
            assertEquals(code, signature.checkSignedData(asked));
        }
    }

    static Stream<Arguments> signedDataCases() {
        return Stream.of(SignedDataCase.values()).map(which -> Arguments.of(which, which.code));
    }

    @Test
    void theBoundDataSurviveTheStoredForm() throws Exception {
        try (Hash hash = InkSamples.hashOf(DOCUMENT, Hash._sha384());
                SigObj captured = InkSamples.captured(InkSamples.SIGNATURE, hash, null);
                SigObj loaded = new SigObj()) {
            loaded.sigText(captured.sigText());
            assertEquals(0, loaded.checkSignedData(hash));
        }
    }

    @Test
    void checkSignedDataWithoutAHashIsRefusedWhenDataAreBound() throws Exception {
        try (Hash hash = InkSamples.hashOf(DOCUMENT, Hash._sha256());
                SigObj signature = InkSamples.captured(InkSamples.SIGNATURE, hash, null)) {
            assertThrows(Exception.class, () -> signature.checkSignedData(null));
        }
    }

    /** The signatures checkIntegrity is asked about, by the code it answers. */
    enum IntegrityCase {
        SEALED_WITH_THIS_KEY(0), INTACT_WITHOUT_A_KEY(0), NO_SIGNATURE(1), ALTERED_EXTRA_DATA(2), ALTERED_INK(2),
        SEALED_WITH_ANOTHER_KEY(3), NOT_SEALED(4);

        final int code;

        IntegrityCase(int code) {
            this.code = code;
        }
    }

    @ParameterizedTest(name = "{0} answers {1}")
    @MethodSource("integrityCases")
    void checkIntegrityAnswersEachCode(IntegrityCase which, int code) throws Exception {
        try (Key sealing = InkSamples.newKey(); Key other = InkSamples.newKey();
                SigObj signature = signatureFor(which, sealing)) {
            if (which == IntegrityCase.ALTERED_EXTRA_DATA) {
                signature.extraData("amount", "1000000");
            } else if (which == IntegrityCase.ALTERED_INK) {
                signature.ink(InkSamples.CROSSED_OUT);
            }
            Key asked = switch (which) {
                case INTACT_WITHOUT_A_KEY -> null;
                case SEALED_WITH_ANOTHER_KEY -> other;
                default -> sealing;
            };
            assertEquals(code, signature.checkIntegrity(asked));
        }
    }

    private static SigObj signatureFor(IntegrityCase which, Key sealing) throws Exception {
        switch (which) {
            case NO_SIGNATURE: return new SigObj();
            case NOT_SEALED: return InkSamples.captured();
            default: return InkSamples.captured(InkSamples.SIGNATURE, null, sealing);
        }
    }

    static Stream<Arguments> integrityCases() {
        return Stream.of(IntegrityCase.values()).map(which -> Arguments.of(which, which.code));
    }

    @Test
    void theSealSurvivesTheStoredForm() throws Exception {
        try (Key key = InkSamples.newKey();
                SigObj captured = InkSamples.captured(InkSamples.SIGNATURE, null, key);
                SigObj loaded = new SigObj()) {
            loaded.sigData(captured.sigData());
            assertEquals(0, loaded.checkIntegrity(key));
        }
    }

    @Test
    void theSealAndTheBoundDataSurviveAnImageThatCarriesThem() throws Exception {
        try (Hash hash = InkSamples.hashOf(DOCUMENT, Hash._sha256()); Key key = InkSamples.newKey();
                SigObj captured = InkSamples.captured(InkSamples.SIGNATURE, hash, key);
                SigObj loaded = new SigObj()) {
            byte[] jpeg = (byte[]) captured.renderBitmap(null, 300, 150, "image/jpeg", 2.0f, 0, 0xffffff, 0.0f, 0.0f,
                    SigObj._outputBinary() | SigObj._encodeData());
            assertEquals(0, loaded.readEncodedBitmap(jpeg));
            assertEquals(0, loaded.checkIntegrity(key));
            assertEquals(0, loaded.checkSignedData(hash));
        }
    }

    @Test
    void whenGivesTheCaptureTimeInUtcAndInTheSignersLocalTime() throws Exception {
        try (SigObj signature = InkSamples.captured()) {
            int offsetMinutes = (Integer) signature.additionalData(9);
            long utc = signature.when(0).getTime();
            assertEquals(utc + offsetMinutes * 60_000L, signature.when(1).getTime());
            assertThrows(Exception.class, () -> signature.when(2));
        }
    }

    @Test
    void anEmptySignatureHasNoTimeAndNoFacts() throws Exception {
        try (SigObj empty = new SigObj()) {
            // The component answers 0.0 ("unknown"), which is before 1970 and so given as that date.
            assertEquals(0, empty.when(0).getTime());
            for (int selector = 0; selector <= 11; selector++) {
                assertNull(empty.additionalData(selector), "selector " + selector);
            }
            assertThrows(Exception.class, () -> empty.additionalData(12));
        }
    }

    @Test
    void extraDataKeepTheirValuesAndANullValueRemovesOne() throws Exception {
        try (SigObj signature = InkSamples.captured()) {
            signature.extraData("order", "4711");
            signature.extraData("place", "Z\u00fcrich");
            assertEquals("Z\u00fcrich", signature.extraData("place"));
            signature.extraData("order", null);
            assertNull(signature.extraData("order"));
            assertNull(signature.extraData("missing"));
            assertThrows(Exception.class, () -> signature.extraData("", "x"));
        }
    }
}

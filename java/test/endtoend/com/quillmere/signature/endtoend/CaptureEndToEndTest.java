package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.DynamicCapture;
import com.quillmere.signature.Hash;
import com.quillmere.signature.SigCtl;
import com.quillmere.signature.SigObj;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Capture from pen input through the Java classes and the real components: DynamicCapture reads
 * its "PenInput" InkML, answers a status, and stores a new signature with the capture's facts in
 * the control.
 */
class CaptureEndToEndTest {

    @Test
    void aCaptureFromPenInputStoresTheSignatureWithItsFacts() throws Exception {
        long before = System.currentTimeMillis();
        try (SigCtl control = new SigCtl()) {
            assertEquals(0, InkSamples.capture(control, InkSamples.SIGNATURE, "Jane Doe", "Approval", null, null));
            long after = System.currentTimeMillis();
            try (SigObj signature = control.signature()) {
                assertNotNull(signature);
                assertTrue(signature.isCaptured());
                assertEquals("Jane Doe", signature.who());
                assertEquals("Approval", signature.why());
                long captured = signature.when(0).getTime();
                // The time reaches Java in whole seconds; allow for the rounding.
                assertTrue(captured >= before - 1000 && captured <= after + 1000,
                        "captured at " + captured + ", not between " + before + " and " + after);
                assertEquals(InkSamples.PAD_WIDTH, signature.width());
                assertEquals(InkSamples.PAD_HEIGHT, signature.height());
                assertEquals("InkML pen input", signature.additionalData(0));
                assertEquals(1000, signature.additionalData(2));
                assertEquals(21, signature.additionalData(3));
                assertEquals(3, signature.additionalData(4));
                assertEquals("QmSig 3.3.0", signature.additionalData(8));
                assertEquals(InkSamples.PAD_WIDTH, signature.additionalData(10));
                assertEquals(InkSamples.PAD_HEIGHT, signature.additionalData(11));
            }
        }
    }

    static Stream<Arguments> captureStatuses() {
        return Stream.of(
                Arguments.of("InkML without points: no pen input", InkSamples.NO_POINTS, 2),
                Arguments.of("no PenInput: no pad", null, 100),
                Arguments.of("an empty PenInput: no pad", "", 100));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("captureStatuses")
    void aCaptureWithoutPointsStoresNothing(String behaviour, String penInput, int status) throws Exception {
        try (SigCtl control = new SigCtl()) {
            assertEquals(status, InkSamples.capture(control, penInput, "Jane Doe", "Approval", null, null));
            assertNull(control.signature());
        }
    }

    @Test
    void aCaptureWithoutPointsKeepsWhatTheControlHeld() throws Exception {
        try (SigCtl control = new SigCtl()) {
            assertEquals(0, InkSamples.capture(control, InkSamples.SIGNATURE, "Jane Doe", "First", null, null));
            assertEquals(2, InkSamples.capture(control, InkSamples.NO_POINTS, "Jane Doe", "Second", null, null));
            try (SigObj signature = control.signature()) {
                assertEquals("First", signature.why());
            }
        }
    }

    @Test
    void badPenInputIsRefusedWithThePlaceOfTheFault() throws Exception {
        try (SigCtl control = new SigCtl()) {
            Exception refusal = assertThrows(Exception.class,
                    () -> InkSamples.capture(control, InkSamples.NOT_INKML, "Jane Doe", "Approval", null, null));
            assertTrue(refusal.getMessage().contains("line 1, column"), refusal.getMessage());
            assertNull(control.signature());
        }
    }

    @Test
    void aNewControlHoldsNoSignatureAndAssigningNullEmptiesIt() throws Exception {
        try (SigCtl control = new SigCtl(); SigObj loaded = InkSamples.captured()) {
            assertNull(control.signature());
            control.signature(loaded);
            try (SigObj held = control.signature()) {
                assertEquals(loaded.sigText(), held.sigText());
            }
            control.signature((SigObj) null);
            assertNull(control.signature());
        }
    }

    @Test
    void eachSignatureCallGivesAnObjectOfItsOwnForTheSameSignature() throws Exception {
        try (SigCtl control = new SigCtl()) {
            InkSamples.capture(control, InkSamples.SIGNATURE, "Jane Doe", "Approval", null, null);
            try (SigObj first = control.signature(); SigObj second = control.signature()) {
                first.extraData("order", "4711");
                assertEquals("4711", second.extraData("order"));
                first.close();
                assertEquals("Jane Doe", second.who());
            }
        }
    }

    @Test
    void aCaptureWithAHashBindsTheDigestOfItsDataAtThatMoment() throws Exception {
        String document = "Pay 100 EUR to Acme";
        byte[] digest = MessageDigest.getInstance("SHA-256").digest(document.getBytes(StandardCharsets.UTF_8));
        try (Hash hash = InkSamples.hashOf(document, Hash._sha256());
                SigObj signature = InkSamples.captured(InkSamples.SIGNATURE, hash, null)) {
            assertEquals(Hash._sha256(), signature.additionalData(5));
            assertArrayEquals(digest, (byte[]) signature.additionalData(6));
            hash.add(" and more");
            assertArrayEquals(digest, (byte[]) signature.additionalData(6));
        }
    }

    @Test
    void inkReplayedAsPenInputGivesTheSameStrokes() throws Exception {
        try (SigObj first = InkSamples.captured()) {
            String ink = first.ink();
            try (SigObj replayed = InkSamples.captured(ink, null, null)) {
                assertEquals(ink, replayed.ink());
                assertEquals(first.additionalData(3), replayed.additionalData(3));
                assertEquals(first.additionalData(4), replayed.additionalData(4));
                assertEquals(first.width(), replayed.width());
                assertEquals(first.height(), replayed.height());
            }
        }
    }

    @Test
    void theCaptureKeepsItsPenInputAndTimeoutAsNamedProperties() throws Exception {
        try (DynamicCapture capture = new DynamicCapture()) {
            assertNull(capture.getProperty("PenInput"));
            capture.setProperty("PenInput", InkSamples.SIGNATURE);
            assertEquals(InkSamples.SIGNATURE, capture.getProperty("PenInput"));
            capture.setProperty("Timeout", 30000);
            assertEquals(30000, capture.getProperty("Timeout"));
            assertThrows(Exception.class, () -> capture.setProperty("Timeout", -1));
            assertEquals(30000, capture.getProperty("Timeout"));
        }
    }

    @Test
    void theSixArgumentFormWithoutAComponentCapturesAsTheFiveArgumentOne() throws Exception {
        try (SigCtl control = new SigCtl(); DynamicCapture capture = new DynamicCapture()) {
            capture.setProperty("PenInput", InkSamples.SIGNATURE);
            assertEquals(0, capture.capture(control, "Jane Doe", "Approval", null, null, null));
            try (SigObj signature = control.signature()) {
                assertEquals("Jane Doe", signature.who());
            }
        }
    }

    @Test
    void theControlTakesItsSettingsByNameAndRefusesWhatItCannotKeep() throws Exception {
        try (SigCtl control = new SigCtl()) {
            control.setProperty("hWnd", 0x3a00007L);
            control.setProperty("captureTimeout", 30000);
            control.setProperty("InkColor", 0x1a237e);
            control.setProperty("InkWidth", 0.5f);
            assertThrows(Exception.class, () -> control.setProperty("InkWidth", 101.0f));
            assertThrows(Exception.class, () -> control.setProperty("CaptureTimeout", -1));
            assertThrows(Exception.class, () -> control.setProperty("Version", "9.9"));
            assertThrows(Exception.class, () -> control.setProperty("NoSuchSetting", 1));
        }
    }

    @Test
    void aCaptureWithoutAControlIsRefused() throws Exception {
        try (DynamicCapture capture = new DynamicCapture()) {
            capture.setProperty("PenInput", InkSamples.SIGNATURE);
            assertThrows(Exception.class, () -> capture.capture(null, "Jane Doe", "Approval", null, null));
        }
    }

    @Test
    void aSignatureWithoutCapturedPointsIsNotCaptured() throws Exception {
        try (SigObj empty = new SigObj()) {
            assertFalse(empty.isCaptured());
            assertNull(empty.who());
            assertEquals(0, empty.width());
        }
    }
}

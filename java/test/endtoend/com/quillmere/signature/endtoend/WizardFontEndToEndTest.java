package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.PadFont;
import com.quillmere.signature.WizCtl;
import java.awt.image.BufferedImage;
import org.junit.jupiter.api.Test;

/**
 * setFont with a descriptor that lacks a field. This suite runs with a PadFont of its own first
 * on the class path, one without "name" (the first field looked up): the NoSuchFieldError is
 * what setFont throws, and the fields after it, size and weight, still reach the control's font,
 * as the text of an object added afterwards shows on the screen.
 */
class WizardFontEndToEndTest {
    private static final String TEXT = "Hg Hg Hg";

    @Test
    void aMissingFieldIsThrownAndTheOthersAreApplied() throws Exception {
        BufferedImage plain = screenWithText(null);
        BufferedImage large = screenWithText(new PadFont(36.0, false, false, false, (short) 400));
        BufferedImage largeBold = screenWithText(new PadFont(36.0, true, false, false, (short) 700));
        int plainRows = VirtualPad.inkedRows(plain, 0, 0, VirtualPad.WIDTH, 200);
        int largeRows = VirtualPad.inkedRows(large, 0, 0, VirtualPad.WIDTH, 200);
        assertTrue(largeRows > 2 * plainRows, "text " + largeRows + " rows high at 36 pt, " + plainRows + " at 12 pt");
        int regularInk = VirtualPad.inked(large, 0, 0, VirtualPad.WIDTH, 200);
        int boldInk = VirtualPad.inked(largeBold, 0, 0, VirtualPad.WIDTH, 200);
        assertTrue(boldInk > regularInk * 11 / 10, "bold ink " + boldInk + ", regular " + regularInk);
    }

    @Test
    void aNullFontChangesNothing() throws Exception {
        try (WizCtl wizard = new WizCtl()) {
            assertDoesNotThrow(() -> wizard.setFont(null));
        }
    }

    /** The screen with TEXT at the top left, after setFont(font) unless font is null. */
    private static BufferedImage screenWithText(PadFont font) throws Exception {
        try (WizCtl wizard = VirtualPad.connected()) {
            if (font != null) {
                assertThrows(NoSuchFieldError.class, () -> wizard.setFont(font));
            }
            wizard.addObject(WizCtl.OBJECT_TEXT, "text", 20, 20, TEXT, null);
            wizard.display();
            return VirtualPad.screen(wizard);
        }
    }
}

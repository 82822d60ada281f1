package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.WizCtl;
import com.quillmere.signature.endtoend.VirtualPad.Event;
import com.quillmere.signature.endtoend.VirtualPad.Recorder;
import com.quillmere.signature.endtoend.VirtualPad.Waiter;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/**
 * The pad's window on the display the run was given (an Xvfb of its own), driven by xdotool as a
 * person drives it: clicks on a check box and OK reach {@code onPadEvent} on the library's thread
 * while another thread waits in {@code processEvents}, and the window's end (its connection
 * killed) is the pad event "_PadWindowClosed", which ends the wait whatever the handler answers.
 */
class WizardWindowEndToEndTest {
    /** A connected pad showing a check box "agree" and a button "ok" in its window. */
    private static WizCtl shownWith(Recorder handler) throws Exception {
        WizCtl wizard = VirtualPad.connected();
        wizard.addObject(WizCtl.OBJECT_CHECKBOX, "agree", 20, 60, "I agree", null);
        wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", 600, 400, "OK", null);
        wizard.setEventHandler(handler);
        wizard.enableWizardDisplay(true);
        wizard.display();
        assertEquals(1, wizard.getProperty("PadWindow"), "the window is shown");
        return wizard;
    }

    /** Runs xdotool and gives its output; fails the test when it fails. */
    private static String xdotool(String... arguments) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("xdotool"));
        command.addAll(List.of(arguments));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(process.waitFor(30, TimeUnit.SECONDS), "xdotool did not finish");
        assertEquals(0, process.exitValue(), "xdotool " + String.join(" ", arguments) + ": " + output);
        return output.trim();
    }

    private static String padWindow() throws IOException, InterruptedException {
        String found = xdotool("search", "--sync", "--onlyvisible", "--name", "^Quillmere pad$");
        return found.lines().findFirst().orElseThrow();
    }

    private static void click(String window, int x, int y) throws IOException, InterruptedException {
        xdotool("mousemove", "--window", window, Integer.toString(x), Integer.toString(y), "click", "1");
    }

    @Test
    void theCheckBoxAndOkClickedInTheWindowReachOnPadEvent() throws Exception {
        Recorder handler = new Recorder(id -> !"ok".equals(id));
        try (WizCtl wizard = shownWith(handler)) {
            Waiter waiter = Waiter.start(wizard);
            try {
                String window = padWindow();
                click(window, 32, 72);
                Event agree = handler.next();
                assertEquals("agree", agree.id());
                assertEquals(1, agree.value());
                assertNotEquals(waiter.thread(), agree.thread(), "the handler runs on the library's thread");
                click(window, 660, 424);
                Event ok = handler.next();
                assertEquals("ok", ok.id());
                assertNull(ok.value());
                assertNull(waiter.awaitReturn(), "the handler's false ended the wait");
                assertEquals(1, wizard.getObjectState("agree"));
            } finally {
                waiter.release(wizard);
            }
        }
    }

    @Test
    void theWindowsEndIsAnEventThatEndsTheWait() throws Exception {
        Recorder handler = Recorder.keepWaiting();
        try (WizCtl wizard = shownWith(handler)) {
            Waiter waiter = Waiter.start(wizard);
            try {
                xdotool("windowkill", padWindow());  // the window's connection goes, as with a display lost
                Event closed = handler.next();
                assertEquals("_PadWindowClosed", closed.id());
                assertEquals(2, closed.value(), "the display lost");
                assertNull(waiter.awaitReturn(), "nothing more comes from a closed window: the wait ends");
                assertEquals(0, wizard.getProperty("PadWindow"));
                assertTrue(wizard.enableWizardDisplay(), "the setting stays");
            } finally {
                waiter.release(wizard);
            }
            wizard.display();  // shows the window again on a new connection
            assertEquals(1, wizard.getProperty("PadWindow"));
            assertFalse(padWindow().isEmpty());
        }
    }
}

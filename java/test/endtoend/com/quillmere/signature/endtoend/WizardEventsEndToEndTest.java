package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.WizCtl;
import com.quillmere.signature.endtoend.VirtualPad.Event;
import com.quillmere.signature.endtoend.VirtualPad.Recorder;
import com.quillmere.signature.endtoend.VirtualPad.Waiter;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Predicate;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Pad events through the real wizard: the handler's answers, a thread waiting in
 * processEvents and the ways its wait ends (the handler, endProcessEvents, close, an interrupt),
 * and what the handler may and may not do. Clicks come from fireClick, which delivers the event
 * before it returns and needs no pad.
 */
class WizardEventsEndToEndTest {
    private static final String CLOSED = "std::exception - Attempt to use closed object";

    /** A control with a button "ok" and a check box "agree", and a handler that records. */
    private static WizCtl wizardWith(Recorder handler) throws Exception {
        WizCtl wizard = new WizCtl();
        wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", 600, 400, "OK", null);
        wizard.addObject(WizCtl.OBJECT_CHECKBOX, "agree", 20, 400, "I agree", null);
        wizard.setEventHandler(handler);
        return wizard;
    }

    static Stream<Arguments> answers() {
        Predicate<String> throwing = id -> {
            throw new IllegalStateException("the handler fails");
        };
        return Stream.of(
                Arguments.of("true: waiting goes on and the next event reaches the handler", (Predicate<String>) id -> true, false),
                Arguments.of("false: the wait ends without an exception", (Predicate<String>) id -> false, true),
                Arguments.of("throwing: the wait ends, the exception stays with the handler", throwing, true));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("answers")
    void theHandlersAnswerDecidesWhetherTheWaitGoesOn(String behaviour, Predicate<String> answer, boolean ends)
            throws Exception {
        Recorder handler = new Recorder(answer);
        try (WizCtl wizard = wizardWith(handler)) {
            Waiter waiter = Waiter.start(wizard);
            try {
                wizard.fireClick("ok");
                Event click = handler.next();
                assertEquals("ok", click.id());
                assertNull(click.value());
                // The handler runs on the library's own thread, neither the caller's nor the waiter's.
                assertNotEquals(Thread.currentThread(), click.thread());
                assertNotEquals(waiter.thread(), click.thread());
                if (ends) {
                    assertNull(waiter.awaitReturn());
                } else {
                    assertFalse(waiter.returnsWithin(300), "processEvents returned after true");
                    wizard.fireClick("ok");
                    assertEquals("ok", handler.next().id());
                    assertTrue(waiter.stillWaiting());
                    wizard.endProcessEvents();
                    assertNull(waiter.awaitReturn());
                }
            } finally {
                waiter.release(wizard);
            }
        }
    }

    @Test
    void eventsCarryTheObjectsIdAndValue() throws Exception {
        Recorder handler = Recorder.keepWaiting();
        try (WizCtl wizard = wizardWith(handler); WizCtl.ObjectOptions checked = new WizCtl.ObjectOptions()) {
            checked.setProperty("Checked", true);
            wizard.addObject(WizCtl.OBJECT_CHECKBOX, "news", 20, 300, "Send me news", checked);
            wizard.addObject(WizCtl.OBJECT_BUTTON, null, 400, 400, "Anonymous", null);
            // A check box tells its new state, a button nothing.
            Object[][] clicks = {{"agree", 1}, {"agree", 0}, {"news", 0}, {"ok", null}};
            for (Object[] click : clicks) {
                wizard.fireClick((String) click[0]);
                Event event = handler.next();
                assertEquals(click[0], event.id());
                assertEquals(click[1], event.value());
            }
            assertEquals(0, wizard.getObjectState("agree"));
            assertEquals(0, wizard.getObjectState("news"));
            // An object without an id has no id to click by; a tap on it gives a null id.
            assertTrue(wizard.padConnect());
            wizard.setProperty("PenInput", VirtualPad.inkml(VirtualPad.tap(460, 424)));
            wizard.display();
            Event anonymous = handler.next();
            assertNull(anonymous.id());
            assertNull(anonymous.value());
        }
    }

    @Test
    void withoutAHandlerEventsAreDroppedAndTheWaitGoesOn() throws Exception {
        try (WizCtl wizard = wizardWith(null)) {
            Waiter waiter = Waiter.start(wizard);
            try {
                wizard.fireClick("ok");
                wizard.fireClick("agree");
                assertEquals(1, wizard.getObjectState("agree"));
                assertFalse(waiter.returnsWithin(300), "processEvents returned without a handler");
                wizard.endProcessEvents();
                assertNull(waiter.awaitReturn());
            } finally {
                waiter.release(wizard);
            }
        }
    }

    @Test
    void aHandlerChangedWhileWaitingTakesTheNextEvent() throws Exception {
        Recorder first = Recorder.keepWaiting();
        Recorder second = new Recorder(id -> false);
        try (WizCtl wizard = wizardWith(first)) {
            Waiter waiter = Waiter.start(wizard);
            try {
                wizard.fireClick("agree");
                assertEquals("agree", first.next().id());
                wizard.setEventHandler(second);
                wizard.fireClick("ok");
                assertEquals("ok", second.next().id());
                assertTrue(first.events.isEmpty(), "the old handler got " + first.events);
                assertNull(waiter.awaitReturn());
            } finally {
                waiter.release(wizard);
            }
        }
    }

    @Test
    void anInterruptEndsTheWaitWithAnEmptyInterruptedExceptionAndClearsTheStatus() throws Exception {
        try (WizCtl wizard = wizardWith(Recorder.keepWaiting())) {
            Waiter waiter = Waiter.start(wizard);
            try {
                long interruptedAt = System.nanoTime();
                waiter.thread().interrupt();
                Throwable thrown = waiter.awaitReturn();
                long millis = (waiter.returnedAtNanos() - interruptedAt) / 1_000_000;
                assertInstanceOf(InterruptedException.class, thrown);
                assertEquals("", thrown.getMessage());
                assertFalse(waiter.interruptedAfter(), "the interrupted status is still set");
                // The wait polls ten times a second; allow a loaded machine its delays.
                assertTrue(millis < 600, "returned " + millis + " ms after the interrupt");
            } finally {
                waiter.release(wizard);
            }
        }
    }

    @Test
    void endProcessEventsFromAnotherThreadEndsTheWaitAndEventsUntilReset() throws Exception {
        Recorder handler = Recorder.keepWaiting();
        try (WizCtl wizard = wizardWith(handler)) {
            Waiter waiter = Waiter.start(wizard);
            try {
                wizard.endProcessEvents();
                assertNull(waiter.awaitReturn());
                wizard.addObject(WizCtl.OBJECT_BUTTON, "again", 600, 300, "Again", null);
                wizard.fireClick("again");
                assertTrue(handler.events.isEmpty(), "an event after endProcessEvents: " + handler.events);
                wizard.reset();
                wizard.addObject(WizCtl.OBJECT_BUTTON, "again", 600, 300, "Again", null);
                wizard.fireClick("again");
                assertEquals("again", handler.next().id());
            } finally {
                waiter.release(wizard);
            }
        }
    }

    @Test
    void endProcessEventsFromTheHandlerEndsTheWaitAndTheHandlerCompletes() throws Exception {
        AtomicReference<Throwable> failure = new AtomicReference<>();
        AtomicReference<String> completed = new AtomicReference<>();
        WizCtl.WizCtlEvents handler = (control, id, value) -> {
            try {
                control.endProcessEvents();
                // The control stays usable inside its own event, on the screen the reset emptied.
                control.addObject(WizCtl.OBJECT_TEXT, "after", 20, 20, "still here", null);
                completed.set((String) control.getObjectState("after"));
            } catch (Throwable t) {
                failure.set(t);
            }
            return true;
        };
        try (WizCtl wizard = new WizCtl()) {
            wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", 600, 400, "OK", null);
            wizard.setEventHandler(handler);
            Waiter waiter = Waiter.start(wizard);
            try {
                wizard.fireClick("ok");
                assertNull(waiter.awaitReturn());
                assertNull(failure.get());
                assertEquals("still here", completed.get());
                assertThrows(Exception.class, () -> wizard.getObjectState("ok"));
            } finally {
                waiter.release(wizard);
            }
        }
    }

    @Test
    void closeFromTheHandlerIsRefusedAndTheControlStaysOpen() throws Exception {
        AtomicReference<Exception> refusal = new AtomicReference<>();
        WizCtl.WizCtlEvents handler = (control, id, value) -> {
            try {
                control.close();
            } catch (Exception e) {
                refusal.set(e);
            }
            return true;
        };
        WizCtl wizard = wizardWith(null);
        try {
            wizard.setEventHandler(handler);
            wizard.fireClick("agree");
            assertEquals("Invalid call to close() from onPadEvent", refusal.get().getMessage());
            assertEquals(1, wizard.getObjectState("agree"));
        } finally {
            wizard.close();
        }
        Exception closed = assertThrows(Exception.class, wizard::padWidth);
        assertEquals(CLOSED, closed.getMessage());
    }

    @Test
    void closeWhileThreadsWaitReleasesThemAllAndLaterWaitsAreRefused() throws Exception {
        WizCtl wizard = wizardWith(Recorder.keepWaiting());
        List<Waiter> waiters = new ArrayList<>();
        for (int i = 0; i < 3; i++) {
            waiters.add(Waiter.start(wizard));
        }
        wizard.close();
        for (Waiter waiter : waiters) {
            assertNull(waiter.awaitReturn());
        }
        Exception refused = assertThrows(Exception.class, wizard::processEvents);
        assertEquals(CLOSED, refused.getMessage());
        wizard.close();  // a second close does nothing
    }

    @Test
    void aResetKeepsTheHandlerAndEmptiesTheScreen() throws Exception {
        Recorder handler = Recorder.keepWaiting();
        try (WizCtl wizard = wizardWith(handler)) {
            wizard.reset();
            Exception gone = assertThrows(Exception.class, () -> wizard.getObjectState("ok"));
            assertTrue(gone.getMessage().contains("GetObjectState: no object with id \"ok\""), gone.getMessage());
            wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", 600, 400, "OK", null);
            wizard.fireClick("ok");
            assertEquals("ok", handler.next().id());
        }
    }
}

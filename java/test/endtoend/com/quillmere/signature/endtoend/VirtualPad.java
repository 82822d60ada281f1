package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.fail;

import com.quillmere.signature.WizCtl;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.util.Locale;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import javax.imageio.ImageIO;

/**
 * What the wizard suites share about the virtual pad: its default screen, InkML in pad pixels,
 * the screen's picture, handlers that record what they receive, and a thread waiting in
 * {@code processEvents} whose end a test can await.
 */
final class VirtualPad {
    private VirtualPad() {
    }

    static final int WIDTH = 800;
    static final int HEIGHT = 480;

    /** Long enough for a loaded machine, short enough that a lost wake-up fails the run soon. */
    static final long PATIENCE_MS = 10_000;

    /** One pad event as the handler saw it. */
    record Event(String id, Object value, Thread thread) {
    }

    /** A handler that records every event and answers what {@code answer} says. */
    static final class Recorder implements WizCtl.WizCtlEvents {
        final BlockingQueue<Event> events = new LinkedBlockingQueue<>();
        private final java.util.function.Predicate<String> answer;

        Recorder(java.util.function.Predicate<String> answer) {
            this.answer = answer;
        }

        /** Answers true to every event: waiting goes on. */
        static Recorder keepWaiting() {
            return new Recorder(id -> true);
        }

        @Override
        public boolean onPadEvent(WizCtl wizCtl, String id, Object value) {
            events.add(new Event(id, value, Thread.currentThread()));
            return answer.test(id);
        }

        /** The next event, failing the test when none comes in time. */
        Event next() throws InterruptedException {
            Event event = events.poll(PATIENCE_MS, TimeUnit.MILLISECONDS);
            assertNotNull(event, "no pad event within " + PATIENCE_MS + " ms");
            return event;
        }
    }

    /** A thread that waits in {@code processEvents} and keeps how the wait ended. */
    static final class Waiter {
        private final Thread thread;
        private final CountDownLatch started = new CountDownLatch(1);
        private final CountDownLatch returned = new CountDownLatch(1);
        private volatile Throwable thrown;
        private volatile boolean interruptedAfter;
        private volatile long returnedAtNanos;

        Waiter(WizCtl wizard) {
            thread = new Thread(() -> {
                started.countDown();
                try {
                    wizard.processEvents();
                } catch (Throwable t) {
                    thrown = t;
                }
                returnedAtNanos = System.nanoTime();
                interruptedAfter = Thread.currentThread().isInterrupted();
                returned.countDown();
            }, "waiting in processEvents");
            thread.setDaemon(true);
        }

        /** Starts a waiter and gives it time to enter the wait. */
        static Waiter start(WizCtl wizard) throws InterruptedException {
            Waiter waiter = new Waiter(wizard);
            waiter.thread.start();
            waiter.started.await();
            Thread.sleep(150);  // into the native wait, past its first poll
            return waiter;
        }

        Thread thread() {
            return thread;
        }

        /** Whether it returned within {@code millis}. */
        boolean returnsWithin(long millis) throws InterruptedException {
            return returned.await(millis, TimeUnit.MILLISECONDS);
        }

        /** Fails the test unless it returns in time; then gives what it threw, or null. */
        Throwable awaitReturn() throws InterruptedException {
            if (!returned.await(PATIENCE_MS, TimeUnit.MILLISECONDS)) {
                fail("processEvents did not return within " + PATIENCE_MS + " ms");
            }
            return thrown;
        }

        boolean stillWaiting() {
            return returned.getCount() > 0;
        }

        boolean interruptedAfter() {
            return interruptedAfter;
        }

        long returnedAtNanos() {
            return returnedAtNanos;
        }

        /** Ends a wait a failed test left behind: the thread is a daemon, but it holds a peer. */
        void release(WizCtl wizard) throws Exception {
            if (stillWaiting()) {
                wizard.endProcessEvents();
                returnsWithin(PATIENCE_MS);
            }
        }
    }

    /** A wizard control whose pad is connected. */
    static WizCtl connected() throws Exception {
        WizCtl wizard = new WizCtl();
        if (!wizard.padConnect()) {
            wizard.close();
            fail("padConnect answered false");
        }
        return wizard;
    }

    /**
     * InkML in pad pixels, one trace per stroke text ("x y, x y, ..."), without a time channel:
     * the pad replays the strokes at its "PenInputInterval".
     */
    static String inkml(String... strokes) {
        StringBuilder document = new StringBuilder()
                .append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
                .append("<ink xmlns=\"http://www.w3.org/2003/InkML\">\n")
                .append("  <traceFormat>\n")
                .append("    <channel name=\"X\" type=\"decimal\"/>\n")
                .append("    <channel name=\"Y\" type=\"decimal\"/>\n")
                .append("  </traceFormat>\n");
        for (String stroke : strokes) {
            document.append("  <trace>").append(stroke).append("</trace>\n");
        }
        return document.append("</ink>\n").toString();
    }

    /** A tap at (x, y): a stroke of two points that stays where it began. */
    static String tap(int x, int y) {
        return x + " " + y + ", " + (x + 1) + " " + y;
    }

    /** A wave of {@code points} points from (x, y) to the right, {@code amplitude} up and down. */
    static String wave(int x, int y, int length, int amplitude, int points) {
        StringBuilder stroke = new StringBuilder();
        for (int i = 0; i < points; i++) {
            double t = i / (double) (points - 1);
            stroke.append(i == 0 ? "" : ", ").append(String.format(Locale.ROOT, "%.1f %.1f",
                    x + length * t, y - amplitude * Math.sin(4 * Math.PI * t)));
        }
        return stroke.toString();
    }

    /** The pad's last displayed screen, decoded. */
    static BufferedImage screen(WizCtl wizard) throws Exception {
        Object png = wizard.getProperty("ScreenImage");
        assertNotNull(png, "no ScreenImage");
        return decode((byte[]) png);
    }

    static BufferedImage decode(byte[] picture) throws IOException {
        BufferedImage image = ImageIO.read(new ByteArrayInputStream(picture));
        assertNotNull(image, "not a picture ImageIO reads");
        return image;
    }

    /** 0xRRGGBB of a pixel, without its alpha. */
    static int rgb(BufferedImage image, int x, int y) {
        return image.getRGB(x, y) & 0xFFFFFF;
    }

    /** How many pixels of the rectangle are not white. */
    static int inked(BufferedImage image, int left, int top, int width, int height) {
        int count = 0;
        for (int y = top; y < top + height; y++) {
            for (int x = left; x < left + width; x++) {
                if (rgb(image, x, y) != 0xFFFFFF) {
                    count++;
                }
            }
        }
        return count;
    }

    /** Rows of the rectangle that hold a pixel that is not white: the height of what is drawn. */
    static int inkedRows(BufferedImage image, int left, int top, int width, int height) {
        int rows = 0;
        for (int y = top; y < top + height; y++) {
            if (inked(image, left, y, width, 1) > 0) {
                rows++;
            }
        }
        return rows;
    }
}

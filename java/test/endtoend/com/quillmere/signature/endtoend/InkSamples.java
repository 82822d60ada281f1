package com.quillmere.signature.endtoend;

import com.quillmere.signature.DynamicCapture;
import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import com.quillmere.signature.SigCtl;
import com.quillmere.signature.SigObj;

/**
 * Pen input for the signature suites, and captures from it: InkML documents as a pad would give
 * them (X and Y in pad units, F the pressure, T milliseconds), and the one road that turns such a
 * document into a signature, DynamicCapture's "PenInput".
 */
final class InkSamples {
    private InkSamples() {
    }

    static final int PAD_WIDTH = 2000;
    static final int PAD_HEIGHT = 800;

    /** Three strokes of a signature: a loop, a wave and a dot, 21 points. */
    static final String SIGNATURE = inkml(
            "200 500 0.3 0, 260 380 0.5 16, 340 300 0.7 32, 420 320 0.8 48, 450 420 0.8 64,"
                    + " 400 520 0.6 80, 320 560 0.5 96, 300 480 0.4 112",
            "600 500 0.4 300, 700 400 0.6 316, 800 520 0.9 332, 900 400 0.9 348, 1000 520 0.8 364,"
                    + " 1100 400 0.7 380, 1200 520 0.6 396, 1300 420 0.5 412, 1400 500 0.4 428,"
                    + " 1500 450 0.3 444",
            "1650 300 0.6 700, 1660 310 0.6 716, 1655 305 0.5 732");

    /** The signature above struck through by one stroke across all of it. */
    static final String CROSSED_OUT = inkml(
            "200 500 0.3 0, 260 380 0.5 16, 340 300 0.7 32, 420 320 0.8 48, 450 420 0.8 64,"
                    + " 400 520 0.6 80, 320 560 0.5 96, 300 480 0.4 112",
            "600 500 0.4 300, 700 400 0.6 316, 800 520 0.9 332, 900 400 0.9 348, 1000 520 0.8 364,"
                    + " 1100 400 0.7 380, 1200 520 0.6 396, 1300 420 0.5 412, 1400 500 0.4 428,"
                    + " 1500 450 0.3 444",
            "1650 300 0.6 700, 1660 310 0.6 716, 1655 305 0.5 732",
            "100 430 0.9 1200, 900 440 0.9 1300, 1700 430 0.9 1400");

    /** Well-formed InkML whose traces hold no point. */
    static final String NO_POINTS = inkml("", "");

    /** Not InkML: the root element is another. */
    static final String NOT_INKML = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";

    /** An InkML document of the pad above, one trace per stroke text ("x y f t, ..."). */
    static String inkml(String... strokes) {
        StringBuilder document = new StringBuilder()
                .append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
                .append("<ink xmlns=\"http://www.w3.org/2003/InkML\">\n")
                .append("  <annotation type=\"padWidth\">").append(PAD_WIDTH).append("</annotation>\n")
                .append("  <annotation type=\"padHeight\">").append(PAD_HEIGHT).append("</annotation>\n")
                .append("  <annotation type=\"padResolution\">1000</annotation>\n")
                .append("  <traceFormat>\n")
                .append("    <channel name=\"X\" type=\"decimal\"/>\n")
                .append("    <channel name=\"Y\" type=\"decimal\"/>\n")
                .append("    <channel name=\"F\" type=\"decimal\"/>\n")
                .append("    <channel name=\"T\" type=\"integer\" units=\"ms\"/>\n")
                .append("  </traceFormat>\n");
        for (String stroke : strokes) {
            document.append("  <trace>").append(stroke).append("</trace>\n");
        }
        return document.append("</ink>\n").toString();
    }

    /** Captures {@code penInput} into {@code control} and answers the capture's status. */
    static int capture(SigCtl control, String penInput, String who, String why, Hash hash, Key key)
            throws Exception {
        try (DynamicCapture capture = new DynamicCapture()) {
            if (penInput != null) {
                capture.setProperty("PenInput", penInput);
            }
            return capture.capture(control, who, why, hash, key);
        }
    }

    /** A signature captured from {@code penInput}, bound to {@code hash} and sealed with {@code key}. */
    static SigObj captured(String penInput, Hash hash, Key key) throws Exception {
        try (SigCtl control = new SigCtl()) {
            int status = capture(control, penInput, "Jane Doe", "Approval", hash, key);
            if (status != 0) {
                throw new AssertionError("the capture answered " + status + ", not 0");
            }
            return control.signature();
        }
    }

    /** The sample signature, captured without a hash or key. */
    static SigObj captured() throws Exception {
        return captured(SIGNATURE, null, null);
    }

    /** A hash of {@code text} with the given type. */
    static Hash hashOf(String text, int type) throws Exception {
        Hash hash = new Hash();
        hash.type(type);
        hash.add(text);
        return hash;
    }

    /** A key of type SHA-256 with fresh random material: no two are the same. */
    static Key newKey() throws Exception {
        Key key = new Key();
        key.set(Key._sha256());
        return key;
    }
}

import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import com.quillmere.signature.SigObj;

/**
 * What the demos print of a signature and its checks: who signed it and when, each check's
 * code with its meaning, marked when it is not the answer of a sound signature, and at the end
 * the count of such answers, which makes the exit status.
 */
final class VerificationReport {
    private static final String[] SIGNED_DATA = {"the document is the signed one", "no signature",
        "the document differs", "no document bound", "another hash type"};
    private static final String[] INTEGRITY = {"intact and sealed with this key", "no signature", "altered",
        "sealed with another key", "not sealed"};

    /** How many answers were not those of a sound signature; written by the demo's threads in turn. */
    private int unexpected;

    /** Counts an answer that is not that of a sound signature. */
    void unexpected() {
        unexpected++;
    }

    /** Prints who signed and why, when, on what, and how much ink. */
    void signer(SigObj signature) throws Exception {
        System.out.println("  signed by " + signature.who() + ", " + signature.why());
        System.out.println("  at " + signature.when(0).toInstant() + " (UTC), on \"" + signature.additionalData(0)
                + "\", " + signature.additionalData(4) + " strokes, " + signature.additionalData(3) + " points");
    }

    /**
     * Checks the signature against the document it was bound to (whose text is {@code text}) and
     * the key it was sealed with, then against an altered document and another key.
     */
    void verify(SigObj signature, Hash document, Key key, String text) throws Exception {
        System.out.println("Verification:");
        signedData("  checkSignedData(document)", signature.checkSignedData(document), 0);
        integrity("  checkIntegrity(key)      ", signature.checkIntegrity(key), 0);
        try (Hash altered = new Hash(); Key stranger = new Key()) {
            altered.add(text.replace("1,440.00", "14,400.00"));
            stranger.set(Key._sha256());
            signedData("  an altered document      ", signature.checkSignedData(altered), 2);
            integrity("  another key              ", signature.checkIntegrity(stranger), 3);
        }
    }

    /** Prints an answer of checkSignedData; {@code sound} is that of a sound signature. */
    void signedData(String what, int code, int sound) {
        report(what, code, sound, SIGNED_DATA);
    }

    /** Prints an answer of checkIntegrity; {@code sound} is that of a sound signature. */
    void integrity(String what, int code, int sound) {
        report(what, code, sound, INTEGRITY);
    }

    /** Ends the demo with status 1 and a line saying so when an answer was unexpected. */
    void exitOnUnexpected() {
        if (unexpected > 0) {
            System.out.println(unexpected + " answers were not those of a sound signature");
            System.exit(1);
        }
    }

    private void report(String what, int code, int sound, String[] meanings) {
        String meaning = code >= 0 && code < meanings.length ? meanings[code] : "unknown";
        System.out.println(what + " = " + code + " (" + meaning + ")" + (code == sound ? "" : "  <- unexpected"));
        if (code != sound) {
            unexpected++;
        }
    }
}

package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.DynamicCapture;
import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import com.quillmere.signature.SigCtl;
import com.quillmere.signature.SigObj;
import com.quillmere.signature.WizCtl;
import com.quillmere.signature.eSeal;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** Creation, closing and finalisation of the peer classes, and the use of a closed object. */
class PeerLifecycleEndToEndTest {
    private static final String CLOSED = "std::exception - Attempt to use closed object";

    interface Maker {
        AutoCloseable make() throws Exception;
    }

    @Test
    void everyClassOfThisStageIsCreatedAndClosedTwice() throws Exception {
        List<Maker> makers = List.of(Hash::new, Key::new, SigCtl::new, SigObj::new, DynamicCapture::new, eSeal::new,
                WizCtl.InputObj::new, WizCtl.ObjectOptions::new);
        for (Maker maker : makers) {
            AutoCloseable peer = maker.make();
            peer.close();
            peer.close();
            finalize(peer);
        }
    }

    /** Runs the object's finaliser as the JVM would. */
    private static void finalize(Object peer) throws Exception {
        Method finalizer = peer.getClass().getDeclaredMethod("finalize");
        finalizer.setAccessible(true);
        finalizer.invoke(peer);
    }

    @Test
    void finalizeAfterCloseDoesNothingAndFinalizeAloneReleases() throws Exception {
        Hash closed = new Hash();
        closed.close();
        finalize(closed);
        Hash open = new Hash();
        finalize(open);
        assertClosed(open::hash);
        open.close();
    }

    @Test
    void everyMethodOfAClosedObjectButCloseFailsWithTheClosedMessage() throws Exception {
        Hash hash = new Hash();
        hash.close();
        for (Executable call : List.<Executable>of(hash::type, () -> hash.type(1), () -> hash.add(1), () -> hash.add("x"),
                () -> hash.add(new byte[1]), () -> hash.add(true), () -> hash.add(2.0), hash::clear, hash::hash)) {
            assertClosed(call);
        }
        Key key = new Key();
        key.close();
        assertClosed(key::type);
        assertClosed(() -> key.set(Key._md5()));
        // The constants need no peer.
        assertEquals(4, Hash._sha256());
    }

    private static void assertClosed(Executable call) {
        Exception e = assertThrows(Exception.class, call);
        assertEquals(Exception.class, e.getClass());
        assertEquals(CLOSED, e.getMessage());
    }

    @Test
    void loadingTheLibraryWroteItsMessageToTheDebuggerOutput() throws Exception {
        assertEquals(0, Hash._none());  // the library is loaded
        String output = System.getenv("QM_DEBUG_OUTPUT");
        assertTrue(output != null, "QM_DEBUG_OUTPUT names the debugger output of the run");
        String record = "[" + ProcessHandle.current().pid() + "] vkj_jni DLL_PROCESS_ATTACH 3.3.0\n";
        String text = Files.readString(Path.of(output), StandardCharsets.UTF_8);
        assertTrue(text.contains(record), text);
    }
}

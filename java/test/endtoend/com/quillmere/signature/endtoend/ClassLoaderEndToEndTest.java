package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.Hash;
import java.net.URL;
import java.net.URLClassLoader;
import org.junit.jupiter.api.Test;

/** One class loader per Java VM may load the library; the package's classes in another fail. */
class ClassLoaderEndToEndTest {
    @Test
    void aSecondClassLoaderIsRefusedAndTheFirstGoesOn() throws Exception {
        try (Hash hash = new Hash()) {
            hash.add("abc");
        }
        URL packageJar = Hash.class.getProtectionDomain().getCodeSource().getLocation();
        try (URLClassLoader other = new URLClassLoader(new URL[] {packageJar},
                ClassLoader.getPlatformClassLoader())) {
            for (String name : new String[] {"Hash", "SigCtl"}) {
                UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class,
                        () -> Class.forName("com.quillmere.signature." + name, true, other));
                assertTrue(error.getMessage().contains("already loaded in another classloader"),
                        error.getMessage());
            }
        }
        try (Hash hash = new Hash()) {
            hash.type(Hash._none());
            hash.add(new byte[] {0x0a, 0x00, (byte) 0xff, 0x10});
            assertEquals("a0ff10", hash.hash());
        }
    }
}

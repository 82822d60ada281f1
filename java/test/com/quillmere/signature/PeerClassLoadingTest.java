package com.quillmere.signature;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.net.URL;
import java.net.URLClassLoader;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every peer class needs the library before any of its methods can run. Each case initialises
 * the classes in a class loader of its own, so that no other test sees them initialised.
 */
class PeerClassLoadingTest {
    private String savedPath;

    @BeforeEach
    void savePathProperty() {
        savedPath = System.getProperty(NativeLibraryLoader.PATH_PROPERTY);
    }

    @AfterEach
    void restorePathProperty() {
        if (savedPath == null) {
            System.clearProperty(NativeLibraryLoader.PATH_PROPERTY);
        } else {
            System.setProperty(NativeLibraryLoader.PATH_PROPERTY, savedPath);
        }
    }

    static Iterable<String> peerClassNames() {
        return PeerClasses.NAMES;
    }

    @ParameterizedTest
    @MethodSource("peerClassNames")
    void initialisationReadsThePathProperty(String className) throws Exception {
        System.setProperty(NativeLibraryLoader.PATH_PROPERTY, "relative/libqmvk.so");
        try (URLClassLoader loader = freshLoader()) {
            UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class,
                    () -> Class.forName("com.quillmere.signature." + className, true, loader));
            NativeLibraryLoaderTest.assertMentions(error, NativeLibraryLoader.PATH_PROPERTY,
                    "relative/libqmvk.so");
        }
    }

    /** The first use of each class fails with the one message, not the VM's NoClassDefFoundError. */
    @Test
    void everyClassReportsTheLoadFailure() throws Exception {
        System.clearProperty(NativeLibraryLoader.PATH_PROPERTY);
        try (URLClassLoader loader = freshLoader()) {
            String first = null;
            for (String className : PeerClasses.NAMES) {
                UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class,
                        () -> Class.forName("com.quillmere.signature." + className, true, loader));
                NativeLibraryLoaderTest.assertMentions(error, "qmvk", "java.library.path");
                if (first == null) {
                    first = error.getMessage();
                }
                assertEquals(first, error.getMessage(), className);
            }
        }
    }

    /** A loader of the package's own jar that shares no classes with the test's loader. */
    private static URLClassLoader freshLoader() {
        URL packageJar = PeerClasses.load("SigCtl").getProtectionDomain().getCodeSource()
                .getLocation();
        return new URLClassLoader(new URL[] {packageJar}, ClassLoader.getPlatformClassLoader());
    }
}

package com.quillmere.signature;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** Where the library is taken from, given the value of the library path property. */
class NativeLibraryLoaderTest {
    @ParameterizedTest
    @ValueSource(strings = {"", "qmvk", "libqmvk.so", "lib/libqmvk.so", "./qmvk.dll",
        "../build/lib/libqmvk.so"})
    void relativePathIsRefused(String path) {
        UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class,
                () -> NativeLibraryLoader.load(path));
        assertMentions(error, NativeLibraryLoader.PATH_PROPERTY, "absolute", "\"" + path + "\"");
    }

    @Test
    void missingAbsolutePathIsNamed(@TempDir Path directory) {
        String path = directory.resolve("absent").resolve(System.mapLibraryName("qmvk")).toString();
        UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class,
                () -> NativeLibraryLoader.load(path));
        assertMentions(error, path, NativeLibraryLoader.PATH_PROPERTY);
    }

    @Test
    void absolutePathLoadsThatFile() {
        // A library of the JDK that exports nothing and runs nothing when loaded.
        Path javaHome = Path.of(System.getProperty("java.home"));
        Path library = javaHome.resolve(isWindows() ? "bin" : "lib")
                .resolve(System.mapLibraryName("syslookup"));
        assumeTrue(Files.isRegularFile(library), "no " + library + " in this JDK");
        assertDoesNotThrow(() -> NativeLibraryLoader.load(library.toString()));
    }

    @Test
    void withoutPathTheLibraryIsLookedUpByName() {
        // The test JVM runs with a java.library.path that holds no libraries.
        UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class,
                () -> NativeLibraryLoader.load(null));
        assertMentions(error, "qmvk", "java.library.path");
    }

    /** A refused native access names the option that enables it where the package is. */
    @ParameterizedTest
    @CsvSource({
        "unnamed, the class path, --enable-native-access=ALL-UNNAMED",
        "java.base, the module java.base, --enable-native-access=java.base"})
    void deniedNativeAccessNamesTheOption(String where, String named, String option) {
        Module module = where.equals("unnamed") ? NativeLibraryLoaderTest.class.getModule()
                : Object.class.getModule();
        IllegalCallerException refusal = new IllegalCallerException("Illegal native access");
        UnsatisfiedLinkError error = NativeLibraryLoader.nativeAccessDenied(module, refusal);
        assertEquals("cannot load the qmvk library: this Java VM denies native access to " + named
                + "; start java with " + option, error.getMessage());
        assertSame(refusal, error.getCause());
    }

    private static boolean isWindows() {
        return System.getProperty("os.name").startsWith("Windows");
    }

    static void assertMentions(Throwable error, String... parts) {
        for (String part : parts) {
            assertTrue(error.getMessage().contains(part),
                    () -> "\"" + error.getMessage() + "\" does not mention " + part);
        }
    }
}

package com.quillmere.signature;

/**
 * Loads the native library {@code qmvk} once, for every class of this package.
 *
 * <p>Each peer class calls {@link #ensureLoaded()} from its static initialiser, so the library is
 * in place before any of its native methods can be called.
 *
 * <p>Where the library comes from:
 * <ul>
 *   <li>By default, {@code System.loadLibrary("qmvk")}: the file {@code qmvk.dll} on Windows
 *       ({@code libqmvk.so} on Linux) in one of the directories of {@code java.library.path}.</li>
 *   <li>When the system property {@value NativeLibraryLoader#PATH_PROPERTY} is set, for example
 *       {@code -Dcom.quillmere.signature.library=C:\Program Files\Quillmere\qmvk.dll},
 *       {@code System.load} of exactly that file. The value must be an absolute path; a relative
 *       path is refused with an {@link UnsatisfiedLinkError}, because it would load code from a
 *       place that depends on the working directory of the process.</li>
 * </ul>
 * The property is read once, when the first peer class is initialised.
 *
 * <p>When loading fails, every peer class that is initialised afterwards fails with an
 * {@link UnsatisfiedLinkError} carrying the same message, whatever the cause: a missing file,
 * a Java VM that denies native access (see {@link NativeLibraryLoader}), or a library already
 * loaded by another class loader. Nothing escapes the initialiser of this class, which would
 * otherwise answer the first peer class with an {@link ExceptionInInitializerError} and every
 * later one with a {@link NoClassDefFoundError} that hides the reason.
 */
final class NativeLibrary {
    /** Why loading failed, or {@code null} once the library is loaded. */
    private static final UnsatisfiedLinkError LOAD_FAILURE;

    static {
        UnsatisfiedLinkError failure = null;
        try {
            NativeLibraryLoader.load(System.getProperty(NativeLibraryLoader.PATH_PROPERTY));
        } catch (UnsatisfiedLinkError e) {
            failure = e;
        } catch (RuntimeException e) {
            failure = new UnsatisfiedLinkError("cannot load the " + NativeLibraryLoader.LIBRARY_NAME
                    + " library: " + e);
            failure.initCause(e);
        }
        LOAD_FAILURE = failure;
    }

    private NativeLibrary() {
    }

    /**
     * Returns once the library is loaded.
     *
     * @throws UnsatisfiedLinkError if it could not be loaded
     */
    static void ensureLoaded() {
        if (LOAD_FAILURE != null) {
            // A new error per caller, so that its stack shows which class needed the library.
            UnsatisfiedLinkError error = new UnsatisfiedLinkError(LOAD_FAILURE.getMessage());
            error.initCause(LOAD_FAILURE);
            throw error;
        }
    }
}

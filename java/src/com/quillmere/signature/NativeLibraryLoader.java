package com.quillmere.signature;

import java.nio.file.InvalidPathException;
import java.nio.file.Path;

/**
 * Decides where the native library {@code qmvk} comes from and loads it.
 *
 * <p>Without a configured path the library is looked up by name on {@code java.library.path}.
 * A configured path must be absolute: a relative one would be resolved against whatever the
 * working directory of the process happens to be, so native code could be picked up from a
 * place nobody checked. {@link NativeLibrary} applies these rules once per class loader.
 *
 * <p>From Java 24 on, loading a library is a restricted operation: a Java VM started with
 * {@code --illegal-native-access=deny} (the default of a coming release) refuses it with an
 * {@link IllegalCallerException} unless native access is enabled for the caller's module. That
 * refusal becomes an {@link UnsatisfiedLinkError} which names the option to add.
 */
final class NativeLibraryLoader {
    /** System property that may name the absolute path of the library file. */
    static final String PATH_PROPERTY = "com.quillmere.signature.library";

    /** Name of the library for {@link System#loadLibrary(String)}. */
    static final String LIBRARY_NAME = "qmvk";

    private NativeLibraryLoader() {
    }

    /**
     * Loads the library.
     *
     * @param configuredPath the value of {@value #PATH_PROPERTY}, or {@code null} when unset
     * @throws UnsatisfiedLinkError if the path is not absolute or the library cannot be loaded
     */
    static void load(String configuredPath) {
        try {
            loadUnchecked(configuredPath);
        } catch (IllegalCallerException e) {
            throw nativeAccessDenied(NativeLibraryLoader.class.getModule(), e);
        }
    }

    /**
     * The error for a Java VM that denies native access to {@code module}: says which option
     * enables it, for the module by its name, for the class path as {@code ALL-UNNAMED}.
     */
    static UnsatisfiedLinkError nativeAccessDenied(Module module, IllegalCallerException cause) {
        String where;
        String option;
        if (module.isNamed()) {
            where = "the module " + module.getName();
            option = "--enable-native-access=" + module.getName();
        } else {
            where = "the class path";
            option = "--enable-native-access=ALL-UNNAMED";
        }
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load the " + LIBRARY_NAME
                + " library: this Java VM denies native access to " + where
                + "; start java with " + option);
        error.initCause(cause);
        return error;
    }

    private static void loadUnchecked(String configuredPath) {
        if (configuredPath == null) {
            System.loadLibrary(LIBRARY_NAME);
            return;
        }
        if (!isAbsolute(configuredPath)) {
            throw new UnsatisfiedLinkError("the system property " + PATH_PROPERTY
                    + " must name the absolute path of the " + LIBRARY_NAME
                    + " library, refusing the relative path \"" + configuredPath + "\"");
        }
        try {
            System.load(configuredPath);
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError named = new UnsatisfiedLinkError("cannot load the " + LIBRARY_NAME
                    + " library \"" + configuredPath + "\" named by the system property "
                    + PATH_PROPERTY + ": " + e.getMessage());
            named.initCause(e);
            throw named;
        }
    }

    private static boolean isAbsolute(String path) {
        try {
            return Path.of(path).isAbsolute();
        } catch (InvalidPathException e) {
            return false;
        }
    }
}

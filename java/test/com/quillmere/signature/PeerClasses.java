package com.quillmere.signature;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;

/** The classes whose objects have a native peer, reached without initialising them. */
final class PeerClasses {
    /** Binary names relative to the package. */
    static final List<String> NAMES = List.of("SigCtl", "SigObj", "DynamicCapture", "eSeal",
            "Hash", "Key", "WizCtl", "WizCtl$InputObj", "WizCtl$ObjectOptions");

    private PeerClasses() {
    }

    /** Loads a class of the package without running its static initialiser, which loads the library. */
    static Class<?> load(String name) {
        try {
            return Class.forName("com.quillmere.signature." + name, false,
                    PeerClasses.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            throw new AssertionError("missing class " + name, e);
        }
    }

    static List<Method> nativeMethods(Class<?> type) {
        return Arrays.stream(type.getDeclaredMethods())
                .filter(method -> Modifier.isNative(method.getModifiers()))
                .collect(Collectors.toList());
    }
}

package com.quillmere.signature;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;

/**
 * The native methods of the Java classes and the functions of the native library match one to
 * one: every native method finds its export under the name the Java VM looks up, with the types
 * it was written for, and no export is left without a method.
 */
class NativeExportsTest {
    private static final List<NativeExports.Export> EXPORTS = NativeExports.all();

    @Test
    void exportNamesAreUnique() {
        Map<String, Integer> counts = new LinkedHashMap<>();
        EXPORTS.forEach(export -> counts.merge(export.name(), 1, Integer::sum));
        counts.values().removeIf(count -> count == 1);
        assertEquals(Map.of(), counts);
    }

    @Test
    void everyNativeMethodHasItsExport() {
        Map<String, String> signatures = new LinkedHashMap<>();
        EXPORTS.forEach(export -> signatures.put(export.name(), export.signature()));
        List<String> problems = new ArrayList<>();
        for (String className : PeerClasses.NAMES) {
            List<Method> natives = PeerClasses.nativeMethods(PeerClasses.load(className));
            for (Method method : natives) {
                String name = bindingName(method, natives);
                String expected = signatures.get(name);
                String actual = JniNames.signature(method);
                if (expected == null) {
                    problems.add(method + " has no export " + name);
                } else if (!expected.equals(actual)) {
                    problems.add(method + " is " + actual + ", its export " + name + " takes "
                            + expected);
                }
            }
        }
        assertEquals(List.of(), problems);
    }

    @Test
    void everyExportBindsToANativeMethod() {
        List<Method> natives = new ArrayList<>();
        PeerClasses.NAMES.forEach(name -> natives.addAll(
                PeerClasses.nativeMethods(PeerClasses.load(name))));
        List<String> unbound = new ArrayList<>();
        for (NativeExports.Export export : EXPORTS) {
            boolean bound = natives.stream().anyMatch(method ->
                    (export.name().equals(JniNames.shortName(method))
                            || export.name().equals(JniNames.longName(method)))
                    && export.signature().equals(JniNames.signature(method)));
            if (!bound) {
                unbound.add(export.name() + " " + export.signature());
            }
        }
        assertEquals(List.of(), unbound);
    }

    /** The long name when another native method of the class shares the name, else the short one. */
    private static String bindingName(Method method, List<Method> nativesOfClass) {
        boolean overloaded = nativesOfClass.stream()
                .anyMatch(other -> other != method && other.getName().equals(method.getName()));
        return overloaded ? JniNames.longName(method) : JniNames.shortName(method);
    }
}

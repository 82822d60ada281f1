package com.quillmere.signature;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;

/** The names and type descriptors under which the Java VM looks up a native method. */
final class JniNames {
    private JniNames() {
    }

    /** The type descriptor of a class, as in {@code "I"}, {@code "[B"} or {@code "Ljava/lang/String;"}. */
    static String descriptor(Class<?> type) {
        if (type.isArray()) {
            return "[" + descriptor(type.getComponentType());
        }
        if (type == void.class) {
            return "V";
        }
        if (type == boolean.class) {
            return "Z";
        }
        if (type == byte.class) {
            return "B";
        }
        if (type == char.class) {
            return "C";
        }
        if (type == short.class) {
            return "S";
        }
        if (type == int.class) {
            return "I";
        }
        if (type == long.class) {
            return "J";
        }
        if (type == float.class) {
            return "F";
        }
        if (type == double.class) {
            return "D";
        }
        return "L" + type.getName().replace('.', '/') + ";";
    }

    /** The descriptor of a method's argument types, without the parentheses. */
    static String argumentDescriptor(Method method) {
        return Arrays.stream(method.getParameterTypes())
                .map(JniNames::descriptor)
                .reduce("", String::concat);
    }

    /** The method descriptor, prefixed by {@code "static "} for a static method. */
    static String signature(Method method) {
        String prefix = Modifier.isStatic(method.getModifiers()) ? "static " : "";
        return prefix + "(" + argumentDescriptor(method) + ")" + descriptor(method.getReturnType());
    }

    /** The short export name: {@code Java_}, the mangled class name, {@code _}, the mangled method name. */
    static String shortName(Method method) {
        String className = method.getDeclaringClass().getName().replace('.', '/');
        return "Java_" + mangle(className) + "_" + mangle(method.getName());
    }

    /** The long export name: the short name, {@code __} and the mangled argument descriptor. */
    static String longName(Method method) {
        return shortName(method) + "__" + mangle(argumentDescriptor(method));
    }

    /** Escapes a class name, method name or descriptor by the rules of JNI name resolution. */
    static String mangle(String text) {
        StringBuilder mangled = new StringBuilder();
        for (char c : text.toCharArray()) {
            if (c == '/') {
                mangled.append('_');
            } else if (c == '_') {
                mangled.append("_1");
            } else if (c == ';') {
                mangled.append("_2");
            } else if (c == '[') {
                mangled.append("_3");
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                mangled.append(c);
            } else {
                mangled.append(String.format("_0%04x", (int) c));
            }
        }
        return mangled.toString();
    }
}

import java.io.IOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * Writes the export table the native library owes the compiled Java classes of a jar, one name a
 * line, sorted: for each native method the name the Java VM binds it by, the long name (with the
 * mangled argument types) where another native of the class has the same name, the short one
 * otherwise. Run as a source file: {@code java ListNativeExports.java <jar> <output>}.
 */
public final class ListNativeExports {
    private static final String PACKAGE = "com/quillmere/signature/";

    /**
     * Overloaded natives whose short name the library exports too, beside the long ones: the VM
     * looks the short name up first, so it binds every overload to that one function.
     */
    private static final Set<String> SHORT_NAME_TOO = Set.of("com.quillmere.signature.DynamicCapture.capture");

    private ListNativeExports() {
    }

    public static void main(String[] args) throws IOException, ClassNotFoundException {
        if (args.length != 2) {
            System.err.println("usage: java ListNativeExports.java <jar> <output>");
            System.exit(2);
        }
        Path jar = Path.of(args[0]);
        TreeSet<String> names = new TreeSet<>();
        List<String> shortNamesFound = new ArrayList<>();
        try (JarFile file = new JarFile(jar.toFile());
                URLClassLoader loader = new URLClassLoader(new URL[] {jar.toUri().toURL()}, null)) {
            for (JarEntry entry : Collections.list(file.entries())) {
                String entryName = entry.getName();
                if (!entryName.startsWith(PACKAGE) || !entryName.endsWith(".class")
                        || entryName.endsWith("module-info.class")) {
                    continue;
                }
                String className = entryName.substring(0, entryName.length() - 6).replace('/', '.');
                // Not initialised: the peer classes load the native library in their initialisers.
                Class<?> type = Class.forName(className, false, loader);
                List<Method> natives = new ArrayList<>();
                for (Method method : type.getDeclaredMethods()) {
                    if (Modifier.isNative(method.getModifiers())) {
                        natives.add(method);
                    }
                }
                for (Method method : natives) {
                    boolean overloaded = natives.stream()
                            .anyMatch(other -> other != method && other.getName().equals(method.getName()));
                    String qualified = className + "." + method.getName();
                    if (!overloaded || SHORT_NAME_TOO.contains(qualified)) {
                        names.add(shortName(method));
                    }
                    if (overloaded) {
                        names.add(longName(method));
                        if (SHORT_NAME_TOO.contains(qualified)) {
                            shortNamesFound.add(qualified);
                        }
                    }
                }
            }
        }
        for (String qualified : SHORT_NAME_TOO) {
            if (!shortNamesFound.contains(qualified)) {
                System.err.println(jar + " has no overloaded native " + qualified);
                System.exit(1);
            }
        }
        Files.write(Path.of(args[1]), names);
        System.out.println(names.size() + " natives in " + jar.getFileName());
    }

    private static String shortName(Method method) {
        return "Java_" + mangle(method.getDeclaringClass().getName().replace('.', '/')) + "_"
                + mangle(method.getName());
    }

    private static String longName(Method method) {
        StringBuilder arguments = new StringBuilder();
        for (Class<?> type : method.getParameterTypes()) {
            arguments.append(descriptor(type));
        }
        return shortName(method) + "__" + mangle(arguments.toString());
    }

    private static String descriptor(Class<?> type) {
        if (type.isArray()) {
            return type.getName().replace('.', '/');
        }
        if (type.isPrimitive()) {
            return switch (type.getName()) {
                case "boolean" -> "Z";
                case "byte" -> "B";
                case "char" -> "C";
                case "short" -> "S";
                case "int" -> "I";
                case "long" -> "J";
                case "float" -> "F";
                case "double" -> "D";
                default -> throw new IllegalArgumentException(type.getName());
            };
        }
        return "L" + type.getName().replace('.', '/') + ";";
    }

    /** JNI's escapes: '/' as '_', then _1 for '_', _2 for ';', _3 for '[', _0xxxx for the rest. */
    private static String mangle(String text) {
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

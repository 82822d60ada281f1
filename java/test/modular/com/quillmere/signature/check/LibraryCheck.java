package com.quillmere.signature.check;

import com.quillmere.signature.DynamicCapture;
import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import com.quillmere.signature.SigCtl;
import com.quillmere.signature.SigObj;
import com.quillmere.signature.WizCtl;
import com.quillmere.signature.eSeal;
import java.lang.module.ModuleDescriptor;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.Set;

/**
 * Checks the package as a program outside it sees it, from wherever it was put:
 *
 * <pre>
 * LibraryCheck loads module|class-path VERSION   the library loads and hashes; the package is
 *                                               the module of that version, or unnamed with
 *                                               the manifest's version
 * LibraryCheck denied OPTION                     native access is denied: every peer class
 *                                               fails with one error that names OPTION, and
 *                                               a second use of a class repeats it
 * </pre>
 *
 * Exits with 1 and says why when a check fails.
 */
public final class LibraryCheck {
    private static final String MODULE = "com.quillmere.signature";

    private LibraryCheck() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 3 && args[0].equals("loads")) {
            checkLoads(args[1].equals("module"), args[2]);
        } else if (args.length == 2 && args[0].equals("denied")) {
            checkDenied(args[1]);
        } else {
            fail("usage: LibraryCheck loads module|class-path VERSION | denied OPTION");
        }
        System.out.println("LibraryCheck " + String.join(" ", args) + ": passed");
    }

    private static void checkLoads(boolean onModulePath, String version) throws Exception {
        try (Hash hash = new Hash()) {
            hash.type(Hash._sha256());
            hash.add("abc");
            byte[] digest = MessageDigest.getInstance("SHA-256")
                    .digest("abc".getBytes(StandardCharsets.UTF_8));
            StringBuilder expected = new StringBuilder();
            for (byte b : digest) {
                expected.append(Integer.toHexString(b & 0xff));
            }
            expect("the SHA-256 of \"abc\"", expected.toString(), hash.hash());
        }
        Module module = Hash.class.getModule();
        if (onModulePath) {
            expect("the module", MODULE, module.getName());
            ModuleDescriptor descriptor = module.getDescriptor();
            expect("the module's version", version,
                    descriptor.rawVersion().orElse("none"));
            expect("the module's exports", Set.of(MODULE), descriptor.exports().stream()
                    .map(ModuleDescriptor.Exports::source).collect(java.util.stream.Collectors.toSet()));
            if (descriptor.requires().stream().noneMatch(r -> r.name().equals("java.desktop"))) {
                fail("the module does not require java.desktop: " + descriptor.requires());
            }
        } else {
            if (module.isNamed()) {
                fail("the package is in the module " + module.getName() + ", not on the class path");
            }
            expect("the manifest's Implementation-Version", version,
                    Hash.class.getPackage().getImplementationVersion());
        }
    }

    /** One use of a peer class that initialises it. */
    private interface FirstUse {
        void run() throws Exception;
    }

    private static void checkDenied(String option) throws Exception {
        List<FirstUse> uses = List.of(
                () -> new Hash().close(),
                () -> Key._sha256(),
                () -> new SigCtl().close(),
                () -> SigObj._outputBase64(),
                () -> new DynamicCapture().close(),
                () -> new eSeal().close(),
                () -> new WizCtl().close(),
                () -> new WizCtl.InputObj().close(),
                () -> new WizCtl.ObjectOptions().close());
        List<String> messages = new ArrayList<>();
        for (FirstUse use : uses) {
            try {
                use.run();
                fail("a peer class was usable although native access is denied");
            } catch (UnsatisfiedLinkError e) {
                messages.add(e.getMessage());
            }
        }
        String first = messages.get(0);
        System.out.println("the error: " + first);
        if (!first.contains(option)) {
            fail("the error does not name " + option);
        }
        for (String message : messages) {
            expect("the error of every later class", first, message);
        }
        // A class that failed to initialise stays failed: the VM's error carries the message on.
        try {
            uses.get(0).run();
            fail("Hash was usable on its second use");
        } catch (NoClassDefFoundError e) {
            if (e.getCause() == null || !e.getCause().getMessage().contains(first)) {
                fail("the second use of Hash does not repeat the error: " + e + ", cause " + e.getCause());
            }
        }
    }

    private static void expect(String what, Object expected, Object actual) {
        if (!Objects.equals(expected, actual)) {
            fail(what + ": expected " + expected + ", got " + actual);
        }
    }

    private static void fail(String why) {
        System.err.println("LibraryCheck: " + why);
        System.exit(1);
    }
}

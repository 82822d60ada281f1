package com.quillmere.signature;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/** Writes the name of every export in the native library's table to a file, one a line. */
final class ListNativeExports {
    private ListNativeExports() {
    }

    public static void main(String[] args) throws IOException {
        Files.write(Path.of(args[0]), NativeExports.all().stream().map(NativeExports.Export::name).toList());
    }
}

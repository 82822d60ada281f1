/**
 * Signature capture from Java: the package {@link com.quillmere.signature}, the Java side of
 * the native library {@code qmvk}.
 *
 * <p>On the module path the library is loaded by this module, so Java 24 and later want native
 * access enabled for it: {@code java --enable-native-access=com.quillmere.signature ...}.
 * The module reads {@code java.desktop} because a capture can be given an AWT component, whose
 * native window the library reaches through the JDK's AWT native interface.
 */
module com.quillmere.signature {
    requires java.desktop;

    exports com.quillmere.signature;
}

/**
 * Signature capture from Java: signature controls and signature objects, dynamic capture,
 * electronic seals, hashes and keys, and signature pads driven as wizards.
 *
 * <p>Every class here is the Java face of one object of the signature or wizard component,
 * reached through the native library {@code qmvk} (see the project README for how the library
 * is found). Objects are {@link java.lang.AutoCloseable}: close them, preferably with
 * try-with-resources, as soon as they are no longer needed; an object that is collected without
 * having been closed is released by its finaliser. Every failure is reported as a
 * {@link java.lang.Exception} whose message says what went wrong; a method called on a closed
 * object fails with a message saying "Attempt to use closed object".
 */
package com.quillmere.signature;

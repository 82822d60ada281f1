/**
 * Signature capture from Java: signature controls and signature objects, dynamic capture,
 * electronic seals, hashes and keys, and signature pads driven as wizards.
 *
 * <p>Every class here is the Java face of one object of the signature or wizard component,
 * reached through the native library {@code qmvk}. Objects are {@link java.lang.AutoCloseable}:
 * close them, preferably with try-with-resources, as soon as they are no longer needed; an
 * object that is collected without having been closed is released by its finaliser. Every
 * failure is reported as a {@link java.lang.Exception} whose message says what went wrong; a
 * method called on a closed object fails with a message saying "Attempt to use closed object".
 *
 * <h2>Where the library is found</h2>
 *
 * <p>The first use of a class with native methods loads the library, once for the package:
 * <ol>
 *   <li>When the system property {@code com.quillmere.signature.library} is set, the file it
 *       names, which must be an absolute path
 *       ({@code -Dcom.quillmere.signature.library=/opt/quillmere/lib/libqmvk.so}). A relative
 *       path is refused, since it would load native code from wherever the working directory
 *       of the process happens to be.</li>
 *   <li>Otherwise {@code System.loadLibrary("qmvk")}: {@code libqmvk.so} ({@code qmvk.dll} on
 *       Windows) in one of the directories of the system property {@code java.library.path}
 *       ({@code -Djava.library.path=/opt/quillmere/lib}).</li>
 *   <li>The Debian package installs the library in {@code /usr/lib/x86_64-linux-gnu/jni}, which
 *       Debian's own JDKs have on their default {@code java.library.path}, so that no option is
 *       needed there. A JDK from elsewhere may not search that directory: name it with
 *       {@code -Djava.library.path=/usr/lib/x86_64-linux-gnu/jni}.</li>
 * </ol>
 * The library in turn finds {@code libqmwin.so} beside itself and the signature and wizard
 * components through the registry.
 *
 * <h2>Native access (Java 24 and later)</h2>
 *
 * <p>Loading a native library is a restricted operation. Enable it for the code that loads the
 * library, or the Java VM warns (by default in Java 24 and 25) or refuses
 * ({@code --illegal-native-access=deny}, and the default of later releases):
 * <ul>
 *   <li>the jar on the module path: {@code --enable-native-access=com.quillmere.signature};</li>
 *   <li>the jar on the class path: {@code --enable-native-access=ALL-UNNAMED}, or the manifest
 *       attribute {@code Enable-Native-Access: ALL-UNNAMED} of the executable jar started with
 *       {@code java -jar}.</li>
 * </ul>
 * Java 17 to 23 accept {@code --enable-native-access} and need none of it. A refusal is reported like any
 * other failure to load the library: the first use of each class with native methods fails
 * with an {@link java.lang.UnsatisfiedLinkError} whose message names the option to add, the
 * same message for every class; a class that has failed so answers its later uses with the
 * Java VM's {@link java.lang.NoClassDefFoundError}, whose cause repeats the message. Restart the
 * Java VM with the option.
 *
 * <h2>Threads</h2>
 *
 * <p>The objects may be used from any number of threads at once. Behind them the library runs
 * one thread of its own, a single-threaded COM apartment that holds every object of every
 * class: each call is handed to that thread and waits until it has been served, so calls are
 * served one at a time, in the order they arrive, and a call never sees another half done.
 * Waiting for pad events ({@link WizCtl#processEvents()}) does not hold that thread; a wizard's
 * event handler runs on it, so calls from other threads wait while a handler runs. An object
 * closed by one thread fails the later calls of every thread with "Attempt to use closed
 * object".
 *
 * <h2>One class loader per Java VM</h2>
 *
 * <p>A Java VM binds a native library to the class loader that loaded it first. Load this
 * package in one class loader of the process (the application class path, or a library folder
 * that a server shares between its applications): a copy of the package in a second class
 * loader fails on the first use of each class with an {@link java.lang.UnsatisfiedLinkError}
 * saying that the library is "already loaded in another classloader", while the first copy
 * goes on working. The library is unloaded only when its class loader is collected.
 */
package com.quillmere.signature;

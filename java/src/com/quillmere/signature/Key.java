package com.quillmere.signature;

/**
 * A key for signing, set from a key type.
 *
 * <p>Key types are numbered like the hash types but in their own numbering: use the type numbers
 * of this class, {@link #_none()} to {@link #_sha512()}, not those of {@link Hash}. A key is
 * given to {@link SigObj#checkIntegrity(Key)},
 * {@link DynamicCapture#capture(SigCtl, String, String, Hash, Key)} and
 * {@link eSeal#capture(SigCtl, int, String, String, Hash, Key)}.
 */
@SuppressWarnings("try") // close() reports failures as java.lang.Exception, like every method here
public final class Key implements AutoCloseable {
    static {
        NativeLibrary.ensureLoaded();
    }

    /** The peer of this object; 0 when there is none. Written by the native methods only. */
    private long handle;

    /**
     * Creates a key.
     *
     * @throws Exception if the key component cannot be created
     */
    public Key() throws Exception {
        ctor();
    }

    private native void ctor() throws Exception;

    /**
     * Releases the key. Calling it again, or calling it on a key that was never created, does
     * nothing; any other method called afterwards fails.
     *
     * @throws Exception if the release cannot be done
     */
    @Override
    public native void close() throws Exception;

    /** Releases the key when it is collected without having been closed. */
    @Override
    @SuppressWarnings("deprecation") // the last resort for peers that were never closed
    protected native void finalize();

    /**
     * Returns the type of the key.
     *
     * @return one of the type numbers {@link #_none()} to {@link #_sha512()}
     * @throws Exception if this key is closed or the key component fails
     */
    public native int type() throws Exception;

    /**
     * Sets the key from a key type.
     *
     * @param type one of the type numbers {@link #_none()} to {@link #_sha512()}
     * @throws Exception if this key is closed or the key component refuses the type
     */
    public native void set(int type) throws Exception;

    /**
     * Key type for "no algorithm".
     *
     * @return 0
     */
    public static native int _none();

    /**
     * Key type of MD5.
     *
     * @return 1
     */
    public static native int _md5();

    /**
     * Key type of SHA-1 (there is no key type 2).
     *
     * @return 3
     */
    public static native int _sha1();

    /**
     * Key type of SHA-224.
     *
     * @return 4
     */
    public static native int _sha224();

    /**
     * Key type of SHA-256.
     *
     * @return 5
     */
    public static native int _sha256();

    /**
     * Key type of SHA-384.
     *
     * @return 6
     */
    public static native int _sha384();

    /**
     * Key type of SHA-512.
     *
     * @return 7
     */
    public static native int _sha512();
}

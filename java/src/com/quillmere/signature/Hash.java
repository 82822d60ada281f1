package com.quillmere.signature;

/**
 * A hash value for signing: accumulates data, value by value, and yields its digest computed
 * with a chosen algorithm.
 *
 * <p>Choose the algorithm with {@link #type(int)} and one of the type numbers
 * {@link #_none()} to {@link #_sha512()}, feed the data with the {@code add} methods and read
 * the digest with {@link #hash()}. A hash is given to {@link SigObj#checkSignedData(Hash)},
 * {@link DynamicCapture#capture(SigCtl, String, String, Hash, Key)} and
 * {@link eSeal#capture(SigCtl, int, String, String, Hash, Key)}.
 *
 * <pre>{@code
 * try (Hash hash = new Hash()) {
 *     hash.type(Hash._sha256());
 *     hash.add("abc");
 *     String digest = hash.hash();
 * }
 * }</pre>
 */
@SuppressWarnings("try") // close() reports failures as java.lang.Exception, like every method here
public final class Hash implements AutoCloseable {
    static {
        NativeLibrary.ensureLoaded();
    }

    /** The peer of this object; 0 when there is none. Written by the native methods only. */
    private long handle;

    /**
     * Creates an empty hash.
     *
     * @throws Exception if the hash component cannot be created
     */
    public Hash() throws Exception {
        ctor();
    }

    private native void ctor() throws Exception;

    /**
     * Releases the hash. Calling it again, or calling it on a hash that was never created, does
     * nothing; any other method called afterwards fails.
     *
     * @throws Exception if the release cannot be done
     */
    @Override
    public native void close() throws Exception;

    /** Releases the hash when it is collected without having been closed. */
    @Override
    @SuppressWarnings("deprecation") // the last resort for peers that were never closed
    protected native void finalize();

    /**
     * Returns the algorithm in use.
     *
     * @return one of the type numbers {@link #_none()} to {@link #_sha512()}
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native int type() throws Exception;

    /**
     * Selects the algorithm of the digest.
     *
     * @param type one of the type numbers {@link #_none()} to {@link #_sha512()}
     * @throws Exception if this hash is closed or the hash component refuses the type
     */
    public native void type(int type) throws Exception;

    /**
     * Adds a boolean value to the data.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(boolean value) throws Exception;

    /**
     * Adds a byte to the data.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(byte value) throws Exception;

    /**
     * Adds a character to the data.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(char value) throws Exception;

    /**
     * Adds a short integer to the data.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(short value) throws Exception;

    /**
     * Adds an integer to the data.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(int value) throws Exception;

    /**
     * Adds a long integer to the data.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(long value) throws Exception;

    /**
     * Adds a float to the data.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(float value) throws Exception;

    /**
     * Adds a double to the data.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(double value) throws Exception;

    /**
     * Adds a text to the data.
     *
     * @param value the text to add; {@code null} adds an absent text
     * @throws Exception if this hash is closed, the text cannot be converted or the hash
     *     component fails
     */
    public native void add(String value) throws Exception;

    /**
     * Adds bytes to the data.
     *
     * @param value the bytes to add; {@code null} adds an empty value
     * @throws Exception if this hash is closed, the bytes cannot be converted or the hash
     *     component fails
     */
    public native void add(byte[] value) throws Exception;

    /**
     * Discards the data added so far; the algorithm stays selected.
     *
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void clear() throws Exception;

    /**
     * Returns the digest of the data added since the last {@link #clear()}, without clearing it.
     *
     * @return the digest bytes in lower-case hexadecimal, each byte written without a leading
     *     zero ({@code 0x0a} as {@code "a"}); the empty string when there is no digest
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native String hash() throws Exception;

    /**
     * Type number for "no algorithm".
     *
     * @return 0
     */
    public static native int _none();

    /**
     * Type number of MD5.
     *
     * @return 1
     */
    public static native int _md5();

    /**
     * Type number of SHA-1.
     *
     * @return 2
     */
    public static native int _sha1();

    /**
     * Type number of SHA-224.
     *
     * @return 3
     */
    public static native int _sha224();

    /**
     * Type number of SHA-256.
     *
     * @return 4
     */
    public static native int _sha256();

    /**
     * Type number of SHA-384.
     *
     * @return 5
     */
    public static native int _sha384();

    /**
     * Type number of SHA-512.
     *
     * @return 6
     */
    public static native int _sha512();
}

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
 *
 * <p>A new hash uses SHA-256. It keeps the bytes of every value added since the last
 * {@link #clear()} and computes the digest when {@link #hash()} is called, so the algorithm may
 * be chosen before or after the data. Each {@code add} overload adds these bytes, numbers
 * little-endian:
 *
 * <table>
 * <caption>The bytes each value adds</caption>
 * <tr><th>overload</th><th>bytes</th><th>example</th></tr>
 * <tr><td>{@link #add(boolean)}</td><td>one: 01 for {@code true}, 00 for {@code false}</td>
 *     <td>{@code true}: 01</td></tr>
 * <tr><td>{@link #add(byte)}</td><td>four: the value as an {@code int}, sign extended</td>
 *     <td>{@code (byte) -1}: ff ff ff ff</td></tr>
 * <tr><td>{@link #add(char)}</td><td>two: the UTF-16 unit</td><td>{@code 'A'}: 41 00</td></tr>
 * <tr><td>{@link #add(short)}</td><td>two</td><td>{@code (short) -2}: fe ff</td></tr>
 * <tr><td>{@link #add(int)}</td><td>four</td><td>{@code 0x12345678}: 78 56 34 12</td></tr>
 * <tr><td>{@link #add(long)}</td><td>eight</td><td>{@code 1L}: 01 00 00 00 00 00 00 00</td></tr>
 * <tr><td>{@link #add(float)}</td><td>four: the IEEE 754 single</td>
 *     <td>{@code 3.5f}: 00 00 60 40</td></tr>
 * <tr><td>{@link #add(double)}</td><td>eight: the IEEE 754 double</td>
 *     <td>{@code 1.0}: 00 00 00 00 00 00 f0 3f</td></tr>
 * <tr><td>{@link #add(String)}</td><td>the text's UTF-8 bytes, zero characters included; a
 *     lone surrogate becomes U+FFFD (ef bf bd); {@code null} adds none</td>
 *     <td>{@code "é"}: c3 a9</td></tr>
 * <tr><td>{@link #add(byte[])}</td><td>the array's bytes; {@code null} adds none</td>
 *     <td>{@code {9, 8}}: 09 08</td></tr>
 * </table>
 *
 * <p>So {@code add("abc")} and {@code add("abc".getBytes(StandardCharsets.UTF_8))} give the same
 * digest.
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
     * Adds one byte: 01 for {@code true}, 00 for {@code false}.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(boolean value) throws Exception;

    /**
     * Adds four bytes: the value as an {@code int}, sign extended, little-endian.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(byte value) throws Exception;

    /**
     * Adds two bytes: the UTF-16 unit, little-endian.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(char value) throws Exception;

    /**
     * Adds two bytes: the value, little-endian.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(short value) throws Exception;

    /**
     * Adds four bytes: the value, little-endian.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(int value) throws Exception;

    /**
     * Adds eight bytes: the value, little-endian.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(long value) throws Exception;

    /**
     * Adds four bytes: the IEEE 754 single, little-endian.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(float value) throws Exception;

    /**
     * Adds eight bytes: the IEEE 754 double, little-endian.
     *
     * @param value the value to add
     * @throws Exception if this hash is closed or the hash component fails
     */
    public native void add(double value) throws Exception;

    /**
     * Adds the text's UTF-8 bytes; a lone surrogate adds those of U+FFFD.
     *
     * @param value the text to add; {@code null} adds nothing
     * @throws Exception if this hash is closed, the text cannot be converted or the hash
     *     component fails
     */
    public native void add(String value) throws Exception;

    /**
     * Adds the array's bytes.
     *
     * @param value the bytes to add; {@code null} adds nothing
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
     * <p>Each byte of the digest is written in lower-case hexadecimal without a leading zero,
     * as {@code Integer.toHexString(b & 0xff)} writes it: {@code 0x0a} as {@code "a"},
     * {@code 0x00} as {@code "0"}, {@code 0xff} as {@code "ff"}; the digest bytes
     * {@code 0a 00 ff 10} read {@code "a0ff10"}. The text is therefore one to two characters a
     * byte and cannot always be read back into bytes: compare it with a digest rendered the same
     * way. With {@link #_none()} the digest is the data themselves; an odd number of them ends
     * in a zero byte, rendered {@code "0"}.
     *
     * @return the rendered digest; the empty string when there is no digest (type
     *     {@link #_none()} without data)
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

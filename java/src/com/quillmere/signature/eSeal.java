package com.quillmere.signature;

/**
 * An electronic seal: its URL, horizontal and vertical alignment and scale, transparency,
 * image-cache switch, size, name and identifier, and its own capture with a signature control,
 * a hash and a key.
 *
 * <p>What the settings mean and what the capture does is the signature component's business;
 * values are passed through unchanged. The 16-bit settings ({@link #hScale(int)},
 * {@link #vScale(int)}, {@link #transparency(int)}) keep only the low 16 bits of the value
 * given, taken as a signed number.
 */
@SuppressWarnings("try") // close() reports failures as java.lang.Exception, like every method here
public final class eSeal implements AutoCloseable {
    static {
        NativeLibrary.ensureLoaded();
    }

    /** The peer of this object; 0 when there is none. Written by the native methods only. */
    private long handle;

    /**
     * Creates an electronic seal.
     *
     * @throws Exception if the seal component cannot be created
     */
    public eSeal() throws Exception {
        ctor();
    }

    private native void ctor() throws Exception;

    /**
     * Releases the seal. Calling it again, or calling it on a seal that was never created, does
     * nothing; any other method called afterwards fails.
     *
     * @throws Exception if the release cannot be done
     */
    @Override
    public native void close() throws Exception;

    /** Releases the seal when it is collected without having been closed. */
    @Override
    @SuppressWarnings("deprecation") // the last resort for peers that were never closed
    protected native void finalize();

    /**
     * Returns the URL of the seal's image.
     *
     * @return the URL, or {@code null} when there is none
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native String url() throws Exception;

    /**
     * Sets the URL of the seal's image.
     *
     * @param url the URL, or {@code null} for an absent text
     * @throws Exception if this seal is closed, the text cannot be converted or the seal
     *     component refuses it
     */
    public native void url(String url) throws Exception;

    /**
     * Returns the horizontal alignment.
     *
     * @return the alignment code
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int hAlign() throws Exception;

    /**
     * Sets the horizontal alignment.
     *
     * @param align the alignment code
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void hAlign(int align) throws Exception;

    /**
     * Returns the vertical alignment.
     *
     * @return the alignment code
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int vAlign() throws Exception;

    /**
     * Sets the vertical alignment.
     *
     * @param align the alignment code
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void vAlign(int align) throws Exception;

    /**
     * Returns the horizontal scale.
     *
     * @return the scale, -32768 to 32767
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int hScale() throws Exception;

    /**
     * Sets the horizontal scale.
     *
     * @param scale the scale; only its low 16 bits are used, as a signed number
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void hScale(int scale) throws Exception;

    /**
     * Returns the vertical scale.
     *
     * @return the scale, -32768 to 32767
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int vScale() throws Exception;

    /**
     * Sets the vertical scale.
     *
     * @param scale the scale; only its low 16 bits are used, as a signed number
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void vScale(int scale) throws Exception;

    /**
     * Returns the transparency.
     *
     * @return the transparency, -32768 to 32767
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int transparency() throws Exception;

    /**
     * Sets the transparency.
     *
     * @param transparency the transparency; only its low 16 bits are used, as a signed number
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void transparency(int transparency) throws Exception;

    /**
     * Tells whether the seal's image is cached.
     *
     * @return {@code true} when the image is cached
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native boolean cacheImage() throws Exception;

    /**
     * Switches caching of the seal's image.
     *
     * @param cache {@code true} to cache the image
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void cacheImage(boolean cache) throws Exception;

    /**
     * Returns the width of the seal.
     *
     * @return the width, in the seal component's units
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int width() throws Exception;

    /**
     * Returns the height of the seal.
     *
     * @return the height, in the seal component's units
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int height() throws Exception;

    /**
     * Returns the name of the seal.
     *
     * @return the name, or {@code null} when there is none
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native String name() throws Exception;

    /**
     * Sets the name of the seal.
     *
     * @param name the name, or {@code null} for an absent text
     * @throws Exception if this seal is closed, the text cannot be converted or the seal
     *     component refuses it
     */
    public native void name(String name) throws Exception;

    /**
     * Returns the identifier of the seal.
     *
     * @return the identifier, or {@code null} when there is none
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native String id() throws Exception;

    /**
     * Captures a seal with the given control and returns when the capture is over.
     *
     * @param control the signature control, or {@code null}
     * @param number a number passed to the seal component unchanged
     * @param first the first text, or {@code null}
     * @param second the second text, or {@code null}
     * @param hash the hash of the data being sealed, or {@code null}
     * @param key the key, or {@code null}
     * @return the capture status, as the seal component numbers it
     * @throws Exception if this seal, the control, the hash or the key is closed, a text cannot
     *     be converted, or the capture fails
     */
    public native int capture(SigCtl control, int number, String first, String second, Hash hash,
            Key key) throws Exception;

    /**
     * Reads a named property of the seal. Which names exist and what they mean is the seal
     * component's business; the name is passed on unchanged.
     *
     * @param name the property name
     * @return the value as {@code null}, an {@link Integer}, a {@link String} or a
     *     {@code byte[]}
     * @throws Exception if this seal is closed, the seal component does not know the property, or
     *     the value is of a type without conversion
     */
    public native Object getProperty(String name) throws Exception;

    /**
     * Sets a named property of the seal to a boolean.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this seal is closed or the seal component refuses the property or
     *     value
     */
    public native void setProperty(String name, boolean value) throws Exception;

    /**
     * Sets a named property of the seal to a byte.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this seal is closed or the seal component refuses the property or
     *     value
     */
    public native void setProperty(String name, byte value) throws Exception;

    /**
     * Sets a named property of the seal to a character.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this seal is closed or the seal component refuses the property or
     *     value
     */
    public native void setProperty(String name, char value) throws Exception;

    /**
     * Sets a named property of the seal to a short integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this seal is closed or the seal component refuses the property or
     *     value
     */
    public native void setProperty(String name, short value) throws Exception;

    /**
     * Sets a named property of the seal to an integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this seal is closed or the seal component refuses the property or
     *     value
     */
    public native void setProperty(String name, int value) throws Exception;

    /**
     * Sets a named property of the seal to a long integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this seal is closed or the seal component refuses the property or
     *     value
     */
    public native void setProperty(String name, long value) throws Exception;

    /**
     * Sets a named property of the seal to a float.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this seal is closed or the seal component refuses the property or
     *     value
     */
    public native void setProperty(String name, float value) throws Exception;

    /**
     * Sets a named property of the seal to a double.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this seal is closed or the seal component refuses the property or
     *     value
     */
    public native void setProperty(String name, double value) throws Exception;

    /**
     * Sets a named property of the seal to a text.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an absent text
     * @throws Exception if this seal is closed, the text cannot be converted or the seal
     *     component refuses the property or value
     */
    public native void setProperty(String name, String value) throws Exception;

    /**
     * Sets a named property of the seal to bytes.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an empty value
     * @throws Exception if this seal is closed, the bytes cannot be converted or the seal
     *     component refuses the property or value
     */
    public native void setProperty(String name, byte[] value) throws Exception;
}

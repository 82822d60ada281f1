package com.quillmere.signature;

/**
 * An electronic seal: a company's stamp image put on a document in place of a hand-written
 * signature. {@link #capture capture} puts into a signature control a signature that carries the
 * seal's image and settings, with who and why, the capture time, bound to a hash's data and
 * sealed with a key as a pen capture's signature is, and rendered as the seal.
 *
 * <p>The image comes from a {@code file:} URL of a local file or a {@code data:} URL that holds
 * a PNG, JPEG or BMP ({@link #url(String)}); any other URL is refused, so nothing is fetched from
 * a network. The image is read when it is used (by {@link #width()}, {@link #height()} or a
 * capture) and kept while {@link #cacheImage(boolean) cacheImage} is on.
 *
 * <p>The numeric settings keep whatever value they are given and read it back unchanged; the
 * rendering clamps them when it draws the seal. The 16-bit settings ({@link #hScale(int)},
 * {@link #vScale(int)}, {@link #transparency(int)}) keep only the low 16 bits of the value
 * given, taken as a signed number (70000 reads back as 4464).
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
     * @return the URL; empty when there is none
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native String url() throws Exception;

    /**
     * Sets the URL of the seal's image: {@code file:} with an absolute local path
     * ({@code file:///srv/seals/acme.png}, percent escapes decoded; no other host than
     * {@code localhost}) or {@code data:} with an image type ({@code data:image/png;base64,...}),
     * the scheme in any case. Only the form is checked here; the image is read when it is used.
     *
     * @param url the URL, or {@code null} or empty for no image
     * @throws Exception if this seal is closed, the text cannot be converted, or the URL is of
     *     another scheme or form (the message says why); the seal then keeps its last URL
     */
    public native void url(String url) throws Exception;

    /**
     * Returns the horizontal alignment of the seal's image.
     *
     * @return the alignment: 1 left, 2 right, any other value centred
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int hAlign() throws Exception;

    /**
     * Sets the horizontal alignment of the seal's image in the signature's area.
     *
     * @param align 1 left, 2 right, any other value centred; kept as given
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void hAlign(int align) throws Exception;

    /**
     * Returns the vertical alignment of the seal's image.
     *
     * @return the alignment: 1 top, 2 bottom, any other value centred
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int vAlign() throws Exception;

    /**
     * Sets the vertical alignment of the seal's image in the signature's area.
     *
     * @param align 1 top, 2 bottom, any other value centred; kept as given
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void vAlign(int align) throws Exception;

    /**
     * Returns the horizontal scale, in percent of the size at which the image fits the area.
     *
     * @return the scale, -32768 to 32767 (100 by default)
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int hScale() throws Exception;

    /**
     * Sets the horizontal scale, in percent of the size at which the image fits the area with its
     * proportions kept; the rendering takes 1 to 1000.
     *
     * @param scale the scale; only its low 16 bits are kept, as a signed number
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void hScale(int scale) throws Exception;

    /**
     * Returns the vertical scale, in percent of the size at which the image fits the area.
     *
     * @return the scale, -32768 to 32767 (100 by default)
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int vScale() throws Exception;

    /**
     * Sets the vertical scale, in percent of the size at which the image fits the area with its
     * proportions kept; the rendering takes 1 to 1000.
     *
     * @param scale the scale; only its low 16 bits are kept, as a signed number
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void vScale(int scale) throws Exception;

    /**
     * Returns the transparency of the seal's image, in percent.
     *
     * @return the transparency, -32768 to 32767 (0 by default)
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native int transparency() throws Exception;

    /**
     * Sets the transparency of the seal's image, in percent: 0 opaque, 100 not seen (the rendering
     * takes 0 to 100).
     *
     * @param transparency the transparency; only its low 16 bits are kept, as a signed number
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void transparency(int transparency) throws Exception;

    /**
     * Tells whether the seal's image is kept once read from its URL.
     *
     * @return {@code true} when the image is cached
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native boolean cacheImage() throws Exception;

    /**
     * Switches the keeping of the seal's image: on, the image read from the URL is kept until the
     * URL changes; off, it is let go and read again at each use.
     *
     * @param cache {@code true} to keep the image
     * @throws Exception if this seal is closed or the seal component refuses the value
     */
    public native void cacheImage(boolean cache) throws Exception;

    /**
     * Returns the width of the seal's image, reading the image when it is not kept.
     *
     * @return the width in pixels; 0 without an image
     * @throws Exception if this seal is closed, or its URL names no file or no image it reads
     */
    public native int width() throws Exception;

    /**
     * Returns the height of the seal's image, reading the image when it is not kept.
     *
     * @return the height in pixels; 0 without an image
     * @throws Exception if this seal is closed, or its URL names no file or no image it reads
     */
    public native int height() throws Exception;

    /**
     * Returns the name of the seal, which its signatures carry.
     *
     * @return the name; empty when there is none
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
     * Returns the identifier of the seal, made when the seal is created and carried by its
     * signatures.
     *
     * @return a GUID's text, {@code {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}}; another seal has
     *     another
     * @throws Exception if this seal is closed or the seal component fails
     */
    public native String id() throws Exception;

    /**
     * Puts the seal into the given control as its new signature and returns the status.
     *
     * <p>The signature carries the seal's image and settings, its name and identifier, who and
     * why, the capture time, the pad name "eSeal" and the number as the extra data
     * {@code "eSealNumber"}; it has no ink of its own, and its size is the image's in pixels. It
     * is captured to {@link SigObj#isCaptured()} and renders as the seal's image. With a hash it
     * is bound to the
     * digest of the hash's data at this moment and with a key it is sealed, as
     * {@link DynamicCapture#capture(SigCtl, String, String, Hash, Key)} does, so
     * {@link SigObj#checkSignedData(Hash)} and {@link SigObj#checkIntegrity(Key)} answer for it as
     * for a hand-written one.
     *
     * <p>The statuses of the signature library: 0 captured, the control holds the new signature;
     * 2 the seal has no image (no URL); the control keeps what it held.
     *
     * @param control the signature control that receives the signature; {@code null} is refused
     * @param number a number of the application's, kept in the signature as text
     * @param who who seals (the company or person), or {@code null}
     * @param why why the seal is given, or {@code null}
     * @param hash the hash of the data being sealed, or {@code null}
     * @param key the key to seal the signature with, or {@code null}
     * @return the capture status, 0 or 2
     * @throws Exception if this seal, the control, the hash or the key is closed, a text cannot
     *     be converted, the image cannot be read, or the capture fails
     */
    public native int capture(SigCtl control, int number, String who, String why, Hash hash,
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

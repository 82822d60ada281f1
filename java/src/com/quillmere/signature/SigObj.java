package com.quillmere.signature;

import java.util.Date;

/**
 * One signature, captured or loaded: its data, its text form, its ink, the facts of its capture
 * (who signed, why, when, extra data), its integrity checks, and its rendering.
 *
 * <p>A signature comes from {@link SigCtl#signature()}, or is created empty and loaded with
 * {@link #sigData(byte[])}, {@link #sigText(String)} or {@link #readEncodedBitmap(byte[])}.
 * The codes that {@link #when(int)}, {@link #additionalData(int)}, {@link #checkIntegrity(Key)}
 * and {@link #checkSignedData(Hash)} take or answer, and the meaning of the rendering arguments,
 * are those of the signature component; they are passed through unchanged.
 */
@SuppressWarnings("try") // close() reports failures as java.lang.Exception, like every method here
public final class SigObj implements AutoCloseable {
    static {
        NativeLibrary.ensureLoaded();
    }

    /** The peer of this object; 0 when there is none. Written by the native methods only. */
    private long handle;

    /**
     * Creates an empty signature object.
     *
     * @throws Exception if the signature component cannot be created
     */
    public SigObj() throws Exception {
        ctor();
    }

    /** Wraps a signature that the native side has registered already under {@code handle}. */
    SigObj(long handle) {
        this.handle = handle;
    }

    private native void ctor() throws Exception;

    /**
     * Releases the signature object. Calling it again, or calling it on an object that was never
     * created, does nothing; any other method called afterwards fails. Other objects for the same
     * signature stay usable.
     *
     * @throws Exception if the release cannot be done
     */
    @Override
    public native void close() throws Exception;

    /** Releases the signature object when it is collected without having been closed. */
    @Override
    @SuppressWarnings("deprecation") // the last resort for peers that were never closed
    protected native void finalize();

    /**
     * Returns the signature data, the binary form that {@link #sigData(byte[])} loads back.
     *
     * @return the data, or {@code null} when the signature has none
     * @throws Exception if this object is closed or the signature component fails
     */
    public native byte[] sigData() throws Exception;

    /**
     * Loads the signature from its binary data.
     *
     * @param data the data, or {@code null} to pass an empty value
     * @throws Exception if this object is closed, the bytes cannot be converted or the signature
     *     component refuses them
     */
    public native void sigData(byte[] data) throws Exception;

    /**
     * Loads the signature from its text form.
     *
     * @param text the text, or {@code null} for an absent text
     * @throws Exception if this object is closed, the text cannot be converted or the signature
     *     component refuses it
     */
    public native void sigText(String text) throws Exception;

    /**
     * Returns the signature in its text form.
     *
     * @return the text, or {@code null} when the signature component gives none
     * @throws Exception if this object is closed or the signature component fails
     */
    public native String sigText() throws Exception;

    /**
     * Tells whether the object holds a captured signature.
     *
     * @return {@code true} when a signature is present
     * @throws Exception if this object is closed or the signature component fails
     */
    public native boolean isCaptured() throws Exception;

    /**
     * Returns the width of the signature.
     *
     * @return the width, in the signature component's units
     * @throws Exception if this object is closed or the signature component fails
     */
    public native int width() throws Exception;

    /**
     * Returns the height of the signature.
     *
     * @return the height, in the signature component's units
     * @throws Exception if this object is closed or the signature component fails
     */
    public native int height() throws Exception;

    /**
     * Returns who signed, as given to the capture.
     *
     * @return the signatory, or {@code null} when there is none
     * @throws Exception if this object is closed or the signature component fails
     */
    public native String who() throws Exception;

    /**
     * Returns why the signature was given, as given to the capture.
     *
     * @return the reason, or {@code null} when there is none
     * @throws Exception if this object is closed or the signature component fails
     */
    public native String why() throws Exception;

    /**
     * Returns a time of the signature, such as the time of its capture.
     *
     * @param selector which time, as the signature component numbers them
     * @return the time; a time before 1 January 1970 is given as that date
     * @throws Exception if this object is closed, the signature component fails or its time
     *     cannot be converted
     */
    public native Date when(int selector) throws Exception;

    /**
     * Returns an item of additional capture data.
     *
     * @param selector which item, as the signature component numbers them
     * @return the item as {@code null}, an {@link Integer}, a {@link String} or a
     *     {@code byte[]}
     * @throws Exception if this object is closed, the signature component fails or the item is
     *     of a type without conversion
     */
    public native Object additionalData(int selector) throws Exception;

    /**
     * Returns the ink of the signature in its text form.
     *
     * @return the ink, or {@code null} when there is none
     * @throws Exception if this object is closed or the signature component fails
     */
    public native String ink() throws Exception;

    /**
     * Loads the ink of the signature from its text form.
     *
     * @param ink the ink, or {@code null} for an absent text
     * @throws Exception if this object is closed, the text cannot be converted or the signature
     *     component refuses it
     */
    public native void ink(String ink) throws Exception;

    /**
     * Removes the signature from this object.
     *
     * @throws Exception if this object is closed or the signature component fails
     */
    public native void clear() throws Exception;

    /**
     * Checks that the signature is intact, with the given key.
     *
     * @param key the key, or {@code null} to check without one
     * @return the signature component's result code
     * @throws Exception if this object or the key is closed, or the signature component fails
     */
    public native int checkIntegrity(Key key) throws Exception;

    /**
     * Checks that the signature was given for the data of the given hash.
     *
     * @param hash the hash of the signed data, or {@code null} to check without one
     * @return the signature component's result code
     * @throws Exception if this object or the hash is closed, or the signature component fails
     */
    public native int checkSignedData(Hash hash) throws Exception;

    /**
     * Tells whether the signature has been crossed out.
     *
     * @return {@code true} when it is crossed out
     * @throws Exception if this object is closed or the signature component fails
     */
    public native boolean crossedOut() throws Exception;

    /**
     * Returns an extra-data value stored with the signature.
     *
     * @param key the name of the value
     * @return the value, or {@code null} when there is none
     * @throws Exception if this object is closed, the name cannot be converted or the signature
     *     component fails
     */
    public native String extraData(String key) throws Exception;

    /**
     * Stores an extra-data value with the signature.
     *
     * @param key the name of the value
     * @param value the value
     * @throws Exception if this object is closed, a text cannot be converted or the signature
     *     component refuses the value
     */
    public native void extraData(String key, String value) throws Exception;

    /**
     * Reads a named property of the signature object. Which names exist and what they mean is the
     * signature component's business; the name is passed on unchanged.
     *
     * @param name the property name
     * @return the value as {@code null}, an {@link Integer}, a {@link String} or a
     *     {@code byte[]}
     * @throws Exception if this object is closed, the signature component does not know the
     *     property, or the value is of a type without conversion
     */
    public native Object getProperty(String name) throws Exception;

    /**
     * Sets a named property of the signature object to a boolean.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the signature component refuses the property
     *     or value
     */
    public native void setProperty(String name, boolean value) throws Exception;

    /**
     * Sets a named property of the signature object to a byte.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the signature component refuses the property
     *     or value
     */
    public native void setProperty(String name, byte value) throws Exception;

    /**
     * Sets a named property of the signature object to a character.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the signature component refuses the property
     *     or value
     */
    public native void setProperty(String name, char value) throws Exception;

    /**
     * Sets a named property of the signature object to a short integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the signature component refuses the property
     *     or value
     */
    public native void setProperty(String name, short value) throws Exception;

    /**
     * Sets a named property of the signature object to an integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the signature component refuses the property
     *     or value
     */
    public native void setProperty(String name, int value) throws Exception;

    /**
     * Sets a named property of the signature object to a long integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the signature component refuses the property
     *     or value
     */
    public native void setProperty(String name, long value) throws Exception;

    /**
     * Sets a named property of the signature object to a float.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the signature component refuses the property
     *     or value
     */
    public native void setProperty(String name, float value) throws Exception;

    /**
     * Sets a named property of the signature object to a double.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the signature component refuses the property
     *     or value
     */
    public native void setProperty(String name, double value) throws Exception;

    /**
     * Sets a named property of the signature object to a text.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an absent text
     * @throws Exception if this object is closed, the text cannot be converted or the signature
     *     component refuses the property or value
     */
    public native void setProperty(String name, String value) throws Exception;

    /**
     * Sets a named property of the signature object to bytes.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an empty value
     * @throws Exception if this object is closed, the bytes cannot be converted or the signature
     *     component refuses the property or value
     */
    public native void setProperty(String name, byte[] value) throws Exception;

    /**
     * Draws the signature with the signature component's render operation. The values are passed
     * on unchanged and in this order; their meaning is the signature component's.
     *
     * @param a first integer value
     * @param b second integer value
     * @param c third integer value
     * @param d fourth integer value
     * @param e the float value
     * @param f fifth integer value
     * @param g the switch, passed as 1 for {@code true} and 0 for {@code false}
     * @param h first 16-bit value
     * @param i second 16-bit value
     * @throws Exception if this object is closed or the signature component fails
     */
    public native void render(int a, int b, int c, int d, float e, int f, boolean g, short h,
            short i) throws Exception;

    /**
     * Draws the signature into a rectangle with the signature component's render operation. The
     * values are passed on unchanged and in this order; their meaning is the signature
     * component's.
     *
     * @param a first integer value
     * @param b second integer value
     * @param c third integer value
     * @param d fourth integer value
     * @param e fifth integer value
     * @param f sixth integer value
     * @param g the float value
     * @param h seventh integer value
     * @param i eighth integer value
     * @param j first 16-bit value
     * @param k second 16-bit value
     * @throws Exception if this object is closed or the signature component fails
     */
    public native void renderRect(int a, int b, int c, int d, int e, int f, float g, int h, int i,
            short j, short k) throws Exception;

    /**
     * Renders the signature to a bitmap. The values are passed on unchanged and in this order;
     * their meaning, and the form of the result, are the signature component's. The render flags
     * {@link #_outputBinary()} to {@link #_renderRelative()} are single bits meant to be combined
     * with {@code |}.
     *
     * @param a first text, or {@code null} for an absent text
     * @param b first integer value
     * @param c second integer value
     * @param d second text, or {@code null} for an absent text
     * @param e first float value
     * @param f third integer value
     * @param g fourth integer value
     * @param h second float value
     * @param i third float value
     * @param j fifth integer value
     * @return the bitmap as {@code null}, an {@link Integer}, a {@link String} or a
     *     {@code byte[]}
     * @throws Exception if this object is closed, a text cannot be converted, the signature
     *     component fails or its result is of a type without conversion
     */
    public native Object renderBitmap(String a, int b, int c, String d, float e, int f, int g,
            float h, float i, int j) throws Exception;

    /**
     * Loads the signature from an encoded bitmap given as text.
     *
     * @param bitmap the encoded bitmap, or {@code null} for an absent text
     * @return the signature component's result code
     * @throws Exception if this object is closed, the text cannot be converted or the signature
     *     component fails
     */
    public native int readEncodedBitmap(String bitmap) throws Exception;

    /**
     * Loads the signature from an encoded bitmap given as bytes.
     *
     * @param bitmap the encoded bitmap, or {@code null} to pass an empty value
     * @return the signature component's result code
     * @throws Exception if this object is closed, the bytes cannot be converted or the signature
     *     component fails
     */
    public native int readEncodedBitmap(byte[] bitmap) throws Exception;

    /**
     * Render flag: output as binary data.
     *
     * @return 0x800
     */
    public static native int _outputBinary();

    /**
     * Render flag: output to a file.
     *
     * @return 0x1000
     */
    public static native int _outputFilename();

    /**
     * Render flag: output as Base64 text.
     *
     * @return 0x2000
     */
    public static native int _outputBase64();

    /**
     * Render flag: transparent background.
     *
     * @return 0x10000
     */
    public static native int _backgroundTransparent();

    /**
     * Render flag: one bit per pixel.
     *
     * @return 0x20000
     */
    public static native int _color1BPP();

    /**
     * Render flag: 24 bits per pixel.
     *
     * @return 0x40000
     */
    public static native int _color24BPP();

    /**
     * Render flag: 32 bits per pixel.
     *
     * @return 0x80000
     */
    public static native int _color32BPP();

    /**
     * Render flag: anti-aliased drawing.
     *
     * @return 0x100000
     */
    public static native int _colorAntiAlias();

    /**
     * Render flag: encode the signature data into the bitmap.
     *
     * @return 0x400000
     */
    public static native int _encodeData();

    /**
     * Render flag: add a watermark.
     *
     * @return 0x800000
     */
    public static native int _watermark();

    /**
     * Render flag: clip the drawing.
     *
     * @return 0x1000000
     */
    public static native int _renderClipped();

    /**
     * Render flag: relative placement.
     *
     * @return 0x2000000
     */
    public static native int _renderRelative();
}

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
 * are those of the signature library; they are passed through unchanged, and each method says
 * what the signature library makes of them.
 *
 * <p>A signature becomes an image with {@link #renderBitmap renderBitmap}; the twelve render
 * flags it takes are the static methods {@link #_outputBinary()} to {@link #_renderRelative()},
 * single bits to combine with {@code |}, which may be called at any time, before any object
 * exists:
 *
 * <pre>{@code
 * try (SigObj signature = control.signature()) {
 *     byte[] png = (byte[]) signature.renderBitmap(null, 600, 300, "image/png", 3.0f, 0x000080,
 *             0xffffff, 10.0f, 10.0f,
 *             SigObj._outputBinary() | SigObj._color32BPP() | SigObj._colorAntiAlias());
 * }
 * }</pre>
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
     * Tells whether the object holds a captured signature: pen points, or the image of an
     * electronic seal.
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
     * Returns a time of the signature's capture.
     *
     * <p>The selectors of the signature library:
     * <table class="striped">
     * <caption>Selectors of {@code when}</caption>
     * <thead><tr><th>selector</th><th>time</th></tr></thead>
     * <tbody>
     * <tr><td>0</td><td>the capture time, UTC</td></tr>
     * <tr><td>1</td><td>the capture time as the signer's clock showed it: UTC plus the signer's
     *     UTC offset ({@link #additionalData(int) additionalData(9)} minutes), given as if it
     *     were UTC</td></tr>
     * </tbody>
     * </table>
     * A signature without a known capture time (an empty object, or one made from ink alone)
     * gives the date of 0 milliseconds, 1 January 1970 UTC.
     *
     * @param selector which time: 0 or 1; any other is refused
     * @return the time, in whole seconds (the signature library keeps milliseconds, but its
     *     date reaches Java through a conversion that keeps seconds); a time before 1 January 1970
     *     is given as that date
     * @throws Exception if this object is closed, the selector is unknown to the signature
     *     library, or its time cannot be converted
     */
    public native Date when(int selector) throws Exception;

    /**
     * Returns a fact of the signature's capture.
     *
     * <p>The selectors of the signature library:
     * <table class="striped">
     * <caption>Selectors of {@code additionalData}</caption>
     * <thead><tr><th>selector</th><th>fact</th><th>type</th></tr></thead>
     * <tbody>
     * <tr><td>0</td><td>the pad's name ("InkML pen input" for a capture from InkML)</td>
     *     <td>{@link String}</td></tr>
     * <tr><td>1</td><td>the pad's serial number</td><td>{@link String}</td></tr>
     * <tr><td>2</td><td>the pad's resolution, pad units per inch (0: unknown)</td>
     *     <td>{@link Integer}</td></tr>
     * <tr><td>3</td><td>the number of points</td><td>{@link Integer}</td></tr>
     * <tr><td>4</td><td>the number of strokes</td><td>{@link Integer}</td></tr>
     * <tr><td>5</td><td>the type of the bound hash, a {@link Hash} type number</td>
     *     <td>{@link Integer}</td></tr>
     * <tr><td>6</td><td>the bound digest: the digest of the signed data at the capture</td>
     *     <td>{@code byte[]}</td></tr>
     * <tr><td>7</td><td>the computer's name</td><td>{@link String}</td></tr>
     * <tr><td>8</td><td>the capturing application and its version</td><td>{@link String}</td></tr>
     * <tr><td>9</td><td>the signer's UTC offset in minutes (local time minus UTC)</td>
     *     <td>{@link Integer}</td></tr>
     * <tr><td>10, 11</td><td>the pad's width and height in pad units (0: unknown)</td>
     *     <td>{@link Integer}</td></tr>
     * </tbody>
     * </table>
     *
     * @param selector which fact: 0 to 11; any other is refused
     * @return the fact, or {@code null} without a signature or when the fact is absent (no
     *     hash bound, no serial number known)
     * @throws Exception if this object is closed, the selector is unknown to the signature
     *     library, or the fact is of a type without conversion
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
     * Checks that the signature is intact and, with a key, that it was sealed with that key.
     *
     * <p>The codes of the signature library: 0 intact, and sealed with this key (with
     * {@code null}: intact, whoever sealed it); 1 no signature; 2 the signature was altered
     * since it was captured or loaded (new ink or extra data); 3 sealed with another key; 4 not
     * sealed with a key.
     *
     * @param key the key the signature was sealed with, or {@code null} to check intactness only
     * @return the code, 0 to 4
     * @throws Exception if this object or the key is closed, or the signature component fails
     */
    public native int checkIntegrity(Key key) throws Exception;

    /**
     * Checks that the signature was given for the data of the given hash.
     *
     * <p>The codes of the signature library: 0 the hash's current data are the signed data (the
     * same type and digest as the hash given to the capture); 1 no signature; 2 the data differ;
     * 3 the signature binds no data; 4 the hash has another type than the bound one.
     *
     * @param hash the hash of the data to check; {@code null} is refused when the signature binds
     *     data
     * @return the code, 0 to 4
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
     * Draws the signature into a rectangle of a window, scaled to fit it and antialiased: the X11
     * window whose id this object's named property {@code "hWnd"} holds (set it with
     * {@link #setProperty(String, long) setProperty("hWnd", id)}), on the display that
     * {@code DISPLAY} names. The call returns once the display has drawn. The values are passed
     * on unchanged and in this order.
     *
     * @param left the left edge of the rectangle, in pixels of the window
     * @param top the top edge of the rectangle, in pixels of the window
     * @param width the width of the rectangle, in pixels, 1 to 16384
     * @param height the height of the rectangle, in pixels, 1 to 16384
     * @param inkWidth the line width in pixels at full pen pressure
     * @param inkColor the ink colour, 0xRRGGBB
     * @param transparent {@code true} to leave the window's pixels under the ink, {@code false}
     *     to paint the rectangle white first; passed as 1 or 0
     * @param paddingX the pixels left empty at the left and at the right of the rectangle
     * @param paddingY the pixels left empty at the top and at the bottom of the rectangle
     * @throws Exception if this object is closed or holds no signature, there is no display
     *     ("there is no display to draw on"), {@code "hWnd"} holds no window ("there is no window
     *     to draw into") or one that is not a window of the display, or a value is out of bounds
     */
    public native void render(int left, int top, int width, int height, float inkWidth, int inkColor,
            boolean transparent, short paddingX, short paddingY) throws Exception;

    /**
     * Draws the signature into a rectangle of a window as {@link #render render} does, with a
     * background colour and drawing flags. The values are passed on unchanged and in this order.
     *
     * @param left the left edge of the rectangle, in pixels of the window
     * @param top the top edge of the rectangle, in pixels of the window
     * @param width the width of the rectangle, in pixels, 1 to 16384
     * @param height the height of the rectangle, in pixels, 1 to 16384
     * @param backgroundColor the colour painted under the ink, 0xRRGGBB
     * @param inkColor the ink colour, 0xRRGGBB
     * @param inkWidth the line width in pixels at full pen pressure
     * @param flags render flags, combined with {@code |}: {@link #_backgroundTransparent()},
     *     {@link #_colorAntiAlias()} with the depth flags (as for {@link #renderBitmap
     *     renderBitmap}), {@link #_watermark()}, {@link #_renderClipped()} and
     *     {@link #_renderRelative()}; the others are ignored
     * @param dpi the pixels per inch of the window, for the true size of
     *     {@link #_renderClipped()}; 0 or less for 96
     * @param paddingX the pixels left empty at the left and at the right of the rectangle
     * @param paddingY the pixels left empty at the top and at the bottom of the rectangle
     * @throws Exception if this object is closed or holds no signature, there is no display,
     *     {@code "hWnd"} holds no window of the display, or a value is out of bounds
     */
    public native void renderRect(int left, int top, int width, int height, int backgroundColor, int inkColor,
            float inkWidth, int flags, int dpi, short paddingX, short paddingY) throws Exception;

    /**
     * Renders the signature to an image file: drawn smoothly with Cairo (the line width follows
     * the pen pressure when the signature has it), encoded as PNG, BMP or JPEG, and handed back as
     * bytes, as base64 text, or written to a file.
     *
     * <p>The render flags, single bits combined with {@code |}:
     * <ul>
     * <li>output, at most one: {@link #_outputBinary()} gives the file's bytes as a
     *     {@code byte[]}; {@link #_outputFilename()} writes the file to {@code fileName} (written
     *     beside it and renamed over it, so it is never seen half written) and gives its size in
     *     bytes as an {@link Integer}; {@link #_outputBase64()} gives the base64 text of the
     *     file's bytes as a {@link String}. Without one, a non-empty {@code fileName} asks for the
     *     file and none for the bytes.</li>
     * <li>colour depth, at most one: {@link #_color1BPP()} black and white (a pixel is white when
     *     its luminance is at least half), {@link #_color24BPP()} RGB, {@link #_color32BPP()} RGB
     *     with alpha (PNG and BMP keep it; JPEG keeps no alpha and writes 24 bits). Without one, 24
     *     bits, or 32 with a transparent background.</li>
     * <li>{@link #_colorAntiAlias()}: smooth edges. Without a depth flag the edges are always
     *     smooth; with one, only when this flag is given too, and otherwise the image holds only
     *     the ink and background colours.</li>
     * <li>{@link #_backgroundTransparent()}: the background is left transparent (alpha 0) where
     *     the file keeps alpha; elsewhere it shows in {@code backgroundColor}.</li>
     * <li>{@link #_encodeData()}: the signature data ride along in the file's metadata (a PNG
     *     chunk, JPEG application segments, bytes after a BMP's pixels), never in the pixels, so a
     *     JPEG keeps them; {@link #readEncodedBitmap(byte[])} reads them back.</li>
     * <li>{@link #_watermark()}: a faint text, "Quillmere" and the capture time in UTC, across the
     *     middle of the image, under the ink.</li>
     * <li>{@link #_renderClipped()}: the signature at its true size, 96 pixels per inch of the
     *     pad, from the top left inside the padding; what falls outside the image is cut. Without
     *     it the signature is scaled to fit inside the padding, keeping its proportions, and
     *     centred.</li>
     * <li>{@link #_renderRelative()}: the strokes' own bounding box is what is fitted or placed,
     *     so the strokes fill the image. Without it the pad's whole writing area is, so the
     *     strokes keep their place on the pad.</li>
     * </ul>
     *
     * @param fileName the file to write with {@link #_outputFilename()}, or {@code null}
     * @param width the image width in pixels, 1 to 16384
     * @param height the image height in pixels, 1 to 16384 (at most 64 Mi pixels in all)
     * @param mimeType {@code "image/png"}, {@code "image/bmp"} or {@code "image/jpeg"}, in any case
     * @param inkWidth the line width in pixels at full pen pressure, 0 to 16384; the same at every
     *     image size
     * @param inkColor the ink colour, 0xRRGGBB
     * @param backgroundColor the background colour, 0xRRGGBB
     * @param paddingX the pixels left empty at the left and at the right, rounded to a whole pixel;
     *     no ink reaches them
     * @param paddingY the pixels left empty at the top and at the bottom, rounded to a whole pixel
     * @param flags the render flags, combined with {@code |}, or 0
     * @return the image as a {@code byte[]}, its base64 text as a {@link String}, or, for a file,
     *     the file's size as an {@link Integer}
     * @throws Exception if this object is closed or holds no signature, a text cannot be
     *     converted, a value is out of bounds, more than one output or depth flag is set, the MIME
     *     type is not one of the three, or the file cannot be written
     */
    public native Object renderBitmap(String fileName, int width, int height, String mimeType, float inkWidth,
            int inkColor, int backgroundColor, float paddingX, float paddingY, int flags) throws Exception;

    /**
     * Loads the signature that an image carries, the image given as its base64 text: an image
     * that {@link #renderBitmap renderBitmap} made with {@link #_encodeData()} and
     * {@link #_outputBase64()}.
     *
     * <p>The codes of the signature library: 0 read, this object now holds the image's signature;
     * 1 the image (PNG, BMP or JPEG) carries no signature; 2 not an image it reads (not base64,
     * not one of the three formats, a damaged file, or data that are no signature). The object
     * changes only with 0.
     *
     * @param bitmap the base64 text of the image, or {@code null} (answered with 2)
     * @return the code, 0 to 2
     * @throws Exception if this object is closed or the text cannot be converted
     */
    public native int readEncodedBitmap(String bitmap) throws Exception;

    /**
     * Loads the signature that an image carries, the image given as the bytes of its file: an
     * image that {@link #renderBitmap renderBitmap} made with {@link #_encodeData()}.
     *
     * <p>The codes are those of {@link #readEncodedBitmap(String)}: 0 read, 1 no signature in
     * the image, 2 not an image it reads. The object changes only with 0.
     *
     * @param bitmap the image file's bytes, or {@code null} (answered with 2)
     * @return the code, 0 to 2
     * @throws Exception if this object is closed or the bytes cannot be converted
     */
    public native int readEncodedBitmap(byte[] bitmap) throws Exception;

    /**
     * Render flag: {@link #renderBitmap renderBitmap} gives the image file's bytes as a
     * {@code byte[]}.
     *
     * @return 0x800
     */
    public static native int _outputBinary();

    /**
     * Render flag: {@link #renderBitmap renderBitmap} writes the image to the named file and
     * gives its size in bytes as an {@link Integer}.
     *
     * @return 0x1000
     */
    public static native int _outputFilename();

    /**
     * Render flag: {@link #renderBitmap renderBitmap} gives the base64 text of the image file's
     * bytes as a {@link String}.
     *
     * @return 0x2000
     */
    public static native int _outputBase64();

    /**
     * Render flag: the background is left transparent where the file keeps alpha (32-bit PNG
     * and BMP).
     *
     * @return 0x10000
     */
    public static native int _backgroundTransparent();

    /**
     * Render flag: one bit per pixel, black and white.
     *
     * @return 0x20000
     */
    public static native int _color1BPP();

    /**
     * Render flag: 24 bits per pixel, RGB.
     *
     * @return 0x40000
     */
    public static native int _color24BPP();

    /**
     * Render flag: 32 bits per pixel, RGB with alpha (JPEG writes 24).
     *
     * @return 0x80000
     */
    public static native int _color32BPP();

    /**
     * Render flag: smooth (antialiased) edges when a depth flag is given; without a depth flag
     * the edges are always smooth.
     *
     * @return 0x100000
     */
    public static native int _colorAntiAlias();

    /**
     * Render flag: the signature data ride along in the image's metadata, for
     * {@link #readEncodedBitmap(byte[])}.
     *
     * @return 0x400000
     */
    public static native int _encodeData();

    /**
     * Render flag: a faint text, "Quillmere" and the capture time in UTC, under the ink.
     *
     * @return 0x800000
     */
    public static native int _watermark();

    /**
     * Render flag: the signature at its true size (96 pixels per inch of the pad) from the top
     * left, cut at the image's edges, instead of scaled to fit.
     *
     * @return 0x1000000
     */
    public static native int _renderClipped();

    /**
     * Render flag: the strokes' own bounding box is fitted or placed instead of the pad's
     * writing area.
     *
     * @return 0x2000000
     */
    public static native int _renderRelative();
}

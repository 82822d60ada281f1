package com.quillmere.signature;

/**
 * Runs a signature capture: with a signature control, who signs and why, and a hash and key,
 * it captures a signature into the control and answers a status.
 *
 * <pre>{@code
 * try (SigCtl control = new SigCtl();
 *      DynamicCapture capture = new DynamicCapture();
 *      Hash hash = new Hash();
 *      Key key = new Key()) {
 *     int status = capture.capture(control, "Jane Doe", "Approval", hash, key);
 *     try (SigObj signature = control.signature()) {
 *         ...
 *     }
 * }
 * }</pre>
 * The pen input comes from the capture object's named property {@code "PenInput"}: a W3C InkML
 * document ({@code <ink>} with {@code <trace>} elements; channels X and Y in pad units, F the
 * pen pressure 0 to 1 and T milliseconds, named by a {@code <traceFormat>}). A signature's own
 * {@link SigObj#ink()} is such a document, so a captured signature can be replayed. Without
 * pen input there is no pad to capture from, and no signature is invented. The named property
 * {@code "Timeout"} holds the longest a capture may wait for the signer, in milliseconds (0, the
 * default, for no limit).
 *
 * <p>The statuses of the signature library:
 * <table class="striped">
 * <caption>Capture statuses</caption>
 * <thead><tr><th>status</th><th>meaning</th></tr></thead>
 * <tbody>
 * <tr><td>0</td><td>captured: the control holds a new signature with who, why, the capture time
 *     (UTC), the pad's facts and the strokes; bound to the digest of the hash's data at this
 *     moment when a hash is given, and sealed with the key when a key is given</td></tr>
 * <tr><td>1</td><td>cancelled by the signer</td></tr>
 * <tr><td>2</td><td>no pen input: the InkML holds no points; the control keeps what it
 *     held</td></tr>
 * <tr><td>100</td><td>no pad: there is no pen input and no other way to get any</td></tr>
 * </tbody>
 * </table>
 * InkML that cannot be read is refused with an exception that gives the line and column of the
 * fault.
 */
@SuppressWarnings("try") // close() reports failures as java.lang.Exception, like every method here
public final class DynamicCapture implements AutoCloseable {
    static {
        NativeLibrary.ensureLoaded();
    }

    /** The peer of this object; 0 when there is none. Written by the native methods only. */
    private long handle;

    /**
     * Creates a capture object.
     *
     * @throws Exception if the capture component cannot be created
     */
    public DynamicCapture() throws Exception {
        ctor();
    }

    private native void ctor() throws Exception;

    /**
     * Releases the capture object. Calling it again, or calling it on an object that was never
     * created, does nothing; any other method called afterwards fails.
     *
     * @throws Exception if the release cannot be done
     */
    @Override
    public native void close() throws Exception;

    /** Releases the capture object when it is collected without having been closed. */
    @Override
    @SuppressWarnings("deprecation") // the last resort for peers that were never closed
    protected native void finalize();

    /**
     * Captures a signature with the given control and returns when the capture is over; the
     * captured signature is then read from the control with {@link SigCtl#signature()}.
     *
     * @param control the signature control that receives the signature; {@code null} is refused
     * @param who who signs, or {@code null}
     * @param why why the signature is given, or {@code null}
     * @param hash the hash of the data being signed, or {@code null}
     * @param key the key, or {@code null}
     * @return the capture status: 0, 1, 2 or 100, as the class documentation lists them
     * @throws Exception if this object, the control, the hash or the key is closed, a text cannot
     *     be converted, the pen input is not InkML, or the capture fails
     */
    public native int capture(SigCtl control, String who, String why, Hash hash, Key key)
            throws Exception;

    /**
     * Captures a signature as {@link #capture(SigCtl, String, String, Hash, Key)} does, lending
     * the control the native window of an AWT component: for the length of the capture the
     * control's property "hWnd" holds that window, and its previous value is restored afterwards.
     *
     * <p>The Java VM binds a native library's plain {@code capture} export, when there is one,
     * to both forms; the component is then not read and this form captures exactly as the
     * five-argument one.
     *
     * @param control the signature control that receives the signature; {@code null} is refused
     * @param who who signs, or {@code null}
     * @param why why the signature is given, or {@code null}
     * @param hash the hash of the data being signed, or {@code null}
     * @param key the key, or {@code null}
     * @param component a displayed {@code java.awt.Component}, or {@code null} to capture as
     *     without one
     * @return the capture status, as the signature component numbers it
     * @throws Exception if this object, the control, the hash or the key is closed, a text cannot
     *     be converted, the component's window cannot be obtained, or the capture fails
     */
    public native int capture(SigCtl control, String who, String why, Hash hash, Key key,
            Object component) throws Exception;

    /**
     * Reads a named property of the capture object. Which names exist and what they mean is the
     * capture component's business; the name is passed on unchanged.
     *
     * @param name the property name
     * @return the value as {@code null}, an {@link Integer}, a {@link String} or a
     *     {@code byte[]}
     * @throws Exception if this object is closed, the capture component does not know the
     *     property, or the value is of a type without conversion
     */
    public native Object getProperty(String name) throws Exception;

    /**
     * Sets a named property of the capture object to a boolean.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the capture component refuses the property
     *     or value
     */
    public native void setProperty(String name, boolean value) throws Exception;

    /**
     * Sets a named property of the capture object to a byte.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the capture component refuses the property
     *     or value
     */
    public native void setProperty(String name, byte value) throws Exception;

    /**
     * Sets a named property of the capture object to a character.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the capture component refuses the property
     *     or value
     */
    public native void setProperty(String name, char value) throws Exception;

    /**
     * Sets a named property of the capture object to a short integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the capture component refuses the property
     *     or value
     */
    public native void setProperty(String name, short value) throws Exception;

    /**
     * Sets a named property of the capture object to an integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the capture component refuses the property
     *     or value
     */
    public native void setProperty(String name, int value) throws Exception;

    /**
     * Sets a named property of the capture object to a long integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the capture component refuses the property
     *     or value
     */
    public native void setProperty(String name, long value) throws Exception;

    /**
     * Sets a named property of the capture object to a float.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the capture component refuses the property
     *     or value
     */
    public native void setProperty(String name, float value) throws Exception;

    /**
     * Sets a named property of the capture object to a double.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed or the capture component refuses the property
     *     or value
     */
    public native void setProperty(String name, double value) throws Exception;

    /**
     * Sets a named property of the capture object to a text.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an absent text
     * @throws Exception if this object is closed, the text cannot be converted or the capture
     *     component refuses the property or value
     */
    public native void setProperty(String name, String value) throws Exception;

    /**
     * Sets a named property of the capture object to bytes.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an empty value
     * @throws Exception if this object is closed, the bytes cannot be converted or the capture
     *     component refuses the property or value
     */
    public native void setProperty(String name, byte[] value) throws Exception;

    /**
     * Sets a named property of the capture object to any convertible value: {@code null}, a boxed
     * number, {@link Character} or {@link Boolean}, a {@link String}, a {@code byte[]}, or an
     * object of this package other than an {@link eSeal}, such as a {@link SigCtl}.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this object is closed, the value is of a type without conversion or
     *     the capture component refuses the property or value
     */
    public native void setProperty(String name, Object value) throws Exception;
}

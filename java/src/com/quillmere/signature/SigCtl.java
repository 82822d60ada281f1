package com.quillmere.signature;

/**
 * A signature control: holds the current signature, the one a capture produced or the one the
 * application assigned, and carries named settings.
 *
 * <p>Give the control to {@link DynamicCapture#capture(SigCtl, String, String, Hash, Key)} or
 * {@link eSeal#capture(SigCtl, int, String, String, Hash, Key)} to capture a signature into it,
 * then read the signature with {@link #signature()}.
 *
 * <p>Its settings are named properties of the signature library, names without regard to case:
 * "hWnd" (the window the control belongs to, a {@code long}), "CaptureTimeout" (milliseconds,
 * 0 for no limit), "InkColor" and "BackColor" (0xRRGGBB), "InkWidth" (a {@code float}, in
 * millimetres, 0 to 100), "Caption", "Zoom" (percent) and the others its documentation lists.
 * An unknown name, or a value the setting refuses, is an exception.
 */
@SuppressWarnings("try") // close() reports failures as java.lang.Exception, like every method here
public final class SigCtl implements AutoCloseable {
    static {
        NativeLibrary.ensureLoaded();
    }

    /** The peer of this object; 0 when there is none. Written by the native methods only. */
    private long handle;

    /**
     * Creates a signature control without a signature.
     *
     * @throws Exception if the signature control cannot be created
     */
    public SigCtl() throws Exception {
        ctor();
    }

    private native void ctor() throws Exception;

    /**
     * Releases the control. Calling it again, or calling it on a control that was never created,
     * does nothing; any other method called afterwards fails. Signature objects obtained from
     * {@link #signature()} stay usable until they are closed themselves.
     *
     * @throws Exception if the release cannot be done
     */
    @Override
    public native void close() throws Exception;

    /** Releases the control when it is collected without having been closed. */
    @Override
    @SuppressWarnings("deprecation") // the last resort for peers that were never closed
    protected native void finalize();

    /**
     * Checks that the control is still open. The control draws nothing itself.
     *
     * @throws Exception if this control is closed
     */
    public native void paint() throws Exception;

    /**
     * Returns the current signature of the control as a new signature object. Each call gives a
     * new object of its own, to be closed by the caller; objects for the same signature see each
     * other's changes.
     *
     * @return the signature, or {@code null} when the control holds none
     * @throws Exception if this control is closed or the control fails
     */
    public native SigObj signature() throws Exception;

    /**
     * Makes the given signature the control's current signature: the control holds that
     * signature object itself, so later changes made through either are seen by both.
     *
     * @param signature the signature to assign, or {@code null} to remove the current one
     * @throws Exception if this control or the signature is closed, or the control refuses the
     *     signature
     */
    public native void signature(SigObj signature) throws Exception;

    /**
     * Shows the control's about box, the product and its version, and returns when it is closed.
     * Without a display the signature library writes them to the debugger output instead
     * ("QmSig.SigCtl: Quillmere signature control 3.3.0").
     *
     * @throws Exception if this control is closed or the control fails
     */
    public native void aboutBox() throws Exception;

    /**
     * Sets a named property of the control to a boolean. Which names exist and what they mean is
     * the control's business; the name is passed on unchanged.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the control refuses the property or value
     */
    public native void setProperty(String name, boolean value) throws Exception;

    /**
     * Sets a named property of the control to a byte.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the control refuses the property or value
     */
    public native void setProperty(String name, byte value) throws Exception;

    /**
     * Sets a named property of the control to a character.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the control refuses the property or value
     */
    public native void setProperty(String name, char value) throws Exception;

    /**
     * Sets a named property of the control to a short integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the control refuses the property or value
     */
    public native void setProperty(String name, short value) throws Exception;

    /**
     * Sets a named property of the control to an integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the control refuses the property or value
     */
    public native void setProperty(String name, int value) throws Exception;

    /**
     * Sets a named property of the control to a long integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the control refuses the property or value
     */
    public native void setProperty(String name, long value) throws Exception;

    /**
     * Sets a named property of the control to a float.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the control refuses the property or value
     */
    public native void setProperty(String name, float value) throws Exception;

    /**
     * Sets a named property of the control to a double.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the control refuses the property or value
     */
    public native void setProperty(String name, double value) throws Exception;

    /**
     * Sets a named property of the control to a text.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an absent text
     * @throws Exception if this control is closed, the text cannot be converted or the control
     *     refuses the property or value
     */
    public native void setProperty(String name, String value) throws Exception;

    /**
     * Sets a named property of the control to bytes.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an empty value
     * @throws Exception if this control is closed, the bytes cannot be converted or the control
     *     refuses the property or value
     */
    public native void setProperty(String name, byte[] value) throws Exception;

    /**
     * Sets a named property of the control to any convertible value: {@code null}, a boxed
     * number, {@link Character} or {@link Boolean}, a {@link String}, a {@code byte[]}, or an
     * object of this package other than an {@link eSeal}, such as a {@link SigObj}.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed, the value is of a type without conversion or
     *     the control refuses the property or value
     */
    public native void setProperty(String name, Object value) throws Exception;
}

package com.quillmere.signature;

/**
 * Drives a signature pad as a wizard: connect to the pad, place objects and drawing primitives
 * on its screen, show them, read back their state, and receive the pad's events.
 *
 * <p>Events reach the {@link WizCtlEvents} set with {@link #setEventHandler(WizCtlEvents)}; a
 * thread that wants to wait for them calls {@link #processEvents()}, which returns when the
 * handler answers {@code false}, when {@link #endProcessEvents()} or {@link #close()} is
 * called, or when the waiting thread is interrupted:
 *
 * <pre>{@code
 * try (WizCtl wizard = new WizCtl()) {
 *     wizard.setEventHandler((control, id, value) -> !"Done".equals(id));
 *     if (wizard.padConnect()) {
 *         wizard.addObject(type, "Done", value1, value2, value3, value4);
 *         wizard.display();
 *         wizard.processEvents();
 *         wizard.padDisconnect();
 *     }
 * }
 * }</pre>
 *
 * <p>The handler runs on the native library's own thread, never on the thread waiting in
 * {@link #processEvents()}; while it runs, calls to any object of this package from other
 * threads wait for it. The handler may call the methods of this control, except
 * {@link #close()}.
 *
 * <p>The type codes, values, identifiers and states of objects and primitives are those of the
 * wizard component and are passed through unchanged. Values may be {@code null}, boxed numbers,
 * {@link Character}, {@link Boolean}, {@link String}, {@code byte[]} and objects of this package
 * other than {@link eSeal}, such as an {@link ObjectOptions} or an {@link InputObj}.
 */
@SuppressWarnings("try") // close() reports failures as java.lang.Exception, like every method here
public final class WizCtl implements AutoCloseable {
    static {
        NativeLibrary.ensureLoaded();
    }

    /** Receives the events of a wizard control's pad. */
    @FunctionalInterface
    public interface WizCtlEvents {
        /**
         * Called once for every pad event, on the native library's own thread.
         *
         * @param wizCtl the control whose pad sent the event
         * @param id the identifier of the event; may be {@code null}
         * @param value the value of the event: {@code null}, an {@link Integer}, a
         *     {@link String} or a {@code byte[]}
         * @return {@code true} to go on waiting in {@link WizCtl#processEvents()},
         *     {@code false} to end the wait
         * @throws Exception to end the wait as {@code false} does; the exception itself does not
         *     reach the waiting thread
         */
        boolean onPadEvent(WizCtl wizCtl, String id, Object value) throws Exception;
    }

    /** The peer of this object; 0 when there is none. Written by the native methods only. */
    private long handle;

    /** Read by the native library at every pad event; may change at any time. */
    private volatile WizCtlEvents eventHandler;

    /**
     * Creates a wizard control, ready to deliver pad events to its handler.
     *
     * @throws Exception if the wizard component cannot be created, or it lacks what event
     *     delivery needs ("Incompatible WizCOM component detected")
     */
    public WizCtl() throws Exception {
        try {
            ctor();
        } catch (Exception e) {
            // An incompatible control exists already; release it now instead of at collection.
            try {
                close();
            } catch (Exception closeFailure) {
                e.addSuppressed(closeFailure);
            }
            throw e;
        }
    }

    private native void ctor() throws Exception;

    /**
     * Sets the handler of the pad's events. It takes effect at the next event.
     *
     * @param handler the handler, or {@code null} to drop events
     */
    public void setEventHandler(WizCtlEvents handler) {
        eventHandler = handler;
    }

    /**
     * Returns the handler of the pad's events.
     *
     * @return the handler, or {@code null} when events are dropped
     */
    public WizCtlEvents getEventHandler() {
        return eventHandler;
    }

    /**
     * Releases the control. A thread waiting in {@link #processEvents()} returns first. Calling
     * it again, or calling it on a control that was never created, does nothing; any other
     * method called afterwards fails.
     *
     * @throws Exception if called from inside {@link WizCtlEvents#onPadEvent} ("Invalid call to
     *     close() from onPadEvent"; the control stays open), or the release cannot be done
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
     * Returns the inking state of the pad.
     *
     * @return {@code true} when the pad is inking
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native boolean inkingPad() throws Exception;

    /**
     * Tells whether the wizard display is enabled.
     *
     * @return {@code true} when it is
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native boolean enableWizardDisplay() throws Exception;

    /**
     * Enables or disables the wizard display.
     *
     * @param enable {@code true} to enable it
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void enableWizardDisplay(boolean enable) throws Exception;

    /**
     * Returns the width of the pad's screen.
     *
     * @return the width, in the wizard component's units
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native int padWidth() throws Exception;

    /**
     * Returns the height of the pad's screen.
     *
     * @return the height, in the wizard component's units
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native int padHeight() throws Exception;

    /**
     * Returns the zoom factor.
     *
     * @return the factor
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native float zoom() throws Exception;

    /**
     * Sets the zoom factor.
     *
     * @param zoom the factor
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void zoom(float zoom) throws Exception;

    /**
     * Connects to the pad.
     *
     * @return {@code true} when the pad is connected
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native boolean padConnect() throws Exception;

    /**
     * Disconnects from the pad.
     *
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void padDisconnect() throws Exception;

    /**
     * Resets the wizard and starts delivering pad events to the handler again, also after
     * {@link #endProcessEvents()} stopped them.
     *
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void reset() throws Exception;

    /**
     * Adds an object to the pad's screen.
     *
     * @param type the object type, as the wizard component numbers them
     * @param id the identifier of the object, which its events and
     *     {@link #getObjectState(String)} use
     * @param value1 first value
     * @param value2 second value
     * @param value3 third value
     * @param value4 fourth value, such as an {@link ObjectOptions}
     * @throws Exception if this control or a value object is closed, a value is of a type
     *     without conversion, or the wizard component refuses the object
     */
    public native void addObject(int type, String id, Object value1, Object value2,
            Object value3, Object value4) throws Exception;

    /**
     * Adds a drawing primitive to the pad's screen.
     *
     * @param type the primitive type, as the wizard component numbers them
     * @param value1 first value
     * @param value2 second value
     * @param value3 third value
     * @param value4 fourth value
     * @param value5 fifth value
     * @param value6 sixth value
     * @throws Exception if this control or a value object is closed, a value is of a type
     *     without conversion, or the wizard component refuses the primitive
     */
    public native void addPrimitive(int type, Object value1, Object value2, Object value3,
            Object value4, Object value5, Object value6) throws Exception;

    /**
     * Returns the state of an object on the pad's screen.
     *
     * @param id the identifier given to {@link #addObject}
     * @return the state as {@code null}, an {@link Integer}, a {@link String} or a
     *     {@code byte[]}
     * @throws Exception if this control is closed, the wizard component does not know the object,
     *     or the state is of a type without conversion
     */
    public native Object getObjectState(String id) throws Exception;

    /**
     * Changes the font of the control's texts. Properties that the font refuses keep their value;
     * a control without a font is left as it is.
     *
     * @param font the font, or {@code null} to change nothing
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void setFont(PadFont font) throws Exception;

    /**
     * Shows the objects and primitives on the pad's screen.
     *
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void display() throws Exception;

    /**
     * Acts as if the object with the given identifier had been clicked on the pad.
     *
     * @param id the identifier given to {@link #addObject}
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void fireClick(String id) throws Exception;

    /**
     * Reads a named property of the control. Which names exist and what they mean is the wizard
     * component's business; the name is passed on unchanged.
     *
     * @param name the property name
     * @return the value as {@code null}, an {@link Integer}, a {@link String} or a
     *     {@code byte[]}
     * @throws Exception if this control is closed, the wizard component does not know the
     *     property, or the value is of a type without conversion
     */
    public native Object getProperty(String name) throws Exception;

    /**
     * Sets a named property of the control to a boolean.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the wizard component refuses the property or
     *     value
     */
    public native void setProperty(String name, boolean value) throws Exception;

    /**
     * Sets a named property of the control to a byte.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the wizard component refuses the property or
     *     value
     */
    public native void setProperty(String name, byte value) throws Exception;

    /**
     * Sets a named property of the control to a character.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the wizard component refuses the property or
     *     value
     */
    public native void setProperty(String name, char value) throws Exception;

    /**
     * Sets a named property of the control to a short integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the wizard component refuses the property or
     *     value
     */
    public native void setProperty(String name, short value) throws Exception;

    /**
     * Sets a named property of the control to an integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the wizard component refuses the property or
     *     value
     */
    public native void setProperty(String name, int value) throws Exception;

    /**
     * Sets a named property of the control to a long integer.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the wizard component refuses the property or
     *     value
     */
    public native void setProperty(String name, long value) throws Exception;

    /**
     * Sets a named property of the control to a float.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the wizard component refuses the property or
     *     value
     */
    public native void setProperty(String name, float value) throws Exception;

    /**
     * Sets a named property of the control to a double.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed or the wizard component refuses the property or
     *     value
     */
    public native void setProperty(String name, double value) throws Exception;

    /**
     * Sets a named property of the control to a text.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an absent text
     * @throws Exception if this control is closed, the text cannot be converted or the wizard
     *     component refuses the property or value
     */
    public native void setProperty(String name, String value) throws Exception;

    /**
     * Sets a named property of the control to bytes.
     *
     * @param name the property name
     * @param value the new value, or {@code null} for an empty value
     * @throws Exception if this control is closed, the bytes cannot be converted or the wizard
     *     component refuses the property or value
     */
    public native void setProperty(String name, byte[] value) throws Exception;

    /**
     * Sets a named property of the control to any convertible value: {@code null}, a boxed
     * number, {@link Character} or {@link Boolean}, a {@link String}, a {@code byte[]}, or an
     * object of this package other than an {@link eSeal}, such as an {@link ObjectOptions}.
     *
     * @param name the property name
     * @param value the new value
     * @throws Exception if this control is closed, the value is of a type without conversion or
     *     the wizard component refuses the property or value
     */
    public native void setProperty(String name, Object value) throws Exception;

    /**
     * Waits for pad events, which the handler receives meanwhile on the native library's own
     * thread. Returns when the handler answers {@code false} or throws, when
     * {@link #endProcessEvents()} or {@link #close()} is called from any thread, or when the
     * waiting thread is interrupted. Window messages of the waiting thread are dispatched while
     * it waits.
     *
     * @throws InterruptedException if the waiting thread was interrupted; its interrupted status
     *     is cleared
     * @throws Exception if this control is closed or the control gives nothing to wait on
     */
    public native void processEvents() throws Exception;

    /**
     * Stops the delivery of pad events, resets the wizard and releases any thread waiting in
     * {@link #processEvents()}. Events reach the handler again after {@link #reset()}. May be
     * called from any thread, also from inside the handler.
     *
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void endProcessEvents() throws Exception;

    /**
     * An input object of the wizard component: its length limits, the text and data entered,
     * and its encryption.
     *
     * <p>It is given to a wizard control as a value, for example to
     * {@link WizCtl#addObject}; closing it afterwards does not take it from the control.
     */
    public static final class InputObj implements AutoCloseable {
        static {
            NativeLibrary.ensureLoaded();
        }

        /** The peer of this object; 0 when there is none. Written by the native methods only. */
        private long handle;

        /**
         * Creates an input object.
         *
         * @throws Exception if the input object cannot be created
         */
        public InputObj() throws Exception {
            ctor();
        }

        private native void ctor() throws Exception;

        /**
         * Releases the input object. Calling it again, or calling it on an object that was
         * never created, does nothing; any other method called afterwards fails.
         *
         * @throws Exception if the release cannot be done
         */
        @Override
        public native void close() throws Exception;

        /** Releases the input object when it is collected without having been closed. */
        @Override
        @SuppressWarnings("deprecation") // the last resort for peers that were never closed
        protected native void finalize();

        /**
         * Returns the minimum length of the input.
         *
         * @return the length, -32768 to 32767
         * @throws Exception if this object is closed or the wizard component fails
         */
        public native int minLength() throws Exception;

        /**
         * Sets the minimum length of the input.
         *
         * @param length the length; only its low 16 bits are used
         * @throws Exception if this object is closed or the wizard component fails
         */
        public native void minLength(int length) throws Exception;

        /**
         * Returns the maximum length of the input.
         *
         * @return the length, -32768 to 32767
         * @throws Exception if this object is closed or the wizard component fails
         */
        public native int maxLength() throws Exception;

        /**
         * Sets the maximum length of the input.
         *
         * @param length the length; only its low 16 bits are used
         * @throws Exception if this object is closed or the wizard component fails
         */
        public native void maxLength(int length) throws Exception;

        /**
         * Returns the text entered.
         *
         * @return the text, or {@code null} when there is none
         * @throws Exception if this object is closed or the wizard component fails
         */
        public native String text() throws Exception;

        /**
         * Returns the data entered, in the form the encryption setting gives it.
         *
         * @return the data, or {@code null} when there is none
         * @throws Exception if this object is closed, the wizard component fails or its data is
         *     not a byte array
         */
        public native byte[] data() throws Exception;

        /**
         * Returns the encryption type.
         *
         * @return the type code, as the wizard component numbers them
         * @throws Exception if this object is closed or the wizard component fails
         */
        public native int encryptionType() throws Exception;

        /**
         * Clears the input.
         *
         * @throws Exception if this object is closed or the wizard component fails
         */
        public native void clear() throws Exception;

        /**
         * Sets the encryption of the input.
         *
         * @param type the type code, as the wizard component numbers them
         * @param value the key material, or {@code null} to pass an empty value
         * @throws Exception if this object is closed, the bytes cannot be converted or the
         *     wizard component refuses the setting
         */
        public native void setEncryption(int type, byte[] value) throws Exception;

        /**
         * Reads a named property of the input object. Which names exist and what they mean is
         * the wizard component's business; the name is passed on unchanged.
         *
         * @param name the property name
         * @return the value as {@code null}, an {@link Integer}, a {@link String} or a
         *     {@code byte[]}
         * @throws Exception if this object is closed, the wizard component does not know the
         *     property, or the value is of a type without conversion
         */
        public native Object getProperty(String name) throws Exception;

        /**
         * Sets a named property of the input object to a boolean.
         *
         * @param name the property name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the
         *     property or value
         */
        public native void setProperty(String name, boolean value) throws Exception;

        /**
         * Sets a named property of the input object to a byte.
         *
         * @param name the property name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the
         *     property or value
         */
        public native void setProperty(String name, byte value) throws Exception;

        /**
         * Sets a named property of the input object to a character.
         *
         * @param name the property name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the
         *     property or value
         */
        public native void setProperty(String name, char value) throws Exception;

        /**
         * Sets a named property of the input object to a short integer.
         *
         * @param name the property name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the
         *     property or value
         */
        public native void setProperty(String name, short value) throws Exception;

        /**
         * Sets a named property of the input object to an integer.
         *
         * @param name the property name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the
         *     property or value
         */
        public native void setProperty(String name, int value) throws Exception;

        /**
         * Sets a named property of the input object to a long integer.
         *
         * @param name the property name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the
         *     property or value
         */
        public native void setProperty(String name, long value) throws Exception;

        /**
         * Sets a named property of the input object to a float.
         *
         * @param name the property name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the
         *     property or value
         */
        public native void setProperty(String name, float value) throws Exception;

        /**
         * Sets a named property of the input object to a double.
         *
         * @param name the property name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the
         *     property or value
         */
        public native void setProperty(String name, double value) throws Exception;

        /**
         * Sets a named property of the input object to a text.
         *
         * @param name the property name
         * @param value the new value, or {@code null} for an absent text
         * @throws Exception if this object is closed, the text cannot be converted or the wizard
         *     component refuses the property or value
         */
        public native void setProperty(String name, String value) throws Exception;

        /**
         * Sets a named property of the input object to bytes.
         *
         * @param name the property name
         * @param value the new value, or {@code null} for an empty value
         * @throws Exception if this object is closed, the bytes cannot be converted or the
         *     wizard component refuses the property or value
         */
        public native void setProperty(String name, byte[] value) throws Exception;
    }

    /**
     * Options of an object on the pad's screen, reached through named properties only.
     *
     * <p>It is given to a wizard control as a value, for example as a value of
     * {@link WizCtl#addObject}; closing it afterwards does not take it from the control.
     */
    public static final class ObjectOptions implements AutoCloseable {
        static {
            NativeLibrary.ensureLoaded();
        }

        /** The peer of this object; 0 when there is none. Written by the native methods only. */
        private long handle;

        /**
         * Creates an empty set of options.
         *
         * @throws Exception if the options object cannot be created
         */
        public ObjectOptions() throws Exception {
            ctor();
        }

        private native void ctor() throws Exception;

        /**
         * Releases the options. Calling it again, or calling it on an object that was never
         * created, does nothing; any other method called afterwards fails.
         *
         * @throws Exception if the release cannot be done
         */
        @Override
        public native void close() throws Exception;

        /** Releases the options when they are collected without having been closed. */
        @Override
        @SuppressWarnings("deprecation") // the last resort for peers that were never closed
        protected native void finalize();

        /**
         * Reads a named option. Which names exist and what they mean is the wizard component's
         * business; the name is passed on unchanged.
         *
         * @param name the option name
         * @return the value as {@code null}, an {@link Integer}, a {@link String} or a
         *     {@code byte[]}
         * @throws Exception if this object is closed, the wizard component does not know the
         *     option, or the value is of a type without conversion
         */
        public native Object getProperty(String name) throws Exception;

        /**
         * Sets a named option to a boolean.
         *
         * @param name the option name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the option
         *     or value
         */
        public native void setProperty(String name, boolean value) throws Exception;

        /**
         * Sets a named option to a byte.
         *
         * @param name the option name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the option
         *     or value
         */
        public native void setProperty(String name, byte value) throws Exception;

        /**
         * Sets a named option to a character.
         *
         * @param name the option name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the option
         *     or value
         */
        public native void setProperty(String name, char value) throws Exception;

        /**
         * Sets a named option to a short integer.
         *
         * @param name the option name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the option
         *     or value
         */
        public native void setProperty(String name, short value) throws Exception;

        /**
         * Sets a named option to an integer.
         *
         * @param name the option name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the option
         *     or value
         */
        public native void setProperty(String name, int value) throws Exception;

        /**
         * Sets a named option to a long integer.
         *
         * @param name the option name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the option
         *     or value
         */
        public native void setProperty(String name, long value) throws Exception;

        /**
         * Sets a named option to a float.
         *
         * @param name the option name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the option
         *     or value
         */
        public native void setProperty(String name, float value) throws Exception;

        /**
         * Sets a named option to a double.
         *
         * @param name the option name
         * @param value the new value
         * @throws Exception if this object is closed or the wizard component refuses the option
         *     or value
         */
        public native void setProperty(String name, double value) throws Exception;

        /**
         * Sets a named option to a text.
         *
         * @param name the option name
         * @param value the new value, or {@code null} for an absent text
         * @throws Exception if this object is closed, the text cannot be converted or the wizard
         *     component refuses the option or value
         */
        public native void setProperty(String name, String value) throws Exception;

        /**
         * Sets a named option to bytes.
         *
         * @param name the option name
         * @param value the new value, or {@code null} for an empty value
         * @throws Exception if this object is closed, the bytes cannot be converted or the
         *     wizard component refuses the option or value
         */
        public native void setProperty(String name, byte[] value) throws Exception;
    }
}

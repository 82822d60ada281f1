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
 *     wizard.setEventHandler((control, id, value) -> !"ok".equals(id));
 *     if (wizard.padConnect()) {
 *         wizard.addObject(WizCtl.OBJECT_TEXT, "title", 20, 20, "Please sign", null);
 *         wizard.addObject(WizCtl.OBJECT_SIGNATURE, "sig", 20, 80, "Jane Doe", null);
 *         wizard.addObject(WizCtl.OBJECT_BUTTON, "ok", 660, 400, "OK", null);
 *         wizard.display();
 *         wizard.processEvents();            // until the handler answers false for "ok"
 *         byte[] signature = (byte[]) wizard.getObjectState("sig");
 *         wizard.padDisconnect();
 *     }
 * }
 * }</pre>
 *
 * <p>The handler runs on the native library's own thread, never on the thread waiting in
 * {@link #processEvents()}; while it runs, calls to any object of this package from other
 * threads wait for it. The handler may call the methods of this control, {@link #reset()} and
 * {@link #endProcessEvents()} included, except {@link #close()}.
 *
 * <h2>The pad</h2>
 *
 * <p>The wizard component drives a virtual pad: a screen of 800 x 480 pixels at 100 pixels an
 * inch unless the registry values {@code PadWidth}, {@code PadHeight} and {@code PadResolution}
 * (REG_DWORD under {@code HKCU\Software\Quillmere\Wizard}, read at {@link #padConnect()}) or
 * the named properties of the same names (set while not connected; 64 to 4096 pixels, 50 to
 * 2000 pixels an inch) say otherwise. Coordinates and sizes are pad pixels, (0, 0) the top left.
 * {@link #display()} draws the screen's objects in the order they were added, then its
 * primitives; its picture is the named property "ScreenImage". Pen input comes from InkML given
 * to the named property "PenInput", replayed stroke by stroke while a screen is displayed: a
 * tap (a stroke that stays within 6 pixels of where it began) on a clickable object clicks it,
 * a stroke that starts in a signature box is its ink. Text reaches the focused input field
 * through the named property "KeypadInput".
 *
 * <h2>Objects</h2>
 *
 * <p>{@link #addObject(int, String, Object, Object, Object, Object)} takes a type, an id and
 * four values; values 1 and 2 are always x and y of the object's top-left corner (an
 * {@link Integer}, or anything the component converts to one), value 4 an
 * {@link ObjectOptions} or {@code null}:
 *
 * <table>
 * <caption>Object types</caption>
 * <tr><th>type</th><th>value 3</th><th>default size</th><th>on the pad</th><th>event (id, value)</th>
 *     <th>{@link #getObjectState(String)}</th></tr>
 * <tr><td>{@link #OBJECT_BUTTON}</td><td>caption</td><td>120 x 48</td><td>clickable</td>
 *     <td>a click: (id, {@code null})</td><td>{@code null}</td></tr>
 * <tr><td>{@link #OBJECT_CHECKBOX}</td><td>caption</td><td>a 24-pixel box and its caption</td>
 *     <td>a click toggles it</td><td>(id, {@link Integer} 0 or 1)</td><td>{@link Integer} 0 or 1</td></tr>
 * <tr><td>{@link #OBJECT_TEXT}</td><td>the text</td><td>its extent</td><td>not clickable</td>
 *     <td>none</td><td>the text</td></tr>
 * <tr><td>{@link #OBJECT_INPUT}</td><td>an {@link InputObj} (required)</td><td>240 x 40</td>
 *     <td>a click gives it the keypad</td><td>per "KeypadInput": (id, {@link Integer} new length)</td>
 *     <td>{@link Integer} characters typed</td></tr>
 * <tr><td>{@link #OBJECT_SIGNATURE}</td><td>who signs, or {@code null}</td><td>400 x 160</td>
 *     <td>strokes in it are its ink</td><td>after each stroke: (id, {@link Integer} strokes)</td>
 *     <td>the signature data ({@code byte[]}, read with {@link SigObj#sigData(byte[])}), or
 *     {@code null} before any stroke</td></tr>
 * <tr><td>{@link #OBJECT_IMAGE}</td><td>the picture: PNG, JPEG or BMP bytes</td><td>its own</td>
 *     <td>not clickable</td><td>none</td><td>{@code null}</td></tr>
 * </table>
 *
 * <p>A non-empty id must be unique on the screen; a {@code null} or empty one is allowed, its
 * events carry a {@code null} id. A screen holds at most 256 objects and 256 primitives. A
 * signature box's data are bound to the {@link Hash} given as the named property
 * "SignatureHash" (its digest taken when {@link #getObjectState(String)} makes the data) and
 * sealed with the {@link Key} given as "SignatureKey", with its "Why" option as the reason, so
 * {@link SigObj#checkSignedData(Hash)} and {@link SigObj#checkIntegrity(Key)} answer 0 for them.
 *
 * <h2>Primitives</h2>
 *
 * <p>{@link #addPrimitive(int, Object, Object, Object, Object, Object, Object)} takes a type and
 * x1, y1, x2, y2, the line width in pixels (0 to 64; {@code null} for 1) and an
 * {@link ObjectOptions} or {@code null} (its "ForeColor" is the colour): {@link #PRIMITIVE_LINE}
 * from (x1, y1) to (x2, y2); {@link #PRIMITIVE_RECTANGLE} and {@link #PRIMITIVE_FILLED_RECTANGLE}
 * with those corners; {@link #PRIMITIVE_ELLIPSE} and {@link #PRIMITIVE_FILLED_ELLIPSE} inside
 * that rectangle.
 *
 * <h2>Named properties</h2>
 *
 * <table>
 * <caption>Named properties of the control</caption>
 * <tr><th>name</th><th>value</th><th>meaning</th></tr>
 * <tr><td>"PadWidth", "PadHeight", "PadResolution"</td><td>{@code int}</td>
 *     <td>the screen's size in pixels and its pixels an inch; written while not connected</td></tr>
 * <tr><td>"InkingPad"</td><td>{@code boolean}</td><td>whether pen strokes are inked on the screen
 *     (default {@code true})</td></tr>
 * <tr><td>"ScreenImage"</td><td>{@code byte[]}, read only</td><td>the last displayed screen as
 *     PNG, with the ink drawn since; {@code null} before any {@link #display()}</td></tr>
 * <tr><td>"DisplayImage"</td><td>{@code byte[]}, read only</td><td>that screen scaled by
 *     {@link #zoom()}</td></tr>
 * <tr><td>"PenInput"</td><td>{@code String}</td><td>InkML (channels X, Y, optionally F and T, in
 *     pad pixels) whose strokes are queued for replay; reads back what is not replayed yet;
 *     {@code null} or "" clears it</td></tr>
 * <tr><td>"PenInputInterval"</td><td>{@code int}</td><td>milliseconds between replayed strokes
 *     when the InkML has no T channel (default 10)</td></tr>
 * <tr><td>"KeypadInput"</td><td>{@code String}</td><td>characters typed into the focused input
 *     field ("\b" deletes one)</td></tr>
 * <tr><td>"SignatureHash", "SignatureKey"</td><td>a {@link Hash}, a {@link Key}, or
 *     {@code null}</td><td>what signature boxes bind to and seal with; set with
 *     {@link #setProperty(String, Object)}</td></tr>
 * <tr><td>"_EventHandle", "_InEventHandler"</td><td>read only</td><td>the wizard event and
 *     whether the handler runs; the native library's own use</td></tr>
 * </table>
 *
 * <p>Values may be {@code null}, boxed numbers, {@link Character}, {@link Boolean},
 * {@link String}, {@code byte[]} and objects of this package other than {@link eSeal}, such as
 * an {@link ObjectOptions} or an {@link InputObj}.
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

    /** Object type: a button with a caption; a click is the event (id, {@code null}). */
    public static final int OBJECT_BUTTON = 1;

    /** Object type: a check box with a caption; a click toggles it, event (id, 0 or 1). */
    public static final int OBJECT_CHECKBOX = 2;

    /** Object type: a text; not clickable, its state is the text. */
    public static final int OBJECT_TEXT = 3;

    /** Object type: an input field showing an {@link InputObj}, typed into from the keypad. */
    public static final int OBJECT_INPUT = 4;

    /** Object type: a signature box; its state is the signature data of its ink. */
    public static final int OBJECT_SIGNATURE = 5;

    /** Object type: a picture from PNG, JPEG or BMP bytes. */
    public static final int OBJECT_IMAGE = 6;

    /** Primitive type: a line from (x1, y1) to (x2, y2). */
    public static final int PRIMITIVE_LINE = 1;

    /** Primitive type: the outline of the rectangle with corners (x1, y1) and (x2, y2). */
    public static final int PRIMITIVE_RECTANGLE = 2;

    /** Primitive type: that rectangle filled. */
    public static final int PRIMITIVE_FILLED_RECTANGLE = 3;

    /** Primitive type: the outline of the ellipse inside that rectangle. */
    public static final int PRIMITIVE_ELLIPSE = 4;

    /** Primitive type: that ellipse filled. */
    public static final int PRIMITIVE_FILLED_ELLIPSE = 5;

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
     * Tells whether pen strokes are inked on the pad's screen (the named property "InkingPad";
     * {@code true} by default).
     *
     * @return {@code true} when the pad is inking
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native boolean inkingPad() throws Exception;

    /**
     * Tells whether the wizard display is enabled ({@code false} by default). The setting is kept;
     * the virtual pad has no desktop window to show it in yet.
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
     * Returns the width of the pad's screen: 800 unless the registry or the named property
     * "PadWidth" says otherwise.
     *
     * @return the width in pixels
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native int padWidth() throws Exception;

    /**
     * Returns the height of the pad's screen: 480 unless the registry or the named property
     * "PadHeight" says otherwise.
     *
     * @return the height in pixels
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native int padHeight() throws Exception;

    /**
     * Returns the zoom factor of the pad's display (the named property "DisplayImage"); 1.0 by
     * default.
     *
     * @return the factor
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native float zoom() throws Exception;

    /**
     * Sets the zoom factor of the pad's display.
     *
     * @param zoom the factor, 0.1 to 10
     * @throws Exception if this control is closed or the factor is out of range
     */
    public native void zoom(float zoom) throws Exception;

    /**
     * Connects to the pad, reading its size and resolution from the registry. Connecting again
     * keeps the connection.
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
     * {@link #endProcessEvents()} stopped them. The screen's objects and primitives and the pen
     * input not yet replayed are dropped; the connection, the settings and the font stay.
     *
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void reset() throws Exception;

    /**
     * Adds an object to the pad's screen.
     *
     * @param type the object type, {@link #OBJECT_BUTTON} to {@link #OBJECT_IMAGE}
     * @param id the identifier of the object, which its events and
     *     {@link #getObjectState(String)} use; unique on the screen unless {@code null} or empty
     * @param value1 x of the top-left corner, in pixels
     * @param value2 y of the top-left corner, in pixels
     * @param value3 the caption, text, {@link InputObj}, signer or picture (see the table above)
     * @param value4 an {@link ObjectOptions}, or {@code null} for the defaults
     * @throws Exception if this control or a value object is closed, a value is of a type
     *     without conversion, or the wizard component refuses the object (an unknown type, an id
     *     that exists, a value it cannot read, a full screen)
     */
    public native void addObject(int type, String id, Object value1, Object value2,
            Object value3, Object value4) throws Exception;

    /**
     * Adds a drawing primitive to the pad's screen.
     *
     * @param type the primitive type, {@link #PRIMITIVE_LINE} to {@link #PRIMITIVE_FILLED_ELLIPSE}
     * @param value1 x1, in pixels
     * @param value2 y1
     * @param value3 x2
     * @param value4 y2
     * @param value5 the line width in pixels, 0 to 64, or {@code null} for 1
     * @param value6 an {@link ObjectOptions} ("ForeColor"), or {@code null}
     * @throws Exception if this control or a value object is closed, a value is of a type
     *     without conversion, or the wizard component refuses the primitive
     */
    public native void addPrimitive(int type, Object value1, Object value2, Object value3,
            Object value4, Object value5, Object value6) throws Exception;

    /**
     * Returns the state of an object on the pad's screen.
     *
     * @param id the identifier given to {@link #addObject}
     * @return the state as the table of objects above says: {@code null}, an {@link Integer},
     *     a {@link String} or a {@code byte[]}
     * @throws Exception if this control is closed, the wizard component does not know the object,
     *     or the state is of a type without conversion
     */
    public native Object getObjectState(String id) throws Exception;

    /**
     * Changes the font of the control's texts ("Sans" 12 pt, weight 400 at first). Objects added
     * afterwards use it; their options' "FontName", "FontSize" and "FontBold" override it.
     * Properties that the font refuses keep their value; a control without a font is left as it
     * is. The font's fields are found by name: one that the descriptor lacks is not applied, the
     * others are, and the {@link NoSuchFieldError} of the missing one is thrown.
     *
     * @param font the font, or {@code null} to change nothing
     * @throws Exception if this control is closed or the wizard component fails
     */
    public native void setFont(PadFont font) throws Exception;

    /**
     * Shows the objects and primitives on the pad's screen (its picture becomes the named
     * property "ScreenImage") and starts a new screen for events: the queued pen input starts to
     * be replayed.
     *
     * @throws Exception if this control is closed or no pad is connected
     */
    public native void display() throws Exception;

    /**
     * Acts as if the object with the given identifier had been clicked on the pad: its event
     * reaches the handler before this method returns. Needs no {@link #display()} and no pad.
     *
     * @param id the identifier given to {@link #addObject}
     * @throws Exception if this control is closed, or the object does not exist or cannot be
     *     clicked (a text, a picture or a signature box)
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
     * <p>It is given to a wizard control as the third value of a {@link WizCtl#OBJECT_INPUT} object;
     * closing it afterwards does not take it from the control. Characters typed on the pad
     * ("KeypadInput") past the maximum length are refused.
     *
     * <p>With {@link #ENCRYPTION_AES_GCM} its {@link #data()} are sealed with AES in GCM mode
     * (AES-128, -192 or -256 by the key's length of 16, 24 or 32 bytes): one version byte 1, a
     * random 12-byte nonce, the ciphertext of the text's UTF-8 bytes and the 16-byte tag, no
     * additional data. {@code javax.crypto} opens them:
     *
     * <pre>{@code
     * byte[] sealed = input.data();
     * Cipher aes = Cipher.getInstance("AES/GCM/NoPadding");
     * aes.init(Cipher.DECRYPT_MODE, new SecretKeySpec(key, "AES"), new GCMParameterSpec(128, sealed, 1, 12));
     * String text = new String(aes.doFinal(sealed, 13, sealed.length - 13), StandardCharsets.UTF_8);
     * }</pre>
     */
    public static final class InputObj implements AutoCloseable {
        static {
            NativeLibrary.ensureLoaded();
        }

        /** Encryption type: none; {@link #data()} are the text's UTF-8 bytes. */
        public static final int ENCRYPTION_NONE = 0;

        /** Encryption type: AES-GCM with a key of 16, 24 or 32 bytes. */
        public static final int ENCRYPTION_AES_GCM = 1;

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
         * Returns the minimum length of the input (0 at first). While fewer characters are typed,
         * {@link #text()} and {@link #data()} fail.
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
         * Returns the maximum length of the input; 0 (at first) or a negative length means no
         * limit.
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
         * @throws Exception if this object is closed, fewer characters than the minimum length
         *     are typed, or the input is encrypted (read {@link #data()})
         */
        public native String text() throws Exception;

        /**
         * Returns the data entered: the text's UTF-8 bytes, or with encryption the sealed bytes
         * described above.
         *
         * @return the data, or {@code null} when there is no text
         * @throws Exception if this object is closed, fewer characters than the minimum length
         *     are typed, or its data is not a byte array
         */
        public native byte[] data() throws Exception;

        /**
         * Returns the encryption type.
         *
         * @return {@link #ENCRYPTION_NONE} or {@link #ENCRYPTION_AES_GCM}
         * @throws Exception if this object is closed or the wizard component fails
         */
        public native int encryptionType() throws Exception;

        /**
         * Clears the text entered; the limits and the encryption stay.
         *
         * @throws Exception if this object is closed or the wizard component fails
         */
        public native void clear() throws Exception;

        /**
         * Sets the encryption of the input.
         *
         * @param type {@link #ENCRYPTION_NONE} (with {@code null}) or {@link #ENCRYPTION_AES_GCM}
         * @param value the key of 16, 24 or 32 bytes, kept only in the object; {@code null} to
         *     pass an empty value
         * @throws Exception if this object is closed, the bytes cannot be converted or the
         *     type or key length is another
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
     * Options of an object on the pad's screen, reached through named properties only (names
     * without regard to case). An option not set reads as {@code null}; the control reads them
     * when the object is added, so changing them later changes no object on the screen.
     *
     * <table>
     * <caption>Options</caption>
     * <tr><th>name</th><th>value</th><th>default</th></tr>
     * <tr><td>"Width", "Height"</td><td>{@code int} pixels</td><td>the object's size</td></tr>
     * <tr><td>"ForeColor"</td><td>{@code int} 0xRRGGBB: text, outline and ink</td><td>0x000000</td></tr>
     * <tr><td>"BackColor"</td><td>{@code int} 0xRRGGBB, -1 none</td><td>buttons 0xE0E0E0, others -1</td></tr>
     * <tr><td>"BorderColor"</td><td>{@code int} 0xRRGGBB</td><td>0x000000</td></tr>
     * <tr><td>"BorderWidth"</td><td>{@code int} pixels, 0 none</td><td>buttons, input fields and
     *     signature boxes 1, others 0</td></tr>
     * <tr><td>"Align"</td><td>{@link #ALIGN_LEFT}, {@link #ALIGN_CENTRE} or {@link #ALIGN_RIGHT}</td>
     *     <td>left</td></tr>
     * <tr><td>"FontName", "FontSize", "FontBold"</td><td>{@code String}, {@code double} points,
     *     {@code boolean}</td><td>the control's font</td></tr>
     * <tr><td>"Checked"</td><td>{@code boolean}: a check box's first state</td><td>{@code false}</td></tr>
     * <tr><td>"Why"</td><td>{@code String}: a signature box's reason</td><td>none</td></tr>
     * <tr><td>"InkColor"</td><td>{@code int} 0xRRGGBB: a signature box's ink</td><td>0x1A237E</td></tr>
     * <tr><td>"Password"</td><td>{@code boolean}: an input field shows * for each character</td>
     *     <td>{@code false}</td></tr>
     * </table>
     *
     * <p>It is given to a wizard control as a value, for example as the fourth value of
     * {@link WizCtl#addObject}; closing it afterwards does not take it from the control.
     */
    public static final class ObjectOptions implements AutoCloseable {
        static {
            NativeLibrary.ensureLoaded();
        }

        /** "Align": text to the left. */
        public static final int ALIGN_LEFT = 0;

        /** "Align": text centred. */
        public static final int ALIGN_CENTRE = 1;

        /** "Align": text to the right. */
        public static final int ALIGN_RIGHT = 2;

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

package com.quillmere.signature;

/**
 * The font of a wizard control, as {@link WizCtl#setFont(PadFont)} applies it to the control's
 * own font.
 *
 * <p>The properties are applied in the order of the components, so {@code weight} comes last
 * and decides how heavy the font is, whatever {@code bold} says: give 700
 * ({@link #BOLD_WEIGHT}) for a bold font.
 *
 * @param name the typeface name, such as "Arial"; {@code null} passes an absent name
 * @param size the size in points
 * @param bold whether the font is bold
 * @param underline whether the font is underlined
 * @param strikethrough whether the font is struck through
 * @param weight the weight, from 100 (thin) to 900 (heavy)
 */
public record PadFont(String name, double size, boolean bold, boolean underline,
        boolean strikethrough, short weight) {

    /** Weight of a regular font. */
    public static final short NORMAL_WEIGHT = 400;

    /** Weight of a bold font. */
    public static final short BOLD_WEIGHT = 700;

    /**
     * A regular font: not bold, underlined or struck through.
     *
     * @param name the typeface name
     * @param size the size in points
     */
    public PadFont(String name, double size) {
        this(name, size, false, false, false, NORMAL_WEIGHT);
    }
}

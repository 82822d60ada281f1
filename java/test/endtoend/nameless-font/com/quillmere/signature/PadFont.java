package com.quillmere.signature;

/**
 * A font descriptor without the field "name", standing in for the library's own: its jar comes
 * first on the class path of the suite that gives setFont a descriptor lacking a field. The
 * native finds the fields by name on the object's class, so WizCtl takes it as it is.
 *
 * @param size the size in points
 * @param bold whether the font is bold
 * @param underline whether the font is underlined
 * @param strikethrough whether the font is struck through
 * @param weight the weight, 100 to 900
 */
public record PadFont(double size, boolean bold, boolean underline, boolean strikethrough, short weight) {
}

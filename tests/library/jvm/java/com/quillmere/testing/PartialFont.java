package com.quillmere.testing;

/** A font descriptor without the underline and strikethrough fields. */
public final class PartialFont {
    public String name;
    public double size;
    public boolean bold;
    public short weight;
}

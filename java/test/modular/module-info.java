/** A program that uses com.quillmere.signature as its users do, from the module path or the class path. */
module com.quillmere.signature.check {
    requires com.quillmere.signature;
}

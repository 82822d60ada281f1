package com.quillmere.signature;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The name mangling that the export checks rely on, against names the JNI rules fix. */
class JniNamesTest {
    @ParameterizedTest
    @CsvSource({
        "com/quillmere/signature/WizCtl$InputObj, com_quillmere_signature_WizCtl_00024InputObj",
        "_sha256, _1sha256",
        "Ljava/lang/String;[B, Ljava_lang_String_2_3B",
        "caf\u00e9, caf_000e9",
    })
    void escapesAsTheVirtualMachineLooksUp(String text, String expected) {
        assertEquals(expected, JniNames.mangle(text));
    }
}

package com.quillmere.signature;

import java.util.ArrayList;
import java.util.List;

/**
 * Every function that the native library exports for the Java classes, with the Java method
 * descriptor that each one is written for ({@code "static "} first for a static method).
 */
final class NativeExports {
    /** One exported function. */
    record Export(String name, String signature) {
    }

    private static final String PREFIX = "Java_com_quillmere_signature_";

    private static final String STRING = "Ljava/lang/String;";
    private static final String OBJECT = "Ljava/lang/Object;";
    private static final String SIGOBJ = "Lcom/quillmere/signature/SigObj;";
    private static final String SIGCTL = "Lcom/quillmere/signature/SigCtl;";
    private static final String HASH = "Lcom/quillmere/signature/Hash;";
    private static final String KEY = "Lcom/quillmere/signature/Key;";
    private static final String CAPTURE_ARGUMENTS = SIGCTL + STRING + STRING + HASH + KEY;
    private static final String CAPTURE_LONG_NAME = "DynamicCapture_capture__"
            + "Lcom_quillmere_signature_SigCtl_2Ljava_lang_String_2Ljava_lang_String_2"
            + "Lcom_quillmere_signature_Hash_2Lcom_quillmere_signature_Key_2";

    /** The ten value types of property writes and hash data: export suffix, descriptor. */
    private static final String[][] VALUE_TYPES = {
        {"Z", "Z"}, {"B", "B"}, {"C", "C"}, {"S", "S"}, {"I", "I"}, {"J", "J"}, {"F", "F"},
        {"D", "D"}, {"Ljava_lang_String_2", STRING}, {"_3B", "[B"},
    };

    private NativeExports() {
    }

    static List<Export> all() {
        List<Export> exports = new ArrayList<>();
        sigCtl(exports);
        sigObj(exports);
        dynamicCapture(exports);
        eSeal(exports);
        hash(exports);
        key(exports);
        wizCtl(exports);
        inputObj(exports);
        objectOptions(exports);
        return exports;
    }

    private static void sigCtl(List<Export> exports) {
        lifecycle(exports, "SigCtl");
        add(exports, "SigCtl_paint", "()V");
        add(exports, "SigCtl_signature__", "()" + SIGOBJ);
        add(exports, "SigCtl_signature__Lcom_quillmere_signature_SigObj_2", "(" + SIGOBJ + ")V");
        add(exports, "SigCtl_aboutBox", "()V");
        setProperty(exports, "SigCtl", true);
    }

    private static void sigObj(List<Export> exports) {
        lifecycle(exports, "SigObj");
        add(exports, "SigObj_sigData__", "()[B");
        add(exports, "SigObj_sigData___3B", "([B)V");
        add(exports, "SigObj_sigText__Ljava_lang_String_2", "(" + STRING + ")V");
        add(exports, "SigObj_sigText__", "()" + STRING);
        add(exports, "SigObj_isCaptured", "()Z");
        add(exports, "SigObj_width", "()I");
        add(exports, "SigObj_height", "()I");
        add(exports, "SigObj_who", "()" + STRING);
        add(exports, "SigObj_why", "()" + STRING);
        add(exports, "SigObj_when", "(I)Ljava/util/Date;");
        add(exports, "SigObj_additionalData", "(I)" + OBJECT);
        add(exports, "SigObj_ink__", "()" + STRING);
        add(exports, "SigObj_ink__Ljava_lang_String_2", "(" + STRING + ")V");
        add(exports, "SigObj_clear", "()V");
        add(exports, "SigObj_checkIntegrity", "(" + KEY + ")I");
        add(exports, "SigObj_checkSignedData", "(" + HASH + ")I");
        add(exports, "SigObj_crossedOut", "()Z");
        add(exports, "SigObj_extraData__Ljava_lang_String_2", "(" + STRING + ")" + STRING);
        add(exports, "SigObj_extraData__Ljava_lang_String_2Ljava_lang_String_2",
                "(" + STRING + STRING + ")V");
        getProperty(exports, "SigObj");
        setProperty(exports, "SigObj", false);
        add(exports, "SigObj_render", "(IIIIFIZSS)V");
        add(exports, "SigObj_renderRect", "(IIIIIIFIISS)V");
        add(exports, "SigObj_renderBitmap",
                "(" + STRING + "II" + STRING + "FIIFFI)" + OBJECT);
        add(exports, "SigObj_readEncodedBitmap__Ljava_lang_String_2", "(" + STRING + ")I");
        add(exports, "SigObj_readEncodedBitmap___3B", "([B)I");
        for (String flag : new String[] {
            "outputBinary", "outputFilename", "outputBase64", "backgroundTransparent",
            "color1BPP", "color24BPP", "color32BPP", "colorAntiAlias", "encodeData",
            "watermark", "renderClipped", "renderRelative"}) {
            add(exports, "SigObj__1" + flag, "static ()I");
        }
    }

    private static void dynamicCapture(List<Export> exports) {
        lifecycle(exports, "DynamicCapture");
        add(exports, "DynamicCapture_capture", "(" + CAPTURE_ARGUMENTS + ")I");
        add(exports, CAPTURE_LONG_NAME, "(" + CAPTURE_ARGUMENTS + ")I");
        add(exports, CAPTURE_LONG_NAME + "Ljava_lang_Object_2",
                "(" + CAPTURE_ARGUMENTS + OBJECT + ")I");
        getProperty(exports, "DynamicCapture");
        setProperty(exports, "DynamicCapture", true);
    }

    private static void eSeal(List<Export> exports) {
        lifecycle(exports, "eSeal");
        add(exports, "eSeal_url__", "()" + STRING);
        add(exports, "eSeal_url__Ljava_lang_String_2", "(" + STRING + ")V");
        for (String accessor : new String[] {"hAlign", "vAlign", "hScale", "vScale", "transparency"}) {
            add(exports, "eSeal_" + accessor + "__", "()I");
            add(exports, "eSeal_" + accessor + "__I", "(I)V");
        }
        add(exports, "eSeal_cacheImage__", "()Z");
        add(exports, "eSeal_cacheImage__Z", "(Z)V");
        add(exports, "eSeal_width", "()I");
        add(exports, "eSeal_height", "()I");
        add(exports, "eSeal_name__", "()" + STRING);
        add(exports, "eSeal_name__Ljava_lang_String_2", "(" + STRING + ")V");
        add(exports, "eSeal_id", "()" + STRING);
        add(exports, "eSeal_capture", "(" + SIGCTL + "I" + STRING + STRING + HASH + KEY + ")I");
        getProperty(exports, "eSeal");
        setProperty(exports, "eSeal", false);
    }

    private static void hash(List<Export> exports) {
        lifecycle(exports, "Hash");
        add(exports, "Hash_type__", "()I");
        add(exports, "Hash_type__I", "(I)V");
        for (String[] type : VALUE_TYPES) {
            add(exports, "Hash_add__" + type[0], "(" + type[1] + ")V");
        }
        add(exports, "Hash_clear", "()V");
        add(exports, "Hash_hash", "()" + STRING);
        algorithmTypes(exports, "Hash");
    }

    private static void key(List<Export> exports) {
        lifecycle(exports, "Key");
        add(exports, "Key_type", "()I");
        add(exports, "Key_set", "(I)V");
        algorithmTypes(exports, "Key");
    }

    private static void wizCtl(List<Export> exports) {
        lifecycle(exports, "WizCtl");
        add(exports, "WizCtl_paint", "()V");
        add(exports, "WizCtl_inkingPad", "()Z");
        add(exports, "WizCtl_enableWizardDisplay__", "()Z");
        add(exports, "WizCtl_enableWizardDisplay__Z", "(Z)V");
        add(exports, "WizCtl_padWidth", "()I");
        add(exports, "WizCtl_padHeight", "()I");
        add(exports, "WizCtl_zoom__", "()F");
        add(exports, "WizCtl_zoom__F", "(F)V");
        add(exports, "WizCtl_padConnect", "()Z");
        add(exports, "WizCtl_padDisconnect", "()V");
        add(exports, "WizCtl_reset", "()V");
        add(exports, "WizCtl_addObject", "(I" + STRING + OBJECT.repeat(4) + ")V");
        add(exports, "WizCtl_addPrimitive", "(I" + OBJECT.repeat(6) + ")V");
        add(exports, "WizCtl_getObjectState", "(" + STRING + ")" + OBJECT);
        add(exports, "WizCtl_setFont", "(Lcom/quillmere/signature/PadFont;)V");
        add(exports, "WizCtl_display", "()V");
        add(exports, "WizCtl_fireClick", "(" + STRING + ")V");
        getProperty(exports, "WizCtl");
        setProperty(exports, "WizCtl", true);
        add(exports, "WizCtl_processEvents", "()V");
        add(exports, "WizCtl_endProcessEvents", "()V");
    }

    private static void inputObj(List<Export> exports) {
        String prefix = "WizCtl_00024InputObj";
        lifecycle(exports, prefix);
        add(exports, prefix + "_minLength__", "()I");
        add(exports, prefix + "_minLength__I", "(I)V");
        add(exports, prefix + "_maxLength__", "()I");
        add(exports, prefix + "_maxLength__I", "(I)V");
        add(exports, prefix + "_text", "()" + STRING);
        add(exports, prefix + "_data", "()[B");
        add(exports, prefix + "_encryptionType", "()I");
        add(exports, prefix + "_clear", "()V");
        add(exports, prefix + "_setEncryption", "(I[B)V");
        getProperty(exports, prefix);
        setProperty(exports, prefix, false);
    }

    private static void objectOptions(List<Export> exports) {
        String prefix = "WizCtl_00024ObjectOptions";
        lifecycle(exports, prefix);
        getProperty(exports, prefix);
        setProperty(exports, prefix, false);
    }

    private static void lifecycle(List<Export> exports, String className) {
        add(exports, className + "_ctor", "()V");
        add(exports, className + "_close", "()V");
        add(exports, className + "_finalize", "()V");
    }

    private static void getProperty(List<Export> exports, String className) {
        add(exports, className + "_getProperty", "(" + STRING + ")" + OBJECT);
    }

    private static void setProperty(List<Export> exports, String className, boolean withObject) {
        String name = className + "_setProperty__Ljava_lang_String_2";
        for (String[] type : VALUE_TYPES) {
            add(exports, name + type[0], "(" + STRING + type[1] + ")V");
        }
        if (withObject) {
            add(exports, name + "Ljava_lang_Object_2", "(" + STRING + OBJECT + ")V");
        }
    }

    private static void algorithmTypes(List<Export> exports, String className) {
        for (String type : new String[] {"none", "md5", "sha1", "sha224", "sha256", "sha384", "sha512"}) {
            add(exports, className + "__1" + type, "static ()I");
        }
    }

    private static void add(List<Export> exports, String suffix, String signature) {
        exports.add(new Export(PREFIX + suffix, signature));
    }
}

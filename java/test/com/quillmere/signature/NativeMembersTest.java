package com.quillmere.signature;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/** The fields, constructors and callbacks that the native library finds by name and type. */
class NativeMembersTest {
    @ParameterizedTest
    @CsvSource({
        "SigCtl, handle, J",
        "SigObj, handle, J",
        "DynamicCapture, handle, J",
        "eSeal, handle, J",
        "Hash, handle, J",
        "Key, handle, J",
        "WizCtl, handle, J",
        "WizCtl$InputObj, handle, J",
        "WizCtl$ObjectOptions, handle, J",
        "WizCtl, eventHandler, Lcom/quillmere/signature/WizCtl$WizCtlEvents;",
    })
    void writableInstanceField(String className, String fieldName, String descriptor)
            throws NoSuchFieldException {
        Field field = PeerClasses.load(className).getDeclaredField(fieldName);
        assertEquals(descriptor, JniNames.descriptor(field.getType()));
        assertFalse(Modifier.isStatic(field.getModifiers()), "static");
        assertFalse(Modifier.isFinal(field.getModifiers()), "final");
    }

    @ParameterizedTest
    @CsvSource({
        "name, Ljava/lang/String;",
        "size, D",
        "bold, Z",
        "underline, Z",
        "strikethrough, Z",
        "weight, S",
    })
    void fontField(String fieldName, String descriptor) throws NoSuchFieldException {
        Field field = PeerClasses.load("PadFont").getDeclaredField(fieldName);
        assertEquals(descriptor, JniNames.descriptor(field.getType()));
        assertFalse(Modifier.isStatic(field.getModifiers()), "static");
    }

    @Test
    void signatureObjectCanBeBuiltFromAHandle() {
        assertDoesNotThrow(() -> PeerClasses.load("SigObj").getDeclaredConstructor(long.class));
    }

    @Test
    void padEventCallback() throws NoSuchMethodException {
        Class<?> wizCtl = PeerClasses.load("WizCtl");
        Method callback = PeerClasses.load("WizCtl$WizCtlEvents")
                .getMethod("onPadEvent", wizCtl, String.class, Object.class);
        assertEquals("(Lcom/quillmere/signature/WizCtl;Ljava/lang/String;Ljava/lang/Object;)Z",
                JniNames.signature(callback));
    }

    static List<String> peerClassNames() {
        return PeerClasses.NAMES;
    }

    @ParameterizedTest
    @MethodSource("peerClassNames")
    void closedThroughItsNatives(String className) throws NoSuchMethodException {
        Class<?> type = PeerClasses.load(className);
        assertTrue(AutoCloseable.class.isAssignableFrom(type), "AutoCloseable");
        int close = type.getDeclaredMethod("close").getModifiers();
        assertTrue(Modifier.isPublic(close) && Modifier.isNative(close), "public native close()");
        int finalize = type.getDeclaredMethod("finalize").getModifiers();
        assertTrue(Modifier.isProtected(finalize) && Modifier.isNative(finalize),
                "protected native finalize()");
        assertTrue(Modifier.isPublic(type.getConstructor().getModifiers()), "public constructor");
    }
}

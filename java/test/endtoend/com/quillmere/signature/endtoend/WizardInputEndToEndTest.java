package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.quillmere.signature.WizCtl;
import com.quillmere.signature.WizCtl.InputObj;
import com.quillmere.signature.endtoend.VirtualPad.Recorder;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import java.util.Arrays;
import javax.crypto.AEADBadTagException;
import javax.crypto.Cipher;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Input fields through the real wizard: an InputObj's length limits as they travel in 16 bits,
 * text typed from the pad's keypad ("KeypadInput") into the focused field, and its data sealed
 * with AES-GCM, opened here with javax.crypto from the documented layout.
 */
class WizardInputEndToEndTest {
    private static final String CLOSED = "std::exception - Attempt to use closed object";
    private static final int VERSION = 1;
    private static final int NONCE = 12;
    private static final int TAG = 16;

    @ParameterizedTest(name = "{0}({1}) reads back {2}")
    @CsvSource({
        "minLength, 4, 4",
        "minLength, 70000, 4464",
        "minLength, -32768, -32768",
        "maxLength, 5, 5",
        "maxLength, -1, -1",
        "maxLength, 65535, -1",
        "maxLength, 65536, 0",
    })
    void lengthsTravelInSixteenBitsAndReadBackSigned(String which, int given, int read) throws Exception {
        try (InputObj input = new InputObj()) {
            assertEquals(0, input.minLength());
            assertEquals(0, input.maxLength());
            if (which.equals("minLength")) {
                input.minLength(given);
                assertEquals(read, input.minLength());
            } else {
                input.maxLength(given);
                assertEquals(read, input.maxLength());
            }
        }
    }

    @Test
    void theKeypadTypesIntoTheFieldUpToItsMaximumAndTellsTheNewLength() throws Exception {
        Recorder handler = Recorder.keepWaiting();
        try (WizCtl wizard = VirtualPad.connected(); InputObj pin = new InputObj()) {
            wizard.setEventHandler(handler);
            pin.maxLength(5);
            assertNull(pin.text());
            assertNull(pin.data());
            wizard.addObject(WizCtl.OBJECT_INPUT, "pin", 20, 100, pin, null);
            wizard.setProperty("KeypadInput", "1234567");
            assertEquals(5, handler.next().value(), "one event, after the characters taken");
            assertEquals(5, wizard.getObjectState("pin"));
            assertEquals("12345", pin.text());
            wizard.setProperty("KeypadInput", "\b\b9");
            assertEquals(4, handler.next().value());
            assertEquals("1239", pin.text());
            assertArrayEquals("1239".getBytes(StandardCharsets.UTF_8), pin.data());
            assertTrue(handler.events.isEmpty(), "more events: " + handler.events);
            pin.clear();
            assertNull(pin.text());
            assertEquals(5, pin.maxLength(), "clear keeps the limits");
        }
    }

    @Test
    void theKeypadGoesToTheFirstFieldUntilAnotherIsClicked() throws Exception {
        try (WizCtl wizard = VirtualPad.connected(); InputObj name = new InputObj(); InputObj city = new InputObj()) {
            wizard.addObject(WizCtl.OBJECT_INPUT, "name", 20, 100, name, null);
            wizard.addObject(WizCtl.OBJECT_INPUT, "city", 20, 200, city, null);
            wizard.setProperty("KeypadInput", "Zoë");
            wizard.fireClick("city");
            wizard.setProperty("KeypadInput", "Köln €");
            assertEquals("Zoë", name.text());
            assertEquals("Köln €", city.text());
            assertArrayEquals("Köln €".getBytes(StandardCharsets.UTF_8), city.data());
            assertEquals(6, wizard.getObjectState("city"));
        }
    }

    @Test
    void belowTheMinimumLengthTheTextAndDataAreRefused() throws Exception {
        try (WizCtl wizard = VirtualPad.connected(); InputObj code = new InputObj()) {
            code.minLength(4);
            wizard.addObject(WizCtl.OBJECT_INPUT, "code", 20, 100, code, null);
            wizard.setProperty("KeypadInput", "ab");
            for (Exception refusal : new Exception[] {assertThrows(Exception.class, code::text),
                    assertThrows(Exception.class, code::data)}) {
                assertTrue(refusal.getMessage().contains("2 characters typed, at least 4 required"), refusal.getMessage());
            }
            wizard.setProperty("KeypadInput", "cd");
            assertEquals("abcd", code.text());
        }
    }

    @ParameterizedTest(name = "a key of {0} bytes")
    @ValueSource(ints = {16, 24, 32})
    void encryptedDataOpenWithJavaxCryptoAndTheTextIsWithheld(int keyLength) throws Exception {
        byte[] key = new byte[keyLength];
        new SecureRandom().nextBytes(key);
        String typed = "IBAN DE02 1203 0000 0000 2020 51";
        try (WizCtl wizard = VirtualPad.connected(); InputObj iban = new InputObj()) {
            iban.setEncryption(InputObj.ENCRYPTION_AES_GCM, key);
            assertEquals(InputObj.ENCRYPTION_AES_GCM, iban.encryptionType());
            wizard.addObject(WizCtl.OBJECT_INPUT, "iban", 20, 100, iban, null);
            wizard.setProperty("KeypadInput", typed);

            byte[] sealed = iban.data();
            byte[] plain = typed.getBytes(StandardCharsets.UTF_8);
            assertEquals(VERSION + NONCE + plain.length + TAG, sealed.length);
            assertEquals(1, sealed[0], "the version byte");
            assertArrayEquals(plain, open(key, sealed));
            byte[] tampered = sealed.clone();
            tampered[VERSION + NONCE] ^= 1;
            assertThrows(AEADBadTagException.class, () -> open(key, tampered));

            Exception withheld = assertThrows(Exception.class, iban::text);
            assertTrue(withheld.getMessage().contains("Text: the input is encrypted; read Data"), withheld.getMessage());

            iban.setEncryption(InputObj.ENCRYPTION_NONE, null);
            assertEquals(InputObj.ENCRYPTION_NONE, iban.encryptionType());
            assertEquals(typed, iban.text());
            assertArrayEquals(plain, iban.data());
        }
    }

    @ParameterizedTest(name = "type {0} with a key of {1} bytes")
    @CsvSource({"1, 15", "1, 0", "1, 33", "2, 16", "-1, 16"})
    void anotherTypeOrKeyLengthIsRefusedAndTheSettingKept(int type, int keyLength) throws Exception {
        try (InputObj input = new InputObj()) {
            assertThrows(Exception.class, () -> input.setEncryption(type, new byte[keyLength]));
            assertEquals(InputObj.ENCRYPTION_NONE, input.encryptionType());
            assertThrows(Exception.class, () -> input.setEncryption(InputObj.ENCRYPTION_AES_GCM, null));
        }
    }

    @Test
    void aClosedInputObjStaysTheControlsButItsJavaObjectIsClosed() throws Exception {
        try (WizCtl wizard = VirtualPad.connected()) {
            InputObj input = new InputObj();
            wizard.addObject(WizCtl.OBJECT_INPUT, "field", 20, 100, input, null);
            input.close();
            wizard.setProperty("KeypadInput", "still typed");
            assertEquals(11, wizard.getObjectState("field"));
            for (Exception closed : new Exception[] {assertThrows(Exception.class, input::text),
                    assertThrows(Exception.class, () -> input.maxLength(5))}) {
                assertEquals(CLOSED, closed.getMessage());
            }
            input.close();
        }
    }

    /** The text's bytes from the sealed layout: version, nonce, ciphertext, tag. */
    private static byte[] open(byte[] key, byte[] sealed) throws Exception {
        Cipher aes = Cipher.getInstance("AES/GCM/NoPadding");
        aes.init(Cipher.DECRYPT_MODE, new SecretKeySpec(key, "AES"), new GCMParameterSpec(TAG * 8, sealed, VERSION, NONCE));
        byte[] body = Arrays.copyOfRange(sealed, VERSION + NONCE, sealed.length);
        return aes.doFinal(body);
    }
}

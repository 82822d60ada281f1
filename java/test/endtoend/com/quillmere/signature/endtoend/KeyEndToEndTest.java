package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.quillmere.signature.Key;
import org.junit.jupiter.api.Test;

/** Key through the real component: its numbering, set and the refused type 2. */
class KeyEndToEndTest {
    @Test
    void theTypeConstantsAreTheKeyNumbers() {
        assertEquals(0, Key._none());
        assertEquals(1, Key._md5());
        assertEquals(3, Key._sha1());
        assertEquals(4, Key._sha224());
        assertEquals(5, Key._sha256());
        assertEquals(6, Key._sha384());
        assertEquals(7, Key._sha512());
    }

    @Test
    void setTakesEachKeyTypeAndTypeAnswersIt() throws Exception {
        try (Key key = new Key()) {
            assertEquals(Key._none(), key.type());
            for (int type : new int[] {Key._md5(), Key._sha1(), Key._sha224(), Key._sha256(), Key._sha384(), Key._sha512(),
                                       Key._none()}) {
                key.set(type);
                assertEquals(type, key.type());
            }
        }
    }

    @Test
    void typeTwoIsRefusedWithTheComponentsDescriptionAndChangesNothing() throws Exception {
        try (Key key = new Key()) {
            key.set(Key._sha256());
            Exception e = assertThrows(Exception.class, () -> key.set(2));
            assertEquals(Exception.class, e.getClass());
            assertEquals("COM error: [0x80070057] The parameter is incorrect.\r\nSet: 2 is not a key type (0, 1, 3 to 7)",
                    e.getMessage());
            assertEquals(Key._sha256(), key.type());
        }
    }
}

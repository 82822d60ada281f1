package com.quillmere.signature.endtoend;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.quillmere.signature.Hash;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Hash through the whole road: Java object, handle, the apartment thread and the real component. */
class HashEndToEndTest {
    private static final byte[] ABC = "abc".getBytes(StandardCharsets.US_ASCII);

    @Test
    void hashesAbcWithSha256IntoTheDigestText() throws Exception {
        try (Hash hash = new Hash()) {
            hash.type(Hash._sha256());
            hash.add("abc");
            assertEquals("ba7816bf8f1cfea414140de5dae2223b0361a396177a9cb410ff61f2015ad", hash.hash());
        }
    }

    @ParameterizedTest(name = "{0} of \"{1}\"")
    @CsvSource({
        "md5,    abc, 900150983cd24fb0d6963f7d28e17f72",
        "sha1,   abc, a9993e364706816aba3e25717850c26c9cd0d89d",
        "sha224, abc, 23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
        "sha256, abc, ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
        "sha384, abc, cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
        "sha512, abc, ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
        "sha256, '', e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
        "sha256, abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq, 248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
        "sha1,   abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq, 84983e441c3bd26ebaae4aa1f95129e5e54670f1",
        "none,   abc, 6162630",
    })
    void eachTypeGivesTheStandardDigest(String type, String input, String expected) throws Exception {
        try (Hash hash = new Hash()) {
            hash.type(typeNumber(type));
            assertEquals(typeNumber(type), hash.type());
            hash.add(input);
            String rendered = type.equals("none") ? expected : Digests.renderedHex(expected);
            assertEquals(rendered, hash.hash());
        }
    }

    private static int typeNumber(String name) {
        switch (name) {
            case "none": return Hash._none();
            case "md5": return Hash._md5();
            case "sha1": return Hash._sha1();
            case "sha224": return Hash._sha224();
            case "sha256": return Hash._sha256();
            case "sha384": return Hash._sha384();
            case "sha512": return Hash._sha512();
            default: throw new IllegalArgumentException(name);
        }
    }

    @Test
    void theTypeConstantsAreTheHashNumbers() {
        assertEquals(0, Hash._none());
        assertEquals(1, Hash._md5());
        assertEquals(2, Hash._sha1());
        assertEquals(3, Hash._sha224());
        assertEquals(4, Hash._sha256());
        assertEquals(5, Hash._sha384());
        assertEquals(6, Hash._sha512());
    }

    @Test
    void theTextAndItsBytesGiveTheSameDigest() throws Exception {
        try (Hash text = new Hash(); Hash bytes = new Hash()) {
            text.add("abc");
            bytes.add(ABC);
            assertEquals(text.hash(), bytes.hash());
        }
    }

    @Test
    void aTextContributesItsUtf8Bytes() throws Exception {
        String text = "h\u00e9llo \u4e2d\u6587 \ud83d\ude00";
        try (Hash hash = new Hash()) {
            hash.add(text);
            assertEquals(Digests.rendered(Digests.digest("SHA-256", text.getBytes(StandardCharsets.UTF_8))), hash.hash());
        }
    }

    @Test
    void everyOverloadAddsItsTypedValue() throws Exception {
        // The bytes the component documents for each VARIANT type the overloads send.
        ByteBuffer expected = Digests.littleEndian(64);
        expected.put((byte) 1);                         // true as VT_BOOL
        expected.putInt(-1);                            // the byte -1 as VT_INT
        expected.putShort((short) 'A');                 // 'A' as VT_UI2
        expected.putShort((short) -2);                  // VT_I2
        expected.putInt(0x12345678);                    // VT_I4
        expected.putLong(-0x123456789abL);              // VT_I8
        expected.putFloat(3.5f);                        // VT_R4
        expected.putDouble(-2.25);                      // VT_R8
        expected.put("x".getBytes(StandardCharsets.UTF_8));
        expected.put(new byte[] {9, 8, 7});
        byte[] all = new byte[expected.position()];
        expected.flip().get(all);
        try (Hash hash = new Hash()) {
            hash.add(true);
            hash.add((byte) -1);
            hash.add('A');
            hash.add((short) -2);
            hash.add(0x12345678);
            hash.add(-0x123456789abL);
            hash.add(3.5f);
            hash.add(-2.25);
            hash.add("x");
            hash.add(new byte[] {9, 8, 7});
            hash.add((String) null);   // adds nothing
            hash.add((byte[]) null);   // adds nothing
            hash.add(new byte[0]);     // adds nothing
            assertEquals(Digests.rendered(Digests.digest("SHA-256", all)), hash.hash());
        }
    }

    @Test
    void aLargeByteArrayIsHashedWhole() throws Exception {
        byte[] data = new byte[3 << 20];
        for (int i = 0; i < data.length; i++) {
            data[i] = (byte) (i * 7 + (i >> 10));
        }
        try (Hash hash = new Hash()) {
            hash.add(data);
            assertEquals(Digests.rendered(Digests.digest("SHA-512", data)), withType(hash, Hash._sha512()));
        }
    }

    private static String withType(Hash hash, int type) throws Exception {
        hash.type(type);
        return hash.hash();
    }

    @Test
    void hashingDoesNotClearButClearDoes() throws Exception {
        try (Hash hash = new Hash()) {
            hash.add("stale");
            hash.clear();
            hash.add("abc");
            String first = hash.hash();
            assertEquals(first, hash.hash());
            assertEquals(Digests.renderedHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"), first);
        }
    }

    @Test
    void theWholeDigestIsRenderedAlsoPastAZeroUnit() throws Exception {
        try (Hash hash = new Hash()) {
            hash.type(Hash._none());
            hash.add(new byte[] {0x0a, 0x00, (byte) 0xff, 0x10, 0x00, 0x00, 0x01, 0x02});
            assertEquals("a0ff100012", hash.hash());
            hash.clear();
            assertEquals("", hash.hash());
        }
        // A SHA-256 digest with two zero bytes at an even offset.
        try (Hash hash = new Hash()) {
            hash.add("zero unit 11237");
            assertEquals(Digests.renderedHex("ba176b66c57c00005ab2b615b8b3abbf5088ac2a541e79490b3a190a326e1156"), hash.hash());
        }
    }

    @Test
    void aTypeThatIsNotAHashTypeIsRefusedWithTheComponentsDescription() throws Exception {
        try (Hash hash = new Hash()) {
            Exception e = assertThrows(Exception.class, () -> hash.type(9));
            assertEquals("COM error: [0x80070057] The parameter is incorrect.\r\nput_Type: 9 is not a hash type (0 to 6)",
                    e.getMessage());
            assertEquals(Exception.class, e.getClass());
            assertEquals(Hash._sha256(), hash.type());
        }
    }
}

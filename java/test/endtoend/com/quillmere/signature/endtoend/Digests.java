package com.quillmere.signature.endtoend;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.HexFormat;

/** The digest text of Hash.hash() and the bytes the stand-in component hashes, computed in Java. */
final class Digests {
    private Digests() {
    }

    /** The text Hash.hash() gives for these digest bytes: each byte in hexadecimal, no leading zero. */
    static String rendered(byte[] digest) {
        StringBuilder text = new StringBuilder();
        for (byte b : digest) {
            text.append(Integer.toHexString(b & 0xff));
        }
        return text.toString();
    }

    /** The rendering of a digest given in ordinary hexadecimal (two digits per byte). */
    static String renderedHex(String hex) {
        return rendered(HexFormat.of().parseHex(hex));
    }

    static byte[] digest(String algorithm, byte[] data) {
        try {
            return MessageDigest.getInstance(algorithm).digest(data);
        } catch (NoSuchAlgorithmException e) {
            throw new AssertionError(e);
        }
    }

    static ByteBuffer littleEndian(int capacity) {
        return ByteBuffer.allocate(capacity).order(ByteOrder.LITTLE_ENDIAN);
    }
}

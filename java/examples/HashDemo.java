import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;

/**
 * Hashes a text (the first argument, "abc" by default) with every digest
 * type the signature library offers, sets a key of each key type, and shows
 * how a failure reaches Java.
 */
public final class HashDemo {
    private HashDemo() {
    }

    /**
     * Runs the demo.
     *
     * @param args the text to hash (optional)
     * @throws Exception if the hash cannot be created or computed
     */
    public static void main(String[] args) throws Exception {
        String text = args.length > 0 ? args[0] : "abc";
        String[] names = {"none", "MD5", "SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512"};
        int[] types = {Hash._none(), Hash._md5(), Hash._sha1(), Hash._sha224(), Hash._sha256(), Hash._sha384(),
            Hash._sha512()};
        System.out.println("Digests of \"" + text + "\":");
        try (Hash hash = new Hash()) {
            hash.add(text);
            for (int i = 0; i < types.length; i++) {
                hash.type(types[i]);
                System.out.printf("  %-8s %s%n", names[i], hash.hash());
            }
        }

        try (Key key = new Key()) {
            key.set(Key._sha256());
            System.out.println("Key set to type " + key.type());
            try {
                key.set(2);
            } catch (Exception e) {
                System.out.println("Key type 2 is refused: " + e.getMessage().replace("\r\n", " / "));
            }
        }

        Hash closed = new Hash();
        closed.close();
        try {
            closed.hash();
        } catch (Exception e) {
            System.out.println("A closed object answers: " + e.getMessage());
        }
    }
}

import com.quillmere.signature.Hash;

/** Hashes the text "abc" with SHA-256 and prints the digest. */
public final class HashDemo {
    private HashDemo() {
    }

    /**
     * Runs the demo.
     *
     * @param args not used
     * @throws Exception if the hash cannot be created or computed
     */
    public static void main(String[] args) throws Exception {
        try (Hash hash = new Hash()) {
            hash.type(Hash._sha256());
            hash.add("abc");
            System.out.println(hash.hash());
        }
    }
}

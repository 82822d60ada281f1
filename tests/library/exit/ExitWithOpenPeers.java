import com.quillmere.signature.Hash;
import com.quillmere.signature.Key;
import java.util.ArrayList;
import java.util.List;

/**
 * Ends a Java process with peers still open, in the way its argument names:
 * "return" (main returns), "exit" (System.exit(3)), or the same two while
 * other threads are calling into the library ("return-busy", "exit-busy").
 */
public final class ExitWithOpenPeers {
    private ExitWithOpenPeers() {
    }

    public static void main(String[] args) throws Exception {
        String mode = args.length > 0 ? args[0] : "return";
        List<AutoCloseable> open = new ArrayList<>();  // never closed
        for (int i = 0; i < 8; i++) {
            Hash hash = new Hash();
            hash.add("open " + i);
            hash.hash();
            Key key = new Key();
            key.set(Key._sha256());
            open.add(hash);
            open.add(key);
        }
        if (mode.endsWith("-busy")) {
            for (int t = 0; t < 4; t++) {
                Thread caller = new Thread(() -> {
                    try {
                        Hash mine = new Hash();
                        byte[] data = new byte[64 << 10];
                        for (;;) {
                            mine.add(data);
                            mine.type();
                        }
                    } catch (Exception e) {
                        // the process is ending
                    }
                });
                caller.setDaemon(true);
                caller.start();
            }
            Thread.sleep(200);  // let them get going
        }
        System.out.println("peers open: " + open.size());
        if (mode.startsWith("exit")) {
            System.exit(3);
        }
    }
}

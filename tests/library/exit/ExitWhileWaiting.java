import com.quillmere.signature.WizCtl;

/**
 * Ends a Java process while a daemon thread waits in WizCtl.processEvents, in the way its
 * argument names: "return" (main returns) or "exit" (System.exit(3)). The wizard is never
 * closed and nothing ends the wait.
 */
public final class ExitWhileWaiting {
    private ExitWhileWaiting() {
    }

    public static void main(String[] args) throws Exception {
        String mode = args.length > 0 ? args[0] : "return";
        WizCtl wizard = new WizCtl();  // never closed
        wizard.setEventHandler((control, id, value) -> true);
        Thread waiter = new Thread(() -> {
            try {
                wizard.processEvents();
                System.out.println("processEvents returned before the end");
            } catch (Exception e) {
                System.out.println("processEvents failed: " + e);
            }
        }, "waiting in processEvents");
        waiter.setDaemon(true);
        waiter.start();
        Thread.sleep(300);  // well into the wait
        System.out.println("waiting: " + waiter.isAlive());
        if (mode.equals("exit")) {
            System.exit(3);
        }
    }
}

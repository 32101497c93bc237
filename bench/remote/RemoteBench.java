import com.zemtra.pkcs11.provider.KryvelProvider;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.Signature;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;
import java.util.concurrent.atomic.AtomicLong;

/**
 * One client of the remote benchmark: RSA 2048 signatures with the token's only key through
 * kryvel's provider, from THREADS threads for SECONDS seconds after a second of warm-up, once START_FILE
 * exists (so that several clients sign at the same time). Prints "signatures N failures F seconds S".
 * With "make" it generates that key on the token instead.
 *
 *   RemoteBench LIBRARY LABEL PINS make
 *   RemoteBench LIBRARY LABEL PINS THREADS SECONDS START_FILE
 */
public final class RemoteBench {
    public static void main(String[] args) throws Exception {
        Properties pins = new Properties();
        try (var in = Files.newBufferedReader(Path.of(args[2]))) {
            pins.load(in);
        }
        char[] pin = pins.getProperty("user-pin").toCharArray();
        KryvelProvider p = new KryvelProvider("--name = bench\nlibrary = " + args[0] + "\ntokenLabel = " + args[1]
                + "\nmaxSessions = 16\ntokenKeys = true\n");
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        ks.load(null, pin);
        if (args[3].equals("make")) {
            KeyPairGenerator g = KeyPairGenerator.getInstance("RSA", p);
            g.initialize(2048);
            g.generateKeyPair(); // a token key: the bench token's only one
            return;
        }
        int threads = Integer.parseInt(args[3]);
        long seconds = Long.parseLong(args[4]);
        Path start = Path.of(args[5]);
        PrivateKey found = null;
        for (String a : java.util.Collections.list(ks.aliases())) {
            if (ks.isKeyEntry(a)) {
                found = (PrivateKey) ks.getKey(a, null);
            }
        }
        PrivateKey key = found;
        byte[] data = "remote benchmark".getBytes(StandardCharsets.UTF_8);
        sign(p, key, data); // the first call opens what it needs
        for (int i = 0; i < 600 && !Files.exists(start); i++) {
            Thread.sleep(50);
        }
        AtomicLong done = new AtomicLong();
        AtomicLong failed = new AtomicLong();
        long warm = System.nanoTime() + 1_000_000_000L;
        long end = warm + seconds * 1_000_000_000L;
        List<Thread> ts = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            Thread th = new Thread(() -> {
                while (System.nanoTime() < end) {
                    try {
                        sign(p, key, data);
                        if (System.nanoTime() > warm) {
                            done.incrementAndGet();
                        }
                    } catch (Exception e) {
                        failed.incrementAndGet();
                    }
                }
            });
            ts.add(th);
            th.start();
        }
        for (Thread th : ts) {
            th.join();
        }
        System.out.println("signatures " + done.get() + " failures " + failed.get() + " seconds " + seconds);
    }

    private static void sign(KryvelProvider p, PrivateKey key, byte[] data) throws Exception {
        Signature s = Signature.getInstance("SHA256withRSA", p);
        s.initSign(key);
        s.update(data);
        s.sign();
    }
}

import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.provider.KryvelProvider;
import java.io.ByteArrayInputStream;
import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.Key;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.SecureRandom;
import java.security.Security;
import java.security.Signature;
import java.security.cert.Certificate;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.MGF1ParameterSpec;
import java.security.spec.PSSParameterSpec;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.Date;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicLong;
import javax.crypto.Cipher;
import javax.crypto.Mac;
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.SecretKeySpec;
import javax.security.auth.x500.X500Principal;

/**
 * The same JCA calls through kryvel's provider and the JDK's PKCS#11 provider, interleaved, medians of the
 * runs. Prints one table: ns per operation (or ms, or operations per second) and the ratio kryvel / JDK.
 */
public final class ProviderBench {
    interface Op {
        void run() throws Exception;
    }

    /** One measured row: what each provider does for it. */
    static final class Row {
        final String name;
        final String unit;
        final Map<String, Op> ops = new LinkedHashMap<>();
        final Map<String, List<Double>> results = new LinkedHashMap<>();
        final boolean throughput;

        Row(String name, String unit, boolean throughput) {
            this.name = name;
            this.unit = unit;
            this.throughput = throughput;
        }
    }

    private static final int THREADS = 8;
    private static boolean quick;

    public static void main(String[] args) throws Exception {
        quick = Arrays.asList(args).contains("--quick");
        int runs = quick ? 3 : 5;
        Properties pins = new Properties();
        try (var in = Files.newBufferedReader(Path.of(System.getProperty("bench.pins")))) {
            pins.load(in);
        }
        char[] pin = pins.getProperty("user-pin").toCharArray();
        String module = "/usr/lib/softhsm/libsofthsm2.so";

        // kryvel's provider first: it initialises the module; the JDK's then shares it
        Provider kryvel = new KryvelProvider("--name = bench\nlibrary = " + module + "\ntokenLabel = bench ops\n");
        Provider kryvel1000 = new KryvelProvider("--name = bench1000\nlibrary = " + module
                + "\ntokenLabel = bench 1000\n");
        long opsSlot = slotOf(module, "bench ops");
        long bigSlot = slotOf(module, "bench 1000");
        Provider jdk = jdkProvider("benchjdk", module, opsSlot);
        Provider jdk1000 = jdkProvider("benchjdk1000", module, bigSlot);
        Map<String, Provider> providers = new LinkedHashMap<>();
        providers.put("kryvel", kryvel);
        providers.put("jdk", jdk);
        for (Provider p : providers.values()) {
            KeyStore.getInstance("PKCS11", p).load(null, pin);
        }
        KeyStore.getInstance("PKCS11", kryvel1000).load(null, pin);
        ensureThousand(kryvel1000);

        byte[] kib = new byte[1024];
        byte[] mib = new byte[1 << 20];
        new SecureRandom().nextBytes(kib);
        new SecureRandom().nextBytes(mib);
        SecretKeySpec aes = new SecretKeySpec(new byte[16], "AES");
        SecretKeySpec hmac = new SecretKeySpec(new byte[32], "HmacSHA256");
        PSSParameterSpec pss = new PSSParameterSpec("SHA-256", "MGF1", MGF1ParameterSpec.SHA256, 32, 1);

        List<Row> rows = new ArrayList<>();
        Row rsa = new Row("SHA256withRSA sign (2048)", "us/op", false);
        Row pssRow = new Row("RSASSA-PSS sign (2048, SHA-256)", "us/op", false);
        Row ecdsa = new Row("SHA256withECDSA sign (P-256)", "us/op", false);
        Row gcm1k = new Row("AES/GCM encrypt 1 KiB", "us/op", false);
        Row gcm1m = new Row("AES/GCM encrypt 1 MiB", "us/op", false);
        Row sha = new Row("SHA-256 of 1 KiB", "us/op", false);
        Row mac = new Row("HmacSHA256 of 1 KiB", "us/op", false);
        Row rnd = new Row("SecureRandom 32 bytes", "us/op", false);
        Row threads = new Row(THREADS + " threads SHA256withRSA", "sig/s", true);
        rows.addAll(List.of(rsa, pssRow, ecdsa, gcm1k, gcm1m, sha, mac, rnd, threads));
        for (Map.Entry<String, Provider> e : providers.entrySet()) {
            String who = e.getKey();
            Provider p = e.getValue();
            KeyPairGenerator rg = KeyPairGenerator.getInstance("RSA", p);
            rg.initialize(2048);
            KeyPair rsaPair = rg.generateKeyPair();
            KeyPairGenerator eg = KeyPairGenerator.getInstance("EC", p);
            eg.initialize(new ECGenParameterSpec("secp256r1"));
            KeyPair ecPair = eg.generateKeyPair();
            rsa.ops.put(who, () -> sign(p, "SHA256withRSA", null, rsaPair.getPrivate(), kib, 32));
            if (p.getService("Signature", "RSASSA-PSS") != null) {
                pssRow.ops.put(who, () -> sign(p, "RSASSA-PSS", pss, rsaPair.getPrivate(), kib, 32));
            }
            ecdsa.ops.put(who, () -> sign(p, "SHA256withECDSA", null, ecPair.getPrivate(), kib, 32));
            if (p.getService("Cipher", "AES/GCM/NoPadding") != null) {
                int[] counter = {0};
                gcm1k.ops.put(who, () -> gcm(p, aes, kib, counter));
                gcm1m.ops.put(who, () -> gcm(p, aes, mib, counter));
            }
            sha.ops.put(who, () -> MessageDigest.getInstance("SHA-256", p).digest(kib));
            mac.ops.put(who, () -> {
                Mac m = Mac.getInstance("HmacSHA256", p);
                m.init(hmac);
                m.doFinal(kib);
            });
            SecureRandom sr = SecureRandom.getInstance("PKCS11", p);
            byte[] out = new byte[32];
            rnd.ops.put(who, () -> sr.nextBytes(out));
            threads.ops.put(who, () -> sign(p, "SHA256withRSA", null, rsaPair.getPrivate(), kib, 32));
        }
        // NSS's software token, a PKCS#11 3.0 module: AES/GCM by one message-based call a message, beside the
        // classic init and calls of every message (messageCalls = false); the JDK's provider on the same token
        Row nssMessages = new Row("AES/GCM 1 KiB on NSS, message-based", "us/op", false);
        Row nssInits = new Row("AES/GCM 1 KiB on NSS, per-message init", "us/op", false);
        if (Files.exists(Path.of(NSS))) {
            String nss = "library = " + NSS + "\nnssArgs = \"" + NSS_NO_DB + "\"\nslotListIndex = 0\n";
            Provider kryvelNss = new KryvelProvider("--name = benchnss\n" + nss);
            Provider kryvelNssInits = new KryvelProvider("--name = benchnssinits\n" + nss + "messageCalls = false\n");
            Provider jdkNss = jdkConfigured("benchjdknss", nss);
            int[] messages = {0};
            int[] inits = {0};
            int[] jdkCounter = {0};
            nssMessages.ops.put("kryvel", () -> gcm(kryvelNss, aes, kib, messages));
            nssMessages.ops.put("jdk", () -> gcm(jdkNss, aes, kib, jdkCounter));
            nssInits.ops.put("kryvel", () -> gcm(kryvelNssInits, aes, kib, inits));
            nssInits.ops.put("jdk", () -> gcm(jdkNss, aes, kib, jdkCounter));
            rows.add(nssMessages);
            rows.add(nssInits);
        }
        Row store = new Row("KeyStore load + getKey/getCertificate x1000", "ms", false);
        store.ops.put("kryvel", () -> readAll(kryvel1000, pin));
        store.ops.put("jdk", () -> readAll(jdk1000, pin));
        rows.add(store);

        for (int run = 0; run < runs; run++) {
            for (Row r : rows) {
                // the two providers take turns at going first, so neither gains from the order
                List<Map.Entry<String, Op>> order = new ArrayList<>(r.ops.entrySet());
                if (run % 2 == 1) {
                    Collections.reverse(order);
                }
                for (Map.Entry<String, Op> e : order) {
                    double v;
                    if (r.throughput) {
                        v = throughput(e.getValue(), quick ? 1000 : 6000);
                    } else if (r == store) {
                        long t0 = System.nanoTime();
                        e.getValue().run();
                        v = (System.nanoTime() - t0) / 1e6;
                    } else {
                        v = perOp(e.getValue(), r == gcm1m ? 20 : 200) / 1000.0;
                    }
                    r.results.computeIfAbsent(e.getKey(), k -> new ArrayList<>()).add(v);
                }
            }
            System.err.println("run " + (run + 1) + " of " + runs + " done");
        }
        System.out.printf("%-44s %8s %14s %14s %10s%n", "operation", "unit", "kryvel", "JDK provider", "ratio");
        for (Row r : rows) {
            Double k = median(r.results.get("kryvel"));
            Double j = median(r.results.get("jdk"));
            String ratio = k == null || j == null ? "n/a" : String.format("%.3f", k / j);
            System.out.printf("%-44s %8s %14s %14s %10s%n", r.name, r.unit, fmt(k), fmt(j), ratio);
        }
        System.out.println("ratio: kryvel / JDK provider (time: lower is better for kryvel; sig/s: higher); "
                + runs + " interleaved runs, medians");
        Double viaMessages = median(nssMessages.results.get("kryvel"));
        Double viaInits = median(nssInits.results.get("kryvel"));
        if (viaMessages != null && viaInits != null) {
            System.out.printf("NSS AES/GCM 1 KiB: message-based %s us, per-message init %s us: %.2fx%n",
                    fmt(viaMessages), fmt(viaInits), viaInits / viaMessages);
        }
    }

    private static String fmt(Double d) {
        return d == null ? "n/a" : String.format("%.1f", d);
    }

    private static Double median(List<Double> l) {
        if (l == null || l.isEmpty()) {
            return null;
        }
        List<Double> s = new ArrayList<>(l);
        Collections.sort(s);
        return s.get(s.size() / 2);
    }

    private static long slotOf(String module, String label) throws Exception {
        NativePKCS11 m = new NativePKCS11(module);
        m.libInitialize();
        try {
            for (PKCS11Slot s : m.getSlotList(true)) {
                if (label.equals(s.getTokenInfo().getLabel())) {
                    return s.getSlotID();
                }
            }
        } finally {
            m.libFinalize();
        }
        throw new IllegalStateException("no token " + label);
    }

    static final String NSS = "/usr/lib/x86_64-linux-gnu/libsoftokn3.so";
    static final String NSS_NO_DB =
            "configdir='' certPrefix='' keyPrefix='' secmod='' flags=readOnly,noCertDB,noModDB,forceOpen,optimizeSpace";

    /** The JDK's provider with a configuration of its own syntax. */
    private static Provider jdkConfigured(String name, String lines) throws Exception {
        Path cfg = Files.createTempFile("jdkp11", ".cfg");
        Files.writeString(cfg, "name = " + name + "\n" + lines);
        Provider p = Security.getProvider("SunPKCS11").configure(cfg.toString());
        Files.delete(cfg);
        return p;
    }

    private static Provider jdkProvider(String name, String module, long slot) throws Exception {
        Path cfg = Files.createTempFile("jdkp11", ".cfg");
        Files.writeString(cfg, "name = " + name + "\nlibrary = " + module + "\nslot = " + slot + "\n");
        Provider p = Security.getProvider("SunPKCS11").configure(cfg.toString());
        Files.delete(cfg);
        return p;
    }

    static void sign(Provider p, String alg, PSSParameterSpec paramSpec, PrivateKey k, byte[] data, int len)
            throws Exception {
        Signature s = Signature.getInstance(alg, p);
        if (paramSpec != null) {
            s.setParameter(paramSpec);
        }
        s.initSign(k);
        s.update(data, 0, len);
        s.sign();
    }

    static void gcm(Provider p, SecretKeySpec k, byte[] data, int[] counter) throws Exception {
        byte[] iv = new byte[12];
        int c = ++counter[0];
        iv[8] = (byte) (c >> 24);
        iv[9] = (byte) (c >> 16);
        iv[10] = (byte) (c >> 8);
        iv[11] = (byte) c;
        Cipher cipher = Cipher.getInstance("AES/GCM/NoPadding", p);
        cipher.init(Cipher.ENCRYPT_MODE, k, new GCMParameterSpec(128, iv));
        cipher.doFinal(data);
    }

    /** Nanoseconds per operation over a timed batch, after a warm-up batch. */
    static double perOp(Op op, int n) throws Exception {
        if (quick) {
            n = Math.max(5, n / 4);
        }
        for (int i = 0; i < n / 4 + 1; i++) {
            op.run();
        }
        long t0 = System.nanoTime();
        for (int i = 0; i < n; i++) {
            op.run();
        }
        return (System.nanoTime() - t0) / (double) n;
    }

    /** Operations per second with THREADS threads doing n operations in all. */
    static double throughput(Op op, int n) throws Exception {
        for (int i = 0; i < 20; i++) {
            op.run();
        }
        AtomicLong left = new AtomicLong(n);
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> ts = new ArrayList<>();
        Exception[] failure = {null};
        for (int t = 0; t < THREADS; t++) {
            Thread th = new Thread(() -> {
                try {
                    start.await();
                    while (left.decrementAndGet() >= 0) {
                        op.run();
                    }
                } catch (Exception e) {
                    failure[0] = e;
                }
            });
            th.start();
            ts.add(th);
        }
        long t0 = System.nanoTime();
        start.countDown();
        for (Thread th : ts) {
            th.join();
        }
        if (failure[0] != null) {
            throw failure[0];
        }
        return n / ((System.nanoTime() - t0) / 1e9);
    }

    static void readAll(Provider p, char[] pin) throws Exception {
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        ks.load(null, pin);
        int n = 0;
        for (String a : Collections.list(ks.aliases())) {
            Key k = ks.getKey(a, null);
            Certificate c = ks.getCertificate(a);
            if (k != null && c != null) {
                n++;
            }
        }
        if (n < 1000) {
            throw new IllegalStateException(p.getName() + " read only " + n + " entries");
        }
    }

    /** Writes 1,000 EC key pairs with self-signed certificates once; a stamp file says it is done. */
    static void ensureThousand(Provider p) throws Exception {
        Path stamp = Path.of(System.getProperty("bench.stamp"));
        if (Files.exists(stamp)) {
            return;
        }
        System.err.println("writing 1,000 key pairs and certificates to the token \"bench 1000\" (once)");
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        ks.load(null, null);
        KeyPairGenerator g = KeyPairGenerator.getInstance("EC", "SunEC");
        g.initialize(new ECGenParameterSpec("secp256r1"));
        for (int i = ks.size(); i < 1000; i++) {
            KeyPair pair = g.generateKeyPair();
            ks.setKeyEntry("entry-" + i, pair.getPrivate(), null, new Certificate[] {selfSigned(pair, "CN=entry " + i)});
        }
        Files.writeString(stamp, "1000\n");
    }

    // A minimal self-signed certificate in DER (the JDK's certificate builders are internal).
    static X509Certificate selfSigned(KeyPair pair, String dn) throws Exception {
        byte[] name = new X500Principal(dn).getEncoded();
        byte[] algId = hex("300a06082a8648ce3d040302");
        long now = System.currentTimeMillis();
        byte[] validity = tlv(0x30, cat(time(new Date(now - 86_400_000L)), time(new Date(now + 3650L * 86_400_000L))));
        byte[] tbs = tlv(0x30, cat(tlv(0xa0, tlv(0x02, new byte[] {2})), tlv(0x02, BigInteger.valueOf(now).toByteArray()),
                algId, name, validity, name, pair.getPublic().getEncoded()));
        Signature s = Signature.getInstance("SHA256withECDSA", "SunEC");
        s.initSign(pair.getPrivate());
        s.update(tbs);
        byte[] sig = s.sign();
        byte[] bits = new byte[sig.length + 1];
        System.arraycopy(sig, 0, bits, 1, sig.length);
        return (X509Certificate) CertificateFactory.getInstance("X.509").generateCertificate(
                new ByteArrayInputStream(tlv(0x30, cat(tbs, algId, tlv(0x03, bits)))));
    }

    static byte[] time(Date d) {
        java.text.SimpleDateFormat f = new java.text.SimpleDateFormat("yyMMddHHmmss'Z'");
        f.setTimeZone(java.util.TimeZone.getTimeZone("UTC"));
        return tlv(0x17, f.format(d).getBytes(java.nio.charset.StandardCharsets.US_ASCII));
    }

    static byte[] tlv(int tag, byte[] c) {
        int n = c.length;
        byte[] head = n < 0x80 ? new byte[] {(byte) tag, (byte) n}
                : n < 0x100 ? new byte[] {(byte) tag, (byte) 0x81, (byte) n}
                : new byte[] {(byte) tag, (byte) 0x82, (byte) (n >> 8), (byte) n};
        return cat(head, c);
    }

    static byte[] cat(byte[]... parts) {
        int n = 0;
        for (byte[] p : parts) {
            n += p.length;
        }
        byte[] out = new byte[n];
        int o = 0;
        for (byte[] p : parts) {
            System.arraycopy(p, 0, out, o, p.length);
            o += p.length;
        }
        return out;
    }

    static byte[] hex(String s) {
        byte[] b = new byte[s.length() / 2];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
        }
        return b;
    }
}

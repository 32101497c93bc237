package com.zemtra.pkcs11.demo;

import com.zemtra.pkcs11.provider.KryvelProvider;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.Collections;

/**
 * Demonstration step for the JCA provider: the demo token as a provider of its own, its KeyStore, and a
 * signature made with a key on the token through {@code Signature}, checked by the JDK's own EC provider.
 */
final class DemoJca {
    private static final byte[] MESSAGE = "Kryvel signs through the JCA".getBytes(StandardCharsets.UTF_8);

    private DemoJca() {
    }

    static void run(String modulePath, String userPin, PrintStream out) throws Exception {
        KryvelProvider p = new KryvelProvider("--name = demo\nlibrary = " + modulePath + "\ntokenLabel = "
                + Demo.DEMO_LABEL + "\n");
        out.println("provider     " + p.getName() + ", " + p.getServices().size() + " services");
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        char[] pin = userPin.toCharArray();
        ks.load(null, pin);
        java.util.Arrays.fill(pin, '\0');
        out.println("KeyStore     " + ks.size() + " entries: " + Collections.list(ks.aliases()));
        KeyPairGenerator g = KeyPairGenerator.getInstance("EC", p);
        g.initialize(new ECGenParameterSpec("secp256r1"));
        KeyPair pair = g.generateKeyPair();
        out.println("key pair     " + pair.getPrivate());
        Signature s = Signature.getInstance("SHA256withECDSA", p);
        s.initSign(pair.getPrivate());
        s.update(MESSAGE);
        byte[] sig = s.sign();
        out.println("signature    SHA256withECDSA, " + sig.length + " bytes (DER)");
        Signature v = Signature.getInstance("SHA256withECDSA", "SunEC");
        v.initVerify(pair.getPublic());
        v.update(MESSAGE);
        boolean ok = v.verify(sig);
        out.println("JDK verify   " + (ok ? "valid" : "INVALID"));
        if (!ok) {
            throw new IllegalStateException("the JDK does not verify the token's signature");
        }
    }
}

package com.zemtra.pkcs11.demo;

import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.provider.KryvelProvider;
import java.io.File;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HexFormat;
import javax.crypto.Cipher;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/**
 * Demonstration step for a PKCS#11 3.0 module: NSS's software token without a database, the interface the
 * library takes from it, and a ChaCha20-Poly1305 encryption through the JCA provider (the message-based
 * calls), which the JDK's own provider decrypts. Skipped where NSS is not installed.
 */
final class DemoNss {
    static final String MODULE = "/usr/lib/x86_64-linux-gnu/libsoftokn3.so";
    private static final String NO_DB =
            "configdir='' certPrefix='' keyPrefix='' secmod='' flags=readOnly,noCertDB,noModDB,forceOpen,optimizeSpace";
    private static final byte[] MESSAGE = "Kryvel seals through NSS".getBytes(StandardCharsets.UTF_8);

    private DemoNss() {
    }

    static void run(PrintStream out) throws Exception {
        if (!new File(MODULE).exists()) {
            out.println("(NSS's software token " + MODULE + " is not installed, Debian package libnss3: skipped)");
            return;
        }
        KryvelProvider p = new KryvelProvider("--name = nss\nlibrary = " + MODULE + "\nnssArgs = \"" + NO_DB
                + "\"\nslotListIndex = 0\n");
        try (NativePKCS11 module = new NativePKCS11(MODULE)) {
            out.println("interface    " + module.getInterfaceVersion() + " (\"PKCS 11\", C_GetInterface)");
        }
        byte[] key = new byte[32];
        byte[] nonce = new byte[12];
        new java.security.SecureRandom().nextBytes(key);
        new java.security.SecureRandom().nextBytes(nonce);
        SecretKeySpec spec = new SecretKeySpec(key, "ChaCha20");
        Cipher c = Cipher.getInstance("ChaCha20-Poly1305", p);
        c.init(Cipher.ENCRYPT_MODE, spec, new IvParameterSpec(nonce));
        c.updateAAD("header".getBytes(StandardCharsets.UTF_8));
        byte[] sealed = c.doFinal(MESSAGE);
        out.println("ChaCha20     ChaCha20-Poly1305 on " + p.getName() + ": " + sealed.length + " bytes, tag "
                + HexFormat.of().formatHex(Arrays.copyOfRange(sealed, sealed.length - 16, sealed.length)));
        Cipher jdk = Cipher.getInstance("ChaCha20-Poly1305", "SunJCE");
        jdk.init(Cipher.DECRYPT_MODE, spec, new IvParameterSpec(nonce));
        jdk.updateAAD("header".getBytes(StandardCharsets.UTF_8));
        boolean ok = Arrays.equals(MESSAGE, jdk.doFinal(sealed));
        out.println("JDK decrypt  " + (ok ? "matches" : "DIFFERS"));
        if (!ok) {
            throw new IllegalStateException("the JDK does not decrypt NSS's ciphertext to the message");
        }
    }
}

package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.file.Files;
import java.nio.file.Path;
import java.security.Provider;
import java.security.Security;
import java.util.Map;
import java.util.TreeMap;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;

/**
 * A user moving from the JDK's PKCS#11 provider finds every name it answers to on the same token here, as
 * {@code Provider.getService} finds it (aliases and OIDs included), unless it is left out below with the
 * reason. A name found here that the list still leaves out fails too, so the list stays true.
 */
class JdkServicesTest {
    /**
     * "Type name" of a service or an alias of the JDK's provider left out, and why; a service left out takes
     * its aliases with it.
     */
    static final Map<String, String> LEFT_OUT = new TreeMap<>();

    static {
        leave("the JDK's provider names an alias after its configured name; the key store here is PKCS11 "
                + "whatever the name", "KeyStore PKCS11-jdk");
        leave("SoftHSM2 2.6.1 lists CKM_DES_KEY_GEN, CKM_DES_ECB and CKM_DES_CBC(_PAD) but answers "
                + "CKR_MECHANISM_INVALID for a DES key (its OpenSSL has no single DES), and the JDK's provider fails "
                + "on them too (\"Could not create key\"): single DES could not be checked, and is broken anyway",
                "Cipher DES/CBC/NoPadding", "Cipher DES/CBC/PKCS5Padding", "Cipher DES/ECB/NoPadding",
                "Cipher DES/ECB/PKCS5Padding", "KeyGenerator DES", "SecretKeyFactory DES");
    }

    private static void leave(String reason, String... names) {
        for (String n : names) {
            LEFT_OUT.put(n, reason);
        }
    }

    /** Every name of every service: "Type name" to the service's own algorithm. */
    static Map<String, String> names(Provider p) {
        Map<String, String> names = new TreeMap<>();
        for (Provider.Service s : p.getServices()) {
            names.put(s.getType() + " " + s.getAlgorithm(), s.getAlgorithm());
        }
        for (Map.Entry<Object, Object> e : p.entrySet()) {
            String k = (String) e.getKey();
            if (k.startsWith("Alg.Alias.")) {
                String rest = k.substring("Alg.Alias.".length());
                int dot = rest.indexOf('.');
                names.put(rest.substring(0, dot) + " " + rest.substring(dot + 1), (String) e.getValue());
            }
        }
        return names;
    }

    @Test
    void everyNameOfTheJdksProviderIsFoundHereOrLeftOutWithItsReason() throws Exception {
        // the JDK's provider first: it initialises the module, as it does when it runs beside this one
        Path cfg = Files.createTempFile("jdkp11", ".cfg");
        Files.writeString(cfg, "name = jdk\nlibrary = " + JcaToken.MODULE + "\n");
        Provider jdk = Security.getProvider("SunPKCS11").configure(cfg.toString());
        KryvelProvider ours = JcaToken.provider("ours");

        Map<String, String> theirs = names(jdk);
        TreeSet<String> missing = new TreeSet<>();
        TreeSet<String> foundThoughLeftOut = new TreeSet<>();
        for (String name : theirs.keySet()) {
            String[] w = name.split(" ", 2);
            boolean here = ours.getService(w[0], w[1]) != null;
            boolean leftOut = LEFT_OUT.containsKey(name) || LEFT_OUT.containsKey(w[0] + " " + theirs.get(name));
            if (!here && !leftOut) {
                missing.add(name);
            } else if (here && LEFT_OUT.containsKey(name)) {
                foundThoughLeftOut.add(name);
            }
        }
        TreeSet<String> notTheirs = new TreeSet<>(LEFT_OUT.keySet());
        notTheirs.removeAll(theirs.keySet());
        assertEquals("missing [], found though left out [], not the JDK's []", "missing " + missing
                + ", found though left out " + foundThoughLeftOut + ", not the JDK's " + notTheirs);
        ours.token().close();
    }
}

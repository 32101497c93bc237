package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.Provider;
import java.security.Security;
import java.security.Signature;
import org.junit.jupiter.api.Test;

/** A module another user of the process initialised first (here the JDK's own PKCS#11 provider). */
class SharedModuleTest {
    @Test
    void theProviderGoesOnAndNeverFinalisesIt() throws Exception {
        Path cfg = Files.createTempFile("jdkp11", ".cfg");
        Files.writeString(cfg, "name = first\nlibrary = " + JcaToken.MODULE + "\n");
        Provider jdk = Security.getProvider("SunPKCS11").configure(cfg.toString());
        KeyStore jks = KeyStore.getInstance("PKCS11", jdk);
        jks.load(null, JcaToken.userPin());

        KryvelProvider ours = JcaToken.provider("second");
        assertFalse(ours.token().initialisedHere, "the module was initialised by the JDK's provider");
        KeyPair pair = KeyPairGenerator.getInstance("EC", ours).generateKeyPair();
        Signature s = Signature.getInstance("SHA256withECDSA", ours);
        s.initSign(pair.getPrivate());
        s.update(new byte[4]);
        byte[] sig = s.sign();
        Signature v = Signature.getInstance("SHA256withECDSA", "SunEC");
        v.initVerify(pair.getPublic());
        v.update(new byte[4]);
        assertTrue(v.verify(sig));
        ours.token().close();
        // the JDK's provider still works: the module was not finalised under it
        jks.load(null, null);
        Signature js = Signature.getInstance("SHA256withRSA", jdk);
        KeyPair jp = KeyPairGenerator.getInstance("RSA", jdk).generateKeyPair();
        js.initSign(jp.getPrivate());
        js.update(new byte[4]);
        js.sign();
    }
}

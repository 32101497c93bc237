package com.zemtra.pkcs11.provider;

import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.spec.MGF1ParameterSpec;
import javax.crypto.Cipher;
import javax.crypto.spec.OAEPParameterSpec;
import javax.crypto.spec.PSource;
import javax.crypto.spec.SecretKeySpec;

/**
 * Steps of the provider against the scripted fake module, for what SoftHSM2 cannot show; the native test
 * scripts the fake between the steps and reads what the module was given. Each returns "ok" or the class
 * and message of what it threw.
 */
public final class FakeScenarios {
    private static KryvelProvider provider;
    private static KryvelProvider other;

    private FakeScenarios() {
    }

    private static String outcome(Step s) {
        try {
            s.run();
            return "ok";
        } catch (Exception e) {
            return e.getClass().getSimpleName() + ": " + e.getMessage();
        }
    }

    private interface Step {
        void run() throws Exception;
    }

    /**
     * Loads the native library for the Java classes' own native calls: the test binary holds it, but the
     * JVM finds native methods only in libraries loaded through it.
     */
    public static String loadLibrary(String path) {
        return outcome(() -> System.load(path));
    }

    /** Configures the provider on the module, the extra lines added to the configuration. */
    public static String configure(String module, String extra) {
        return outcome(() -> provider = new KryvelProvider("--name = fake\nlibrary = " + module + "\n" + extra));
    }

    /** A second provider on the module, for what providers sharing a module do. */
    public static String configureOther(String module, String extra) {
        return outcome(() -> other = new KryvelProvider("--name = other\nlibrary = " + module + "\n" + extra));
    }

    public static String digestOther() {
        return outcome(() -> MessageDigest.getInstance("SHA-1", other).digest(new byte[] {1, 2, 3}));
    }

    public static String closeOther() {
        return outcome(() -> other.token().close());
    }

    /** "here" when the provider initialised the module, "shared" when another user of the process had. */
    public static String initialisedBy() {
        return provider.token().initialisedHere ? "here" : "shared";
    }

    public static String close() {
        return outcome(() -> provider.token().close());
    }

    /** Loads the provider's KeyStore with a PIN. */
    public static String loadKeyStore(String pin) {
        return outcome(() -> java.security.KeyStore.getInstance("PKCS11", provider).load(null, pin.toCharArray()));
    }

    public static String digest() {
        return outcome(() -> MessageDigest.getInstance("SHA-1", provider).digest(new byte[] {1, 2, 3}));
    }

    /** RSA-OAEP encryption with SHA-256, MGF1-SHA-256 and a label, under a JDK public key. */
    public static String oaepSha256WithLabel() {
        return outcome(() -> {
            KeyPairGenerator g = KeyPairGenerator.getInstance("RSA", "SunRsaSign");
            g.initialize(1024);
            KeyPair pair = g.generateKeyPair();
            Cipher c = Cipher.getInstance("RSA/ECB/OAEPPadding", provider);
            c.init(Cipher.ENCRYPT_MODE, pair.getPublic(), new OAEPParameterSpec("SHA-256", "MGF1",
                    MGF1ParameterSpec.SHA256, new PSource.PSpecified(new byte[] {'l', 'a', 'b'})));
            c.doFinal(new byte[10]);
        });
    }

    /** Starts the provider's soak (FakeSoak) on the module with that many threads and maxSessions. */
    public static String soakStart(String module, String threads, String maxSessions) {
        return outcome(() -> FakeSoak.start(module, Integer.parseInt(threads), Integer.parseInt(maxSessions)));
    }

    /** Ends the soak after that many seconds: its table on the standard output, "ok" when it passed. */
    public static String soakStop(String seconds) {
        return outcome(() -> {
            if (!FakeSoak.stop(Integer.parseInt(seconds))) {
                throw new IllegalStateException("the soak failed (its table above)");
            }
        });
    }

    /** How many sessions the soak's pool counts as open. */
    public static String soakPoolOpen() {
        return Integer.toString(FakeSoak.poolOpen());
    }

    /** Closes the soak's provider. */
    public static String soakClose() {
        return outcome(FakeSoak::close);
    }

    /** How many of the provider's sessions are taken out of its pool. */
    public static String sessionsInUse() {
        return Integer.toString(provider.token().pool.inUse());
    }

    /**
     * Inits one service with a key of another provider (imported as a session object) and nothing more:
     * "ok", or the exception's class followed by its causes', as "A<-B<-C".
     */
    public static String initOnly(String service) {
        try {
            switch (service) {
            case "verify": {
                KeyPairGenerator g = KeyPairGenerator.getInstance("RSA", "SunRsaSign");
                g.initialize(1024);
                java.security.Signature.getInstance("SHA256withRSA", provider).initVerify(g.generateKeyPair().getPublic());
                break;
            }
            case "mac":
                javax.crypto.Mac.getInstance("HmacSHA256", provider).init(new SecretKeySpec(new byte[32], "HmacSHA256"));
                break;
            case "cipher":
                Cipher.getInstance("AES/CBC/NoPadding", provider).init(Cipher.ENCRYPT_MODE,
                        new SecretKeySpec(new byte[16], "AES"), new javax.crypto.spec.IvParameterSpec(new byte[16]));
                break;
            default:
                return "no service " + service;
            }
            return "ok";
        } catch (Exception e) {
            StringBuilder chain = new StringBuilder();
            for (Throwable t = e; t != null; t = t.getCause()) {
                chain.append(chain.length() == 0 ? "" : "<-").append(t.getClass().getSimpleName());
            }
            return chain.toString();
        }
    }

    /** AES/KW in encryption mode (not wrapping). */
    public static String keyWrapEncryption() {
        return outcome(() -> {
            Cipher c = Cipher.getInstance("AES/KW/NoPadding", provider);
            c.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(new byte[16], "AES"));
            c.doFinal(new byte[16]);
        });
    }

    /** RSA-OAEP encryption under the name that gives SHA-256 and leaves MGF1 at SHA-1. */
    public static String oaepSha256ByName() {
        return outcome(() -> {
            KeyPairGenerator g = KeyPairGenerator.getInstance("RSA", "SunRsaSign");
            g.initialize(1024);
            Cipher c = Cipher.getInstance("RSA/ECB/OAEPWithSHA-256AndMGF1Padding", provider);
            c.init(Cipher.ENCRYPT_MODE, g.generateKeyPair().getPublic());
            c.doFinal(new byte[10]);
        });
    }

    /** A key generated on the token: AES, HmacSHA256, RSA, EC (P-256) or Ed25519. */
    public static String generate(String kind) {
        return outcome(() -> {
            switch (kind) {
            case "AES":
            case "HmacSHA256":
                javax.crypto.KeyGenerator.getInstance(kind, provider).generateKey();
                break;
            case "EC": {
                KeyPairGenerator g = KeyPairGenerator.getInstance(kind, provider);
                g.initialize(new java.security.spec.ECGenParameterSpec("secp256r1"));
                g.generateKeyPair();
                break;
            }
            default:
                KeyPairGenerator.getInstance(kind, provider).generateKeyPair();
            }
        });
    }

    /**
     * A JDK private key of the kind ("EC", "Ed25519") through the provider's KeyFactory, from its encoding and
     * translated: "token" or "jdk" for each, as the key it gave is the token's or the JDK's.
     */
    public static String privateFromFactory(String kind) {
        try {
            java.security.PrivateKey jdk = KeyPairGenerator.getInstance(kind, "SunEC").generateKeyPair().getPrivate();
            java.security.KeyFactory kf = java.security.KeyFactory.getInstance(kind, provider);
            java.security.Key decoded = kf.generatePrivate(new java.security.spec.PKCS8EncodedKeySpec(jdk.getEncoded()));
            java.security.Key translated = kf.translateKey(jdk);
            return (decoded instanceof P11Key ? "token" : "jdk") + "," + (translated instanceof P11Key ? "token" : "jdk");
        } catch (Exception e) {
            return e.getClass().getSimpleName() + ": " + e.getMessage();
        }
    }

    /** ECDH of a P-256 key generated on the token with a JDK public key: the secret in hex. */
    public static String ecdh() {
        try {
            KeyPairGenerator g = KeyPairGenerator.getInstance("EC", provider);
            g.initialize(new java.security.spec.ECGenParameterSpec("secp256r1"));
            KeyPair ours = g.generateKeyPair();
            KeyPairGenerator j = KeyPairGenerator.getInstance("EC", "SunEC");
            j.initialize(new java.security.spec.ECGenParameterSpec("secp256r1"));
            javax.crypto.KeyAgreement a = javax.crypto.KeyAgreement.getInstance("ECDH", provider);
            a.init(ours.getPrivate());
            a.doPhase(j.generateKeyPair().getPublic(), true);
            return java.util.HexFormat.of().formatHex(a.generateSecret());
        } catch (Exception e) {
            return e.getClass().getSimpleName() + ": " + e.getMessage();
        }
    }

    /** HmacSHA256 initialised with an imported key of that many bytes. */
    public static String macWithKeyOf(String bytes) {
        return outcome(() -> javax.crypto.Mac.getInstance("HmacSHA256", provider)
                .init(new SecretKeySpec(new byte[Integer.parseInt(bytes)], "HmacSHA256")));
    }

    /** The token's generator: seeded with {1, 2, 3}, then drawn from. */
    public static String seedAndDraw() {
        return outcome(() -> {
            java.security.SecureRandom r = java.security.SecureRandom.getInstance("PKCS11", provider);
            r.setSeed(new byte[] {1, 2, 3});
            r.nextBytes(new byte[64]);
        });
    }

    /** SHA256withECDSA verification of five bytes under a JDK P-256 key: "true", "false" or what it threw. */
    public static String ecdsaVerify() {
        try {
            KeyPairGenerator g = KeyPairGenerator.getInstance("EC", "SunEC");
            g.initialize(new java.security.spec.ECGenParameterSpec("secp256r1"));
            java.security.Signature v = java.security.Signature.getInstance("SHA256withECDSA", provider);
            v.initVerify(g.generateKeyPair().getPublic());
            v.update(new byte[5]);
            return Boolean.toString(v.verify(new byte[] {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01}));
        } catch (Exception e) {
            return e.getClass().getSimpleName() + ": " + e.getMessage();
        }
    }

    /** A SHA-1 digest long enough to go to the token in parts. */
    public static String longDigest() {
        return outcome(() -> {
            MessageDigest d = MessageDigest.getInstance("SHA-1", provider);
            d.update(new byte[200_000]);
            d.digest();
        });
    }

    /**
     * The key store on the module: a certificate written as trusted, under the alias "ca". "ok" and whether
     * the store holds it as a certificate entry, or what was thrown.
     */
    public static String trustCertificate() {
        return outcome(() -> {
            java.security.KeyStore ks = java.security.KeyStore.getInstance("PKCS11", provider);
            ks.load(null, null);
            KeyPairGenerator g = KeyPairGenerator.getInstance("EC", "SunEC");
            ks.setCertificateEntry("ca", Certs.selfSigned(g.generateKeyPair(), "CN=ca", "SHA256withECDSA"));
            if (!ks.isCertificateEntry("ca")) {
                throw new IllegalStateException("no certificate entry");
            }
        });
    }

    /** The aliases of the key store loaded without a PIN, sorted, comma-separated. */
    public static String aliases() {
        try {
            java.security.KeyStore ks = java.security.KeyStore.getInstance("PKCS11", provider);
            ks.load(null, null);
            java.util.List<String> list = java.util.Collections.list(ks.aliases());
            java.util.Collections.sort(list);
            return String.join(",", list);
        } catch (Exception e) {
            return e.getClass().getSimpleName() + ": " + e.getMessage();
        }
    }

    /**
     * Each kind of write to the key store loaded without a PIN, on the entry "ca": a certificate entry, a key
     * entry, a deletion; their outcomes, one a line.
     */
    public static String keyStoreWrites() {
        java.util.List<String> out = new java.util.ArrayList<>();
        try {
            java.security.KeyStore ks = java.security.KeyStore.getInstance("PKCS11", provider);
            ks.load(null, null);
            KeyPair pair = KeyPairGenerator.getInstance("EC", "SunEC").generateKeyPair();
            java.security.cert.X509Certificate cert = Certs.selfSigned(pair, "CN=ca", "SHA256withECDSA");
            out.add(outcome(() -> ks.setCertificateEntry("ca", cert)));
            out.add(outcome(() -> ks.setKeyEntry("ca", pair.getPrivate(), null,
                    new java.security.cert.Certificate[] {cert})));
            out.add(outcome(() -> ks.setKeyEntry("ca", new SecretKeySpec(new byte[16], "AES"), null, null)));
            out.add(outcome(() -> ks.deleteEntry("ca")));
        } catch (Exception e) {
            out.add(e.getClass().getSimpleName() + ": " + e.getMessage());
        }
        return String.join("\n", out);
    }

    /** deleteEntry of an alias of the key store loaded without a PIN; its outcome, then that store's aliases. */
    public static String deleteEntry(String alias) {
        try {
            java.security.KeyStore ks = java.security.KeyStore.getInstance("PKCS11", provider);
            ks.load(null, null);
            String deleted = outcome(() -> ks.deleteEntry(alias));
            java.util.List<String> list = java.util.Collections.list(ks.aliases());
            java.util.Collections.sort(list);
            return deleted + "\n" + String.join(",", list);
        } catch (Exception e) {
            return e.getClass().getSimpleName() + ": " + e.getMessage();
        }
    }

    private static KeyPair entryPair;

    /** The key pair of the next writeKeyEntry: a JDK P-256 pair ("jdk"), or one generated on the token. */
    public static String prepareEntry(String kind) {
        return outcome(() -> {
            KeyPairGenerator g = kind.equals("jdk") ? KeyPairGenerator.getInstance("EC", "SunEC")
                    : KeyPairGenerator.getInstance("EC", provider);
            g.initialize(new java.security.spec.ECGenParameterSpec("secp256r1"));
            entryPair = g.generateKeyPair();
        });
    }

    /** Verifies a P1363 signature of zeros with the prepared pair's public key on the token: "true" or "false". */
    public static String verifyWithPreparedPair() {
        try {
            java.security.Signature v = java.security.Signature.getInstance("SHA256withECDSAinP1363Format", provider);
            v.initVerify(entryPair.getPublic());
            v.update(new byte[] {1, 2, 3});
            return Boolean.toString(v.verify(new byte[64]));
        } catch (Exception e) {
            return e.getClass().getSimpleName() + ": " + e.getMessage();
        }
    }

    /**
     * setKeyEntry("entry") of the prepared key with a certificate (of another JDK key: the store does not
     * check the pair). "ok" when the store, and a store loaded afresh, then show it with its certificate.
     */
    public static String writeKeyEntry() {
        return outcome(() -> {
            java.security.KeyStore ks = java.security.KeyStore.getInstance("PKCS11", provider);
            ks.load(null, null);
            KeyPairGenerator g = KeyPairGenerator.getInstance("EC", "SunEC");
            ks.setKeyEntry("entry", entryPair.getPrivate(), null, new java.security.cert.Certificate[] {
                Certs.selfSigned(g.generateKeyPair(), "CN=entry", "SHA256withECDSA")});
            java.security.KeyStore again = java.security.KeyStore.getInstance("PKCS11", provider);
            again.load(null, null);
            for (java.security.KeyStore k : new java.security.KeyStore[] {ks, again}) {
                if (!k.isKeyEntry("entry") || k.getCertificate("entry") == null) {
                    throw new IllegalStateException("no key entry with its certificate");
                }
            }
        });
    }

    /**
     * "ok" when the provider registered exactly these service lines (see ServiceRows), one a line, in order;
     * "all" for ServiceRows.ALL.
     */
    public static String servicesAre(String expected) {
        return ServiceRows.compare(provider,
                expected.equals("all") ? ServiceRows.ALL : java.util.Arrays.asList(expected.split("\n")));
    }

    private static final java.util.List<javax.crypto.Mac> held = new java.util.ArrayList<>();

    /** Inits n HMACs with keys of another provider and keeps them: n sessions taken out of the pool. */
    public static String holdMacs(String n) {
        return outcome(() -> {
            for (int i = Integer.parseInt(n); i > 0; i--) {
                javax.crypto.Mac m = javax.crypto.Mac.getInstance("HmacSHA256", provider);
                m.init(new SecretKeySpec(new byte[32], "HmacSHA256"));
                held.add(m);
            }
        });
    }

    /** Ends the HMACs holdMacs kept. */
    public static String finishMacs() {
        return outcome(() -> {
            try {
                for (javax.crypto.Mac m : held) {
                    m.doFinal(new byte[] {1, 2, 3});
                }
            } finally {
                held.clear();
            }
        });
    }

    /**
     * AEAD encryptions of 16 bytes with 12-byte IVs under the transformation: {@code rounds} rounds over
     * {@code keys} keys of {@code keyBytes} bytes (one Cipher a key), each message with an IV of its own.
     */
    public static String aeadMessages(String transformation, String keys, String rounds, String keyBytes) {
        return outcome(() -> {
            int k = Integer.parseInt(keys);
            boolean gcm = transformation.startsWith("AES");
            Cipher[] ciphers = new Cipher[k];
            SecretKeySpec[] secrets = new SecretKeySpec[k];
            for (int i = 0; i < k; i++) {
                ciphers[i] = Cipher.getInstance(transformation, provider);
                byte[] value = new byte[Integer.parseInt(keyBytes)];
                value[0] = (byte) i;
                secrets[i] = new SecretKeySpec(value, gcm ? "AES" : "ChaCha20");
            }
            int n = 0;
            for (int r = 0; r < Integer.parseInt(rounds); r++) {
                for (int i = 0; i < k; i++) {
                    byte[] iv = new byte[12];
                    iv[0] = (byte) n;
                    iv[1] = (byte) (n++ >> 8);
                    ciphers[i].init(Cipher.ENCRYPT_MODE, secrets[i], gcm
                            ? new javax.crypto.spec.GCMParameterSpec(128, iv)
                            : new javax.crypto.spec.IvParameterSpec(iv));
                    ciphers[i].updateAAD(new byte[] {1, 2, 3});
                    byte[] out = ciphers[i].doFinal(new byte[16]);
                    if (out.length != 32) {
                        throw new IllegalStateException(out.length + " bytes out");
                    }
                }
            }
        });
    }

    /** An AES/GCM decryption of 16 bytes and a 16-byte tag under a 16-byte key. */
    public static String gcmDecryption() {
        return outcome(() -> {
            Cipher c = Cipher.getInstance("AES/GCM/NoPadding", provider);
            c.init(Cipher.DECRYPT_MODE, new SecretKeySpec(new byte[16], "AES"),
                    new javax.crypto.spec.GCMParameterSpec(128, new byte[12]));
            byte[] out = c.doFinal(new byte[32]);
            if (out.length != 16) {
                throw new IllegalStateException(out.length + " bytes out");
            }
        });
    }

    /** An AES/CBC encryption fed past the buffer onto the token, then begun again: the first is abandoned. */
    public static String abandonCbc() {
        return outcome(() -> {
            Cipher c = Cipher.getInstance("AES/CBC/NoPadding", provider);
            SecretKeySpec key = new SecretKeySpec(new byte[16], "AES");
            c.init(Cipher.ENCRYPT_MODE, key, new javax.crypto.spec.IvParameterSpec(new byte[16]));
            c.update(new byte[Buffered.STREAM_THRESHOLD + 16]);
            c.init(Cipher.ENCRYPT_MODE, key, new javax.crypto.spec.IvParameterSpec(new byte[16]));
        });
    }

    /** The most sessions the provider had open at once. */
    public static String peakSessions() {
        return Integer.toString(provider.token().pool.peakOpen());
    }
}

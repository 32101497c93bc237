package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.PKCS11Exception;
import java.security.AuthProvider;
import java.security.InvalidParameterException;
import java.security.Key;
import java.security.NoSuchAlgorithmException;
import java.security.PrivateKey;
import java.security.ProviderException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Function;
import javax.security.auth.Subject;
import javax.security.auth.callback.CallbackHandler;
import javax.security.auth.login.FailedLoginException;
import javax.security.auth.login.LoginException;

/**
 * A JCA provider for the keys and mechanisms of one PKCS#11 token.
 *
 * <p>The no-argument constructor makes the unconfigured provider "Kryvel", which offers no services;
 * {@link #configure(String)} or {@link #KryvelProvider(String)} makes a configured one, named
 * {@code Kryvel-<name>}. The argument is the path of a configuration file, or the configuration itself
 * after a leading {@code --}. The configuration takes the keys {@code name} and {@code library} (both
 * required), {@code description}, {@code slot}, {@code slotListIndex}, {@code tokenLabel},
 * {@code tokenSerial}, {@code enabledMechanisms}, {@code disabledMechanisms},
 * {@code attributes(operation, class, keytype) = { ... }}, {@code showInfo}, {@code maxSessions} (default
 * 32), {@code sessionTimeout} (default 10 s), {@code contextPin = userPin} and {@code tokenKeys = true}.
 * A {@code ${name}} in a value is replaced with the system property of that name.
 *
 * <p>Services are registered for what the token's mechanism list offers: digests, HMACs, random numbers,
 * RSA, ECDSA and EdDSA signatures, AES and RSA ciphers, ECDH, key and key pair generation, key factories
 * and the {@code KeyStore} "PKCS11".
 *
 * <p>The provider and its key stores are safe to share between threads; {@code Signature}, {@code Cipher},
 * {@code Mac} and {@code MessageDigest} objects belong to one thread at a time, as everywhere in the JCA.
 *
 * <p>The key store's {@code load(null, pin)} logs the user in; a token that is logged in already
 * ({@code CKR_USER_ALREADY_LOGGED_IN}, by this or another user of the module in the process) is accepted as
 * it is, whatever PIN was given. A key that needs its PIN for every use ({@code CKA_ALWAYS_AUTHENTICATE})
 * logs in context-specifically after each signature or decryption init, with the password given to
 * {@code KeyStore.getKey} (kept in the key until {@code destroy()}), else the callback handler, else the one
 * the security property {@code auth.login.defaultCallbackHandler} names, else, with
 * {@code contextPin = userPin}, the PIN given to {@code load}.
 *
 * <p>When another user of the process (another provider, a native library) initialised the module first,
 * the provider shares it and never finalises it. PKCS#11 logins belong to the application, not to one
 * user of the module: {@link #logout()} logs out every user of the token in the process.
 */
public final class KryvelProvider extends AuthProvider {
    private static final long serialVersionUID = 1L;
    private static final String BASE_NAME = "Kryvel";
    private static final String INFO = "Kryvel PKCS#11 provider";

    private final transient Token token;

    /** The unconfigured provider "Kryvel": no services until {@link #configure(String)}. */
    public KryvelProvider() {
        super(BASE_NAME, "1.0", INFO);
        token = null;
    }

    /**
     * A configured provider.
     *
     * @param arg the path of a configuration file, or the configuration itself after a leading {@code --}
     * @throws InvalidParameterException for a malformed configuration, naming the key and the line
     * @throws ProviderException when the module will not load or no single token matches
     */
    public KryvelProvider(String arg) {
        this(Config.parse(arg));
    }

    private KryvelProvider(Config config) {
        super(BASE_NAME + "-" + config.name, "1.0",
                config.description != null ? config.description : INFO + " (" + config.library + ")");
        token = Token.open(config);
        try {
            register();
        } catch (RuntimeException e) {
            token.close();
            throw e;
        }
        if (config.showInfo) {
            System.out.println(getName() + ": token \"" + token.label() + "\" serial \"" + token.serial() + "\", "
                    + getServices().size() + " services");
        }
    }

    /**
     * Returns a new provider configured by {@code arg}, as {@link #KryvelProvider(String)} does.
     */
    @Override
    public java.security.Provider configure(String arg) {
        return new KryvelProvider(arg);
    }

    /** True for a configured provider. */
    @Override
    public boolean isConfigured() {
        return token != null;
    }

    /**
     * Logs the user in, asking the callback handler given here, else the one set by
     * {@link #setCallbackHandler}, else the one the security property
     * {@code auth.login.defaultCallbackHandler} names, for the PIN.
     */
    @Override
    public void login(Subject subject, CallbackHandler handler) throws LoginException {
        Token t = configured();
        CallbackHandler h = handler != null ? handler : t.handler();
        if (h == null) {
            throw new LoginException("no callback handler to ask for the PIN");
        }
        char[] pin;
        try {
            pin = Token.askPin(h, "PIN for " + t.label() + ": ");
        } catch (ProviderException e) {
            LoginException le = new LoginException(e.getMessage());
            le.initCause(e);
            throw le;
        }
        try {
            t.login(pin);
        } catch (PKCS11Exception e) {
            FailedLoginException fle = new FailedLoginException("login failed: " + e.getMessage());
            fle.initCause(e);
            throw fle;
        } finally {
            Token.wipe(pin);
        }
    }

    /**
     * Logs out. PKCS#11 logins belong to the whole application: this logs out every user of the token in
     * the process, other providers sharing the module included.
     */
    @Override
    public void logout() throws LoginException {
        try {
            configured().logout();
        } catch (PKCS11Exception e) {
            LoginException le = new LoginException("logout failed: " + e.getMessage());
            le.initCause(e);
            throw le;
        }
    }

    /**
     * Sets the callback handler that gives PINs: for {@link #login}, for logging in again after the token
     * lost the sessions, and for keys that need their PIN for every use.
     */
    @Override
    public void setCallbackHandler(CallbackHandler handler) {
        configured().setHandler(handler);
    }

    private Token configured() {
        if (token == null) {
            throw new IllegalStateException("the provider is not configured");
        }
        return token;
    }

    /** Token access for the tests of this package. */
    Token token() {
        return token;
    }

    // --- services -----------------------------------------------------------------------------------------

    /** A service whose engine is made by a function of the token, and that says which keys it takes. */
    private final class P11Service extends Service {
        private final Function<Object, Object> factory;
        private final boolean takesKeys;

        P11Service(String type, String algorithm, List<String> aliases, Map<String, String> attributes,
                Function<Object, Object> factory, boolean takesKeys) {
            super(KryvelProvider.this, type, algorithm, KryvelProvider.class.getName() + "$" + type, aliases,
                    attributes);
            this.factory = factory;
            this.takesKeys = takesKeys;
        }

        @Override
        public Object newInstance(Object parameter) throws NoSuchAlgorithmException {
            try {
                return factory.apply(parameter);
            } catch (ProviderException e) {
                throw new NoSuchAlgorithmException(e.getMessage(), e);
            }
        }

        /** Other providers' private keys are refused, so the JCA's delayed selection moves on. */
        @Override
        public boolean supportsParameter(Object parameter) {
            if (!takesKeys || parameter == null) {
                return true;
            }
            if (!(parameter instanceof Key)) {
                return false;
            }
            if (parameter instanceof P11Key) {
                return ((P11Key) parameter).token == token;
            }
            return !(parameter instanceof PrivateKey);
        }
    }

    private static final Map<String, String> KEY_ATTRIBUTES = Map.of(
            "SupportedKeyClasses", "java.security.interfaces.RSAPublicKey|java.security.interfaces.ECPublicKey"
                    + "|java.security.interfaces.EdECPublicKey|javax.crypto.SecretKey",
            "SupportedKeyFormats", "RAW|X.509");

    private void add(String type, String algorithm, List<String> aliases, Function<Object, Object> factory) {
        boolean keys = type.equals("Signature") || type.equals("Cipher") || type.equals("Mac")
                || type.equals("KeyAgreement");
        putService(new P11Service(type, algorithm, aliases, keys ? KEY_ATTRIBUTES : new HashMap<>(), factory, keys));
    }

    private void add(String type, String algorithm, Function<Object, Object> factory) {
        add(type, algorithm, new ArrayList<>(), factory);
    }

    private boolean has(int... mechanisms) {
        for (int m : mechanisms) {
            if (!token.has(m)) {
                return false;
            }
        }
        return true;
    }

    private void register() {
        Token t = token;
        String[][] digests = {
            {"SHA-1", "SHA1", "SHA"}, {"SHA-224", "SHA224"}, {"SHA-256", "SHA256"}, {"SHA-384", "SHA384"},
            {"SHA-512", "SHA512"}};
        int[] digestMechs = {CKM.CKM_SHA_1, CKM.CKM_SHA224, CKM.CKM_SHA256, CKM.CKM_SHA384, CKM.CKM_SHA512};
        int[] hmacMechs = {CKM.CKM_SHA_1_HMAC, CKM.CKM_SHA224_HMAC, CKM.CKM_SHA256_HMAC, CKM.CKM_SHA384_HMAC,
            CKM.CKM_SHA512_HMAC};
        int[] lengths = {20, 28, 32, 48, 64};
        String[] shortNames = {"SHA1", "SHA224", "SHA256", "SHA384", "SHA512"};
        for (int i = 0; i < digests.length; i++) {
            int mech = digestMechs[i];
            int len = lengths[i];
            if (has(mech)) {
                add("MessageDigest", digests[i][0], Arrays.asList(digests[i]).subList(1, digests[i].length),
                        p -> new P11Digest(t, mech, len));
            }
            int hmac = hmacMechs[i];
            if (has(hmac)) {
                add("Mac", "Hmac" + shortNames[i], p -> new P11Mac(t, hmac, len));
                if (has(CKM.CKM_GENERIC_SECRET_KEY_GEN)) {
                    add("KeyGenerator", "Hmac" + shortNames[i], p -> new Generators.Secret(t,
                            CKM.CKM_GENERIC_SECRET_KEY_GEN, CKK.CKK_GENERIC_SECRET, "Hmac" + shortNamesOf(len), len));
                }
            }
        }
        if ((t.flags() & CKF.CKF_RNG) != 0) {
            add("SecureRandom", "PKCS11", p -> new P11Random(t));
        }

        // RSA PKCS#1 v1.5 signatures
        int[] rsaCombined = {CKM.CKM_SHA1_RSA_PKCS, CKM.CKM_SHA224_RSA_PKCS, CKM.CKM_SHA256_RSA_PKCS,
            CKM.CKM_SHA384_RSA_PKCS, CKM.CKM_SHA512_RSA_PKCS};
        int[] ecdsaCombined = {CKM.CKM_ECDSA_SHA1, CKM.CKM_ECDSA_SHA224, CKM.CKM_ECDSA_SHA256, CKM.CKM_ECDSA_SHA384,
            CKM.CKM_ECDSA_SHA512};
        int[] pssCombined = {CKM.CKM_SHA1_RSA_PKCS_PSS, CKM.CKM_SHA224_RSA_PKCS_PSS, CKM.CKM_SHA256_RSA_PKCS_PSS,
            CKM.CKM_SHA384_RSA_PKCS_PSS, CKM.CKM_SHA512_RSA_PKCS_PSS};
        for (int i = 0; i < digests.length; i++) {
            String hash = digests[i][0];
            String sn = shortNames[i];
            int rc = rsaCombined[i];
            if (has(rc) || has(CKM.CKM_RSA_PKCS)) {
                add("Signature", sn + "withRSA", p -> new P11Signature(t, P11Signature.Family.RSA, hash, false, rc,
                        CKM.CKM_RSA_PKCS));
            }
            int ec = ecdsaCombined[i];
            if (has(ec) || has(CKM.CKM_ECDSA)) {
                add("Signature", sn + "withECDSA", p -> new P11Signature(t, P11Signature.Family.ECDSA, hash, false, ec,
                        CKM.CKM_ECDSA));
                add("Signature", sn + "withECDSAinP1363Format", p -> new P11Signature(t, P11Signature.Family.ECDSA,
                        hash, true, ec, CKM.CKM_ECDSA));
            }
            int pc = pssCombined[i];
            if (i >= 2 && (has(pc) || has(CKM.CKM_RSA_PKCS_PSS))) {
                add("Signature", sn + "withRSASSA-PSS", p -> new P11Signature(t, P11Signature.Family.PSS, hash, false,
                        pc, CKM.CKM_RSA_PKCS_PSS));
            }
        }
        if (has(CKM.CKM_RSA_PKCS)) {
            add("Signature", "NONEwithRSA", p -> new P11Signature(t, P11Signature.Family.RSA, null, false, 0,
                    CKM.CKM_RSA_PKCS));
        }
        if (has(CKM.CKM_ECDSA)) {
            add("Signature", "NONEwithECDSA", p -> new P11Signature(t, P11Signature.Family.ECDSA, null, false, 0,
                    CKM.CKM_ECDSA));
            add("Signature", "NONEwithECDSAinP1363Format", p -> new P11Signature(t, P11Signature.Family.ECDSA, null,
                    true, 0, CKM.CKM_ECDSA));
        }
        if (has(CKM.CKM_RSA_PKCS_PSS)) {
            add("Signature", "RSASSA-PSS", List.of("PSS"), p -> new P11Signature(t, P11Signature.Family.PSS, null,
                    false, 0, CKM.CKM_RSA_PKCS_PSS));
        }
        if (has(Token.CKM_EDDSA)) {
            add("Signature", "Ed25519", p -> new P11Signature(t, P11Signature.Family.EDDSA, null, false, 0,
                    Token.CKM_EDDSA));
            add("Signature", "EdDSA", p -> new P11Signature(t, P11Signature.Family.EDDSA, null, false, 0,
                    Token.CKM_EDDSA));
        }

        // ciphers
        registerCipher("AES/ECB/NoPadding", P11Cipher.Mode.ECB, null, true);
        registerCipher("AES/CBC/NoPadding", P11Cipher.Mode.CBC, null, true);
        registerCipher("AES/CBC/PKCS5Padding", P11Cipher.Mode.CBC_PAD, null, true);
        registerCipher("AES/CTR/NoPadding", P11Cipher.Mode.CTR, null, true);
        registerCipher("AES/GCM/NoPadding", P11Cipher.Mode.GCM, null, true);
        if (has(CKM.CKM_AES_KEY_WRAP)) {
            add("Cipher", "AES/KW/NoPadding", List.of("AESWrap"), p -> new P11Cipher(t, P11Cipher.Mode.KW, null));
        }
        if (has(CKM.CKM_AES_KEY_WRAP_PAD)) {
            add("Cipher", "AES/KWP/NoPadding", List.of("AESWrapPad"), p -> new P11Cipher(t, P11Cipher.Mode.KWP, null));
        }
        registerCipher("RSA/ECB/PKCS1Padding", P11Cipher.Mode.RSA_PKCS1, null, true);
        registerCipher("RSA/ECB/NoPadding", P11Cipher.Mode.RSA_RAW, null, true);
        registerCipher("RSA/ECB/OAEPPadding", P11Cipher.Mode.RSA_OAEP, null, true);
        registerCipher("RSA/ECB/OAEPWithSHA-1AndMGF1Padding", P11Cipher.Mode.RSA_OAEP, "SHA-1", true);
        registerCipher("RSA/ECB/OAEPWithSHA-256AndMGF1Padding", P11Cipher.Mode.RSA_OAEP, "SHA-256", true);

        if (has(CKM.CKM_ECDH1_DERIVE)) {
            add("KeyAgreement", "ECDH", p -> new P11KeyAgreement(t));
        }
        if (has(CKM.CKM_RSA_PKCS_KEY_PAIR_GEN)) {
            add("KeyPairGenerator", "RSA", p -> new Generators.Pair(t, CKK.CKK_RSA));
        }
        if (has(CKM.CKM_EC_KEY_PAIR_GEN)) {
            add("KeyPairGenerator", "EC", p -> new Generators.Pair(t, CKK.CKK_EC));
        }
        if (has(Token.CKM_EC_EDWARDS_KEY_PAIR_GEN)) {
            add("KeyPairGenerator", "Ed25519", p -> new Generators.Pair(t, Token.CKK_EC_EDWARDS));
        }
        if (has(CKM.CKM_AES_KEY_GEN)) {
            add("KeyGenerator", "AES", p -> new Generators.Secret(t, CKM.CKM_AES_KEY_GEN, CKK.CKK_AES, "AES", 16));
        }
        add("KeyFactory", "RSA", p -> new Keys.Factory(t, "RSA"));
        add("KeyFactory", "EC", p -> new Keys.Factory(t, "EC"));
        add("KeyFactory", "Ed25519", p -> new Keys.Factory(t, "Ed25519"));
        add("SecretKeyFactory", "AES", p -> new Keys.SecretFactory(t));
        add("KeyStore", "PKCS11", p -> new P11KeyStore(t));
    }

    private static String shortNamesOf(int len) {
        switch (len) {
        case 20:
            return "SHA1";
        case 28:
            return "SHA224";
        case 32:
            return "SHA256";
        case 48:
            return "SHA384";
        default:
            return "SHA512";
        }
    }

    private void registerCipher(String name, P11Cipher.Mode mode, String oaepHash, boolean classes) {
        if (!classes || !token.has(mode.mechanism)) {
            return;
        }
        Token t = token;
        add("Cipher", name, p -> new P11Cipher(t, mode, oaepHash));
    }
}

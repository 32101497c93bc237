package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.PKCS11Exception;
import java.security.AuthProvider;
import java.security.InvalidParameterException;
import java.security.ProviderException;
import javax.security.auth.Subject;
import javax.security.auth.callback.CallbackHandler;
import javax.security.auth.login.FailedLoginException;
import javax.security.auth.login.LoginException;

/**
 * A JCA provider for the keys and mechanisms of one PKCS#11 token.
 *
 * <p>The no-argument constructor makes the unconfigured provider "Kryvel", which offers no services;
 * {@link #configure(String)} or {@link #KryvelProvider(String)} makes a configured one, named
 * {@code Kryvel-<name>}. The argument is the path of a configuration file (UTF-8 text of at most 1 MiB), or
 * the configuration itself after a leading {@code --}. The configuration takes the keys {@code name} and {@code library} (both
 * required), {@code description}, {@code slot}, {@code slotListIndex}, {@code tokenLabel},
 * {@code tokenSerial}, {@code enabledMechanisms}, {@code disabledMechanisms},
 * {@code attributes(operation, class, keytype) = { ... }}, {@code showInfo}, {@code maxSessions} (default
 * 32), {@code sessionTimeout} (default 10 s), {@code contextPin = userPin}, {@code tokenKeys = true},
 * {@code messageCalls = false} (the AEAD ciphers keep to the classic calls on a PKCS#11 3.0 module), and
 * {@code nssArgs} or {@code initArgs} (the text the module's {@code C_Initialize} gets in {@code pReserved}).
 * In place of {@code library}, the NSS mode of the JDK's provider names NSS's software token and its database:
 * {@code nssLibraryDirectory}, {@code nssSecmodDirectory}, {@code nssDbMode} ({@code readWrite},
 * {@code readOnly}, {@code noDb}) and {@code nssModule} ({@code keystore}, {@code crypto},
 * {@code trustanchors}), with {@code nssUseSecmodTrust} (trusted entries from NSS's trust objects) and
 * {@code nssNetscapeDbWorkaround} taken as well.
 * A {@code ${name}} in a value is replaced with the system property of that name.
 *
 * <p>Services are registered for what the token's mechanism list offers: digests, HMACs, random numbers,
 * RSA, ECDSA and EdDSA signatures, AES, ChaCha20-Poly1305 and RSA ciphers, ECDH, key and key pair generation, key factories
 * and the {@code KeyStore} "PKCS11".
 *
 * <p>The provider and its key stores are safe to share between threads; {@code Signature}, {@code Cipher},
 * {@code Mac} and {@code MessageDigest} objects belong to one thread at a time, as everywhere in the JCA.
 *
 * <p>From {@code init} until its operation ends, a {@code Signature}, {@code Cipher} or {@code Mac} (and a
 * {@code MessageDigest} past 64 KiB of input) holds one of the {@code maxSessions} sessions; an operation
 * that fails gives it back at once. One abandoned halfway holds it until it is ended ({@code doFinal},
 * {@code sign} or {@code verify}, another {@code init}, or {@code reset()} of a {@code Mac} or
 * {@code MessageDigest}) or its object is collected: end an operation you give up (in a {@code finally}),
 * or once {@code maxSessions} are abandoned the next caller waits {@code sessionTimeout} and fails. A key
 * of another provider is imported as a session object while anything of the provider uses it (the key
 * object itself, an operation or a key made over it) and destroyed soon after.
 *
 * <p>The key store's {@code load(null, pin)} logs the user in; a token that is logged in already
 * ({@code CKR_USER_ALREADY_LOGGED_IN}, by this or another user of the module in the process) is accepted as
 * it is, whatever PIN was given. A key that needs its PIN for every use ({@code CKA_ALWAYS_AUTHENTICATE})
 * logs in context-specifically after each signature or decryption init, with the password given to
 * {@code KeyStore.getKey} (kept in the key until {@code destroy()}), else the callback handler, else the one
 * the security property {@code auth.login.defaultCallbackHandler} names, else, with
 * {@code contextPin = userPin}, the PIN given to {@code load}. A token that needs no login
 * ({@code CKF_LOGIN_REQUIRED} clear) and has no user to log in takes a PIN given to {@code load} and loads
 * public. A write-protected token ({@code CKF_WRITE_PROTECTED}) is used through read-only sessions, and its
 * key store refuses every write.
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
            for (Service s : Services.of(this, token)) {
                putService(s);
            }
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
            pin = TokenLogin.askPin(h, "PIN for " + t.label() + ": ");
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
            TokenLogin.wipe(pin);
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
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CKS;
import com.zemtra.pkcs11.CKU;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.security.ProviderException;
import java.security.Security;
import java.util.Arrays;
import java.util.Set;
import javax.security.auth.callback.Callback;
import javax.security.auth.callback.CallbackHandler;
import javax.security.auth.callback.PasswordCallback;

/**
 * The user's login on the token and the PINs: where a PIN comes from (the key's password, the callback
 * handler, the default handler, the load PIN), logging in and out, and logging in again on a session that
 * lost the login.
 */
final class TokenLogin {
    private final Calls token;
    private final Config config;
    private final String tokenLabel;
    /** The token needs no login ({@code CKF_LOGIN_REQUIRED} clear), as a store of CA certificates. */
    private final boolean noLoginNeeded;
    private volatile boolean loggedIn;
    private volatile CallbackHandler handler;
    /** The PIN given to load, kept only with {@code contextPin = userPin}. */
    private volatile char[] userPin;

    TokenLogin(Calls token, Config config, String tokenLabel, int tokenFlags) {
        this.token = token;
        this.config = config;
        this.tokenLabel = tokenLabel;
        this.noLoginNeeded = (tokenFlags & CKF.CKF_LOGIN_REQUIRED) == 0;
    }

    /** What a token with no user to log in answers a login (it has no PIN at all). */
    private static final Set<Integer> NO_USER = Set.of(CKR.CKR_USER_TYPE_INVALID, CKR.CKR_FUNCTION_NOT_SUPPORTED,
            CKR.CKR_USER_PIN_NOT_INITIALIZED);

    void setHandler(CallbackHandler h) {
        handler = h;
    }

    /** The provider's callback handler, else the one the security property names. */
    CallbackHandler handler() {
        CallbackHandler h = handler;
        if (h != null) {
            return h;
        }
        return defaultHandler();
    }

    static CallbackHandler defaultHandler() {
        String name = Security.getProperty("auth.login.defaultCallbackHandler");
        if (name == null || name.isBlank()) {
            return null;
        }
        try {
            Class<?> c = Class.forName(name.strip(), true, Thread.currentThread().getContextClassLoader());
            return (CallbackHandler) c.getDeclaredConstructor().newInstance();
        } catch (ReflectiveOperationException | ClassCastException e) {
            throw new ProviderException("cannot make the default callback handler " + name, e);
        }
    }

    static char[] askPin(CallbackHandler h, String prompt) {
        PasswordCallback pc = new PasswordCallback(prompt, false);
        try {
            h.handle(new Callback[] {pc});
        } catch (Exception e) {
            throw new ProviderException("the callback handler gave no PIN: " + e, e);
        }
        char[] pin = pc.getPassword();
        pc.clearPassword();
        if (pin == null) {
            throw new ProviderException("the callback handler gave no PIN");
        }
        return pin;
    }

    /**
     * Logs the user in; a token already logged in is accepted as it is, and so is a token that needs no login
     * and has no user to log in (the PIN is then of no use). Throws the token's answer for a wrong PIN, after
     * exactly one C_Login.
     */
    void login(char[] pin) throws PKCS11Exception {
        try {
            token.call(s -> {
                loginUser(s, pin);
                return null;
            });
        } catch (PKCS11Exception e) {
            if (noLoginNeeded && NO_USER.contains(e.getErrorCode())) {
                return; // its objects are all public
            }
            throw e;
        }
        if (config.contextPinIsUserPin && pin != null) {
            char[] old = userPin;
            userPin = pin.clone();
            wipe(old);
        }
    }

    /**
     * The PIN goes to the library as the char[] it is: the native side copies it into a wiped buffer. The user
     * type form takes PINs up to {@link NativePKCS11Session#MAX_PIN_LENGTH} bytes, as long as tokens allow.
     */
    private void loginUser(NativePKCS11Session s, char[] pin) throws PKCS11Exception {
        try {
            s.login(CKU.CKU_USER, pin);
            loggedIn = true;
        } catch (PKCS11Exception e) {
            if (e.getErrorCode() != CKR.CKR_USER_ALREADY_LOGGED_IN) {
                throw e;
            }
            loggedIn = true;
        }
    }

    /**
     * After the token closed the sessions: a fresh session that came back public is logged in again, with a
     * PIN the callback handler gives, when the user was logged in before.
     */
    synchronized void again(NativePKCS11Session fresh) throws PKCS11Exception {
        int state = fresh.getInfo().getState();
        if (state == CKS.CKS_RO_PUBLIC_SESSION || state == CKS.CKS_RW_PUBLIC_SESSION) {
            CallbackHandler h = handler();
            if (h != null) {
                char[] pin = askPin(h, "PIN for " + tokenLabel + ": ");
                try {
                    loginUser(fresh, pin);
                } finally {
                    wipe(pin);
                }
            }
        }
    }

    void logout() throws PKCS11Exception {
        try {
            token.call(s -> {
                s.logout();
                return null;
            });
        } catch (PKCS11Exception e) {
            if (e.getErrorCode() != CKR.CKR_USER_NOT_LOGGED_IN) {
                throw e;
            }
        } finally {
            loggedIn = false;
            char[] old = userPin;
            userPin = null;
            wipe(old);
        }
    }

    boolean loggedIn() {
        return loggedIn;
    }

    /**
     * The context-specific login a key with CKA_ALWAYS_AUTHENTICATE needs after each SignInit or DecryptInit:
     * the key's own password, the callback handler, the default handler, then the load PIN when
     * {@code contextPin = userPin}.
     */
    void contextLogin(NativePKCS11Session s, P11Key key) throws PKCS11Exception {
        if (!key.alwaysAuthenticate) {
            return;
        }
        char[] pin = key.contextPin();
        boolean own = false;
        if (pin == null) {
            CallbackHandler h = handler();
            if (h != null) {
                pin = askPin(h, "PIN for the key on " + tokenLabel + ": ");
                own = true;
            } else if (config.contextPinIsUserPin && userPin != null) {
                pin = userPin;
            }
        }
        if (pin == null) {
            throw new ProviderException("the key needs its PIN for every use (CKA_ALWAYS_AUTHENTICATE), and "
                    + "no password, callback handler or contextPin gives it");
        }
        try {
            s.login(CKU.CKU_CONTEXT_SPECIFIC, pin);
        } finally {
            if (own) {
                wipe(pin);
            }
        }
    }

    static void wipe(char[] c) {
        if (c != null) {
            Arrays.fill(c, '\0');
        }
    }
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.util.List;
import java.util.Map;
import javax.security.auth.callback.CallbackHandler;

/**
 * One configured token, as the services see it. It owns the token's four parts and forwards to them: the
 * module and the slot ({@link TokenModule}), the calls with their recovery steps ({@link TokenRecovery}),
 * the login and the PINs ({@link TokenLogin}), and the keys made of the token's objects ({@link TokenKeys}).
 * The parts know one another only one way, and keys, kept sessions and imports know only the narrow
 * interface each needs.
 */
final class Token implements Calls, Held.Home {
    final Config config;
    /** False when another user of the process initialised the module; it is then never finalised here. */
    final boolean initialisedHere;
    final SessionPool pool;
    final ImportCache imports;
    private final TokenModule module;
    private final TokenRecovery recovery;
    private final TokenLogin login;
    private final TokenKeys keys;

    private Token(TokenModule module) {
        this.config = module.config;
        this.module = module;
        this.initialisedHere = module.initialisedHere;
        this.keys = new TokenKeys(this, config);
        this.imports = new ImportCache(keys);
        this.login = new TokenLogin(this, config, module.label(), module.flags());
        this.recovery = new TokenRecovery(module, login, keys, imports);
        this.pool = recovery.pool;
    }

    /** Loads and initialises the module and finds the token; leaves nothing behind on failure. */
    static Token open(Config config) {
        TokenModule module = TokenModule.open(config);
        try {
            return new Token(module);
        } catch (RuntimeException e) {
            module.close();
            throw e;
        }
    }

    // --- the module and the slot ------------------------------------------------------------------------

    boolean has(int mechanism) {
        return module.has(mechanism);
    }

    boolean hasFlag(int mechanism, int flag) {
        return module.hasFlag(mechanism, flag);
    }

    /** The AEAD mechanisms the token takes only in single-part calls (NSS's AES/GCM). */
    private final java.util.Set<Integer> singlePartOnly = java.util.concurrent.ConcurrentHashMap.newKeySet();

    boolean singlePartOnly(int mechanism) {
        return singlePartOnly.contains(mechanism);
    }

    void singlePartOnly(int mechanism, boolean only) {
        if (only) {
            singlePartOnly.add(mechanism);
        }
    }

    /**
     * Whether a cipher of the mechanism uses the message-based calls: on a module of PKCS#11 3.0, where the
     * token flags them for the mechanism ({@code CKF_MESSAGE_ENCRYPT}, {@code CKF_MESSAGE_DECRYPT}) or, for a
     * token that offers them unflagged (NSS 3.87), until its first message init is refused; never with
     * {@code messageCalls = false}.
     */
    boolean messageBased(int mechanism, boolean encrypt) {
        return config.messageCalls && module.interface3() && recovery.messages.offered(mechanism, encrypt);
    }

    /**
     * A message call on a session kept with the message-based operation of the mechanism begun for the key
     * (one init per key and direction); null when the token refuses that operation, whose ciphers then use
     * the classic calls.
     */
    <T> T message(int mechanism, boolean encrypt, P11Key key, MessageSessions.Call<T> call) throws PKCS11Exception {
        return recovery.messages.run(mechanism, encrypt, key, call);
    }

    void checkKeySize(int mechanism, long size, String unit) throws InvalidKeyException {
        module.checkKeySize(mechanism, size, unit);
    }

    String label() {
        return module.label();
    }

    /** The token's flags when the provider was configured ({@code CKF_RNG}, ...). */
    int flags() {
        return module.flags();
    }

    String serial() {
        return module.serial();
    }

    /** See {@link TokenModule#readOnly}. */
    boolean readOnly() {
        return module.readOnly();
    }

    /** See {@link TokenModule#readOnlyReason}. */
    String readOnlyReason() {
        return module.readOnlyReason();
    }

    /** The module's current load (a new one after the module was lost and loaded again). */
    NativePKCS11 moduleLoad() {
        return module.module;
    }

    /** Ends the provider's use of the module: never finalises one another user initialised. */
    void close() {
        recovery.close();
        module.close();
    }

    // --- calls with recovery ----------------------------------------------------------------------------

    @Override
    public <T> T call(Op<T> op, P11Key... keys) throws PKCS11Exception {
        return recovery.call(op, keys);
    }

    @Override
    public int generation() {
        return module.generation();
    }

    /** See {@link TokenRecovery#begin}. */
    Held begin(Held.Kind kind, Op<?> init, Object owner, P11Key key)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        return recovery.begin(kind, init, owner, key);
    }

    /** See {@link TokenRecovery#keep}. */
    Held keep(Held.Kind kind, Op<?> init, Object owner, P11Key key) throws PKCS11Exception {
        return recovery.keep(kind, init, owner, key);
    }

    /** See {@link TokenRecovery#finish}. */
    <T> T finish(Held held, Op<T> onKept, Op<T> whole, P11Key... keys) throws PKCS11Exception {
        return recovery.finish(held, onKept, whole, keys);
    }

    /** A session an operation kept goes back to the pool. */
    @Override
    public void release(NativePKCS11Session s) {
        pool.release(s);
    }

    @Override
    public boolean enter(NativePKCS11Session s) {
        return recovery.enter(s);
    }

    @Override
    public void exit() {
        recovery.exit();
    }

    /** A session the token closed: see {@link TokenRecovery#lost}. */
    @Override
    public void lost(NativePKCS11Session s) {
        recovery.lost(s);
    }

    // --- logins -----------------------------------------------------------------------------------------

    void setHandler(CallbackHandler h) {
        login.setHandler(h);
    }

    CallbackHandler handler() {
        return login.handler();
    }

    void login(char[] pin) throws PKCS11Exception {
        login.login(pin);
    }

    void logout() throws PKCS11Exception {
        login.logout();
    }

    boolean loggedIn() {
        return login.loggedIn();
    }

    void contextLogin(NativePKCS11Session s, P11Key key) throws PKCS11Exception {
        login.contextLogin(s, key);
    }

    // --- keys -------------------------------------------------------------------------------------------

    Map<Integer, Object> template(String operation, int objectClass, int keyType, Map<Integer, Object> defaults) {
        return keys.template(operation, objectClass, keyType, defaults);
    }

    P11Key keyOf(NativePKCS11Object h, P11Key.Origin origin) throws PKCS11Exception {
        return keys.keyOf(h, origin);
    }

    P11Key.Private privateKey(NativePKCS11Object h, int type, P11Key.Origin origin, byte[] id, boolean tok,
            boolean sens, boolean extr, boolean always) throws PKCS11Exception {
        return keys.privateKey(h, type, origin, id, tok, sens, extr, always);
    }

    List<NativePKCS11Object> find(int[] types, Object[] values) throws PKCS11Exception {
        return keys.find(types, values);
    }

    void destroyQuietly(NativePKCS11Object h) {
        keys.destroyQuietly(h);
    }
}

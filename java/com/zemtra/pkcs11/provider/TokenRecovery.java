package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.ProviderException;

/**
 * Runs the calls on the pool's sessions and recovers what the token lost under them: a session closed (the
 * idle ones are dropped, the token looked for again if it may have moved, the login made again), an
 * operation left running on a session, and key objects gone (found again or imported again). Each step is
 * taken at most once per call, and every session a failed call took goes back to the pool.
 */
final class TokenRecovery implements Calls, Held.Home {
    /** The token's sessions: the recovery drops them and opens them again within the pool's limits. */
    final SessionPool pool;
    /** The sessions kept with a message-based operation begun, on a module of PKCS#11 3.0. */
    final MessageSessions messages;
    private final TokenModule module;
    private final TokenLogin login;
    private final TokenKeys keys;
    private final ImportCache imports;
    /** The module's load the pool's sessions belong to. */
    private int seen;

    TokenRecovery(TokenModule module, TokenLogin login, TokenKeys keys, ImportCache imports) {
        this.module = module;
        this.pool = new SessionPool(module.slot, module.config.maxSessions, module.config.sessionTimeoutMs,
                module.readOnly());
        if (module.movable()) {
            pool.reselect = module::findAgain;
        }
        this.messages = new MessageSessions(this, module.config.maxSessions);
        pool.reclaim = messages::reclaim;
        this.login = login;
        this.keys = keys;
        this.imports = imports;
        this.seen = module.generation();
        // a session opened after another user closed them all comes back public: the login goes first
        pool.opened = s -> {
            if (login.loggedIn()) {
                try {
                    login.again(s);
                } catch (PKCS11Exception e) {
                    // the operation that follows reports what is still wrong
                }
            }
        };
    }

    @Override
    public <T> T call(Op<T> op, P11Key... keys) throws PKCS11Exception {
        return run(op, null, keys);
    }

    /**
     * Starts an operation at its init, with the recovery steps, on a session its owner then keeps: the
     * token's refusal comes from the init call as the JCA's init exceptions, and the session stays with the
     * owner until the operation ends (or the cleaner finishes it).
     */
    Held begin(Held.Kind kind, Op<?> init, Object owner, P11Key key)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        try {
            return keep(kind, init, owner, key);
        } catch (PKCS11Exception e) {
            Exception x = Errors.atInit(e, key);
            if (x instanceof InvalidAlgorithmParameterException) {
                throw (InvalidAlgorithmParameterException) x;
            }
            throw Errors.as(x, InvalidKeyException.class);
        }
    }

    /**
     * Starts an operation, with the recovery steps, on a session its owner then keeps (with its key, or none):
     * the token's refusal as it is.
     */
    Held keep(Held.Kind kind, Op<?> init, Object owner, P11Key key) throws PKCS11Exception {
        NativePKCS11Session[] kept = new NativePKCS11Session[1];
        run(init, kept, key == null ? new P11Key[0] : new P11Key[] {key});
        return Held.kept(this, kind, kept[0], key, owner);
    }

    /**
     * Ends an operation begun at init on its kept session. When that session or the key is found gone, no
     * data has reached the token yet, so the whole operation runs again with the recovery steps.
     */
    <T> T finish(Held held, Op<T> onKept, Op<T> whole, P11Key... keys) throws PKCS11Exception {
        NativePKCS11Session s = held.session();
        if (s != null && !enter(s)) {
            // the module was loaded again since the operation began: it runs again on the current load
            held.done();
            return call(whole, keys);
        }
        boolean inside = s != null;
        try {
            T result = onKept.run(s);
            inside = exitIf(inside);
            held.done();
            return result;
        } catch (PKCS11Exception e) {
            inside = exitIf(inside);
            if (Errors.sessionGone(e)) {
                held.lost();
                return call(whole, keys);
            }
            held.abandon();
            if (Errors.keyGone(e) || TokenModule.mayBeLost(e)) {
                return call(whole, keys);
            }
            throw e;
        } catch (RuntimeException | Error e) {
            exitIf(inside);
            held.abandon();
            throw e;
        }
    }

    private boolean exitIf(boolean inside) {
        if (inside) {
            module.exit();
        }
        return false;
    }

    /** A call on a kept session goes into the module, unless the session is of a load that is gone. */
    @Override
    public boolean enter(NativePKCS11Session s) {
        module.enter();
        if (!pool.current(s) || module.down()) {
            module.exit();
            return false;
        }
        return true;
    }

    @Override
    public void exit() {
        module.exit();
    }

    /** The recovery loop; with {@code kept}, the session of a successful run is left to the caller there. */
    private <T> T run(Op<T> op, NativePKCS11Session[] kept, P11Key... keys) throws PKCS11Exception {
        boolean freshSession = false;
        boolean keysFound = false;
        boolean reloaded = false;
        while (true) {
            int generation = catchUp();
            if (module.down()) {
                // a reload finalised the lost module and could not make a new load then: try again, if it is time
                if (reloaded || !module.reload(generation)) {
                    throw lostModule(null);
                }
                reloaded = true;
                continue;
            }
            foundAgain(generation, keys);
            // from the session's opening on the call is inside the module, where no reload may find it
            module.enter();
            if (module.generation() != generation || module.down()) {
                // loaded again, or finalised by a reload that failed, while this call waited to go in
                module.exit();
                continue;
            }
            NativePKCS11Session s;
            try {
                s = pool.acquire();
            } catch (RuntimeException | Error e) {
                module.exit();
                throw e;
            }
            boolean inside = true;
            try {
                T result = op.run(s);
                module.exit();
                inside = false;
                if (kept != null) {
                    kept[0] = s;
                } else {
                    pool.release(s);
                }
                return result;
            } catch (PKCS11Exception e) {
                module.exit();
                inside = false;
                if (!pool.current(s) && !freshSession) {
                    // the module was loaded again while this call waited to go in
                    freshSession = true;
                    pool.release(s);
                    continue;
                }
                if (TokenModule.mayBeLost(e) && !reloaded && (module.generation() != generation || module.lost())) {
                    reloaded = true;
                    pool.release(s);
                    if (module.reload(generation)) {
                        continue;
                    }
                    throw lostModule(e);
                }
                if (Errors.sessionGone(e) && !freshSession) {
                    freshSession = true;
                    lost(s);
                    continue;
                }
                if (e.getErrorCode() == CKR.CKR_OPERATION_ACTIVE && !freshSession) {
                    // an operation left running on this session: it is ended, and the call made again. The
                    // session stays open, for the session objects it may own die with it
                    freshSession = true;
                    if (enter(s)) {
                        try {
                            Held.finishAny(s);
                        } finally {
                            module.exit();
                        }
                    }
                    pool.release(s);
                    continue;
                }
                pool.release(s);
                if (Errors.keyGone(e) && !keysFound && keys.length > 0) {
                    keysFound = true;
                    if (refind(keys)) {
                        continue;
                    }
                }
                throw e;
            } catch (RuntimeException | Error e) {
                if (inside) {
                    module.exit();
                }
                pool.release(s);
                throw e;
            }
        }
    }

    /**
     * Brings the pool to the module's current load: after a reload (by this provider or another sharing the
     * module) the sessions of the old load are forgotten and new ones open in the token's new slot.
     */
    private synchronized int catchUp() {
        int g = module.generation();
        if (g != seen) {
            pool.replace(module.slot);
            seen = g;
        }
        return g;
    }

    /**
     * Keys found in an earlier load of the module are found again (a token key by class and CKA_ID, an import
     * imported again) before their handle is used: in a new load the old handle may name another object.
     */
    private void foundAgain(int generation, P11Key... found) {
        for (P11Key k : found) {
            if (k != null && k.generation != generation) {
                if (!refind(k)) {
                    throw new ProviderException("the key's object was lost with the module "
                            + module.config.library + " and is not on the token to be found again");
                }
                k.generation = generation;
            }
        }
    }

    private ProviderException lostModule(PKCS11Exception e) {
        String why = !module.initialisedHere
                ? "; another user of the process initialised it, so it is not loaded again here"
                : "; it is loaded again at most once a second, once no call is inside it";
        return new ProviderException("the module " + module.config.library + " is lost" + why, e);
    }

    @Override
    public void release(NativePKCS11Session s) {
        pool.release(s);
    }

    /**
     * A session the token closed: dropped with the idle ones; the next session opened is logged in again if
     * the login was lost with them.
     */
    @Override
    public void lost(NativePKCS11Session s) {
        pool.drop(s, false);
        pool.reset(module.findAgain());
    }

    /** Finds the keys' objects again; false when one cannot be. */
    private boolean refind(P11Key... found) {
        for (P11Key k : found) {
            if (k == null) {
                continue;
            }
            try {
                if (k.origin == P11Key.Origin.IMPORTED) {
                    imports.reimport(k);
                } else if (k.id != null && k.tokenObject) {
                    NativePKCS11Object h = keys.findOne(k.objectClass, k.keyType, k.id);
                    if (h == null) {
                        return false;
                    }
                    k.setHandle(h);
                } else {
                    return false;
                }
            } catch (PKCS11Exception | RuntimeException e) {
                return false;
            }
        }
        return true;
    }

    /** Stops looking for the token and closes the idle sessions, when the provider is done with it. */
    void close() {
        messages.close();
        pool.reselect = null;
        pool.closeIdle();
    }
}

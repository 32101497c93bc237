package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;

/**
 * Calls on a session of the token, with the recovery steps: what a key and the classes that make keys need
 * of their token. A key's {@code Calls} is also the identity of the token it lives on.
 */
interface Calls {
    /** One call on a session; the key handles it uses are read when it runs, so a retry sees new ones. */
    interface Op<T> {
        T run(NativePKCS11Session session) throws PKCS11Exception;
    }

    P11Key[] NO_KEYS = {};

    /** Runs a whole operation that uses no key; see {@link #call(Op, P11Key...)}. */
    default <T> T call(Op<T> op) throws PKCS11Exception {
        return call(op, NO_KEYS);
    }

    /** The load of the module that handles found now belong to: a key found in an earlier one is found again. */
    default int generation() {
        return 0;
    }

    /** Runs a whole operation on a session of the pool, with the recovery steps, each at most once. */
    <T> T call(Op<T> op, P11Key... keys) throws PKCS11Exception;
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.lang.ref.Cleaner;
import java.lang.ref.WeakReference;
import java.security.GeneralSecurityException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.interfaces.DSAPublicKey;
import java.security.interfaces.ECPublicKey;
import java.security.interfaces.EdECPublicKey;
import java.security.interfaces.RSAPublicKey;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.locks.ReentrantReadWriteLock;
import javax.crypto.SecretKey;

/**
 * Keys of other providers imported as session objects, once per key object. An imported object lives as
 * long as anything of the provider uses it (the cache entry of its foreign key, while that key lives, and
 * every provider key over it, which the services and their running operations hold) and no longer: when
 * the last of them is collected, a cleaner destroys it, with no later import needed.
 */
final class ImportCache {
    /** Destroys unused objects on a thread of its own: a wait there for a session holds up no other cleaner. */
    private static final Cleaner DESTROYER = Cleaner.create();
    private final TokenKeys keys;
    private final Map<Ref, Entry> entries = new HashMap<>();
    /** The objects imported and not yet destroyed, by handle, so the key store can tell them. */
    private final Set<Long> made = ConcurrentHashMap.newKeySet();
    /** Held while an object is made and noted: {@link #settle} waits for those under way. */
    private final ReentrantReadWriteLock making = new ReentrantReadWriteLock();

    /**
     * One imported object: its handle (changed when it is imported again after the token lost it), its
     * template, and how many users it has; the last user to go destroys it.
     */
    static final class Imported {
        volatile NativePKCS11Object handle;
        final int[] types;
        final Object[] values;
        final int objectClass;
        final int keyType;
        final String algorithm;
        final int bits;
        private final ImportCache cache;
        private int users;
        /** False for a token's own object the cache stands for (a generated public key's): never destroyed. */
        private boolean owned = true;

        Imported(ImportCache cache, NativePKCS11Object handle, int[] types, Object[] values, int objectClass,
                int keyType, String algorithm, int bits) {
            this.cache = cache;
            this.handle = handle;
            this.types = types;
            this.values = values;
            this.objectClass = objectClass;
            this.keyType = keyType;
            this.algorithm = algorithm;
            this.bits = bits;
        }

        synchronized void use() {
            users++;
        }

        void unuse() {
            synchronized (this) {
                if (--users > 0 || !owned) {
                    return;
                }
            }
            NativePKCS11Object h = handle;
            cache.keys.destroyQuietly(h);
            cache.made.remove(h.objectID64);
        }
    }

    /** The cache's entry for one foreign key: its object, and the provider key over it while one lives. */
    private static final class Entry {
        final Imported object;
        WeakReference<P11Key> key;

        Entry(Imported object) {
            this.object = object;
        }
    }

    /** Identity of a foreign key, held weakly. */
    private static final class Ref extends WeakReference<Key> {
        final int hash;

        Ref(Key k) {
            super(k);
            hash = System.identityHashCode(k);
        }

        @Override
        public int hashCode() {
            return hash;
        }

        @Override
        public boolean equals(Object o) {
            if (this == o) {
                return true;
            }
            if (!(o instanceof Ref)) {
                return false;
            }
            Object a = get();
            return a != null && a == ((Ref) o).get();
        }
    }

    ImportCache(TokenKeys keys) {
        this.keys = keys;
    }

    /** How many foreign keys have an entry now. */
    synchronized int size() {
        return entries.size();
    }

    /**
     * The provider's key for any key given to a service: this provider's own keys as they are, other
     * providers' secret and public keys imported; other providers' private keys refused.
     */
    P11Key get(Key key) throws InvalidKeyException {
        if (key instanceof P11Key) {
            P11Key k = (P11Key) key;
            if (k.token != keys.token) {
                throw new InvalidKeyException("the key belongs to another token's provider");
            }
            return k;
        }
        if (key instanceof PrivateKey) {
            throw new InvalidKeyException("private keys of other providers are not imported: " + key.getClass().getName());
        }
        Ref probe = new Ref(key);
        synchronized (this) {
            Entry e = entries.get(probe);
            if (e != null) {
                return keyOver(e);
            }
        }
        P11Key k = create(key);
        synchronized (this) {
            Entry other = entries.get(probe);
            if (other != null) {
                // another thread imported it meanwhile: k's object goes when k does
                return keyOver(other);
            }
            Entry e = new Entry(k.imported());
            e.key = new WeakReference<>(k);
            e.object.use();
            entries.put(probe, e);
            DESTROYER.register(key, () -> forget(probe));
        }
        return k;
    }

    /** The live provider key of an entry, or a new one over its object. */
    private P11Key keyOver(Entry e) {
        P11Key k = e.key.get();
        if (k == null) {
            k = wrap(e.object);
            e.key = new WeakReference<>(k);
        }
        return k;
    }

    /** The foreign key was collected: its entry goes, and with it the entry's use of the object. */
    private void forget(Ref ref) {
        Entry e;
        synchronized (this) {
            e = entries.remove(ref);
        }
        if (e != null) {
            e.object.unuse();
        }
    }

    /** A session object of the token for another provider's secret or public key, outside the cache. */
    P11Key create(Key key) throws InvalidKeyException {
        Imported o = template(key, null);
        try {
            o.handle = make(o.types, o.values);
        } catch (PKCS11Exception e) {
            Exception x = Errors.translate(e, Errors.Stage.INIT);
            if (x instanceof InvalidKeyException) {
                throw (InvalidKeyException) x;
            }
            if (Errors.sessionGone(e)) {
                // closed under the import, no refusal of the key: as at any init, a ProviderException
                throw (RuntimeException) x;
            }
            throw Errors.invalidKey("the token refused to import the key: " + e.getMessage(), e);
        }
        return wrap(o);
    }

    /**
     * Notes the token's own public key object of a key pair it generated as the object of the pair's JDK public
     * key, so that the key verifies and encrypts with it: on a module that takes no public key object of the
     * kind it could not be imported. The object is the token's: the cache never destroys it.
     */
    void adopt(PublicKey key, NativePKCS11Object handle) {
        Imported o;
        try {
            o = template(key, handle);
        } catch (InvalidKeyException e) {
            return; // a kind never imported: the object stays the pair's alone
        }
        o.owned = false;
        Ref ref = new Ref(key);
        synchronized (this) {
            Entry e = new Entry(o);
            e.key = new WeakReference<>(null);
            o.use();
            entries.put(ref, e);
        }
        DESTROYER.register(key, () -> forget(ref));
    }

    /** The import of a key, its template and kind, over the handle given (none yet for a new import). */
    private Imported template(Key key, NativePKCS11Object handle) throws InvalidKeyException {
        Map<Integer, Object> t = new LinkedHashMap<>();
        // a session object of this process only: usable before (and without) a login
        t.put(CKA.CKA_TOKEN, false);
        t.put(CKA.CKA_PRIVATE, false);
        int cls;
        int type;
        String algorithm;
        int bits;
        try {
            if (key instanceof SecretKey) {
                byte[] value = key.getEncoded();
                if (value == null || !"RAW".equalsIgnoreCase(key.getFormat())) {
                    throw new InvalidKeyException("a secret key needs its RAW encoding to be imported");
                }
                cls = CKO.CKO_SECRET_KEY;
                String alg = key.getAlgorithm();
                SecretKinds.Kind kind = SecretKinds.of(alg);
                type = kind.keyType();
                algorithm = type == CKK.CKK_GENERIC_SECRET ? alg : kind.algorithm();
                bits = value.length * 8;
                t.put(CKA.CKA_CLASS, cls);
                t.put(CKA.CKA_KEY_TYPE, type);
                t.put(CKA.CKA_VALUE, value);
                t.put(CKA.CKA_SENSITIVE, false);
                t.put(CKA.CKA_EXTRACTABLE, true);
                Generators.secretUsage(type, t);
                if (type == CKK.CKK_GENERIC_SECRET) {
                    t.put(CKA.CKA_DERIVE, true);
                }
            } else if (key instanceof RSAPublicKey) {
                RSAPublicKey r = (RSAPublicKey) key;
                cls = CKO.CKO_PUBLIC_KEY;
                type = CKK.CKK_RSA;
                algorithm = "RSA";
                bits = r.getModulus().bitLength();
                t.put(CKA.CKA_CLASS, cls);
                t.put(CKA.CKA_KEY_TYPE, type);
                t.put(CKA.CKA_MODULUS, r.getModulus());
                t.put(CKA.CKA_PUBLIC_EXPONENT, r.getPublicExponent());
                t.put(CKA.CKA_VERIFY, true);
                t.put(CKA.CKA_ENCRYPT, true);
                t.put(CKA.CKA_WRAP, true);
            } else if (key instanceof ECPublicKey) {
                ECPublicKey e = (ECPublicKey) key;
                cls = CKO.CKO_PUBLIC_KEY;
                type = CKK.CKK_EC;
                algorithm = "EC";
                bits = e.getParams().getOrder().bitLength();
                t.put(CKA.CKA_CLASS, cls);
                t.put(CKA.CKA_KEY_TYPE, type);
                t.put(CKA.CKA_EC_PARAMS, Curves.encode(e.getParams()));
                t.put(CKA.CKA_EC_POINT, Curves.octetString(Curves.uncompressed(e)));
                t.put(CKA.CKA_VERIFY, true);
                t.put(CKA.CKA_DERIVE, true);
            } else if (key instanceof DSAPublicKey) {
                DSAPublicKey d = (DSAPublicKey) key;
                cls = CKO.CKO_PUBLIC_KEY;
                type = CKK.CKK_DSA;
                algorithm = "DSA";
                bits = d.getParams().getP().bitLength();
                t.put(CKA.CKA_CLASS, cls);
                t.put(CKA.CKA_KEY_TYPE, type);
                Dsa.put(d.getParams(), t);
                t.put(CKA.CKA_VALUE, Dsa.unsigned(d.getY()));
                t.put(CKA.CKA_VERIFY, true);
            } else if (key instanceof EdECPublicKey && "Ed25519".equalsIgnoreCase(
                    ((EdECPublicKey) key).getParams().getName())) {
                cls = CKO.CKO_PUBLIC_KEY;
                type = CKK.CKK_EC_EDWARDS;
                algorithm = "EdDSA";
                bits = 256; // the unit of the token's EdDSA key sizes
                t.put(CKA.CKA_CLASS, cls);
                t.put(CKA.CKA_KEY_TYPE, type);
                t.put(CKA.CKA_EC_PARAMS, Curves.ED25519_OID);
                t.put(CKA.CKA_EC_POINT, Curves.octetString(Curves.ed25519Raw((PublicKey) key)));
                t.put(CKA.CKA_VERIFY, true);
            } else {
                throw new InvalidKeyException("keys of class " + key.getClass().getName() + " are not supported");
            }
        } catch (GeneralSecurityException e) {
            throw Errors.invalidKey("cannot import the key: " + e.getMessage(), e);
        }
        t = keys.template("import", cls, type, t);
        return new Imported(this, handle, TokenKeys.types(t), TokenKeys.values(t), cls, type, algorithm, bits);
    }

    /** Makes an object of the template and notes it as imported. */
    private NativePKCS11Object make(int[] types, Object[] values) throws PKCS11Exception {
        making.readLock().lock();
        try {
            NativePKCS11Object h = keys.token.call(s -> s.createObject(types, values));
            made.add(h.objectID64);
            return h;
        } finally {
            making.readLock().unlock();
        }
    }

    /** Waits for the imports under way: after it, every object a search found that was imported is noted. */
    void settle() {
        making.writeLock().lock();
        making.writeLock().unlock();
    }

    /** Whether the provider imported the object, for a key of another provider. */
    boolean made(NativePKCS11Object h) {
        return made.contains(h.objectID64);
    }

    /** A provider key over an imported object, one more user of it until the key is collected. */
    private P11Key wrap(Imported o) {
        P11Key k = o.objectClass == CKO.CKO_SECRET_KEY
                ? new P11Key.Secret(keys.token, o.handle, o.keyType, o.algorithm, o.bits, P11Key.Origin.IMPORTED,
                        null, false, false, true)
                : new P11Key.Public(keys.token, o.handle, o.keyType, o.algorithm, o.bits);
        k.share(o);
        o.use();
        DESTROYER.register(k, o::unuse);
        return k;
    }

    /** Makes the object of an imported key again, after the token lost it. */
    void reimport(P11Key k) throws PKCS11Exception {
        Imported o = k.imported();
        if (o == null) {
            throw new PKCS11Exception("the key was not imported");
        }
        synchronized (o) {
            NativePKCS11Object lost = o.handle;
            o.handle = make(o.types, o.values);
            made.remove(lost.objectID64);
            o.owned = true; // a session object of the cache's own now
        }
    }
}

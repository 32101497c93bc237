package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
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
import javax.crypto.SecretKey;

/**
 * Keys of other providers imported as session objects, once per key object. The cache holds the foreign
 * keys weakly: when one is collected its object is destroyed at the next import, so a program that makes
 * thousands of keys keeps a bounded number on the token.
 */
final class ImportCache {
    private final TokenKeys keys;
    private final ReferenceQueue<Key> queue = new ReferenceQueue<>();
    private final Map<Ref, P11Key> entries = new HashMap<>();
    /** The templates of the imported objects, for importing them again after the token lost them. */
    private final Map<P11Key, Template> templates = new java.util.WeakHashMap<>();

    private static final class Template {
        final int[] types;
        final Object[] values;

        Template(int[] types, Object[] values) {
            this.types = types;
            this.values = values;
        }
    }

    /** Identity of a foreign key, held weakly. */
    private static final class Ref extends WeakReference<Key> {
        final int hash;
        NativePKCS11Object handle;

        Ref(Key k, ReferenceQueue<Key> q) {
            super(k, q);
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

    /** How many foreign keys have an object on the token now. */
    synchronized int size() {
        expunge();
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
        Ref probe = new Ref(key, null);
        synchronized (this) {
            expunge();
            P11Key k = entries.get(probe);
            if (k != null) {
                return k;
            }
        }
        P11Key k = create(key);
        Ref ref = new Ref(key, queue);
        ref.handle = k.handle();
        synchronized (this) {
            P11Key other = entries.get(probe);
            if (other != null) {
                keys.destroyQuietly(k.handle());
                return other;
            }
            entries.put(ref, k);
        }
        return k;
    }

    /** A session object of the token for another provider's secret or public key, outside the cache. */
    P11Key create(Key key) throws InvalidKeyException {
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
        int[] types = TokenKeys.types(t);
        Object[] values = TokenKeys.values(t);
        NativePKCS11Object h;
        try {
            h = keys.token.call(s -> s.createObject(types, values));
        } catch (PKCS11Exception e) {
            Exception x = Errors.translate(e, Errors.Stage.INIT);
            if (x instanceof InvalidKeyException) {
                throw (InvalidKeyException) x;
            }
            throw Errors.invalidKey("the token refused to import the key: " + e.getMessage(), e);
        }
        P11Key k = cls == CKO.CKO_SECRET_KEY
                ? new P11Key.Secret(keys.token, h, type, algorithm, bits, P11Key.Origin.IMPORTED, null, false, false, true)
                : new P11Key.Public(keys.token, h, type, algorithm, bits);
        synchronized (this) {
            templates.put(k, new Template(types, values));
        }
        return k;
    }

    /** Makes the object of an imported key again, after the token lost it. */
    void reimport(P11Key k) throws PKCS11Exception {
        Template t;
        synchronized (this) {
            t = templates.get(k);
        }
        if (t == null) {
            throw new PKCS11Exception("the imported key's template is gone");
        }
        NativePKCS11Object h = keys.token.call(s -> s.createObject(t.types, t.values));
        k.setHandle(h);
        synchronized (this) {
            for (Map.Entry<Ref, P11Key> e : entries.entrySet()) {
                if (e.getValue() == k) {
                    e.getKey().handle = h;
                }
            }
        }
    }

    /** Destroys the objects of the foreign keys that were collected. */
    private void expunge() {
        Reference<? extends Key> r;
        while ((r = queue.poll()) != null) {
            Ref ref = (Ref) r;
            P11Key k = entries.remove(ref);
            if (ref.handle != null) {
                keys.destroyQuietly(ref.handle);
            }
            if (k != null) {
                templates.remove(k);
            }
        }
    }
}

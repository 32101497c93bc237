package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.math.BigInteger;
import java.security.ProviderException;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The token's objects as the provider's keys: the templates of new keys, the key for an object of the token,
 * finding objects, and destroying them.
 */
final class TokenKeys {
    /** The token the keys made here live on. */
    final Calls token;
    private final Config config;

    TokenKeys(Calls token, Config config) {
        this.token = token;
        this.config = config;
    }

    /** The template of a new key: the defaults, then what the configuration's attributes blocks change. */
    Map<Integer, Object> template(String operation, int objectClass, int keyType, Map<Integer, Object> defaults) {
        Map<Integer, Object> t = new LinkedHashMap<>(defaults);
        config.applyAttributes(operation, objectClass, keyType, t);
        return t;
    }

    static int[] types(Map<Integer, Object> t) {
        int[] types = new int[t.size()];
        int i = 0;
        for (int k : t.keySet()) {
            types[i++] = k;
        }
        return types;
    }

    static Object[] values(Map<Integer, Object> t) {
        return t.values().toArray();
    }

    /** The provider's key for an object of the token, read in one call (and one more for the curve). */
    P11Key keyOf(NativePKCS11Object h, P11Key.Origin origin) throws PKCS11Exception {
        Object[] v = token.call(s -> s.getAttributeValues(h, new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_ID,
            CKA.CKA_TOKEN, CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE}, 6));
        int cls = (Integer) v[0];
        int type = (Integer) v[1];
        byte[] id = (byte[]) v[2];
        boolean tok = (Boolean) v[3];
        boolean sens = (Boolean) v[4];
        boolean extr = (Boolean) v[5];
        if (cls == CKO.CKO_SECRET_KEY) {
            int len = token.call(s -> s.getIntAttributeValue(h, CKA.CKA_VALUE_LEN));
            return new P11Key.Secret(token, h, type, secretAlgorithm(type), len * 8, origin, id, tok, sens, extr);
        }
        if (cls != CKO.CKO_PRIVATE_KEY) {
            throw new ProviderException("object 0x" + Long.toHexString(h.objectID64) + " is not a key");
        }
        boolean always = alwaysAuthenticate(h);
        return privateKey(h, type, origin, id, tok, sens, extr, always);
    }

    private boolean alwaysAuthenticate(NativePKCS11Object h) {
        try {
            byte[] b = token.call(s -> s.getByteArrayAttributeValue(h, CKA.CKA_ALWAYS_AUTHENTICATE));
            return b != null && b.length > 0 && b[0] != 0;
        } catch (PKCS11Exception e) {
            return false; // not a private key attribute this token knows
        }
    }

    P11Key.Private privateKey(NativePKCS11Object h, int type, P11Key.Origin origin, byte[] id, boolean tok,
            boolean sens, boolean extr, boolean always) throws PKCS11Exception {
        switch (type) {
        case CKK.CKK_RSA: {
            BigInteger n = token.call(s -> s.getBigIntegerAttributeValue(h, CKA.CKA_MODULUS));
            return new P11Key.RSAPrivate(token, h, n, origin, id, tok, sens, extr, always);
        }
        case CKK.CKK_EC: {
            byte[] params = token.call(s -> s.getByteArrayAttributeValue(h, CKA.CKA_EC_PARAMS));
            return new P11Key.ECPrivate(token, h, Curves.spec(params), origin, id, tok, sens, extr, always);
        }
        case CKK.CKK_EC_EDWARDS:
            return new P11Key.EdPrivate(token, h, origin, id, tok, sens, extr, always);
        case CKK.CKK_DSA:
            return new P11Key.DSAPrivate(token, h, Dsa.params(token, h), origin, id, tok, sens, extr, always);
        case CKK.CKK_DH:
            return new P11Key.DHPrivate(token, h, Dh.params(token, h), origin, id, tok, sens, extr, always);
        default:
            throw new ProviderException("private key type 0x" + Integer.toHexString(type) + " is not supported");
        }
    }

    private static String secretAlgorithm(int type) {
        SecretKinds.Kind k = SecretKinds.of(type);
        return k != null ? k.algorithm() : "0x" + Integer.toHexString(type);
    }

    /** The first key object of a class and type with a CKA_ID; null when there is none. */
    NativePKCS11Object findOne(int cls, int keyType, byte[] id) throws PKCS11Exception {
        List<NativePKCS11Object> found = find(new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_ID},
                new Object[] {cls, keyType, id});
        return found.isEmpty() ? null : found.get(0);
    }

    /** The objects that match a template. */
    List<NativePKCS11Object> find(int[] types, Object[] values) throws PKCS11Exception {
        return token.call(s -> {
            List<NativePKCS11Object> out = new ArrayList<>();
            s.findObjectsInit(types, values);
            try {
                NativePKCS11Object o;
                while ((o = s.findObject()) != null) {
                    out.add(o);
                }
            } finally {
                s.findObjectsFinal();
            }
            return out;
        });
    }

    /** Destroys an object, quietly: it may be gone already. */
    void destroyQuietly(NativePKCS11Object h) {
        try {
            token.call(s -> {
                s.destroyObject(h);
                return null;
            });
        } catch (PKCS11Exception | RuntimeException e) {
            // gone already, or the token is away; a session object dies with its session anyway
        }
    }
}

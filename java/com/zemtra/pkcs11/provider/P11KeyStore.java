package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKC;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyStore;
import java.security.KeyStoreException;
import java.security.KeyStoreSpi;
import java.security.NoSuchAlgorithmException;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.UnrecoverableEntryException;
import java.security.UnrecoverableKeyException;
import java.security.cert.Certificate;
import java.security.cert.CertificateEncodingException;
import java.security.cert.CertificateException;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.security.interfaces.ECPublicKey;
import java.security.interfaces.EdECPublicKey;
import java.security.interfaces.RSAPublicKey;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Date;
import java.util.Enumeration;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.crypto.SecretKey;
import javax.security.auth.callback.CallbackHandler;
import javax.security.auth.login.FailedLoginException;
import javax.security.auth.x500.X500Principal;

/**
 * The token's keys and certificates as a KeyStore. {@code load} finds the objects by class and reads, in one
 * call per object, only the attributes every object of its class has; keys are made when asked for. Writes
 * go to the token at once, so {@code store} has nothing left to do.
 *
 * <p>Every private or secret key is an entry, and so is every trusted certificate ({@code CKA_TRUSTED}) that
 * is no key's and is not marked distrusted ({@code CKA_X_DISTRUSTED}, a blocklist's mark): a distrusted
 * certificate is never a trust anchor. An entry's alias is its certificate's {@code CKA_LABEL}, else its
 * key's, else its {@code CKA_ID} in hex, else {@code object-} (a key) or {@code certificate-} and its object
 * handle in hex. Entries that would share an alias get {@code /} and their {@code CKA_ID} in hex appended
 * (without one, the object handle); those that still share one, with one label and one {@code CKA_ID}, get a
 * further {@code /} and the handle of their object (the key's, else the certificate's) in hex, as does an
 * alias that another entry's label holds already. Handles can differ from one session of the module to the
 * next.
 *
 * <p>A key entry written is its key, its public key object (where the module takes one) and its end-entity
 * certificate under the alias as {@code CKA_LABEL} and one {@code CKA_ID} (a token key keeps its own); each CA
 * certificate of the chain has its own: its subject key identifier, else the SHA-1 digest of the certificate,
 * and its subject name as label, so that no other reader of the token pairs it with the key. A CA certificate
 * the token holds already is not written again, and stays when the entry is deleted.
 *
 * <p>A token that is already logged in ({@code CKR_USER_ALREADY_LOGGED_IN}) is accepted as it is. The key
 * store of a write-protected token ({@code CKF_WRITE_PROTECTED}) is read-only: every write and delete
 * throws a {@code KeyStoreException} that says so. The key store is safe to share between threads.
 */
final class P11KeyStore extends KeyStoreSpi {
    /** p11-kit's mark of a certificate on a blocklist (its vendor attribute). */
    static final int CKA_X_DISTRUSTED = 0xD8444764;

    private final Token token;
    private final Map<String, Entry> entries = new LinkedHashMap<>();
    private final List<CertObject> certs = new ArrayList<>();
    /** NSS's trust by certificate digest, read at each load where the configuration takes it; else null. */
    private Map<String, Long> nssTrust;
    private Date loaded = new Date();

    /** A certificate object: its handle and value; parsed when first needed. */
    private static final class CertObject {
        final NativePKCS11Object handle;
        final byte[] id;
        final String label;
        final byte[] value;
        X509Certificate parsed;
        boolean hasKey;

        CertObject(NativePKCS11Object handle, byte[] id, String label, byte[] value) {
            this.handle = handle;
            this.id = id;
            this.label = label;
            this.value = value;
        }

        synchronized X509Certificate cert() {
            if (parsed == null && value != null) {
                try {
                    parsed = (X509Certificate) CertificateFactory.getInstance("X.509")
                            .generateCertificate(new ByteArrayInputStream(value));
                } catch (CertificateException e) {
                    return null;
                }
            }
            return parsed;
        }
    }

    /** One entry: a key (private or secret) with its certificate, or a trusted certificate. */
    private static final class Entry {
        String alias;
        final String baseLabel;
        final NativePKCS11Object keyHandle; // null for certificate entries
        final int keyClass;
        final byte[] id;
        CertObject cert;
        P11Key key;

        Entry(String baseLabel, NativePKCS11Object keyHandle, int keyClass, byte[] id, CertObject cert) {
            this.baseLabel = baseLabel;
            this.keyHandle = keyHandle;
            this.keyClass = keyClass;
            this.id = id;
            this.cert = cert;
        }
    }

    P11KeyStore(Token token) {
        this.token = token;
    }

    @Override
    public void engineLoad(InputStream stream, char[] password) throws IOException, CertificateException {
        if (stream != null) {
            throw new IOException("a token key store is loaded from the token; give a null stream");
        }
        if (password != null) {
            char[] pin = password.clone();
            try {
                login(pin);
            } finally {
                TokenLogin.wipe(pin);
            }
        }
        scan();
    }

    @Override
    public void engineLoad(KeyStore.LoadStoreParameter param) throws IOException, CertificateException {
        if (param == null) {
            engineLoad(null, (char[]) null);
            return;
        }
        KeyStore.ProtectionParameter pp = param.getProtectionParameter();
        if (pp instanceof KeyStore.PasswordProtection) {
            engineLoad(null, ((KeyStore.PasswordProtection) pp).getPassword());
            return;
        }
        if (pp instanceof KeyStore.CallbackHandlerProtection) {
            CallbackHandler h = ((KeyStore.CallbackHandlerProtection) pp).getCallbackHandler();
            char[] pin = TokenLogin.askPin(h, "PIN for " + token.label() + ": ");
            try {
                login(pin);
            } finally {
                TokenLogin.wipe(pin);
            }
            scan();
            return;
        }
        if (pp == null) {
            scan();
            return;
        }
        throw new IllegalArgumentException("unsupported protection " + pp.getClass().getName());
    }

    private void login(char[] pin) throws IOException {
        try {
            token.login(pin);
        } catch (PKCS11Exception e) {
            FailedLoginException fle = new FailedLoginException(e.getMessage());
            fle.initCause(e);
            UnrecoverableKeyException uke = new UnrecoverableKeyException("login failed");
            uke.initCause(fle);
            // the message, not the code: a refusal of the library's own has code 0, no CKR_OK
            throw new IOException("login failed: " + e.getMessage(), uke);
        }
    }

    /** Reads the token's objects and makes the entries. */
    private synchronized void scan() throws IOException {
        entries.clear();
        certs.clear();
        loaded = new Date();
        try {
            for (NativePKCS11Object h : token.find(new int[] {CKA.CKA_CLASS}, new Object[] {CKO.CKO_CERTIFICATE})) {
                Object[] v = read(h, CKA.CKA_ID, CKA.CKA_LABEL, CKA.CKA_VALUE);
                if (v == null) {
                    continue;
                }
                certs.add(new CertObject(h, (byte[]) v[0], (String) v[1], (byte[]) v[2]));
            }
            nssTrust = token.config.nss.trustObjects ? NssTrust.read(token) : null;
            Map<String, List<CertObject>> byId = new HashMap<>();
            for (CertObject c : certs) {
                if (c.id != null && c.id.length > 0) {
                    byId.computeIfAbsent(hex(c.id), x -> new ArrayList<>()).add(c);
                }
            }
            List<Entry> list = new ArrayList<>();
            for (int cls : new int[] {CKO.CKO_PRIVATE_KEY, CKO.CKO_SECRET_KEY}) {
                List<NativePKCS11Object> found = token.find(new int[] {CKA.CKA_CLASS}, new Object[] {cls});
                token.imports.settle();
                for (NativePKCS11Object h : found) {
                    if (token.imports.made(h)) {
                        continue; // a key of another provider a service was given: no entry
                    }
                    Object[] v = read(h, CKA.CKA_ID, CKA.CKA_LABEL);
                    if (v == null) {
                        continue;
                    }
                    byte[] id = (byte[]) v[0];
                    String label = (String) v[1];
                    CertObject cert = null;
                    if (cls == CKO.CKO_PRIVATE_KEY && id != null && id.length > 0) {
                        cert = leaf(byId.get(hex(id)));
                        if (cert != null) {
                            cert.hasKey = true;
                        }
                    }
                    String base = cert != null && !empty(cert.label) ? cert.label : !empty(label) ? label
                            : id != null && id.length > 0 ? hex(id) : "object-" + Long.toHexString(h.objectID64);
                    list.add(new Entry(base, h, cls, id, cert));
                }
            }
            for (CertObject c : certs) {
                if (!c.hasKey && trusted(c)) {
                    String base = !empty(c.label) ? c.label : c.id != null && c.id.length > 0 ? hex(c.id)
                            : "certificate-" + Long.toHexString(c.handle.objectID64);
                    list.add(new Entry(base, null, CKO.CKO_CERTIFICATE, c.id, c));
                }
            }
            Map<String, Integer> counts = new HashMap<>();
            for (Entry e : list) {
                counts.merge(e.baseLabel, 1, Integer::sum);
            }
            Map<String, Integer> still = new HashMap<>();
            for (Entry e : list) {
                e.alias = counts.get(e.baseLabel) > 1 ? e.baseLabel + "/" + (e.id == null ? handle(e) : hex(e.id))
                        : e.baseLabel;
                still.merge(e.alias, 1, Integer::sum);
            }
            for (Entry e : list) {
                // one label and one CKA_ID (two certificates of a CA re-issued on one key): the object tells
                String alias = still.get(e.alias) > 1 ? e.alias + "/" + handle(e) : e.alias;
                while (entries.containsKey(alias)) {
                    alias += "/" + handle(e); // a label that is another entry's alias already
                }
                e.alias = alias;
                entries.put(alias, e);
            }
        } catch (PKCS11Exception e) {
            throw new IOException("cannot read the token: " + e.getMessage(), e);
        }
    }

    /** The handle of the entry's object, the key's or else the certificate's, in hex. */
    private static String handle(Entry e) {
        return Long.toHexString(e.keyHandle != null ? e.keyHandle.objectID64 : e.cert.handle.objectID64);
    }

    /** An object's attributes; null when it went between the search and the read (another thread freed it). */
    private Object[] read(NativePKCS11Object h, int... types) throws PKCS11Exception {
        try {
            return token.call(s -> s.getAttributeValues(h, types, types.length));
        } catch (PKCS11Exception e) {
            if (Errors.keyGone(e)) {
                return null;
            }
            throw e;
        }
    }

    /** Of the certificates that share a key's CKA_ID, the one that issued none of the others. */
    private static CertObject leaf(List<CertObject> group) {
        if (group == null || group.isEmpty()) {
            return null;
        }
        if (group.size() == 1) {
            return group.get(0);
        }
        for (CertObject c : group) {
            X509Certificate x = c.cert();
            if (x == null) {
                continue;
            }
            boolean issuer = false;
            for (CertObject o : group) {
                X509Certificate y = o.cert();
                if (o != c && y != null && y.getIssuerX500Principal().equals(x.getSubjectX500Principal())
                        && !y.getSubjectX500Principal().equals(x.getSubjectX500Principal())) {
                    issuer = true;
                    break;
                }
            }
            if (!issuer) {
                return c;
            }
        }
        return group.get(0);
    }

    /**
     * CKA_TRUSTED true and not marked distrusted; a token without the mark (most of them) marks none. Where
     * the configuration takes NSS's trust objects instead, a CA they trust for TLS servers.
     */
    private boolean trusted(CertObject c) {
        if (nssTrust != null) {
            return NssTrust.anchor(nssTrust, c.value);
        }
        return flag(c, CKA.CKA_TRUSTED) && !flag(c, CKA_X_DISTRUSTED);
    }

    /** A CK_BBOOL of the certificate; false where the token lacks the attribute. */
    private boolean flag(CertObject c, int type) {
        try {
            byte[] b = token.call(s -> s.getByteArrayAttributeValue(c.handle, type));
            return b != null && b.length > 0 && b[0] != 0;
        } catch (PKCS11Exception e) {
            return false;
        }
    }

    /** Refuses every write to a write-protected token before it reaches the token. */
    private void writable() throws KeyStoreException {
        String why = token.readOnlyReason();
        if (why != null) {
            throw new KeyStoreException("the token " + token.label() + " is " + why + ": its key store is "
                    + "read-only");
        }
    }

    private static boolean empty(String s) {
        return s == null || s.isEmpty();
    }

    static String hex(byte[] b) {
        StringBuilder sb = new StringBuilder(b.length * 2);
        for (byte x : b) {
            sb.append(Character.forDigit((x >> 4) & 0xf, 16)).append(Character.forDigit(x & 0xf, 16));
        }
        return sb.toString();
    }

    @Override
    public synchronized Key engineGetKey(String alias, char[] password)
            throws NoSuchAlgorithmException, UnrecoverableKeyException {
        Entry e = entries.get(alias);
        if (e == null || e.keyHandle == null) {
            return null;
        }
        try {
            if (e.key == null) {
                e.key = token.keyOf(e.keyHandle, P11Key.Origin.TOKEN);
            }
            if (password != null && e.key.alwaysAuthenticate) {
                P11Key k = token.keyOf(e.keyHandle, P11Key.Origin.TOKEN);
                k.setContextPin(password);
                return k;
            }
            return e.key;
        } catch (PKCS11Exception x) {
            UnrecoverableKeyException u = new UnrecoverableKeyException("cannot read the key: " + x.getMessage());
            u.initCause(x);
            throw u;
        }
    }

    @Override
    public synchronized Certificate[] engineGetCertificateChain(String alias) {
        Entry e = entries.get(alias);
        if (e == null || e.keyClass != CKO.CKO_PRIVATE_KEY || e.cert == null || e.cert.cert() == null) {
            return null;
        }
        List<X509Certificate> chain = new ArrayList<>();
        X509Certificate c = e.cert.cert();
        chain.add(c);
        while (chain.size() < 10 && !c.getIssuerX500Principal().equals(c.getSubjectX500Principal())) {
            X509Certificate next = bySubject(c.getIssuerX500Principal(), c);
            if (next == null || chain.contains(next)) {
                break;
            }
            chain.add(next);
            c = next;
        }
        return chain.toArray(new Certificate[0]);
    }

    private X509Certificate bySubject(X500Principal subject, X509Certificate issued) {
        for (CertObject o : certs) {
            X509Certificate x = o.cert();
            if (x != null && x.getSubjectX500Principal().equals(subject)) {
                try {
                    issued.verify(x.getPublicKey());
                    return x;
                } catch (Exception ex) {
                    // same name, other key
                }
            }
        }
        return null;
    }

    @Override
    public synchronized Certificate engineGetCertificate(String alias) {
        Entry e = entries.get(alias);
        return e == null || e.cert == null ? null : e.cert.cert();
    }

    @Override
    public Date engineGetCreationDate(String alias) {
        return entries.containsKey(alias) ? new Date(loaded.getTime()) : null;
    }

    @Override
    public synchronized KeyStore.Entry engineGetEntry(String alias, KeyStore.ProtectionParameter protParam)
            throws KeyStoreException, NoSuchAlgorithmException, UnrecoverableEntryException {
        Entry e = entries.get(alias);
        if (e == null) {
            return null;
        }
        if (e.keyHandle == null) {
            return new KeyStore.TrustedCertificateEntry(e.cert.cert());
        }
        char[] pw = protParam instanceof KeyStore.PasswordProtection
                ? ((KeyStore.PasswordProtection) protParam).getPassword() : null;
        Key k = engineGetKey(alias, pw);
        if (k instanceof SecretKey) {
            return new KeyStore.SecretKeyEntry((SecretKey) k);
        }
        Certificate[] chain = engineGetCertificateChain(alias);
        if (chain == null) {
            throw new UnrecoverableEntryException("the private key " + alias + " has no certificate; use getKey");
        }
        return new KeyStore.PrivateKeyEntry((PrivateKey) k, chain);
    }

    /**
     * All or nothing: the public key and the chain are written first, the key last (for a token key, the one
     * change to an object that was there before), and a failure destroys what was written. A module that
     * refuses the public key object still gets the entry: the certificate carries the public key.
     */
    @Override
    public synchronized void engineSetKeyEntry(String alias, Key key, char[] password, Certificate[] chain)
            throws KeyStoreException {
        writable();
        if (key instanceof PrivateKey && (chain == null || chain.length == 0)) {
            throw new KeyStoreException("a private key entry needs its certificate chain");
        }
        for (Certificate c : chain == null ? new Certificate[0] : chain) {
            if (!(c instanceof X509Certificate)) {
                throw new KeyStoreException("not an X.509 certificate: " + c.getType());
            }
        }
        P11Key p;
        try {
            p = key instanceof P11Key ? token.imports.get(key) : null;
        } catch (InvalidKeyException e) {
            throw new KeyStoreException("cannot write " + alias + " to the token: " + e.getMessage(), e);
        }
        if (p == null && !(key instanceof PrivateKey) && !(key instanceof SecretKey)) {
            throw new KeyStoreException("unsupported key " + key.getClass().getName());
        }
        if (p == null && key instanceof SecretKey && key.getEncoded() == null) {
            throw new KeyStoreException("the secret key is not readable");
        }
        // a token key keeps its CKA_ID, which pairs it with its public key object and finds it again
        boolean keepsId = p != null && p.tokenObject && p.id != null && p.id.length > 0;
        byte[] id = keepsId ? p.id.clone() : Generators.newId(token);
        // an entry replaced goes once its successor is written: a write that fails leaves it, and a new
        // chain for the entry's own key (a CA's reply) keeps that key
        Entry replaced = entries.get(alias);
        List<NativePKCS11Object> written = new ArrayList<>();
        List<NativePKCS11Object> kept = new ArrayList<>();
        try {
            CertObject leaf = null;
            if (chain != null && chain.length > 0) {
                List<NativePKCS11Object> publicKeys = keepsId ? token.find(new int[] {CKA.CKA_CLASS, CKA.CKA_ID},
                        new Object[] {CKO.CKO_PUBLIC_KEY, id}) : List.of();
                kept.addAll(publicKeys);
                if (publicKeys.isEmpty()) {
                    NativePKCS11Object pub = writePublicKey(chain[0].getPublicKey(), alias, id);
                    if (pub != null) {
                        written.add(pub);
                    }
                }
                leaf = writeCertificate((X509Certificate) chain[0], alias, id, false);
                written.add(leaf.handle);
                for (int i = 1; i < chain.length; i++) {
                    // a CA certificate has an id and a label of its own, so that no reader pairs it with the key
                    X509Certificate x = (X509Certificate) chain[i];
                    CertObject ca = stored(x);
                    if (ca != null) {
                        kept.add(ca.handle);
                    } else {
                        written.add(writeCertificate(x, x.getSubjectX500Principal().getName(), caId(x), false).handle);
                    }
                }
            }
            NativePKCS11Object keyHandle = writeKey(key, p, alias, id, keepsId);
            kept.add(keyHandle);
            kept.addAll(written);
            Entry e = new Entry(alias, keyHandle, p != null ? p.objectClass
                    : key instanceof PrivateKey ? CKO.CKO_PRIVATE_KEY : CKO.CKO_SECRET_KEY, id, leaf);
            e.alias = alias;
            try {
                if (replaced != null) {
                    destroy(replaced, kept);
                }
            } finally {
                entries.put(alias, e); // written: the store shows it even where the old objects stay
            }
        } catch (PKCS11Exception | InvalidKeyException | CertificateEncodingException e) {
            for (NativePKCS11Object h : written) {
                token.destroyQuietly(h);
                certs.removeIf(c -> c.handle == h);
            }
            throw new KeyStoreException("cannot write " + alias + " to the token: " + e.getMessage(), e);
        }
    }

    /** The token's object of this certificate, when there is one (a CA another entry's chain has). */
    private CertObject stored(X509Certificate x) throws CertificateEncodingException {
        byte[] der = x.getEncoded();
        for (CertObject c : certs) {
            if (java.util.Arrays.equals(c.value, der)) {
                return c;
            }
        }
        return null;
    }

    /** A CA certificate's CKA_ID: its subject key identifier, else the SHA-1 digest of the certificate. */
    static byte[] caId(X509Certificate x) throws CertificateEncodingException {
        byte[] ext = x.getExtensionValue("2.5.29.14"); // OCTET STRING { OCTET STRING keyIdentifier }
        if (ext != null && ext.length > 4 && ext[0] == 0x04 && ext[1] == ext.length - 2 && ext[2] == 0x04
                && ext[3] == ext.length - 4) {
            return java.util.Arrays.copyOfRange(ext, 4, ext.length);
        }
        try {
            return java.security.MessageDigest.getInstance("SHA-1").digest(x.getEncoded());
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("the JDK has no SHA-1", e);
        }
    }

    /** The entry's key object: a token key relabelled, a session key copied, another provider's key written. */
    private NativePKCS11Object writeKey(Key key, P11Key p, String alias, byte[] id, boolean keepsId)
            throws PKCS11Exception, InvalidKeyException {
        Map<Integer, Object> attrs = new LinkedHashMap<>();
        attrs.put(CKA.CKA_LABEL, alias);
        if (!keepsId) {
            attrs.put(CKA.CKA_ID, id);
        }
        if (p != null) {
            if (p.tokenObject) {
                NativePKCS11Object h = p.handle();
                token.call(s -> {
                    NativePKCS11Object o = new NativePKCS11Object(s, h.objectID64);
                    o.setAttributeValues(TokenKeys.types(attrs), TokenKeys.values(attrs));
                    return null;
                }, p);
                return h;
            }
            attrs.put(CKA.CKA_TOKEN, true);
            return token.call(s -> s.copy(p.handle(), TokenKeys.types(attrs), TokenKeys.values(attrs)), p);
        }
        if (key instanceof PrivateKey) {
            return Keys.createPrivate(token, (PrivateKey) key, true, alias, id).handle();
        }
        byte[] value = key.getEncoded();
        int type = SecretKinds.keyType(key.getAlgorithm());
        Map<Integer, Object> t = new LinkedHashMap<>();
        t.put(CKA.CKA_CLASS, CKO.CKO_SECRET_KEY);
        t.put(CKA.CKA_KEY_TYPE, type);
        t.put(CKA.CKA_TOKEN, true);
        t.put(CKA.CKA_PRIVATE, true);
        t.put(CKA.CKA_SENSITIVE, true);
        t.put(CKA.CKA_EXTRACTABLE, false);
        Generators.secretUsage(type, t);
        t.put(CKA.CKA_VALUE, value);
        t.putAll(attrs);
        Map<Integer, Object> tt = token.template("import", CKO.CKO_SECRET_KEY, type, t);
        return token.call(s -> s.createObject(TokenKeys.types(tt), TokenKeys.values(tt)));
    }

    /**
     * The entry's public key object; null where the module refuses public key objects of the kind (as some
     * take RSA ones only) or the key is of no kind written.
     */
    private NativePKCS11Object writePublicKey(PublicKey pub, String alias, byte[] id)
            throws PKCS11Exception, InvalidKeyException {
        Map<Integer, Object> t = new LinkedHashMap<>();
        t.put(CKA.CKA_CLASS, CKO.CKO_PUBLIC_KEY);
        t.put(CKA.CKA_TOKEN, true);
        t.put(CKA.CKA_LABEL, alias);
        t.put(CKA.CKA_ID, id);
        t.put(CKA.CKA_VERIFY, true);
        try {
            if (pub instanceof RSAPublicKey) {
                t.put(CKA.CKA_KEY_TYPE, CKK.CKK_RSA);
                t.put(CKA.CKA_MODULUS, ((RSAPublicKey) pub).getModulus());
                t.put(CKA.CKA_PUBLIC_EXPONENT, ((RSAPublicKey) pub).getPublicExponent());
            } else if (pub instanceof ECPublicKey) {
                t.put(CKA.CKA_KEY_TYPE, CKK.CKK_EC);
                t.put(CKA.CKA_EC_PARAMS, Curves.encode(((ECPublicKey) pub).getParams()));
                t.put(CKA.CKA_EC_POINT, Curves.octetString(Curves.uncompressed((ECPublicKey) pub)));
            } else if (pub instanceof EdECPublicKey) {
                t.put(CKA.CKA_KEY_TYPE, CKK.CKK_EC_EDWARDS);
                t.put(CKA.CKA_EC_PARAMS, Curves.ED25519_OID);
                t.put(CKA.CKA_EC_POINT, Curves.octetString(Curves.ed25519Raw(pub)));
            } else {
                return null;
            }
        } catch (java.security.GeneralSecurityException e) {
            throw Errors.invalidKey(e.getMessage(), e);
        }
        try {
            return token.call(s -> s.createObject(TokenKeys.types(t), TokenKeys.values(t)));
        } catch (PKCS11Exception e) {
            if (REFUSED_OBJECT.contains(e.getErrorCode())) {
                return null;
            }
            throw e;
        }
    }

    /** What a module answers for an object of a kind it does not create. */
    private static final java.util.Set<Integer> REFUSED_OBJECT = java.util.Set.of(CKR.CKR_TEMPLATE_INCONSISTENT,
            CKR.CKR_ATTRIBUTE_VALUE_INVALID, CKR.CKR_ATTRIBUTE_TYPE_INVALID, CKR.CKR_TEMPLATE_INCOMPLETE);

    private CertObject writeCertificate(X509Certificate cert, String alias, byte[] id, boolean trusted)
            throws PKCS11Exception, CertificateEncodingException {
        Map<Integer, Object> t = new LinkedHashMap<>();
        t.put(CKA.CKA_CLASS, CKO.CKO_CERTIFICATE);
        t.put(CKA.CKA_CERTIFICATE_TYPE, CKC.CKC_X_509);
        t.put(CKA.CKA_TOKEN, true);
        t.put(CKA.CKA_LABEL, alias);
        if (id != null) {
            t.put(CKA.CKA_ID, id);
        }
        t.put(CKA.CKA_SUBJECT, cert.getSubjectX500Principal().getEncoded());
        t.put(CKA.CKA_ISSUER, cert.getIssuerX500Principal().getEncoded());
        t.put(CKA.CKA_SERIAL_NUMBER, Der.tlv(0x02, cert.getSerialNumber().toByteArray()));
        t.put(CKA.CKA_VALUE, cert.getEncoded());
        if (trusted) {
            t.put(CKA.CKA_TRUSTED, true);
        }
        NativePKCS11Object h = token.call(s -> s.createObject(TokenKeys.types(t), TokenKeys.values(t)));
        CertObject c = new CertObject(h, id, alias, cert.getEncoded());
        c.parsed = cert;
        c.hasKey = !trusted;
        certs.add(c);
        return c;
    }

    @Override
    public synchronized void engineSetKeyEntry(String alias, byte[] key, Certificate[] chain) throws KeyStoreException {
        writable();
        throw new KeyStoreException("give the key as a Key object, not its encoding");
    }

    @Override
    public synchronized void engineSetCertificateEntry(String alias, Certificate cert) throws KeyStoreException {
        writable();
        Entry replaced = entries.get(alias);
        if (replaced != null && replaced.keyHandle != null) {
            throw new KeyStoreException(alias + " is a key entry, which a certificate entry does not replace");
        }
        try {
            CertObject c = writeCertificate((X509Certificate) cert, alias, null, true);
            Entry e = new Entry(alias, null, CKO.CKO_CERTIFICATE, null, c);
            e.alias = alias;
            if (replaced != null) {
                destroy(replaced, List.of());
            }
            entries.put(alias, e);
        } catch (PKCS11Exception e) {
            throw new KeyStoreException("the token allows a trusted certificate (CKA_TRUSTED) only to its security "
                    + "officer: " + e.getMessage(), e);
        } catch (CertificateEncodingException e) {
            throw new KeyStoreException(e);
        }
    }

    @Override
    public synchronized void engineDeleteEntry(String alias) throws KeyStoreException {
        writable();
        Entry e = entries.get(alias);
        if (e != null) {
            destroy(e, List.of());
        }
    }

    /** Destroys an entry's objects, except those {@code kept} (the objects of the entry that replaces it). */
    private void destroy(Entry e, List<NativePKCS11Object> kept) throws KeyStoreException {
        java.util.Set<Long> keep = new java.util.HashSet<>();
        for (NativePKCS11Object h : kept) {
            keep.add(h.objectID64);
        }
        try {
            if (e.keyHandle != null) {
                if (!keep.contains(e.keyHandle.objectID64)) {
                    token.call(s -> {
                        s.destroyObject(e.keyHandle);
                        return null;
                    });
                }
                entries.remove(e.alias); // only once the key is gone: a refused delete leaves the entry
                if (e.id != null && e.id.length > 0) {
                    for (NativePKCS11Object h : token.find(new int[] {CKA.CKA_CLASS, CKA.CKA_ID},
                            new Object[] {CKO.CKO_PUBLIC_KEY, e.id})) {
                        if (!keep.contains(h.objectID64)) {
                            token.destroyQuietly(h);
                        }
                    }
                    for (CertObject c : new ArrayList<>(certs)) {
                        if (c.id != null && java.util.Arrays.equals(c.id, e.id) && !keep.contains(c.handle.objectID64)) {
                            token.destroyQuietly(c.handle);
                            certs.remove(c);
                        }
                    }
                }
            } else {
                entries.remove(e.alias);
                if (e.cert != null) {
                    token.destroyQuietly(e.cert.handle);
                    certs.remove(e.cert);
                }
            }
        } catch (PKCS11Exception x) {
            throw new KeyStoreException("cannot delete " + e.alias + ": " + x.getMessage(), x);
        }
    }

    @Override
    public synchronized Enumeration<String> engineAliases() {
        return Collections.enumeration(new ArrayList<>(entries.keySet()));
    }

    @Override
    public synchronized boolean engineContainsAlias(String alias) {
        return entries.containsKey(alias);
    }

    @Override
    public synchronized int engineSize() {
        return entries.size();
    }

    @Override
    public synchronized boolean engineIsKeyEntry(String alias) {
        Entry e = entries.get(alias);
        return e != null && e.keyHandle != null;
    }

    /**
     * By the object behind the entry: a private key is a {@code PrivateKeyEntry} only with its certificate,
     * and without one it is no entry type at all (never a secret key, as the default would say).
     */
    @Override
    public synchronized boolean engineEntryInstanceOf(String alias, Class<? extends KeyStore.Entry> entryClass) {
        Entry e = entries.get(alias);
        if (e == null) {
            return false;
        }
        if (entryClass == KeyStore.PrivateKeyEntry.class) {
            return e.keyClass == CKO.CKO_PRIVATE_KEY && e.cert != null && e.cert.cert() != null;
        }
        if (entryClass == KeyStore.SecretKeyEntry.class) {
            return e.keyClass == CKO.CKO_SECRET_KEY;
        }
        if (entryClass == KeyStore.TrustedCertificateEntry.class) {
            return e.keyHandle == null;
        }
        return false;
    }

    @Override
    public synchronized boolean engineIsCertificateEntry(String alias) {
        Entry e = entries.get(alias);
        return e != null && e.keyHandle == null;
    }

    @Override
    public synchronized String engineGetCertificateAlias(Certificate cert) {
        for (Entry e : entries.values()) {
            if (e.cert != null && cert.equals(e.cert.cert())) {
                return e.alias;
            }
        }
        return null;
    }

    @Override
    public void engineStore(OutputStream stream, char[] password) throws IOException {
        if (stream != null) {
            throw new IOException("a token key store is written to the token as it changes; give a null stream");
        }
    }

    @Override
    public void engineStore(KeyStore.LoadStoreParameter param) {
        // every change is on the token already
    }

}

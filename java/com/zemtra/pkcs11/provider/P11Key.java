package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.math.BigInteger;
import java.security.Key;
import java.security.PrivateKey;
import java.security.interfaces.DSAKey;
import java.security.interfaces.DSAParams;
import java.security.interfaces.ECKey;
import java.security.interfaces.EdECPrivateKey;
import java.security.interfaces.RSAKey;
import java.security.spec.DSAParameterSpec;
import java.security.spec.ECParameterSpec;
import java.security.spec.NamedParameterSpec;
import java.util.Arrays;
import java.util.Optional;
import javax.crypto.SecretKey;
import javax.crypto.interfaces.DHKey;
import javax.crypto.spec.DHParameterSpec;
import javax.security.auth.DestroyFailedException;

/**
 * A key that lives on the token: a private or secret key of the token, one the provider generated, or
 * another provider's key imported as a session object. Its handle may change when the provider finds it
 * again after the token lost it.
 */
abstract class P11Key implements Key {
    private static final long serialVersionUID = 1L;

    /** Where the key came from; decides how a lost handle is recovered. */
    enum Origin { TOKEN, GENERATED, IMPORTED }

    /** The token the key lives on: its calls, and its identity. */
    final transient Calls token;
    final int objectClass;
    final int keyType;
    final String algorithm;
    final int bits;
    final transient Origin origin;
    /** CKA_ID, for finding a token key again; null for session keys. */
    final byte[] id;
    final boolean tokenObject;
    final boolean sensitive;
    final boolean extractable;
    final boolean alwaysAuthenticate;
    private transient volatile NativePKCS11Object handle;
    /** The object of an imported key, shared with the cache and the other keys over it: its handle is there. */
    private transient volatile ImportCache.Imported imported;
    /** The password given to KeyStore.getKey, for a key that needs its PIN for every use. */
    private transient volatile char[] contextPin;
    private transient volatile boolean destroyed;
    /** The module's load the handle belongs to (see {@link Calls#generation}). */
    transient volatile int generation;
    /** The encoding of a readable secret key, fetched when first asked for. */
    private transient byte[] encoded;

    P11Key(Calls token, NativePKCS11Object handle, int objectClass, int keyType, String algorithm, int bits,
            Origin origin, byte[] id, boolean tokenObject, boolean sensitive, boolean extractable,
            boolean alwaysAuthenticate) {
        this.token = token;
        this.handle = handle;
        this.generation = token.generation();
        this.objectClass = objectClass;
        this.keyType = keyType;
        this.algorithm = algorithm;
        this.bits = bits;
        this.origin = origin;
        this.id = id;
        this.tokenObject = tokenObject;
        this.sensitive = sensitive;
        this.extractable = extractable;
        this.alwaysAuthenticate = alwaysAuthenticate;
    }

    NativePKCS11Object handle() {
        ImportCache.Imported o = imported;
        return o != null ? o.handle : handle;
    }

    void setHandle(NativePKCS11Object h) {
        ImportCache.Imported o = imported;
        if (o != null) {
            o.handle = h;
        } else {
            handle = h;
        }
    }

    void share(ImportCache.Imported o) {
        imported = o;
    }

    ImportCache.Imported imported() {
        return imported;
    }

    boolean readable() {
        return !sensitive && extractable;
    }

    void setContextPin(char[] pin) {
        char[] old = contextPin;
        contextPin = pin == null ? null : pin.clone();
        if (old != null) {
            Arrays.fill(old, '\0');
        }
    }

    char[] contextPin() {
        return contextPin;
    }

    @Override
    public String getAlgorithm() {
        return algorithm;
    }

    @Override
    public String getFormat() {
        return getEncoded() == null ? null : "RAW";
    }

    @Override
    public byte[] getEncoded() {
        if (objectClass != CKO.CKO_SECRET_KEY || !readable()) {
            return null;
        }
        synchronized (this) {
            if (encoded == null) {
                encoded = readValue();
            }
            return encoded == null ? null : encoded.clone();
        }
    }

    /** The value of a readable secret key; null when the token will not give it. */
    private byte[] readValue() {
        try {
            return token.call(s -> s.getByteArrayAttributeValue(handle(), CKA.CKA_VALUE), this);
        } catch (PKCS11Exception e) {
            return null;
        }
    }

    /** Forgets the key's password; the token object stays. */
    public void destroy() throws DestroyFailedException {
        setContextPin(null);
        destroyed = true;
    }

    public boolean isDestroyed() {
        return destroyed;
    }

    @Override
    public String toString() {
        return "Kryvel " + algorithm + " " + (objectClass == CKO.CKO_SECRET_KEY ? "secret" : "private") + " key, "
                + bits + " bits (" + (tokenObject ? "token" : "session") + " object 0x"
                + Long.toHexString(handle().objectID64) + ")";
    }

    /** A private key: only its public parts and its handle are known. */
    abstract static class Private extends P11Key implements PrivateKey {
        private static final long serialVersionUID = 1L;

        Private(Calls token, NativePKCS11Object handle, int keyType, String algorithm, int bits, Origin origin,
                byte[] id, boolean tokenObject, boolean sensitive, boolean extractable, boolean alwaysAuth) {
            super(token, handle, CKO.CKO_PRIVATE_KEY, keyType, algorithm, bits, origin, id, tokenObject, sensitive,
                    extractable, alwaysAuth);
        }

        @Override
        public byte[] getEncoded() {
            return null;
        }

        @Override
        public String getFormat() {
            return null;
        }
    }

    static final class RSAPrivate extends Private implements RSAKey {
        private static final long serialVersionUID = 1L;
        private final BigInteger modulus;

        RSAPrivate(Calls token, NativePKCS11Object handle, BigInteger modulus, Origin origin, byte[] id,
                boolean tokenObject, boolean sensitive, boolean extractable, boolean alwaysAuth) {
            super(token, handle, CKK.CKK_RSA, "RSA", modulus.bitLength(), origin, id, tokenObject, sensitive,
                    extractable, alwaysAuth);
            this.modulus = modulus;
        }

        @Override
        public BigInteger getModulus() {
            return modulus;
        }
    }

    static final class ECPrivate extends Private implements ECKey {
        private static final long serialVersionUID = 1L;
        private final transient ECParameterSpec params;

        ECPrivate(Calls token, NativePKCS11Object handle, ECParameterSpec params, Origin origin, byte[] id,
                boolean tokenObject, boolean sensitive, boolean extractable, boolean alwaysAuth) {
            super(token, handle, CKK.CKK_EC, "EC", params.getOrder().bitLength(), origin, id, tokenObject, sensitive,
                    extractable, alwaysAuth);
            this.params = params;
        }

        @Override
        public ECParameterSpec getParams() {
            return params;
        }
    }

    static final class DSAPrivate extends Private implements DSAKey {
        private static final long serialVersionUID = 1L;
        private final transient DSAParameterSpec params;

        DSAPrivate(Calls token, NativePKCS11Object handle, DSAParameterSpec params, Origin origin, byte[] id,
                boolean tokenObject, boolean sensitive, boolean extractable, boolean alwaysAuth) {
            super(token, handle, CKK.CKK_DSA, "DSA", params.getP().bitLength(), origin, id, tokenObject, sensitive,
                    extractable, alwaysAuth);
            this.params = params;
        }

        @Override
        public DSAParams getParams() {
            return params;
        }
    }

    static final class DHPrivate extends Private implements DHKey {
        private static final long serialVersionUID = 1L;
        private final transient DHParameterSpec params;

        DHPrivate(Calls token, NativePKCS11Object handle, DHParameterSpec params, Origin origin, byte[] id,
                boolean tokenObject, boolean sensitive, boolean extractable, boolean alwaysAuth) {
            super(token, handle, CKK.CKK_DH, "DH", params.getP().bitLength(), origin, id, tokenObject, sensitive,
                    extractable, alwaysAuth);
            this.params = params;
        }

        @Override
        public DHParameterSpec getParams() {
            return params;
        }
    }

    /**
     * An Ed25519 private key. An EdECPrivateKey, as jarsigner and the JCA expect of an EdDSA key, but one
     * that never gives its value: the JDK's software EdDSA refuses it, so signing stays on the token.
     */
    static final class EdPrivate extends Private implements EdECPrivateKey {
        private static final long serialVersionUID = 1L;

        EdPrivate(Calls token, NativePKCS11Object handle, Origin origin, byte[] id, boolean tokenObject,
                boolean sensitive, boolean extractable, boolean alwaysAuth) {
            super(token, handle, CKK.CKK_EC_EDWARDS, "EdDSA", 256, origin, id, tokenObject, sensitive, extractable,
                    alwaysAuth);
        }

        @Override
        public NamedParameterSpec getParams() {
            return NamedParameterSpec.ED25519;
        }

        @Override
        public Optional<byte[]> getBytes() {
            return Optional.empty();
        }
    }

    /** A public key of another provider, imported for verification or encryption; never handed out. */
    static final class Public extends P11Key {
        private static final long serialVersionUID = 1L;

        Public(Calls token, NativePKCS11Object handle, int keyType, String algorithm, int bits) {
            super(token, handle, CKO.CKO_PUBLIC_KEY, keyType, algorithm, bits, Origin.IMPORTED, null, false, false,
                    true, false);
        }
    }

    static final class Secret extends P11Key implements SecretKey {
        private static final long serialVersionUID = 1L;

        Secret(Calls token, NativePKCS11Object handle, int keyType, String algorithm, int bits, Origin origin,
                byte[] id, boolean tokenObject, boolean sensitive, boolean extractable) {
            super(token, handle, CKO.CKO_SECRET_KEY, keyType, algorithm, bits, origin, id, tokenObject, sensitive,
                    extractable, false);
        }
    }
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.security.AlgorithmParameters;
import java.security.GeneralSecurityException;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.KeyFactory;
import java.security.NoSuchAlgorithmException;
import java.security.ProviderException;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.InvalidKeySpecException;
import java.security.spec.InvalidParameterSpecException;
import java.security.spec.X509EncodedKeySpec;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Locale;
import java.util.Map;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.CipherSpi;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.NoSuchPaddingException;
import javax.crypto.ShortBufferException;
import javax.crypto.spec.IvParameterSpec;

/**
 * What every cipher on the token shares: the init (the key, its parameters, and the operation begun on the
 * token so that its refusal comes from init), the input and session ({@link Buffered}), the single-part call
 * at the end, the error stages, and key wrapping. Each family keeps its own rules: the block modes stream
 * ({@link P11BlockCipher}); AEAD ({@link P11AeadCipher}), key wrap ({@link P11KeyWrapCipher}) and RSA
 * ({@link P11RsaCipher}) collect their input and make one call at the end, so any split of the input gives
 * the bytes one call gives.
 *
 * <p>An object belongs to one thread at a time, as every {@code Cipher} of the JCA.
 */
abstract class P11Cipher extends CipherSpi {
    final Token token;
    final int mechanism;
    /** The mode the transformation names; null for one that takes any (the key wrap names). */
    private final String modeName;

    int opmode;
    P11Key key;
    byte[] iv;
    /** The mechanism parameter of the current init. */
    Object param;
    final Buffered input;
    /** The only key length this cipher takes, in bytes (the names with a key size: AES_128…); 0 for any. */
    private int keyBytes;

    P11Cipher(Token token, int mechanism, String modeName) {
        this.token = token;
        this.mechanism = mechanism;
        this.modeName = modeName;
        this.input = new Buffered(token, new Buffered.Part() {
            @Override
            public Held.Kind kind() {
                return encrypting() ? Held.Kind.ENCRYPT : Held.Kind.DECRYPT;
            }

            @Override
            public void start(NativePKCS11Session s) throws PKCS11Exception {
                tokenInit(s);
            }
        }, this, Buffered.NEVER);
    }

    // --- the family's rules ----------------------------------------------------------------------------

    /**
     * Refuses a key this family cannot use for the operation: by default the AES families' rule, an AES
     * secret key of a size in the token's range for the mechanism.
     */
    void checkKey(int op, P11Key p, Key given) throws InvalidKeyException {
        if (p.keyType != CKK.CKK_AES || p.objectClass != CKO.CKO_SECRET_KEY) {
            throw new InvalidKeyException("AES needs an AES key, not " + given.getAlgorithm());
        }
        token.checkKeySize(mechanism, p.bits / 8, "bytes");
        if (keyBytes != 0 && p.bits != keyBytes * 8) {
            throw new InvalidKeyException("this cipher takes " + keyBytes * 8 + "-bit keys, not " + p.bits);
        }
    }

    /** This cipher, taking only keys of that many bytes. */
    final P11Cipher sized(int bytes) {
        keyBytes = bytes;
        return this;
    }

    /**
     * Takes the init's parameters (drawing an IV where one is needed and none is given); stores them only
     * once they are all found good.
     */
    abstract void takeParameters(int op, AlgorithmParameterSpec params, SecureRandom random, P11Key p, Key given)
            throws InvalidKeyException, InvalidAlgorithmParameterException;

    /** The mechanism parameter for the current init. */
    abstract Object parameter() throws InvalidAlgorithmParameterException;

    /** The AlgorithmParameterSpec class an AlgorithmParameters object is read as. */
    Class<? extends AlgorithmParameterSpec> specClass() {
        return IvParameterSpec.class;
    }

    /** Forgets what an operation collected: at init, and after the operation ends either way. */
    void clear() {
    }

    /** The most the last call for {@code len} more bytes gives back. */
    abstract int finalBound(int len);

    /** True where that is the exact length: less room is refused before the token sees anything. */
    boolean exactBound() {
        return false;
    }

    abstract int doFinal(byte[] input, int off, int len, byte[] output, int outOff)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException;

    // --- init ------------------------------------------------------------------------------------------

    @Override
    protected void engineSetMode(String m) throws NoSuchAlgorithmException {
        if (modeName != null && !m.equalsIgnoreCase(modeName)) {
            throw new NoSuchAlgorithmException("unsupported mode " + m);
        }
    }

    @Override
    protected void engineSetPadding(String padding) throws NoSuchPaddingException {
        // the transformation was matched by its full name; only its own padding comes here
    }

    @Override
    protected int engineGetBlockSize() {
        return 16;
    }

    @Override
    protected byte[] engineGetIV() {
        return iv == null ? null : iv.clone();
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        return null;
    }

    /** The JDK's parameters object of that name, holding the given parameters. */
    static AlgorithmParameters parameters(String algorithm, AlgorithmParameterSpec paramSpec) {
        try {
            AlgorithmParameters p = AlgorithmParameters.getInstance(algorithm, "SunJCE");
            p.init(paramSpec);
            return p;
        } catch (GeneralSecurityException e) {
            throw new ProviderException(e);
        }
    }

    @Override
    protected int engineGetKeySize(Key k) throws InvalidKeyException {
        return token.imports.get(k).bits;
    }

    @Override
    protected void engineInit(int op, Key k, SecureRandom random) throws InvalidKeyException {
        try {
            engineInit(op, k, (AlgorithmParameterSpec) null, random);
        } catch (InvalidAlgorithmParameterException e) {
            throw Errors.invalidKey(e.getMessage(), e);
        }
    }

    @Override
    protected void engineInit(int op, Key k, AlgorithmParameters params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        AlgorithmParameterSpec paramSpec = null;
        if (params != null) {
            try {
                paramSpec = params.getParameterSpec(specClass());
            } catch (InvalidParameterSpecException e) {
                throw new InvalidAlgorithmParameterException("unsuitable parameters", e);
            }
        }
        engineInit(op, k, paramSpec, random);
    }

    @Override
    protected void engineInit(int op, Key k, AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        input.reset();
        clear();
        if (k == null) {
            throw new InvalidKeyException("no key");
        }
        checkOperation(op);
        P11Key p = token.imports.get(k);
        checkKey(op, p, k);
        takeParameters(op, params, random, p, k);
        opmode = op;
        key = p;
        if (op == Cipher.ENCRYPT_MODE || op == Cipher.DECRYPT_MODE) {
            begin();
        } else {
            param = parameter(); // checks the parameters now
        }
    }

    /** Refuses an operation the token does not offer the mechanism for. */
    void checkOperation(int op) throws InvalidKeyException {
    }

    /** Draws an IV for an encryption that was given none; a decryption must be given the encryption's. */
    static byte[] drawIv(int op, int length, SecureRandom random) throws InvalidKeyException {
        if (op != Cipher.ENCRYPT_MODE && op != Cipher.WRAP_MODE) {
            throw new InvalidKeyException("decryption needs the IV the encryption used");
        }
        byte[] b = new byte[length];
        (random != null ? random : new SecureRandom()).nextBytes(b);
        return b;
    }

    /** Whether the init begins the operation on the token; AEAD may leave it to the last call. */
    boolean beginsAtInit() {
        return true;
    }

    /** Begins the operation on the token now, so that its refusal of the key or the parameters comes from init. */
    private void begin() throws InvalidKeyException, InvalidAlgorithmParameterException {
        param = parameter();
        if (!beginsAtInit()) {
            return;
        }
        input.begin(key, () -> key = null);
    }

    /** The token's init, and for decryption the context-specific login a key may ask for after it. */
    private void tokenInit(NativePKCS11Session s) throws PKCS11Exception {
        if (encrypting()) {
            s.encryptInit(mechanism, param, key.handle());
            return;
        }
        s.decryptInit(mechanism, param, key.handle());
        try {
            token.contextLogin(s, key);
        } catch (PKCS11Exception | RuntimeException e) {
            Held.finish(s, Held.Kind.DECRYPT);
            throw e;
        }
    }

    final boolean encrypting() {
        return opmode == Cipher.ENCRYPT_MODE || opmode == Cipher.WRAP_MODE;
    }

    void checkInit() {
        if (key == null) {
            throw new IllegalStateException("the cipher is not initialised");
        }
    }

    // --- data ------------------------------------------------------------------------------------------

    @Override
    protected void engineUpdateAAD(byte[] src, int offset, int len) {
        checkInit();
        throw new IllegalStateException("only GCM takes additional authenticated data");
    }

    /** Collects the input for the last call; nothing comes out before it. */
    @Override
    protected byte[] engineUpdate(byte[] in, int off, int len) {
        checkInit();
        input.keep(in, off, len);
        return new byte[0];
    }

    @Override
    protected int engineUpdate(byte[] in, int off, int len, byte[] output, int outOff) throws ShortBufferException {
        checkInit();
        input.keep(in, off, len);
        return 0;
    }

    @Override
    protected final byte[] engineDoFinal(byte[] in, int off, int len) throws IllegalBlockSizeException,
            BadPaddingException {
        checkInit();
        byte[] out = new byte[finalBound(len)];
        int n;
        try {
            n = doFinal(in, off, len, out, 0);
        } catch (ShortBufferException e) {
            throw new ProviderException(e);
        }
        return n == out.length ? out : Arrays.copyOf(out, n);
    }

    @Override
    protected final int engineDoFinal(byte[] in, int off, int len, byte[] output, int outOff)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        checkInit();
        int bound = finalBound(len);
        if (output.length - outOff < bound && exactBound()) {
            throw new ShortBufferException("the output needs " + bound + " bytes");
        }
        if (output.length - outOff < bound) {
            // the exact length may be smaller: let the token say, through a buffer of our own
            byte[] out = new byte[bound];
            int n = doFinal(in, off, len, out, 0);
            if (output.length - outOff < n) {
                throw new ShortBufferException("the output needs " + n + " bytes");
            }
            System.arraycopy(out, 0, output, outOff, n);
            return n;
        }
        return doFinal(in, off, len, output, outOff);
    }

    /** The collected input and the last part in one array (the last part itself when nothing was collected). */
    final byte[] collected(byte[] in, int off, int len) {
        if (input.size() == 0 && in != null && off == 0 && len == in.length) {
            return in;
        }
        if (len > 0) {
            input.keep(in, off, len);
        }
        return input.takeBuffer();
    }

    /**
     * One encryption or decryption call over the data, on the session begun at init or a fresh one. A token
     * may want more room than the result needs (it answers with the length it needs): the operation is then
     * still running, and is finished into a buffer that fits.
     */
    final int single(byte[] d, int o, int l, byte[] output, int outOff) throws ShortBufferException, PKCS11Exception {
        boolean enc = encrypting();
        byte[][] spill = {null};
        int n = input.once(s -> {
            int r = enc ? s.encrypt(d, o, l, output, outOff) : s.decrypt(d, o, l, output, outOff);
            if (r > output.length - outOff) {
                spill[0] = new byte[r];
                r = enc ? s.encrypt(d, o, l, spill[0], 0) : s.decrypt(d, o, l, spill[0], 0);
            }
            return r;
        }, key);
        ended();
        if (spill[0] != null) {
            try {
                if (n > output.length - outOff) {
                    throw new ShortBufferException("the output needs " + n + " bytes");
                }
                System.arraycopy(spill[0], 0, output, outOff, n);
            } finally {
                Arrays.fill(spill[0], (byte) 0);
            }
        }
        return n;
    }

    /** The operation ended on the token. */
    final void ended() {
        input.ended();
        clear();
    }

    /**
     * A failed call ended the operation (its session goes back): the token's answer as the exception the
     * JCA allows at the stage, the token's exception its last cause.
     */
    final IllegalBlockSizeException failed(PKCS11Exception e, Errors.Stage stage)
            throws IllegalBlockSizeException, BadPaddingException {
        input.reset();
        clear();
        Exception x = Errors.translate(e, stage);
        if (x instanceof IllegalBlockSizeException) {
            throw (IllegalBlockSizeException) x;
        }
        if (x instanceof BadPaddingException) {
            throw (BadPaddingException) x;
        }
        throw Errors.as(x, ProviderException.class);
    }

    // --- keys ------------------------------------------------------------------------------------------

    @Override
    protected byte[] engineWrap(Key k) throws IllegalBlockSizeException, InvalidKeyException {
        checkInit();
        if (opmode != Cipher.WRAP_MODE) {
            throw new IllegalStateException("not initialised for wrapping");
        }
        P11Key target = token.imports.get(k);
        byte[] out = new byte[Math.max(wrapBound(), target.bits / 8 + 64) + 4096];
        try {
            Object prm = parameter();
            P11Key w = key;
            int n = token.call(s -> s.wrapKey(mechanism, prm, w.handle(), target.handle(), out, 0), w, target);
            return Arrays.copyOf(out, n);
        } catch (PKCS11Exception e) {
            Exception x = Errors.translate(e, Errors.Stage.DATA);
            if (x instanceof IllegalBlockSizeException) {
                throw (IllegalBlockSizeException) x;
            }
            throw Errors.as(x, InvalidKeyException.class);
        } catch (InvalidAlgorithmParameterException e) {
            throw new ProviderException(e);
        }
    }

    /** The least room a wrapped key of this family may need, beside the key's own size. */
    int wrapBound() {
        return 0;
    }

    /**
     * Secret and private keys are unwrapped on the token, into session objects that are private, sensitive
     * and not extractable (a private key's wrapped form is its PKCS#8 encoding); a public key is decrypted
     * and decoded from its X.509 encoding, where the token decrypts with the mechanism.
     */
    @Override
    protected Key engineUnwrap(byte[] wrapped, String algorithm, int type)
            throws InvalidKeyException, NoSuchAlgorithmException {
        checkInit();
        if (opmode != Cipher.UNWRAP_MODE) {
            throw new IllegalStateException("not initialised for unwrapping");
        }
        if (type == Cipher.PUBLIC_KEY) {
            return unwrapPublic(wrapped, algorithm);
        }
        int cls;
        int keyType;
        if (type == Cipher.SECRET_KEY) {
            cls = CKO.CKO_SECRET_KEY;
            keyType = SecretKinds.keyType(algorithm);
        } else if (type == Cipher.PRIVATE_KEY) {
            cls = CKO.CKO_PRIVATE_KEY;
            keyType = privateKeyType(algorithm);
        } else {
            throw new InvalidKeyException("unknown key type " + type);
        }
        Map<Integer, Object> t = new LinkedHashMap<>();
        t.put(CKA.CKA_CLASS, cls);
        t.put(CKA.CKA_KEY_TYPE, keyType);
        t.put(CKA.CKA_TOKEN, false);
        t.put(CKA.CKA_PRIVATE, true);
        t.put(CKA.CKA_SENSITIVE, true);
        t.put(CKA.CKA_EXTRACTABLE, false);
        if (cls == CKO.CKO_SECRET_KEY) {
            Generators.secretUsage(keyType, t);
        } else {
            Generators.privateUsage(keyType, t);
        }
        t = token.template("import", cls, keyType, t);
        int[] types = TokenKeys.types(t);
        Object[] values = TokenKeys.values(t);
        NativePKCS11Object h;
        try {
            Object prm = parameter();
            P11Key u = key;
            h = token.call(s -> s.unwrapKey(mechanism, prm, u.handle(), wrapped, 0, wrapped.length, types,
                    values), u);
        } catch (PKCS11Exception e) {
            throw Errors.as(Errors.translate(e, Errors.Stage.UNWRAP), InvalidKeyException.class);
        } catch (InvalidAlgorithmParameterException e) {
            throw new ProviderException(e);
        }
        try {
            return token.keyOf(h, P11Key.Origin.GENERATED);
        } catch (PKCS11Exception | RuntimeException e) {
            token.destroyQuietly(h); // a key the provider cannot describe is not left on the token
            throw Errors.invalidKey("the unwrapped key is unreadable: " + e.getMessage(), e);
        }
    }

    private static int privateKeyType(String algorithm) throws NoSuchAlgorithmException {
        switch (algorithm.toUpperCase(Locale.ROOT)) {
        case "RSA":
            return CKK.CKK_RSA;
        case "EC":
            return CKK.CKK_EC;
        case "EDDSA":
        case "ED25519":
            return CKK.CKK_EC_EDWARDS;
        default:
            throw new NoSuchAlgorithmException("cannot unwrap " + algorithm + " private keys (RSA, EC and EdDSA)");
        }
    }

    /** A public key is no secret: its X.509 encoding is decrypted and decoded here, as any JCA cipher does. */
    private Key unwrapPublic(byte[] wrapped, String algorithm) throws InvalidKeyException, NoSuchAlgorithmException {
        if (!token.hasFlag(mechanism, CKF.CKF_DECRYPT)) {
            throw new InvalidKeyException("the token offers " + Mechanisms.name(mechanism)
                    + " only for unwrapping secret and private keys, and cannot decrypt a wrapped public key");
        }
        KeyFactory factory = KeyFactory.getInstance(algorithm);
        byte[] encoded;
        try {
            encoded = engineDoFinal(wrapped, 0, wrapped.length);
        } catch (IllegalBlockSizeException | BadPaddingException e) {
            throw Errors.invalidKey("cannot decrypt the wrapped public key: " + e.getMessage(), e);
        }
        try {
            return factory.generatePublic(new X509EncodedKeySpec(encoded));
        } catch (InvalidKeySpecException e) {
            throw Errors.invalidKey("the unwrapped bytes are not an X.509 " + algorithm + " public key", e);
        }
    }
}

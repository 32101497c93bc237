package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKZ;
import com.zemtra.pkcs11.CK_AES_CTR_PARAMS;
import com.zemtra.pkcs11.CK_GCM_PARAMS;
import com.zemtra.pkcs11.CK_RSA_PKCS_OAEP_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.io.ByteArrayOutputStream;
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
import java.security.spec.MGF1ParameterSpec;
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
import javax.crypto.spec.GCMParameterSpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.OAEPParameterSpec;
import javax.crypto.spec.PSource;

/**
 * AES and RSA ciphers on the token. The block and counter modes stream through a session the cipher keeps
 * between update calls; GCM, key wrap and RSA collect their input in Java and make one call at the end, so
 * GCM releases no plaintext before its tag is checked and any split of the input gives the bytes one call
 * gives.
 *
 * <p>An object belongs to one thread at a time, as every {@code Cipher} of the JCA.
 */
final class P11Cipher extends CipherSpi {
    /** The transformations; each row knows its mechanism and how it takes input. */
    enum Mode {
        ECB(CKM.CKM_AES_ECB, true, 0), CBC(CKM.CKM_AES_CBC, true, 16), CBC_PAD(CKM.CKM_AES_CBC_PAD, true, 16),
        CTR(CKM.CKM_AES_CTR, true, 16), GCM(CKM.CKM_AES_GCM, false, 12), KW(CKM.CKM_AES_KEY_WRAP, false, 0),
        KWP(CKM.CKM_AES_KEY_WRAP_PAD, false, 0), RSA_PKCS1(CKM.CKM_RSA_PKCS, false, 0),
        RSA_RAW(CKM.CKM_RSA_X_509, false, 0), RSA_OAEP(CKM.CKM_RSA_PKCS_OAEP, false, 0);

        final int mechanism;
        final boolean streams;
        final int ivLength;

        Mode(int mechanism, boolean streams, int ivLength) {
            this.mechanism = mechanism;
            this.streams = streams;
            this.ivLength = ivLength;
        }

        boolean rsa() {
            return this == RSA_PKCS1 || this == RSA_RAW || this == RSA_OAEP;
        }
    }

    private final Token token;
    private final Mode mode;
    /** The OAEP hash the transformation names; null for RSA/ECB/OAEPPadding (SHA-1 unless an OAEPParameterSpec says). */
    private final String oaepHash;

    private int opmode;
    private P11Key key;
    private byte[] iv;
    private int tagBits = 128;
    private OAEPParameterSpec oaepSpec;
    private final ByteArrayOutputStream buffer = new ByteArrayOutputStream();
    private final ByteArrayOutputStream aad = new ByteArrayOutputStream();
    /** The operation on the token: begun at init, or at the first update that has data. */
    private Held held;
    /** True once data went to the token; until then a kept operation can be begun again elsewhere. */
    private boolean streaming;
    /** GCM: the key this object last took additional data with; its inits leave the token call to doFinal. */
    private P11Key aadKey;
    /** Input bytes fed into a block mode that have not yet made a whole block. */
    private int pending;
    /**
     * GCM: the key and IV of the last encryption init, which the next may not repeat; the key as given too,
     * so that another key object of the same value (a new SecretKeySpec, its own import) is caught.
     */
    private P11Key lastKey;
    private Key lastGivenKey;
    private byte[] lastIv;
    /** GCM encryption: done until the next init. */
    private boolean finished;
    private boolean dataSeen;

    P11Cipher(Token token, Mode mode, String oaepHash) {
        this.token = token;
        this.mode = mode;
        this.oaepHash = oaepHash;
    }

    @Override
    protected void engineSetMode(String m) throws NoSuchAlgorithmException {
        String expected = mode.rsa() ? "ECB" : mode == Mode.CBC_PAD ? "CBC" : mode.name();
        if (!m.equalsIgnoreCase(expected) && !(mode == Mode.KW || mode == Mode.KWP)) {
            throw new NoSuchAlgorithmException("unsupported mode " + m);
        }
    }

    @Override
    protected void engineSetPadding(String padding) throws NoSuchPaddingException {
        // the transformation was matched by its full name; only its own padding comes here
    }

    @Override
    protected int engineGetBlockSize() {
        return mode.rsa() ? 0 : 16;
    }

    private int rsaBytes() {
        return (key.bits + 7) / 8;
    }

    @Override
    protected int engineGetOutputSize(int inputLen) {
        int total = buffer.size() + inputLen;
        switch (mode) {
        case GCM:
            return opmode == Cipher.ENCRYPT_MODE ? total + tagBits / 8 : Math.max(0, total - tagBits / 8);
        case KW:
        case KWP:
            return total + 16;
        case RSA_PKCS1:
        case RSA_RAW:
        case RSA_OAEP:
            return key == null ? 0 : rsaBytes();
        default:
            return pending + inputLen + 16;
        }
    }

    @Override
    protected byte[] engineGetIV() {
        return iv == null ? null : iv.clone();
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        try {
            if (mode == Mode.GCM && iv != null) {
                AlgorithmParameters p = AlgorithmParameters.getInstance("GCM", "SunJCE");
                p.init(new GCMParameterSpec(tagBits, iv));
                return p;
            }
            if (iv != null && mode.ivLength == 16) {
                AlgorithmParameters p = AlgorithmParameters.getInstance("AES", "SunJCE");
                p.init(new IvParameterSpec(iv));
                return p;
            }
            if (mode == Mode.RSA_OAEP) {
                AlgorithmParameters p = AlgorithmParameters.getInstance("OAEP", "SunJCE");
                p.init(oaepSpec != null ? oaepSpec : defaultOaep());
                return p;
            }
        } catch (GeneralSecurityException e) {
            throw new ProviderException(e);
        }
        return null;
    }

    private OAEPParameterSpec defaultOaep() {
        String h = oaepHash == null ? "SHA-1" : oaepHash;
        return new OAEPParameterSpec(h, "MGF1", MGF1ParameterSpec.SHA1, PSource.PSpecified.DEFAULT);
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
                if (mode == Mode.GCM) {
                    paramSpec = params.getParameterSpec(GCMParameterSpec.class);
                } else if (mode == Mode.RSA_OAEP) {
                    paramSpec = params.getParameterSpec(OAEPParameterSpec.class);
                } else {
                    paramSpec = params.getParameterSpec(IvParameterSpec.class);
                }
            } catch (InvalidParameterSpecException e) {
                throw new InvalidAlgorithmParameterException("unsuitable parameters", e);
            }
        }
        engineInit(op, k, paramSpec, random);
    }

    @Override
    protected void engineInit(int op, Key k, AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        abandon();
        buffer.reset();
        aad.reset();
        pending = 0;
        finished = false;
        dataSeen = false;
        if (k == null) {
            throw new InvalidKeyException("no key");
        }
        boolean encrypting = op == Cipher.ENCRYPT_MODE || op == Cipher.WRAP_MODE;
        if ((mode == Mode.KW || mode == Mode.KWP) && (op == Cipher.ENCRYPT_MODE || op == Cipher.DECRYPT_MODE)
                && !token.hasFlag(mode.mechanism, op == Cipher.ENCRYPT_MODE ? CKF.CKF_ENCRYPT : CKF.CKF_DECRYPT)) {
            throw new InvalidKeyException("the token offers " + Mechanisms.name(mode.mechanism)
                    + " only for wrapping and unwrapping keys, not for " + (encrypting ? "encryption" : "decryption"));
        }
        P11Key p = token.imports.get(k);
        if (mode.rsa()) {
            boolean needPrivate = op == Cipher.DECRYPT_MODE || op == Cipher.UNWRAP_MODE;
            int want = needPrivate ? CKO.CKO_PRIVATE_KEY : CKO.CKO_PUBLIC_KEY;
            if (p.keyType != CKK.CKK_RSA || p.objectClass != want) {
                throw new InvalidKeyException("RSA " + (needPrivate ? "decryption needs a private" : "encryption needs a public")
                        + " RSA key");
            }
            token.checkKeySize(mode.mechanism, p.bits, "bits");
        } else {
            if (p.keyType != CKK.CKK_AES || p.objectClass != CKO.CKO_SECRET_KEY) {
                throw new InvalidKeyException("AES needs an AES key, not " + k.getAlgorithm());
            }
            token.checkKeySize(mode.mechanism, p.bits / 8, "bytes");
        }
        byte[] newIv = null;
        int newTag = 128;
        OAEPParameterSpec newOaep = null;
        if (mode == Mode.GCM) {
            if (params != null) {
                if (!(params instanceof GCMParameterSpec)) {
                    throw new InvalidAlgorithmParameterException("AES/GCM takes a GCMParameterSpec");
                }
                GCMParameterSpec g = (GCMParameterSpec) params;
                newIv = g.getIV();
                newTag = g.getTLen();
                if (newIv.length == 0 || newTag < 96 || newTag > 128 || newTag % 8 != 0) {
                    throw new InvalidAlgorithmParameterException("unsupported GCM IV or tag length");
                }
            }
        } else if (mode.ivLength == 16) {
            if (params != null) {
                if (!(params instanceof IvParameterSpec)) {
                    throw new InvalidAlgorithmParameterException("this mode takes an IvParameterSpec");
                }
                newIv = ((IvParameterSpec) params).getIV();
                if (newIv.length != 16) {
                    throw new InvalidAlgorithmParameterException("the IV must be 16 bytes");
                }
            }
        } else if (mode == Mode.RSA_OAEP) {
            if (params != null) {
                if (!(params instanceof OAEPParameterSpec)) {
                    throw new InvalidAlgorithmParameterException("OAEP takes an OAEPParameterSpec");
                }
                newOaep = (OAEPParameterSpec) params;
            }
        } else if (params != null) {
            throw new InvalidAlgorithmParameterException("this cipher takes no parameters");
        }
        if (mode.ivLength > 0 && newIv == null) {
            if (!encrypting) {
                throw new InvalidKeyException("decryption needs the IV the encryption used");
            }
            newIv = new byte[mode.ivLength];
            (random != null ? random : new SecureRandom()).nextBytes(newIv);
        }
        if (mode == Mode.GCM && op == Cipher.ENCRYPT_MODE) {
            if ((p == lastKey || k.equals(lastGivenKey)) && Arrays.equals(newIv, lastIv)) {
                throw new InvalidAlgorithmParameterException("cannot reuse the key and IV of the last GCM encryption");
            }
            lastKey = p;
            lastGivenKey = k;
            lastIv = newIv.clone();
        }
        opmode = op;
        key = p;
        iv = newIv;
        tagBits = newTag;
        oaepSpec = newOaep;
        if (op == Cipher.ENCRYPT_MODE || op == Cipher.DECRYPT_MODE) {
            begin();
        } else if (mode == Mode.RSA_OAEP) {
            parameter(); // checks the OAEP parameters now
        }
    }

    /**
     * Begins the operation on the token now, so that its refusal of the key or the parameters comes from
     * init. GCM takes its additional data in the init call: with a key this object took such data with
     * before, the call waits for doFinal, so such a use costs no second init.
     */
    private void begin() throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (mode == Mode.GCM && key == aadKey) {
            return;
        }
        Object param = parameter();
        P11Key k = key;
        boolean enc = encrypting();
        try {
            held = token.begin(enc ? Held.Kind.ENCRYPT : Held.Kind.DECRYPT, s -> {
                tokenInit(s, param, k, enc);
                return null;
            }, this, k);
        } catch (InvalidKeyException | InvalidAlgorithmParameterException | RuntimeException e) {
            key = null;
            throw e;
        }
    }

    /** The token's init, and for decryption the context-specific login a key may ask for after it. */
    private void tokenInit(NativePKCS11Session s, Object param, P11Key k, boolean enc) throws PKCS11Exception {
        if (enc) {
            s.encryptInit(mode.mechanism, param, k.handle());
            return;
        }
        s.decryptInit(mode.mechanism, param, k.handle());
        try {
            token.contextLogin(s, k);
        } catch (PKCS11Exception | RuntimeException e) {
            Held.finish(s, Held.Kind.DECRYPT);
            throw e;
        }
    }

    /** The mechanism parameter object for the current init. */
    private Object parameter() throws InvalidAlgorithmParameterException {
        switch (mode) {
        case CBC:
        case CBC_PAD:
            return iv;
        case CTR:
            return new CK_AES_CTR_PARAMS(128, iv);
        case GCM:
            return new CK_GCM_PARAMS(iv, iv.length * 8, aad.size() == 0 ? null : aad.toByteArray(), tagBits);
        case RSA_OAEP: {
            OAEPParameterSpec o = oaepSpec != null ? oaepSpec : defaultOaep();
            String h = Pss.canonical(o.getDigestAlgorithm());
            if (oaepHash != null && !oaepHash.equals(h)) {
                throw new InvalidAlgorithmParameterException("this transformation hashes with " + oaepHash);
            }
            if (!"MGF1".equalsIgnoreCase(o.getMGFAlgorithm()) || !(o.getMGFParameters() instanceof MGF1ParameterSpec)) {
                throw new InvalidAlgorithmParameterException("only MGF1 is supported");
            }
            String mh = Pss.canonical(((MGF1ParameterSpec) o.getMGFParameters()).getDigestAlgorithm());
            byte[] label = o.getPSource() instanceof PSource.PSpecified
                    ? ((PSource.PSpecified) o.getPSource()).getValue() : new byte[0];
            return new CK_RSA_PKCS_OAEP_PARAMS(Pss.hashMechanism(h), Pss.mgf(mh), CKZ.CKZ_DATA_SPECIFIED,
                    label.length == 0 ? null : label);
        }
        default:
            return null;
        }
    }

    private void checkInit() {
        if (key == null) {
            throw new IllegalStateException("the cipher is not initialised");
        }
        if (finished) {
            throw new IllegalStateException("GCM encryption needs a new init with a new IV after doFinal");
        }
    }

    @Override
    protected void engineUpdateAAD(byte[] src, int offset, int len) {
        checkInit();
        if (mode != Mode.GCM) {
            throw new IllegalStateException("only GCM takes additional authenticated data");
        }
        if (dataSeen) {
            throw new IllegalStateException("additional authenticated data must come before the data");
        }
        if (len > 0) {
            if (held != null) {
                // the operation begun at init has no room for this data: doFinal begins it again with it
                abandon();
            }
            aadKey = key;
        }
        aad.write(src, offset, len);
    }

    @Override
    protected byte[] engineUpdate(byte[] input, int off, int len) {
        checkInit();
        byte[] out = new byte[updateBound(len)];
        int n;
        try {
            n = update(input, off, len, out, 0);
        } catch (ShortBufferException e) {
            throw new ProviderException(e);
        }
        return n == out.length ? out : Arrays.copyOf(out, n);
    }

    @Override
    protected int engineUpdate(byte[] input, int off, int len, byte[] output, int outOff) throws ShortBufferException {
        checkInit();
        return update(input, off, len, output, outOff);
    }

    /** The most one update of len bytes can give back. */
    private int updateBound(int len) {
        if (!mode.streams) {
            return 0;
        }
        if (mode == Mode.CTR) {
            return len;
        }
        return (pending + len) / 16 * 16;
    }

    private int update(byte[] input, int off, int len, byte[] output, int outOff) throws ShortBufferException {
        if (len > 0) {
            dataSeen = true;
        }
        if (!mode.streams) {
            buffer.write(input, off, len);
            return 0;
        }
        if (len == 0) {
            return 0;
        }
        int bound = updateBound(len);
        if (output.length - outOff < bound) {
            throw new ShortBufferException("the output needs " + bound + " bytes");
        }
        try {
            start();
            NativePKCS11Session s = held.session();
            streaming = true;
            int n = encrypting() ? s.encryptUpdate(input, off, len, output, outOff)
                    : s.decryptUpdate(input, off, len, output, outOff);
            if (mode != Mode.CTR) {
                pending = (pending + len) % 16;
            }
            return n;
        } catch (PKCS11Exception e) {
            abandon();
            throw Errors.as(Errors.translate(e, Errors.Stage.DATA), ProviderException.class);
        }
    }

    private boolean encrypting() {
        return opmode == Cipher.ENCRYPT_MODE || opmode == Cipher.WRAP_MODE;
    }

    /** Takes a session and starts the streaming operation on it. */
    private void start() throws PKCS11Exception {
        if (held != null) {
            return;
        }
        NativePKCS11Session s = token.pool.acquire();
        try {
            Object param;
            try {
                param = parameter();
            } catch (InvalidAlgorithmParameterException e) {
                throw new ProviderException(e);
            }
            if (encrypting()) {
                s.encryptInit(mode.mechanism, param, key.handle());
            } else {
                s.decryptInit(mode.mechanism, param, key.handle());
            }
        } catch (PKCS11Exception | RuntimeException e) {
            token.pool.release(s);
            throw e;
        }
        held = Held.kept(token, encrypting() ? Held.Kind.ENCRYPT : Held.Kind.DECRYPT, s, this);
    }

    private void abandon() {
        if (held != null) {
            held.abandon();
            held = null;
        }
        streaming = false;
    }

    private void ended() {
        if (held != null) {
            held.done();
            held = null;
        }
        streaming = false;
        pending = 0;
        buffer.reset();
        if (mode == Mode.GCM) {
            aad.reset();
            dataSeen = false;
            finished = opmode == Cipher.ENCRYPT_MODE;
        }
    }

    @Override
    protected byte[] engineDoFinal(byte[] input, int off, int len) throws IllegalBlockSizeException, BadPaddingException {
        checkInit();
        byte[] out = new byte[finalBound(len)];
        int n;
        try {
            n = doFinal(input, off, len, out, 0);
        } catch (ShortBufferException e) {
            throw new ProviderException(e);
        }
        return n == out.length ? out : Arrays.copyOf(out, n);
    }

    @Override
    protected int engineDoFinal(byte[] input, int off, int len, byte[] output, int outOff)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        checkInit();
        int bound = finalBound(len);
        if (output.length - outOff < bound) {
            // the exact length may be smaller: let the token say, through a buffer of our own
            byte[] out = new byte[bound];
            int n = doFinal(input, off, len, out, 0);
            if (output.length - outOff < n) {
                throw new ShortBufferException("the output needs " + n + " bytes");
            }
            System.arraycopy(out, 0, output, outOff, n);
            return n;
        }
        return doFinal(input, off, len, output, outOff);
    }

    private int finalBound(int len) {
        if (mode.rsa()) {
            return rsaBytes();
        }
        if (mode.streams) {
            return pending + len + 16;
        }
        return engineGetOutputSize(len);
    }

    private int doFinal(byte[] input, int off, int len, byte[] output, int outOff)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        Errors.Stage stage = encrypting() ? Errors.Stage.DATA
                : mode == Mode.GCM ? Errors.Stage.AEAD_DECRYPT
                : mode == Mode.CBC_PAD || mode == Mode.RSA_PKCS1 || mode == Mode.RSA_OAEP ? Errors.Stage.PADDED_DECRYPT
                : Errors.Stage.DATA;
        try {
            if (streaming) {
                int n = 0;
                NativePKCS11Session s = held.session();
                if (len > 0) {
                    n = encrypting() ? s.encryptUpdate(input, off, len, output, outOff)
                            : s.decryptUpdate(input, off, len, output, outOff);
                }
                n += encrypting() ? s.encryptFinal(output, outOff + n) : s.decryptFinal(output, outOff + n);
                ended();
                return n;
            }
            byte[] data;
            int dOff;
            int dLen;
            if (buffer.size() == 0) {
                data = input == null ? new byte[0] : input;
                dOff = input == null ? 0 : off;
                dLen = len;
            } else {
                if (len > 0) {
                    buffer.write(input, off, len);
                }
                data = buffer.toByteArray();
                dOff = 0;
                dLen = data.length;
            }
            if (mode.rsa()) {
                if (dLen > rsaBytes()) {
                    throw new IllegalBlockSizeException("RSA takes at most " + rsaBytes() + " bytes");
                }
                if (mode == Mode.RSA_RAW && encrypting() && dLen < rsaBytes()) {
                    byte[] padded = new byte[rsaBytes()];
                    System.arraycopy(data, dOff, padded, rsaBytes() - dLen, dLen);
                    data = padded;
                    dOff = 0;
                    dLen = padded.length;
                }
            }
            Object param = parameter();
            byte[] d = data;
            int o = dOff;
            int l = dLen;
            P11Key k = key;
            boolean enc = encrypting();
            byte[][] spill = {null};
            Token.Op<Integer> body = s -> {
                if (mode == Mode.GCM) {
                    return gcm(s, enc, d, o, l, output, outOff);
                }
                int r = enc ? s.encrypt(d, o, l, output, outOff) : s.decrypt(d, o, l, output, outOff);
                if (r > output.length - outOff) {
                    // the token wants more room than the result needs (GCM decryption asks for the input's
                    // length); the operation is still running, so it is finished into a buffer that fits
                    spill[0] = new byte[r];
                    r = enc ? s.encrypt(d, o, l, spill[0], 0) : s.decrypt(d, o, l, spill[0], 0);
                }
                return r;
            };
            Token.Op<Integer> whole = s -> {
                tokenInit(s, param, k, enc);
                return body.run(s);
            };
            Held begun = held;
            held = null;
            int n = begun != null ? token.finish(begun, body, whole, k) : token.call(whole, k);
            ended();
            if (spill[0] != null) {
                if (n > output.length - outOff) {
                    throw new ShortBufferException("the output needs " + n + " bytes");
                }
                System.arraycopy(spill[0], 0, output, outOff, n);
                Arrays.fill(spill[0], (byte) 0);
            }
            return n;
        } catch (PKCS11Exception e) {
            abandon();
            ended();
            Exception x = Errors.translate(e, stage);
            if (x instanceof IllegalBlockSizeException) {
                throw (IllegalBlockSizeException) x;
            }
            if (x instanceof BadPaddingException) {
                throw (BadPaddingException) x;
            }
            throw Errors.as(x, ProviderException.class);
        } catch (InvalidAlgorithmParameterException e) {
            throw new ProviderException(e);
        }
    }

    /**
     * GCM as an update and a final call: SoftHSM2's single-part GCM takes several times as long. All the
     * input is here at once, so no plaintext leaves before the final call has checked the tag.
     */
    private static int gcm(NativePKCS11Session s, boolean enc, byte[] d, int o, int l, byte[] output, int outOff)
            throws PKCS11Exception {
        boolean direct = enc && output.length - outOff >= l + 16;
        byte[] buf = direct ? output : new byte[l + 16];
        int off = direct ? outOff : 0;
        try {
            int n = enc ? s.encryptUpdate(d, o, l, buf, off) : s.decryptUpdate(d, o, l, buf, off);
            n += enc ? s.encryptFinal(buf, off + n) : s.decryptFinal(buf, off + n);
            if (!direct) {
                if (n > output.length - outOff) {
                    throw new ProviderException("the output needs " + n + " bytes");
                }
                System.arraycopy(buf, 0, output, outOff, n);
            }
            return n;
        } finally {
            if (!direct) {
                Arrays.fill(buf, (byte) 0);
            }
        }
    }

    @Override
    protected byte[] engineWrap(Key k) throws IllegalBlockSizeException, InvalidKeyException {
        checkInit();
        if (opmode != Cipher.WRAP_MODE) {
            throw new IllegalStateException("not initialised for wrapping");
        }
        P11Key target = token.imports.get(k);
        byte[] out = new byte[Math.max(mode.rsa() ? rsaBytes() : 0, target.bits / 8 + 64) + 4096];
        try {
            Object param = parameter();
            P11Key w = key;
            int n = token.call(s -> s.wrapKey(mode.mechanism, param, w.handle(), target.handle(), out, 0), w, target);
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
            keyType = algorithm.equalsIgnoreCase("AES") ? CKK.CKK_AES : CKK.CKK_GENERIC_SECRET;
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
            Object param = parameter();
            P11Key u = key;
            h = token.call(s -> s.unwrapKey(mode.mechanism, param, u.handle(), wrapped, 0, wrapped.length, types,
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
        if (!token.hasFlag(mode.mechanism, CKF.CKF_DECRYPT)) {
            throw new InvalidKeyException("the token offers " + Mechanisms.name(mode.mechanism)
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

    @Override
    protected int engineGetKeySize(Key k) throws InvalidKeyException {
        return token.imports.get(k).bits;
    }
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CK_GCM_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.io.ByteArrayOutputStream;
import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.ProviderException;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.ShortBufferException;
import javax.crypto.spec.GCMParameterSpec;

/**
 * Authenticated encryption (AES/GCM). All the input is collected in Java and goes to the token in doFinal,
 * so no plaintext leaves before the token has checked the tag, and the additional data, which the token
 * takes in the init's parameter, may come after init. An encryption may not repeat the key and IV of the
 * one before it.
 *
 * <p>Copies: each byte is copied at most twice between the caller's arrays and the token calls. Input given
 * to update is copied once, into a piece of the buffer that never moves, and handed to the token from there
 * (input given to doFinal goes from the caller's array). The token writes its output into the caller's array
 * where that has the room the token asks for, and otherwise into one scratch array that is copied once into
 * the caller's. The copies the native calls make of their arrays are the token calls' own and not counted.
 */
final class P11AeadCipher extends P11Cipher {
    private static final int IV_LENGTH = 12;

    private int tagBits = 128;
    private final ByteArrayOutputStream aad = new ByteArrayOutputStream();
    /** The key this object last took additional data with; its inits leave the token call to doFinal. */
    private P11Key aadKey;
    /**
     * The key and IV of the last encryption init, which the next may not repeat; the key as given too, so
     * that another key object of the same value (a new SecretKeySpec, its own import) is caught.
     */
    private P11Key lastKey;
    private Key lastGivenKey;
    private byte[] lastIv;
    /** An encryption is done until the next init. */
    private boolean finished;
    private boolean dataSeen;

    P11AeadCipher(Token token) {
        super(token, CKM.CKM_AES_GCM, "GCM");
    }

    @Override
    Class<? extends AlgorithmParameterSpec> specClass() {
        return GCMParameterSpec.class;
    }

    @Override
    void takeParameters(int op, AlgorithmParameterSpec params, SecureRandom random, P11Key p, Key given)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        byte[] newIv = null;
        int newTag = 128;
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
        if (newIv == null) {
            newIv = drawIv(op, IV_LENGTH, random);
        }
        if (op == Cipher.ENCRYPT_MODE) {
            if ((p == lastKey || given.equals(lastGivenKey)) && Arrays.equals(newIv, lastIv)) {
                throw new InvalidAlgorithmParameterException("cannot reuse the key and IV of the last GCM encryption");
            }
            lastKey = p;
            lastGivenKey = given;
            lastIv = newIv.clone();
        }
        iv = newIv;
        tagBits = newTag;
    }

    @Override
    Object parameter() {
        return new CK_GCM_PARAMS(iv, iv.length * 8, aad.size() == 0 ? null : aad.toByteArray(), tagBits);
    }

    /** With a key that took additional data here before, the init waits for doFinal: no second init then. */
    @Override
    boolean beginsAtInit() {
        return key != aadKey;
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        return iv == null ? null : parameters("GCM", new GCMParameterSpec(tagBits, iv));
    }

    @Override
    protected void engineInit(int op, Key k, AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        finished = false;
        super.engineInit(op, k, params, random);
    }

    @Override
    void clear() {
        aad.reset();
        dataSeen = false;
    }

    @Override
    void checkInit() {
        super.checkInit();
        if (finished) {
            throw new IllegalStateException("GCM encryption needs a new init with a new IV after doFinal");
        }
    }

    @Override
    protected void engineUpdateAAD(byte[] src, int offset, int len) {
        checkInit();
        if (dataSeen) {
            throw new IllegalStateException("additional authenticated data must come before the data");
        }
        if (len > 0) {
            // the operation begun at init has no room for this data: doFinal begins it again with it
            input.reset();
            aadKey = key;
        }
        aad.write(src, offset, len);
    }

    @Override
    protected byte[] engineUpdate(byte[] in, int off, int len) {
        dataSeen |= len > 0;
        return super.engineUpdate(in, off, len);
    }

    /**
     * Nothing comes out before doFinal, but an encryption asks for the room of the whole blocks the update
     * completes, as SunJCE's does (which gives them back there), so a caller's sizing is checked the same.
     */
    @Override
    protected int engineUpdate(byte[] in, int off, int len, byte[] output, int outOff) throws ShortBufferException {
        checkInit();
        int room = output == null ? 0 : output.length - outOff;
        int blocks = encrypting() ? ((input.size() + len) / 16 - input.size() / 16) * 16 : 0;
        if (room < blocks) {
            throw new ShortBufferException("the output needs " + blocks + " bytes");
        }
        dataSeen |= len > 0;
        return super.engineUpdate(in, off, len, output, outOff);
    }

    /** The exact length doFinal gives for len more bytes. */
    @Override
    protected int engineGetOutputSize(int inputLen) {
        int total = input.size() + inputLen;
        return encrypting() ? total + tagBits / 8 : Math.max(0, total - tagBits / 8);
    }

    @Override
    int finalBound(int len) {
        return engineGetOutputSize(len);
    }

    @Override
    boolean exactBound() {
        return true;
    }

    @Override
    int doFinal(byte[] in, int off, int len, byte[] output, int outOff)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        boolean enc = encrypting();
        int room = output.length - outOff;
        // SoftHSM2 asks for the whole input's length as room to decrypt into, the tag's included
        int ask = input.size() + len + (enc ? 16 : 0);
        boolean direct = room >= ask;
        byte[] to = direct ? output : new byte[ask];
        int at = direct ? outOff : 0;
        try {
            param = parameter();
            int n = input.once(s -> run(s, enc, in, off, len, to, at), key);
            if (!direct) {
                System.arraycopy(to, 0, output, outOff, n);
            }
            ended();
            finished = opmode == Cipher.ENCRYPT_MODE;
            return n;
        } catch (PKCS11Exception e) {
            finished = opmode == Cipher.ENCRYPT_MODE;
            throw failed(e, enc ? Errors.Stage.DATA : Errors.Stage.AEAD_DECRYPT);
        } finally {
            if (!direct) {
                Arrays.fill(to, (byte) 0);
            }
        }
    }

    /**
     * The operation as updates and a final call (SoftHSM2's single-part GCM takes several times as long):
     * each buffered piece, then the last part, from the arrays they are in; one call for a token that refuses
     * the first update. A decryption that fails leaves none of what the token wrote.
     */
    private int run(NativePKCS11Session s, boolean enc, byte[] in, int off, int len, byte[] to, int at)
            throws PKCS11Exception {
        int n = 0;
        boolean answered = false; // a part or final call the token took
        try {
            for (int i = 0; i < input.pieces(); i++) {
                n += part(s, enc, input.piece(i), 0, input.pieceLength(i), to, at + n);
                answered = true;
            }
            n += part(s, enc, in, off, len, to, at + n);
            answered |= len > 0;
            int r = enc ? s.encryptFinal(to, at + n) : s.decryptFinal(to, at + n);
            n += within(r, to, at + n);
            return n;
        } catch (PKCS11Exception e) {
            Arrays.fill(to, at, at + n, (byte) 0);
            if (answered || e.getErrorCode() != CKR.CKR_OPERATION_NOT_INITIALIZED) {
                throw e;
            }
            // NSS takes GCM in one call only: it refuses the first update, the operation still active
            return single(s, enc, in, off, len, to, at);
        } catch (RuntimeException e) {
            Arrays.fill(to, at, at + n, (byte) 0);
            throw e;
        }
    }

    /** The whole input in one call, gathered into one array that is wiped afterwards. */
    private int single(NativePKCS11Session s, boolean enc, byte[] in, int off, int len, byte[] to, int at)
            throws PKCS11Exception {
        byte[] all = new byte[input.size() + len];
        int n = 0;
        for (int i = 0; i < input.pieces(); i++) {
            System.arraycopy(input.piece(i), 0, all, n, input.pieceLength(i));
            n += input.pieceLength(i);
        }
        System.arraycopy(in, off, all, n, len);
        try {
            int r = enc ? s.encrypt(all, 0, all.length, to, at) : s.decrypt(all, 0, all.length, to, at);
            return within(r, to, at);
        } finally {
            Arrays.fill(all, (byte) 0);
        }
    }

    private int part(NativePKCS11Session s, boolean enc, byte[] b, int off, int len, byte[] to, int at)
            throws PKCS11Exception {
        if (len == 0) {
            return 0;
        }
        int r = enc ? s.encryptUpdate(b, off, len, to, at) : s.decryptUpdate(b, off, len, to, at);
        return within(r, to, at);
    }

    /** A length beyond the room is the token asking for more than the whole input: not an answer to use. */
    private static int within(int r, byte[] to, int at) {
        if (r > to.length - at) {
            throw new ProviderException("the token asks for " + r + " bytes of output, more than the "
                    + (to.length - at) + " the whole input can need");
        }
        return r;
    }
}

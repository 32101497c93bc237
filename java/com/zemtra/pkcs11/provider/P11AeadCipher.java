package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKG;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CK_GCM_MESSAGE_PARAMS;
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
class P11AeadCipher extends P11Cipher {
    private static final int IV_LENGTH = 12;

    int tagBits = 128;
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

    /** Another AEAD family over the same rules (ChaCha20-Poly1305). */
    P11AeadCipher(Token token, int mechanism, String modeName) {
        super(token, mechanism, modeName);
    }

    // --- the family's hooks -----------------------------------------------------------------------------

    /** The per-message parameter of the message-based calls, with the tag's room or the tag to check. */
    Object messageParameter(byte[] tag) {
        return new CK_GCM_MESSAGE_PARAMS(iv, 0, CKG.CKG_NO_GENERATE, tag, tagBits);
    }

    /** True where the classic calls are one single-part call (C_Encrypt, C_Decrypt) over all the input. */
    boolean singlePart() {
        return false;
    }

    /**
     * True for an encryption init that repeats the key and IV of the one before it (another key object of
     * the same value too), which the caller refuses; else this one's are remembered.
     */
    final boolean repeats(int op, P11Key p, Key given, byte[] newIv) {
        if (op != Cipher.ENCRYPT_MODE) {
            return false;
        }
        if ((p == lastKey || given.equals(lastGivenKey)) && Arrays.equals(newIv, lastIv)) {
            return true;
        }
        lastKey = p;
        lastGivenKey = given;
        lastIv = newIv.clone();
        return false;
    }

    /** The text of the refusal to use a finished encryption again. */
    String finishedText() {
        return "GCM encryption needs a new init with a new IV after doFinal";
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
        if (repeats(op, p, given, newIv)) {
            throw new InvalidAlgorithmParameterException("cannot reuse the key and IV of the last GCM encryption");
        }
        iv = newIv;
        tagBits = newTag;
    }

    @Override
    Object parameter() {
        return new CK_GCM_PARAMS(iv, iv.length * 8, aadBytes(), tagBits);
    }

    /** The additional data taken so far; null for none. */
    final byte[] aadBytes() {
        return aad.size() == 0 ? null : aad.toByteArray();
    }

    /**
     * With a key that took additional data here before, the init waits for doFinal: no second init then; nor
     * where the message-based calls make one init per key and direction.
     */
    @Override
    boolean beginsAtInit() {
        return key != aadKey && !token.messageBased(mechanism, encrypting());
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
            throw new IllegalStateException(finishedText());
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
            Integer sent = token.messageBased(mechanism, enc) ? message(enc, in, off, len, to, at) : null;
            if (sent != null) {
                if (!direct) {
                    System.arraycopy(to, 0, output, outOff, sent);
                }
                input.ended();
                clear();
                finished = opmode == Cipher.ENCRYPT_MODE;
                return sent;
            }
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
     * The whole message by one message-based call on a session kept with the operation begun for the key;
     * null where the token refuses message-based operations of the mechanism (the classic calls then). The
     * tag follows the ciphertext; a decryption's input ends with it.
     */
    private Integer message(boolean enc, byte[] in, int off, int len, byte[] to, int at) throws PKCS11Exception {
        int tagLen = tagBits / 8;
        int total = input.size() + len;
        if (!enc && total < tagLen) {
            return null; // the classic calls refuse it as ever
        }
        byte[] data = all(in, off, len);
        byte[] aadBytes = aad.size() == 0 ? null : aad.toByteArray();
        byte[] tag = enc ? new byte[tagLen] : Arrays.copyOfRange(data, total - tagLen, total);
        Object p = messageParameter(tag);
        int n = enc ? total : total - tagLen;
        try {
            Integer r = token.message(mechanism, enc, key, s -> enc
                    ? s.encryptMessage(p, aadBytes, data, 0, n, to, at)
                    : s.decryptMessage(p, aadBytes, data, 0, n, to, at));
            if (r == null) {
                return null;
            }
            int written = within(r, to, at);
            if (enc) {
                System.arraycopy(tag, 0, to, at + written, tagLen);
                written += tagLen;
            }
            return written;
        } finally {
            Arrays.fill(data, (byte) 0);
        }
    }

    /** The buffered input and the last part, in one array. */
    private byte[] all(byte[] in, int off, int len) {
        byte[] data = new byte[input.size() + len];
        int at = 0;
        for (int i = 0; i < input.pieces(); i++) {
            System.arraycopy(input.piece(i), 0, data, at, input.pieceLength(i));
            at += input.pieceLength(i);
        }
        System.arraycopy(in, off, data, at, len);
        return data;
    }

    /**
     * The operation as updates and a final call (SoftHSM2's single-part GCM takes several times as long):
     * each buffered piece, then the last part, from the arrays they are in; one call for a family that is
     * single-part, and for a token that refuses the first update. A decryption that fails leaves none of
     * what the token wrote.
     */
    private int run(NativePKCS11Session s, boolean enc, byte[] in, int off, int len, byte[] to, int at)
            throws PKCS11Exception {
        int n = 0;
        if (singlePart() || token.singlePartOnly(mechanism)) {
            return whole(s, enc, in, off, len, to, at);
        }
        // no call of the operation has been answered yet
        boolean first = true;
        try {
            for (int i = 0; i < input.pieces(); i++) {
                n += part(s, enc, input.piece(i), 0, input.pieceLength(i), to, at + n);
                first &= input.pieceLength(i) == 0;
            }
            n += part(s, enc, in, off, len, to, at + n);
            first &= len == 0;
            int r = enc ? s.encryptFinal(to, at + n) : s.decryptFinal(to, at + n);
            n += within(r, to, at + n);
            return n;
        } catch (PKCS11Exception e) {
            Arrays.fill(to, at, at + n, (byte) 0);
            // A token whose AEAD is single-part only (NSS) refuses the first multi-part call so, the operation
            // still begun: the whole input goes in one call, now and from then on.
            if (first && e.getErrorCode() == CKR.CKR_OPERATION_NOT_INITIALIZED) {
                token.singlePartOnly(mechanism, true);
                return whole(s, enc, in, off, len, to, at);
            }
            throw e;
        } catch (RuntimeException e) {
            Arrays.fill(to, at, at + n, (byte) 0);
            throw e;
        }
    }

    /** The buffered input and the last part in one single-part call. */
    private int whole(NativePKCS11Session s, boolean enc, byte[] in, int off, int len, byte[] to, int at)
            throws PKCS11Exception {
        byte[] data = all(in, off, len);
        try {
            int r = enc ? s.encrypt(data, 0, data.length, to, at) : s.decrypt(data, 0, data.length, to, at);
            return within(r, to, at);
        } finally {
            Arrays.fill(data, (byte) 0);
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

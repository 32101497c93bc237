package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CK_AES_CTR_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.ProviderException;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import javax.crypto.BadPaddingException;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.ShortBufferException;
import javax.crypto.spec.IvParameterSpec;

/**
 * AES and DESede in the block modes, AES in the counter mode. These stream: each update goes to the
 * token on a session the cipher keeps until doFinal, and gives back what the token releases. Data given only
 * to doFinal is one call on the session begun at init.
 */
final class P11BlockCipher extends P11Cipher {
    /** The room an update that can give no output is offered all the same: a block of any cipher here. */
    private static final int NO_ROOM_BLOCK = 16;

    /**
     * The modes; each row knows its mechanism, the name the transformation gives it, its IV, and the block
     * cipher's key type (its name for the parameters) and block size.
     */
    enum Mode {
        ECB(CKM.CKM_AES_ECB, "ECB", false), CBC(CKM.CKM_AES_CBC, "CBC", true),
        CBC_PAD(CKM.CKM_AES_CBC_PAD, "CBC", true), CTR(CKM.CKM_AES_CTR, "CTR", true),
        DES3_ECB(CKM.CKM_DES3_ECB, "ECB", false, CKK.CKK_DES3, 8),
        DES3_CBC(CKM.CKM_DES3_CBC, "CBC", true, CKK.CKK_DES3, 8),
        DES3_CBC_PAD(CKM.CKM_DES3_CBC_PAD, "CBC", true, CKK.CKK_DES3, 8);

        final int mechanism;
        final String name;
        final boolean takesIv;
        final int keyType;
        final int block;

        Mode(int mechanism, String name, boolean takesIv) {
            this(mechanism, name, takesIv, CKK.CKK_AES, 16);
        }

        Mode(int mechanism, String name, boolean takesIv, int keyType, int block) {
            this.mechanism = mechanism;
            this.name = name;
            this.takesIv = takesIv;
            this.keyType = keyType;
            this.block = block;
        }

        boolean padded() {
            return this == CBC_PAD || this == DES3_CBC_PAD;
        }
    }

    /** The block size of the mode's cipher. */
    private final int block;

    private final Mode mode;
    /**
     * Input bytes given to the token that it has not given back yet: a part of a block, and in a padded
     * decryption the last whole block too, which the token keeps until it knows it is not the last.
     */
    private int kept;

    P11BlockCipher(Token token, Mode mode) {
        super(token, mode.mechanism, mode.name);
        this.mode = mode;
        this.block = mode.block;
    }

    @Override
    void checkKey(int op, P11Key p, Key given) throws InvalidKeyException {
        if (mode.keyType == CKK.CKK_AES) {
            super.checkKey(op, p, given);
            return;
        }
        String name = SecretKinds.of(mode.keyType).algorithm();
        if (p.keyType != mode.keyType || p.objectClass != CKO.CKO_SECRET_KEY) {
            throw new InvalidKeyException(name + " needs a " + name + " key, not " + given.getAlgorithm());
        }
    }

    @Override
    protected int engineGetBlockSize() {
        return block;
    }

    @Override
    void takeParameters(int op, AlgorithmParameterSpec params, SecureRandom random, P11Key p, Key given)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        byte[] newIv = null;
        if (params != null) {
            if (!mode.takesIv) {
                throw new InvalidAlgorithmParameterException("this cipher takes no parameters");
            }
            if (!(params instanceof IvParameterSpec)) {
                throw new InvalidAlgorithmParameterException("this mode takes an IvParameterSpec");
            }
            newIv = ((IvParameterSpec) params).getIV();
            if (newIv.length != block) {
                throw new InvalidAlgorithmParameterException("the IV must be " + block + " bytes");
            }
        }
        if (mode.takesIv && newIv == null) {
            newIv = drawIv(op, block, random);
        }
        iv = newIv;
    }

    @Override
    Object parameter() {
        switch (mode) {
        case CTR:
            return new CK_AES_CTR_PARAMS(128, iv);
        default:
            return mode.takesIv ? iv : null;
        }
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        return iv == null ? null : parameters(SecretKinds.of(mode.keyType).algorithm(), new IvParameterSpec(iv));
    }

    @Override
    void clear() {
        kept = 0;
    }

    @Override
    protected int engineGetOutputSize(int inputLen) {
        return kept + inputLen + block;
    }

    @Override
    int finalBound(int len) {
        return kept + len + block;
    }

    /** The most one update of len bytes can give back: whole blocks of what the token then has (all in CTR). */
    private int updateBound(int len) {
        return mode == Mode.CTR ? kept + len : (kept + len) / block * block;
    }

    @Override
    protected byte[] engineUpdate(byte[] in, int off, int len) {
        checkInit();
        byte[] out = new byte[updateBound(len)];
        int n;
        try {
            n = update(in, off, len, out, 0);
        } catch (ShortBufferException e) {
            throw new ProviderException(e);
        }
        return n == out.length ? out : Arrays.copyOf(out, n);
    }

    @Override
    protected int engineUpdate(byte[] in, int off, int len, byte[] output, int outOff) throws ShortBufferException {
        checkInit();
        return update(in, off, len, output, outOff);
    }

    private int update(byte[] in, int off, int len, byte[] given, int outOff) throws ShortBufferException {
        if (len == 0) {
            return 0;
        }
        int bound = updateBound(len);
        // no array is no room, as SunJCE answers
        byte[] output = given != null ? given : new byte[0];
        if (output.length - outOff < bound) {
            throw new ShortBufferException("the output needs " + bound + " bytes");
        }
        // an update that gives no output yet still gets a block of room: p11-kit's RPC takes an empty output
        // range for a length query and the token never sees the input
        boolean none = output.length - outOff == 0;
        byte[] room = none ? new byte[NO_ROOM_BLOCK] : output;
        int at = none ? 0 : outOff;
        try {
            int n = input.onStream(s -> encrypting() ? s.encryptUpdate(in, off, len, room, at)
                    : s.decryptUpdate(in, off, len, room, at));
            if (n > output.length - outOff) {
                // the length the token needs: more than any update of these bytes can give
                input.reset();
                throw new ProviderException("the token asks for " + n + " bytes of output, more than "
                        + (output.length - outOff));
            }
            kept += len - n;
            return n;
        } catch (PKCS11Exception e) {
            input.reset();
            throw Errors.as(Errors.translate(e, Errors.Stage.DATA), ProviderException.class);
        }
    }

    @Override
    int doFinal(byte[] in, int off, int len, byte[] output, int outOff)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        Errors.Stage stage = !encrypting() && mode.padded() ? Errors.Stage.PADDED_DECRYPT : Errors.Stage.DATA;
        try {
            if (input.streamingSession() == null) {
                return single(in == null ? new byte[0] : in, in == null ? 0 : off, len, output, outOff);
            }
            int n = input.onKept(s -> {
                int done = 0;
                if (len > 0) {
                    done = encrypting() ? s.encryptUpdate(in, off, len, output, outOff)
                            : s.decryptUpdate(in, off, len, output, outOff);
                }
                return done + (encrypting() ? s.encryptFinal(output, outOff + done)
                        : s.decryptFinal(output, outOff + done));
            });
            ended();
            return n;
        } catch (PKCS11Exception e) {
            throw failed(e, stage);
        }
    }
}

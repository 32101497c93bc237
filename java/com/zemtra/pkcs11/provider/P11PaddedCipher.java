package com.zemtra.pkcs11.provider;

import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import java.util.Arrays;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.CipherSpi;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.NoSuchPaddingException;
import javax.crypto.ShortBufferException;

/**
 * PKCS#5 padding made here, over a mode the token offers only without padding (ECB): the token sees whole
 * blocks, the padding is added at the end of an encryption and checked at the end of a decryption. A
 * decryption keeps its last block of plaintext back until it knows it is not the last, as SunJCE does.
 *
 * <p>An object belongs to one thread at a time, as every {@code Cipher} of the JCA.
 */
final class P11PaddedCipher extends CipherSpi {
    private final P11BlockCipher inner;
    private final int block;
    private boolean decrypting;
    /** Bytes given since init: their count modulo the block is what the token keeps of them. */
    private long given;
    /** In a decryption, the last block of plaintext, not yet handed out. */
    private byte[] held = new byte[0];

    P11PaddedCipher(P11BlockCipher inner) {
        this.inner = inner;
        this.block = inner.engineGetBlockSize();
    }

    @Override
    protected void engineSetMode(String mode) throws java.security.NoSuchAlgorithmException {
        inner.engineSetMode(mode);
    }

    @Override
    protected void engineSetPadding(String padding) throws NoSuchPaddingException {
        if (!padding.equalsIgnoreCase("PKCS5Padding")) {
            throw new NoSuchPaddingException("unsupported padding " + padding);
        }
    }

    @Override
    protected int engineGetBlockSize() {
        return block;
    }

    @Override
    protected int engineGetKeySize(Key key) throws InvalidKeyException {
        return inner.engineGetKeySize(key);
    }

    @Override
    protected byte[] engineGetIV() {
        return inner.engineGetIV();
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        return inner.engineGetParameters();
    }

    /** What the token gives back for len more bytes: the whole blocks it then has. */
    private int whole(int len) {
        return (int) ((given % block + len) / block * block);
    }

    @Override
    protected int engineGetOutputSize(int len) {
        int all = whole(len) + (int) ((given + len) % block);
        return decrypting ? held.length + all : whole(len) + block;
    }

    @Override
    protected void engineInit(int op, Key key, SecureRandom random) throws InvalidKeyException {
        start(op);
        inner.engineInit(op, key, random);
    }

    @Override
    protected void engineInit(int op, Key key, AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        start(op);
        inner.engineInit(op, key, params, random);
    }

    @Override
    protected void engineInit(int op, Key key, AlgorithmParameters params, SecureRandom random)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        start(op);
        inner.engineInit(op, key, params, random);
    }

    private void start(int op) throws InvalidKeyException {
        if (op != Cipher.ENCRYPT_MODE && op != Cipher.DECRYPT_MODE) {
            throw new InvalidKeyException("this cipher only encrypts and decrypts");
        }
        decrypting = op == Cipher.DECRYPT_MODE;
        given = 0;
        held = new byte[0];
    }

    /** The length an update of len bytes hands out. */
    private int updateLength(int len) {
        int w = whole(len);
        return !decrypting ? w : w == 0 ? 0 : held.length + w - block;
    }

    @Override
    protected byte[] engineUpdate(byte[] in, int off, int len) {
        byte[] out = new byte[updateLength(len)];
        try {
            int n = engineUpdate(in, off, len, out, 0);
            return n == out.length ? out : Arrays.copyOf(out, n);
        } catch (ShortBufferException e) {
            throw new IllegalStateException(e);
        }
    }

    @Override
    protected int engineUpdate(byte[] in, int off, int len, byte[] out, int outOff) throws ShortBufferException {
        int n = updateLength(len);
        if (out == null || out.length - outOff < n) {
            throw new ShortBufferException("the output needs " + n + " bytes");
        }
        if (len == 0) {
            return 0;
        }
        byte[] plain = inner.engineUpdate(in, off, len);
        given += len;
        if (!decrypting) {
            System.arraycopy(plain, 0, out, outOff, plain.length);
            return plain.length;
        }
        if (plain.length == 0) {
            return 0;
        }
        System.arraycopy(held, 0, out, outOff, held.length);
        System.arraycopy(plain, 0, out, outOff + held.length, plain.length - block);
        held = Arrays.copyOfRange(plain, plain.length - block, plain.length);
        return n;
    }

    @Override
    protected byte[] engineDoFinal(byte[] in, int off, int len) throws IllegalBlockSizeException,
            BadPaddingException {
        if (in == null) {
            in = new byte[0];
            off = 0;
            len = 0;
        }
        try {
            if (!decrypting) {
                int pad = block - (int) ((given + len) % block);
                byte[] last = Arrays.copyOfRange(in, off, off + len + pad);
                Arrays.fill(last, len, last.length, (byte) pad);
                return inner.engineDoFinal(last, 0, last.length);
            }
            byte[] plain = inner.engineDoFinal(in, off, len);
            byte[] all = Der.concat(held, plain);
            if (all.length == 0) {
                return all;
            }
            int pad = all[all.length - 1] & 0xff;
            boolean good = pad >= 1 && pad <= block;
            for (int i = 1; good && i <= pad; i++) {
                good = all[all.length - i] == (byte) pad;
            }
            if (!good) {
                throw new BadPaddingException("the last block is not padded");
            }
            return Arrays.copyOf(all, all.length - pad);
        } finally {
            given = 0;
            held = new byte[0];
        }
    }

    @Override
    protected int engineDoFinal(byte[] in, int off, int len, byte[] out, int outOff)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        // what a decryption gives is known only after the padding is read; it ends the operation anyway
        int bound = decrypting ? engineGetOutputSize(len) - 1 : engineGetOutputSize(len);
        if (out == null || out.length - outOff < Math.max(0, bound)) {
            throw new ShortBufferException("the output needs " + bound + " bytes");
        }
        byte[] r = engineDoFinal(in, off, len);
        System.arraycopy(r, 0, out, outOff, r.length);
        return r.length;
    }
}

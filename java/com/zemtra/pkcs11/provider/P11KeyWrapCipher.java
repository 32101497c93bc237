package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKF;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.PKCS11Exception;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.ShortBufferException;

/**
 * AES key wrap, without and with padding (KW, KWP). Wrapping and unwrapping are the use; encryption and
 * decryption only where the token offers the mechanism for them, and then as one call at the end.
 */
final class P11KeyWrapCipher extends P11Cipher {
    /** The integrity block, and KWP's padding to whole half-blocks. */
    private static final int OVERHEAD = 16;

    P11KeyWrapCipher(Token token, boolean padded) {
        super(token, padded ? CKM.CKM_AES_KEY_WRAP_PAD : CKM.CKM_AES_KEY_WRAP, null);
    }

    @Override
    void checkOperation(int op) throws InvalidKeyException {
        boolean enc = op == Cipher.ENCRYPT_MODE;
        if ((enc || op == Cipher.DECRYPT_MODE)
                && !token.hasFlag(mechanism, enc ? CKF.CKF_ENCRYPT : CKF.CKF_DECRYPT)) {
            throw new InvalidKeyException("the token offers " + Mechanisms.name(mechanism)
                    + " only for wrapping and unwrapping keys, not for " + (enc ? "encryption" : "decryption"));
        }
    }

    @Override
    void takeParameters(int op, AlgorithmParameterSpec params, SecureRandom random, P11Key p, Key given)
            throws InvalidAlgorithmParameterException {
        if (params != null) {
            throw new InvalidAlgorithmParameterException("this cipher takes no parameters");
        }
    }

    @Override
    Object parameter() {
        return null;
    }

    @Override
    protected int engineGetOutputSize(int inputLen) {
        return input.size() + inputLen + OVERHEAD;
    }

    @Override
    int finalBound(int len) {
        return engineGetOutputSize(len);
    }

    @Override
    int doFinal(byte[] in, int off, int len, byte[] output, int outOff)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        byte[] data = collected(in, off, len);
        try {
            return single(data, 0, data.length, output, outOff);
        } catch (PKCS11Exception e) {
            throw failed(e, Errors.Stage.DATA);
        }
    }
}

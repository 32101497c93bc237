package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS;
import com.zemtra.pkcs11.CK_SALSA20_CHACHA20_POLY1305_PARAMS;
import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.SecureRandom;
import java.security.spec.AlgorithmParameterSpec;
import javax.crypto.spec.IvParameterSpec;

/**
 * ChaCha20-Poly1305 ({@code CKM_CHACHA20_POLY1305}) under the JDK's name and rules: a 256-bit ChaCha20 key, a
 * 12-byte nonce as an {@link IvParameterSpec} (drawn at random for an encryption that is given none; a
 * decryption needs the encryption's), a 16-byte tag after the ciphertext, and no encryption init that repeats
 * the key and nonce of the one before it. The input is collected as for AES/GCM ({@link P11AeadCipher}) and
 * goes to the token in one call: a message-based call where the token has them, else one C_Encrypt or
 * C_Decrypt, so any split of the input gives the bytes one call gives.
 */
final class P11ChaChaCipher extends P11AeadCipher {
    private static final int NONCE_LENGTH = 12;
    private static final int KEY_LENGTH = 32;

    P11ChaChaCipher(Token token) {
        super(token, CKM.CKM_CHACHA20_POLY1305, null);
        tagBits = 128;
    }

    @Override
    void checkKey(int op, P11Key p, Key given) throws InvalidKeyException {
        if (p.keyType != CKK.CKK_CHACHA20 || p.objectClass != CKO.CKO_SECRET_KEY) {
            throw new InvalidKeyException("ChaCha20-Poly1305 needs a ChaCha20 key, not " + given.getAlgorithm());
        }
        if (p.bits != KEY_LENGTH * 8) {
            throw new InvalidKeyException("ChaCha20-Poly1305 takes 256-bit keys, not " + p.bits);
        }
    }

    @Override
    Class<? extends AlgorithmParameterSpec> specClass() {
        return IvParameterSpec.class;
    }

    @Override
    void takeParameters(int op, AlgorithmParameterSpec params, SecureRandom random, P11Key p, Key given)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        byte[] nonce;
        if (params == null) {
            nonce = drawIv(op, NONCE_LENGTH, random);
        } else if (params instanceof IvParameterSpec) {
            nonce = ((IvParameterSpec) params).getIV();
            if (nonce.length != NONCE_LENGTH) {
                throw new InvalidAlgorithmParameterException("ChaCha20-Poly1305 nonce must be 12 bytes in length");
            }
        } else {
            throw new InvalidAlgorithmParameterException("ChaCha20-Poly1305 takes an IvParameterSpec");
        }
        if (repeats(op, p, given, nonce)) {
            throw new InvalidKeyException("Matching key and nonce from previous initialization");
        }
        iv = nonce;
    }

    @Override
    Object parameter() {
        byte[] a = aadBytes();
        return new CK_SALSA20_CHACHA20_POLY1305_PARAMS(iv, a);
    }

    @Override
    Object messageParameter(byte[] tag) {
        return new CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS(iv, tag);
    }

    @Override
    String finishedText() {
        return "Must use either a different key or iv";
    }

    @Override
    boolean singlePart() {
        return true;
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        return iv == null ? null : parameters("ChaCha20-Poly1305", new IvParameterSpec(iv));
    }
}

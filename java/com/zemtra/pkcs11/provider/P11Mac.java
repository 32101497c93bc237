package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.lang.ref.Reference;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.spec.AlgorithmParameterSpec;
import javax.crypto.MacSpi;

/**
 * HMACs on the token, with token keys or imported secret keys. Buffered in Java like the digests, so a
 * short message costs one init and one C_Sign.
 *
 * <p>An object belongs to one thread at a time, as every {@code Mac} of the JCA.
 */
final class P11Mac extends MacSpi {
    private final Token token;
    private final int mechanism;
    private final int length;
    private P11Key key;
    private final Buffered input;

    P11Mac(Token token, int mechanism, int length) {
        this.token = token;
        this.mechanism = mechanism;
        this.length = length;
        this.input = new Buffered(token, Held.Kind.SIGN, new Buffered.Part() {
            @Override
            public void start(NativePKCS11Session s) throws PKCS11Exception {
                s.signInit(mechanism, null, key.handle());
            }

            @Override
            public void update(NativePKCS11Session s, byte[] b, int off, int len) throws PKCS11Exception {
                s.signUpdate(b, off, len);
            }
        }, this);
    }

    @Override
    protected int engineGetMacLength() {
        return length;
    }

    @Override
    protected void engineInit(Key k, AlgorithmParameterSpec params)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (params != null) {
            throw new InvalidAlgorithmParameterException("HMAC takes no parameters");
        }
        if (k == null) {
            throw new InvalidKeyException("no key");
        }
        engineReset();
        P11Key p = token.imports.get(k);
        if (p.objectClass != CKO.CKO_SECRET_KEY || p.keyType == CKK.CKK_AES) {
            throw new InvalidKeyException("HMAC needs a generic secret key, not " + p.algorithm);
        }
        token.checkKeySize(mechanism, p.bits / 8, "bytes");
        key = p;
        try {
            input.begin(p);
        } catch (InvalidKeyException | InvalidAlgorithmParameterException | RuntimeException e) {
            key = null;
            throw e;
        }
    }

    @Override
    protected void engineUpdate(byte b) {
        engineUpdate(new byte[] {b}, 0, 1);
    }

    @Override
    protected void engineUpdate(byte[] b, int off, int len) {
        try {
            input.feed(b, off, len);
        } catch (PKCS11Exception e) {
            throw Errors.provider("MAC", e);
        }
    }

    @Override
    protected byte[] engineDoFinal() {
        byte[] out = new byte[length];
        try {
            NativePKCS11Session streaming = input.streamingSession();
            if (streaming != null) {
                streaming.signFinal(out, 0);
                input.ended();
                return out;
            }
            byte[] data = input.takeBuffer();
            P11Key k = key;
            Token.Op<Integer> sign = s -> s.sign(data, 0, data.length, out, 0);
            Token.Op<Integer> whole = s -> {
                s.signInit(mechanism, null, k.handle());
                return sign.run(s);
            };
            Held begun = input.takeBegun();
            if (begun != null) {
                token.finish(begun, sign, whole, k);
            } else {
                token.call(whole, k);
            }
            return out;
        } catch (PKCS11Exception e) {
            input.reset();
            throw Errors.provider("MAC", e);
        } finally {
            // until the operation ends this object must stay reachable: its cleaner would end it under the call
            Reference.reachabilityFence(this);
        }
    }

    @Override
    protected void engineReset() {
        input.reset();
    }
}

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
        this.input = new Buffered(token, new Buffered.Part() {
            @Override
            public Held.Kind kind() {
                return Held.Kind.SIGN;
            }

            @Override
            public void start(NativePKCS11Session s) throws PKCS11Exception {
                s.signInit(mechanism, null, key.handle());
            }

            @Override
            public void update(NativePKCS11Session s, byte[] b, int off, int len) throws PKCS11Exception {
                s.signUpdate(b, off, len);
            }
        }, this, Buffered.STREAM_THRESHOLD);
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
        input.begin(p, () -> key = null);
    }

    @Override
    protected void engineUpdate(byte b) {
        input.update(new byte[] {b}, 0, 1, "MAC");
    }

    @Override
    protected void engineUpdate(byte[] b, int off, int len) {
        input.update(b, off, len, "MAC");
    }

    @Override
    protected byte[] engineDoFinal() {
        byte[] out = new byte[length];
        try {
            input.end(s -> s.signFinal(out, 0), (s, d, o, l) -> s.sign(d, o, l, out, 0), key);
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

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.io.ByteArrayOutputStream;
import java.lang.ref.Cleaner;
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
    private static final int STREAM_THRESHOLD = 64 * 1024;

    private final Token token;
    private final int mechanism;
    private final int length;
    private P11Key key;
    private final ByteArrayOutputStream buffer = new ByteArrayOutputStream();
    private Held held;
    private Cleaner.Cleanable cleanable;

    P11Mac(Token token, int mechanism, int length) {
        this.token = token;
        this.mechanism = mechanism;
        this.length = length;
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
    }

    @Override
    protected void engineUpdate(byte input) {
        engineUpdate(new byte[] {input}, 0, 1);
    }

    @Override
    protected void engineUpdate(byte[] input, int offset, int len) {
        if (len == 0) {
            return;
        }
        if (held != null) {
            update(input, offset, len);
            return;
        }
        buffer.write(input, offset, len);
        if (buffer.size() > STREAM_THRESHOLD) {
            NativePKCS11Session s = token.pool.acquire();
            try {
                s.signInit(mechanism, null, key.handle());
            } catch (PKCS11Exception e) {
                token.pool.release(s);
                buffer.reset();
                throw Errors.provider("MAC init", e);
            }
            held = new Held(token, Held.Kind.SIGN, s);
            cleanable = Held.CLEANER.register(this, held);
            byte[] data = buffer.toByteArray();
            buffer.reset();
            update(data, 0, data.length);
        }
    }

    private void update(byte[] input, int offset, int len) {
        try {
            held.session().signUpdate(input, offset, len);
        } catch (PKCS11Exception e) {
            engineReset();
            throw Errors.provider("MAC update", e);
        }
    }

    @Override
    protected byte[] engineDoFinal() {
        byte[] out = new byte[length];
        try {
            if (held != null) {
                held.session().signFinal(out, 0);
                held.done();
                cleanable.clean();
                held = null;
                return out;
            }
            byte[] data = buffer.toByteArray();
            buffer.reset();
            P11Key k = key;
            token.call(s -> {
                s.signInit(mechanism, null, k.handle());
                return s.sign(data, 0, data.length, out, 0);
            }, k);
            return out;
        } catch (PKCS11Exception e) {
            engineReset();
            throw Errors.provider("MAC", e);
        }
    }

    @Override
    protected void engineReset() {
        if (held != null) {
            held.abandon();
            cleanable.clean();
            held = null;
        }
        buffer.reset();
    }
}

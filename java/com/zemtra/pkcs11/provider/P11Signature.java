package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.InvalidParameterException;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.security.NoSuchProviderException;
import java.security.PrivateKey;
import java.security.ProviderException;
import java.security.PublicKey;
import java.security.SignatureException;
import java.security.SignatureSpi;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.MGF1ParameterSpec;
import java.security.spec.PSSParameterSpec;
import java.util.Arrays;

/**
 * Signatures with token keys: RSA PKCS#1 v1.5, ECDSA (DER or P1363), EdDSA, and RSASSA-PSS where the Java
 * classes can carry its parameters. Data is hashed in Java where the token lacks the combined mechanism, and
 * buffered in Java up to a threshold so a short message costs one init and one call.
 *
 * <p>An object belongs to one thread at a time, as every {@code Signature} of the JCA.
 */
final class P11Signature extends SignatureSpi {
    /** The families of signature algorithms; each knows its key type and whether it signs as r and s. */
    enum Family {
        RSA(CKK.CKK_RSA, false), ECDSA(CKK.CKK_EC, true), EDDSA(CKK.CKK_EC_EDWARDS, false), PSS(CKK.CKK_RSA, false),
        DSA(CKK.CKK_DSA, true);

        final int keyType;
        /** r and s: DER-encoded, or in the P1363 form the token gives and takes. */
        final boolean rs;

        Family(int keyType, boolean rs) {
            this.keyType = keyType;
            this.rs = rs;
        }
    }

    private final Token token;
    private final Family family;
    private final String hash; // JDK name, null for NONE
    private final boolean p1363;
    /** The token's combined mechanism, or 0 when the provider hashes and uses the raw one. */
    private final int combined;
    private final int raw;

    private P11Key key;
    private int rsBytes;
    private boolean signing;
    private MessageDigest md;
    /** The data, and the operation begun on the token: at init, or when the data grew past the threshold. */
    private final Buffered input;
    private Object pssParams;
    private AlgorithmParameterSpec pssSpec;
    private String specHash;

    P11Signature(Token token, Family family, String hash, boolean p1363, int combined, int raw) {
        this.token = token;
        this.family = family;
        this.hash = hash;
        this.p1363 = p1363;
        this.combined = combined != 0 && token.has(combined) ? combined : 0;
        this.raw = raw;
        // a combined mechanism streams past the threshold; EdDSA signs its message in one call, and a hash
        // made here is one call too
        this.input = new Buffered(token, new Buffered.Part() {
            @Override
            public Held.Kind kind() {
                return signing ? Held.Kind.SIGN : Held.Kind.VERIFY;
            }

            @Override
            public void start(NativePKCS11Session s) throws PKCS11Exception {
                tokenInit(s, parameter(), key, signing);
            }

            @Override
            public void update(NativePKCS11Session s, byte[] b, int off, int len) throws PKCS11Exception {
                if (signing) {
                    s.signUpdate(b, off, len);
                } else {
                    s.verifyUpdate(b, off, len);
                }
            }
        }, this, this.combined != 0 && family != Family.EDDSA ? Buffered.STREAM_THRESHOLD : Buffered.NEVER);
        if (family == Family.PSS && hash != null) {
            int len = DigestInfo.length(hash);
            try {
                engineSetParameter(new PSSParameterSpec(hash, "MGF1", new MGF1ParameterSpec(hash), len, 1));
            } catch (InvalidAlgorithmParameterException e) {
                throw new ProviderException(e);
            }
        }
    }

    private int mechanism() {
        return combined != 0 ? combined : raw;
    }

    @Override
    protected void engineInitSign(PrivateKey privateKey) throws InvalidKeyException {
        initWithoutParameters(privateKey, true);
    }

    @Override
    protected void engineInitVerify(PublicKey publicKey) throws InvalidKeyException {
        initWithoutParameters(publicKey, false);
    }

    /** An init that may throw only InvalidKeyException: the token's parameter refusal becomes its cause. */
    private void initWithoutParameters(java.security.Key k, boolean sign) throws InvalidKeyException {
        try {
            init(k, sign);
        } catch (InvalidAlgorithmParameterException e) {
            throw Errors.invalidKey(e.getMessage(), e);
        }
    }

    private void init(java.security.Key k, boolean sign) throws InvalidKeyException, InvalidAlgorithmParameterException {
        reset();
        if (k == null) {
            throw new InvalidKeyException("no key");
        }
        P11Key p = token.imports.get(k);
        int wantClass = sign ? CKO.CKO_PRIVATE_KEY : CKO.CKO_PUBLIC_KEY;
        if (p.objectClass != wantClass) {
            throw new InvalidKeyException((sign ? "signing needs a private key" : "verification needs a public key")
                    + ", not " + k.getAlgorithm() + " " + k.getClass().getSimpleName());
        }
        if (p.keyType != family.keyType) {
            throw new InvalidKeyException("a " + p.algorithm + " key cannot make " + family + " signatures");
        }
        token.checkKeySize(mechanism(), p.bits, "bits");
        this.key = p;
        this.rsBytes = rsBytes(k, p);
        this.signing = sign;
        md = null;
        String h = hash != null ? hash : specHash;
        if (h != null && combined == 0) {
            md = javaDigest(h);
        }
        begin();
    }

    /**
     * Begins the operation on the token now, so that the token's refusal of the key or the parameters comes
     * from init. RSASSA-PSS without its parameters yet begins when they come.
     */
    private void begin() throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (family == Family.PSS && pssParams == null) {
            return;
        }
        input.begin(key, () -> key = null);
    }

    /** The token's init, and for signing the context-specific login a key may ask for after it. */
    private void tokenInit(NativePKCS11Session s, Object param, P11Key k, boolean sign) throws PKCS11Exception {
        if (!sign) {
            s.verifyInit(mechanism(), param, k.handle());
            return;
        }
        s.signInit(mechanism(), param, k.handle());
        try {
            token.contextLogin(s, k);
        } catch (PKCS11Exception | RuntimeException e) {
            if (!(e instanceof PKCS11Exception && Errors.sessionGone((PKCS11Exception) e))) {
                Held.finish(s, Held.Kind.SIGN);
            }
            throw e;
        }
    }

    static MessageDigest javaDigest(String name) {
        try {
            return MessageDigest.getInstance(name, "SUN");
        } catch (NoSuchAlgorithmException | NoSuchProviderException e) {
            throw new ProviderException("the JDK has no " + name, e);
        }
    }

    private void reset() {
        input.reset();
        if (md != null) {
            md.reset();
        }
    }

    @Override
    protected void engineUpdate(byte b) throws SignatureException {
        engineUpdate(new byte[] {b}, 0, 1);
    }

    @Override
    protected void engineUpdate(byte[] b, int off, int len) throws SignatureException {
        if (key == null) {
            throw new SignatureException("not initialised");
        }
        if (len == 0) {
            return;
        }
        if (md != null) {
            md.update(b, off, len);
            return;
        }
        try {
            input.feed(b, off, len);
        } catch (PKCS11Exception e) {
            fail();
            throw Errors.as(Errors.translate(e, stage()), SignatureException.class);
        } catch (RuntimeException e) {
            fail();
            throw e;
        }
    }

    private Errors.Stage stage() {
        return signing ? Errors.Stage.SIGN : Errors.Stage.VERIFY;
    }

    /** After a failure the operation is over; the next use needs a new init. */
    private void fail() {
        reset();
    }

    /** The hash made here, in the form the raw mechanism signs. */
    private byte[] hashed() {
        byte[] digest = md.digest();
        return family == Family.RSA ? DigestInfo.wrap(hash, digest) : digest;
    }

    private int signatureLength() {
        switch (family) {
        case ECDSA:
        case DSA:
            return 2 * ecFieldBytes();
        case EDDSA:
            return 64;
        default:
            return (key.bits + 7) / 8;
        }
    }

    /** The bytes of r and of s in the P1363 form. */
    private int ecFieldBytes() {
        return rsBytes;
    }

    /** Those of the key given, whose parameters an imported public key object no longer carries. */
    private static int rsBytes(java.security.Key k, P11Key p) {
        if (k instanceof java.security.interfaces.ECKey) {
            return Curves.fieldBytes(((java.security.interfaces.ECKey) k).getParams());
        }
        if (k instanceof java.security.interfaces.DSAKey) {
            return Dsa.qBytes(((java.security.interfaces.DSAKey) k).getParams());
        }
        return (p.bits + 7) / 8;
    }

    @Override
    protected byte[] engineSign() throws SignatureException {
        if (key == null || !signing) {
            throw new SignatureException("not initialised for signing");
        }
        byte[] sig = new byte[signatureLength()];
        int n;
        try {
            Buffered.Call<Integer> sign = (s, d, o, l) -> {
                try {
                    return s.sign(d, o, l, sig, 0);
                } catch (PKCS11Exception e) {
                    if (!Errors.sessionGone(e)) {
                        Held.finish(s, Held.Kind.SIGN);
                    }
                    throw e;
                }
            };
            if (md != null) {
                byte[] data = hashed();
                n = input.once(s -> sign.run(s, data, 0, data.length), key);
            } else {
                n = input.end(s -> s.signFinal(sig, 0), sign, key);
            }
        } catch (PKCS11Exception e) {
            fail();
            throw Errors.as(Errors.translate(e, Errors.Stage.SIGN), SignatureException.class);
        } catch (RuntimeException e) {
            fail();
            throw e;
        }
        byte[] out = n == sig.length ? sig : Arrays.copyOf(sig, n);
        return family.rs && !p1363 ? Der.ecdsaToDer(out) : out;
    }

    @Override
    protected boolean engineVerify(byte[] sigBytes) throws SignatureException {
        if (key == null || signing) {
            throw new SignatureException("not initialised for verification");
        }
        byte[] sig = sigBytes;
        if (family.rs) {
            int n = ecFieldBytes();
            if (p1363) {
                sig = sig.length == 2 * n ? sig : null;
            } else {
                try {
                    sig = Der.ecdsaFromDer(sigBytes, n);
                } catch (SignatureException e) {
                    fail();
                    throw e;
                }
            }
            if (sig == null) {
                fail();
                return false;
            }
        }
        byte[] s2 = sig;
        try {
            Buffered.Call<Boolean> verify = (s, d, o, l) -> s.verify(d, o, l, s2, 0, s2.length);
            if (md != null) {
                byte[] data = hashed();
                return input.once(s -> verify.run(s, data, 0, data.length), key);
            }
            return input.end(s -> s.verifyFinal(s2, 0, s2.length), verify, key);
        } catch (PKCS11Exception e) {
            fail();
            if (e.getErrorCode() == CKR.CKR_SIGNATURE_LEN_RANGE && p1363) {
                return false;
            }
            throw Errors.as(Errors.translate(e, Errors.Stage.VERIFY), SignatureException.class);
        } catch (RuntimeException e) {
            fail();
            throw e;
        }
    }

    /** The mechanism parameter: the PSS parameters, or none. */
    private Object parameter() {
        if (family == Family.PSS) {
            if (pssParams == null) {
                throw new ProviderException("RSASSA-PSS needs its PSSParameterSpec before signing");
            }
            return pssParams;
        }
        return null;
    }

    @Override
    protected void engineSetParameter(AlgorithmParameterSpec params) throws InvalidAlgorithmParameterException {
        if (family != Family.PSS) {
            if (params == null) {
                return;
            }
            throw new InvalidAlgorithmParameterException("no parameters for this signature");
        }
        pssParams = Pss.parameters(params, hash, combined != 0);
        pssSpec = params;
        specHash = Pss.canonical(((PSSParameterSpec) params).getDigestAlgorithm());
        if (key != null) {
            // parameters set after init: the operation begins again with them
            reset();
            if (hash == null) {
                md = javaDigest(specHash);
            }
            try {
                begin();
            } catch (InvalidKeyException e) {
                throw new InvalidAlgorithmParameterException(e.getMessage(), e);
            }
        }
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        if (family != Family.PSS || pssSpec == null) {
            return null;
        }
        try {
            AlgorithmParameters p = AlgorithmParameters.getInstance("RSASSA-PSS", "SunRsaSign");
            p.init(pssSpec);
            return p;
        } catch (Exception e) {
            throw new ProviderException(e);
        }
    }

    @Override
    @Deprecated
    protected void engineSetParameter(String param, Object value) {
        throw new InvalidParameterException("no such parameter");
    }

    @Override
    @Deprecated
    protected Object engineGetParameter(String param) {
        throw new InvalidParameterException("no such parameter");
    }
}

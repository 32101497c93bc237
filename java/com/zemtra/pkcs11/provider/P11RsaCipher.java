package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKZ;
import com.zemtra.pkcs11.CK_RSA_PKCS_OAEP_PARAMS;
import com.zemtra.pkcs11.PKCS11Exception;
import java.math.BigInteger;
import java.security.AlgorithmParameters;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.Key;
import java.security.SecureRandom;
import java.security.interfaces.RSAKey;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.MGF1ParameterSpec;
import javax.crypto.BadPaddingException;
import javax.crypto.Cipher;
import javax.crypto.IllegalBlockSizeException;
import javax.crypto.ShortBufferException;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.OAEPParameterSpec;
import javax.crypto.spec.PSource;

/**
 * RSA encryption: PKCS#1 v1.5, raw (the input padded with zeros in front to the modulus's length, as the
 * JDK's raw RSA does) and OAEP. The input, at most the modulus's length, is collected and is one call at
 * the end; a public key encrypts, a private one decrypts.
 */
final class P11RsaCipher extends P11Cipher {
    /** The paddings; each row knows its mechanism and whether a decryption can find it bad. */
    enum Padding {
        PKCS1(CKM.CKM_RSA_PKCS, true), RAW(CKM.CKM_RSA_X_509, false), OAEP(CKM.CKM_RSA_PKCS_OAEP, true);

        final int mechanism;
        final boolean checked;

        Padding(int mechanism, boolean checked) {
            this.mechanism = mechanism;
            this.checked = checked;
        }
    }

    /** The class of the parameter JSSE unwraps an RSA premaster secret with. */
    private static final String TLS_PREMASTER = "sun.security.internal.spec.TlsRsaPremasterSecretParameterSpec";

    private final Padding padding;
    /** The OAEP hash the transformation names; null for RSA/ECB/OAEPPadding (SHA-1 unless an OAEPParameterSpec says). */
    private final String oaepHash;
    private OAEPParameterSpec oaepSpec;
    /** The key's modulus where the key tells it. */
    private BigInteger modulus;

    P11RsaCipher(Token token, Padding padding, String oaepHash) {
        super(token, padding.mechanism, "ECB");
        this.padding = padding;
        this.oaepHash = oaepHash;
    }

    @Override
    protected int engineGetBlockSize() {
        return 0;
    }

    private int rsaBytes() {
        return (key.bits + 7) / 8;
    }

    @Override
    Class<? extends AlgorithmParameterSpec> specClass() {
        return padding == Padding.OAEP ? OAEPParameterSpec.class : IvParameterSpec.class;
    }

    @Override
    void checkKey(int op, P11Key p, Key given) throws InvalidKeyException {
        boolean needPrivate = op == Cipher.DECRYPT_MODE || op == Cipher.UNWRAP_MODE;
        int want = needPrivate ? CKO.CKO_PRIVATE_KEY : CKO.CKO_PUBLIC_KEY;
        if (p.keyType != CKK.CKK_RSA || p.objectClass != want) {
            throw new InvalidKeyException("RSA " + (needPrivate ? "decryption needs a private" : "encryption needs a public")
                    + " RSA key");
        }
        token.checkKeySize(mechanism, p.bits, "bits");
        modulus = given instanceof RSAKey ? ((RSAKey) given).getModulus() : null;
    }

    @Override
    void takeParameters(int op, AlgorithmParameterSpec params, SecureRandom random, P11Key p, Key given)
            throws InvalidKeyException, InvalidAlgorithmParameterException {
        if (op == Cipher.UNWRAP_MODE && params != null && params.getClass().getName().equals(TLS_PREMASTER)) {
            // JSSE's own parameter, which its module does not export: refused as a key unwrapped no such way,
            // JSSE decrypts the premaster secret instead and checks it itself
            throw new InvalidKeyException("the TLS premaster secret is decrypted, not unwrapped, with this provider");
        }
        OAEPParameterSpec newOaep = null;
        if (padding == Padding.OAEP) {
            if (params != null) {
                if (!(params instanceof OAEPParameterSpec)) {
                    throw new InvalidAlgorithmParameterException("OAEP takes an OAEPParameterSpec");
                }
                newOaep = (OAEPParameterSpec) params;
            }
        } else if (params != null) {
            throw new InvalidAlgorithmParameterException("this cipher takes no parameters");
        }
        oaepSpec = newOaep;
    }

    private OAEPParameterSpec defaultOaep() {
        String h = oaepHash == null ? "SHA-1" : oaepHash;
        return new OAEPParameterSpec(h, "MGF1", MGF1ParameterSpec.SHA1, PSource.PSpecified.DEFAULT);
    }

    @Override
    Object parameter() throws InvalidAlgorithmParameterException {
        if (padding != Padding.OAEP) {
            return null;
        }
        OAEPParameterSpec o = oaepSpec != null ? oaepSpec : defaultOaep();
        String h = Pss.canonical(o.getDigestAlgorithm());
        if (oaepHash != null && !oaepHash.equals(h)) {
            throw new InvalidAlgorithmParameterException("this transformation hashes with " + oaepHash);
        }
        if (!"MGF1".equalsIgnoreCase(o.getMGFAlgorithm()) || !(o.getMGFParameters() instanceof MGF1ParameterSpec)) {
            throw new InvalidAlgorithmParameterException("only MGF1 is supported");
        }
        String mh = Pss.canonical(((MGF1ParameterSpec) o.getMGFParameters()).getDigestAlgorithm());
        byte[] label = o.getPSource() instanceof PSource.PSpecified
                ? ((PSource.PSpecified) o.getPSource()).getValue() : new byte[0];
        return new CK_RSA_PKCS_OAEP_PARAMS(Pss.hashMechanism(h), Pss.mgf(mh), CKZ.CKZ_DATA_SPECIFIED,
                label.length == 0 ? null : label);
    }

    /** The longest input an encryption takes: what the padding leaves of the modulus's length. */
    private int encryptionLimit() {
        switch (padding) {
        case PKCS1:
            return rsaBytes() - 11;
        case OAEP:
            try {
                String h = Pss.canonical((oaepSpec != null ? oaepSpec : defaultOaep()).getDigestAlgorithm());
                return rsaBytes() - 2 * (h.equals("SHA-1") ? 20 : Integer.parseInt(h.substring(4)) / 8) - 2;
            } catch (InvalidAlgorithmParameterException e) {
                throw new IllegalStateException(e); // the init checked the hash
            }
        default:
            return rsaBytes();
        }
    }

    @Override
    protected AlgorithmParameters engineGetParameters() {
        return padding != Padding.OAEP ? null : parameters("OAEP", oaepSpec != null ? oaepSpec : defaultOaep());
    }

    @Override
    protected int engineGetOutputSize(int inputLen) {
        return key == null ? 0 : rsaBytes();
    }

    @Override
    int finalBound(int len) {
        return rsaBytes();
    }

    @Override
    int wrapBound() {
        return rsaBytes();
    }

    @Override
    int doFinal(byte[] in, int off, int len, byte[] output, int outOff)
            throws ShortBufferException, IllegalBlockSizeException, BadPaddingException {
        byte[] data = collected(in, off, len);
        int size = rsaBytes();
        int most = encrypting() ? encryptionLimit() : size;
        if (data.length > most) {
            // refused here as SunJCE refuses it: tokens answer a too long input each in their own way
            input.reset();
            clear();
            throw new IllegalBlockSizeException("RSA " + padding + " takes at most " + most + " bytes with this key");
        }
        if (data.length == size && modulus != null && new BigInteger(1, data).compareTo(modulus) >= 0) {
            input.reset();
            clear();
            throw new BadPaddingException("the input is not below the modulus");
        }
        if (padding == Padding.RAW && encrypting() && data.length < size) {
            byte[] padded = new byte[size];
            System.arraycopy(data, 0, padded, size - data.length, data.length);
            data = padded;
        }
        try {
            return single(data, 0, data.length, output, outOff);
        } catch (PKCS11Exception e) {
            throw failed(e, encrypting() || !padding.checked ? Errors.Stage.DATA
                    : data.length == size ? Errors.Stage.PADDED_BLOCK : Errors.Stage.PADDED_DECRYPT);
        }
    }
}

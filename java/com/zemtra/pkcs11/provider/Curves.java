package com.zemtra.pkcs11.provider;

import java.io.IOException;
import java.math.BigInteger;
import java.security.AlgorithmParameters;
import java.security.GeneralSecurityException;
import java.security.KeyFactory;
import java.security.ProviderException;
import java.security.PublicKey;
import java.security.interfaces.ECPublicKey;
import java.security.spec.ECGenParameterSpec;
import java.security.spec.ECParameterSpec;
import java.security.spec.ECPoint;
import java.security.spec.ECPublicKeySpec;
import java.security.spec.X509EncodedKeySpec;
import java.util.Arrays;

/**
 * Curves and points between their token encodings (CKA_EC_PARAMS, CKA_EC_POINT) and the JDK's objects. The
 * JDK's own EC provider does the parsing, so the parameter objects are the ones JSSE compares against.
 */
final class Curves {
    /** DER of the Ed25519 OID 1.3.101.112. */
    static final byte[] ED25519_OID = {0x06, 0x03, 0x2B, 0x65, 0x70};
    private static final byte[] ED25519_X509_PREFIX = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03,
        0x21, 0x00};

    private Curves() {
    }

    static ECParameterSpec spec(byte[] ecParams) {
        try {
            AlgorithmParameters p = AlgorithmParameters.getInstance("EC", "SunEC");
            p.init(ecParams);
            return p.getParameterSpec(ECParameterSpec.class);
        } catch (GeneralSecurityException | IOException e) {
            throw new ProviderException("the token's curve is not one the JDK knows", e);
        }
    }

    static ECParameterSpec named(String name) throws GeneralSecurityException {
        AlgorithmParameters p = AlgorithmParameters.getInstance("EC", "SunEC");
        p.init(new ECGenParameterSpec(name));
        return p.getParameterSpec(ECParameterSpec.class);
    }

    /** The DER of a named curve's OID; refuses explicit curves the JDK does not name. */
    static byte[] encode(ECParameterSpec curve) throws GeneralSecurityException {
        AlgorithmParameters p = AlgorithmParameters.getInstance("EC", "SunEC");
        p.init(curve);
        try {
            return p.getEncoded();
        } catch (IOException e) {
            throw new GeneralSecurityException("cannot encode the curve", e);
        }
    }

    static int fieldBytes(ECParameterSpec curve) {
        return (curve.getCurve().getField().getFieldSize() + 7) / 8;
    }

    /** The point's octets: CKA_EC_POINT is a DER OCTET STRING around them on most tokens, bare on some. */
    static byte[] pointOctets(byte[] ecPoint) {
        if (ecPoint.length > 2 && ecPoint[0] == 0x04) {
            int len = ecPoint[1] & 0xff;
            int off = 2;
            if (len == 0x81 && ecPoint.length > 3) {
                len = ecPoint[2] & 0xff;
                off = 3;
            } else if (len == 0x82 && ecPoint.length > 4) {
                len = (ecPoint[2] & 0xff) << 8 | (ecPoint[3] & 0xff);
                off = 4;
            }
            if (off + len == ecPoint.length) {
                return Arrays.copyOfRange(ecPoint, off, ecPoint.length);
            }
        }
        return ecPoint;
    }

    static byte[] octetString(byte[] content) {
        return Der.tlv(0x04, content);
    }

    static ECPublicKey publicKey(ECParameterSpec curve, byte[] ecPoint) throws GeneralSecurityException {
        byte[] p = pointOctets(ecPoint);
        int n = fieldBytes(curve);
        if (p.length != 1 + 2 * n || p[0] != 0x04) {
            throw new GeneralSecurityException("not an uncompressed point of the curve");
        }
        ECPoint w = new ECPoint(new BigInteger(1, Arrays.copyOfRange(p, 1, 1 + n)),
                new BigInteger(1, Arrays.copyOfRange(p, 1 + n, p.length)));
        return (ECPublicKey) KeyFactory.getInstance("EC", "SunEC").generatePublic(new ECPublicKeySpec(w, curve));
    }

    static byte[] uncompressed(ECPublicKey key) {
        int n = fieldBytes(key.getParams());
        byte[] out = new byte[1 + 2 * n];
        out[0] = 0x04;
        Der.putUnsigned(key.getW().getAffineX(), out, 1, n);
        Der.putUnsigned(key.getW().getAffineY(), out, 1 + n, n);
        return out;
    }

    static PublicKey ed25519(byte[] ecPoint) throws GeneralSecurityException {
        byte[] raw = pointOctets(ecPoint);
        if (raw.length != 32) {
            throw new GeneralSecurityException("not an Ed25519 point");
        }
        byte[] x509 = Arrays.copyOf(ED25519_X509_PREFIX, ED25519_X509_PREFIX.length + 32);
        System.arraycopy(raw, 0, x509, ED25519_X509_PREFIX.length, 32);
        return KeyFactory.getInstance("Ed25519", "SunEC").generatePublic(new X509EncodedKeySpec(x509));
    }

    /** The raw 32 bytes of an Ed25519 public key. */
    static byte[] ed25519Raw(PublicKey key) throws GeneralSecurityException {
        byte[] enc = key.getEncoded();
        if (enc == null || enc.length != ED25519_X509_PREFIX.length + 32
                || !Arrays.equals(enc, 0, ED25519_X509_PREFIX.length, ED25519_X509_PREFIX, 0, ED25519_X509_PREFIX.length)) {
            throw new GeneralSecurityException("not an Ed25519 public key");
        }
        return Arrays.copyOfRange(enc, ED25519_X509_PREFIX.length, enc.length);
    }

    static boolean isEd25519(byte[] ecParams) {
        return Arrays.equals(ecParams, ED25519_OID)
                || Arrays.equals(ecParams, Der.tlv(0x13, "edwards25519".getBytes(java.nio.charset.StandardCharsets.US_ASCII)));
    }
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.HashMap;
import java.util.HexFormat;
import java.util.Map;

/**
 * NSS's own trust objects ({@code CKO_NSS_TRUST}), where NSS keeps the trust of its certificates instead of
 * {@code CKA_TRUSTED}: one object a certificate, found by the SHA-1 digest of its encoding, saying per purpose
 * whether it is a trusted CA. A certificate is an anchor where its object trusts it as a CA for TLS servers.
 */
final class NssTrust {
    static final int CKO_NSS_TRUST = 0xCE534353;
    static final int CKA_TRUST_SERVER_AUTH = 0xCE536358;
    static final int CKA_CERT_SHA1_HASH = 0xCE5363B4;
    static final long CKT_NSS_TRUSTED_DELEGATOR = 0xCE534352L;

    private NssTrust() {
    }

    /** The server-auth trust of each trust object, by the digest it names (hex). */
    static Map<String, Long> read(Token token) throws PKCS11Exception {
        Map<String, Long> trust = new HashMap<>();
        for (NativePKCS11Object h : token.find(new int[] {CKA.CKA_CLASS}, new Object[] {CKO_NSS_TRUST})) {
            Object[] v;
            try {
                v = token.call(s -> s.getAttributeValues(h, new int[] {CKA_CERT_SHA1_HASH, CKA_TRUST_SERVER_AUTH}, 2));
            } catch (PKCS11Exception e) {
                continue; // an object without the two: it trusts nothing
            }
            if (v[0] instanceof byte[] && v[1] instanceof byte[] && ((byte[]) v[1]).length == Long.BYTES) {
                long value = ByteBuffer.wrap((byte[]) v[1]).order(ByteOrder.nativeOrder()).getLong();
                trust.put(HexFormat.of().formatHex((byte[]) v[0]), value);
            }
        }
        return trust;
    }

    /** Whether the certificate of this encoding is a trusted CA for TLS servers. */
    static boolean anchor(Map<String, Long> trust, byte[] encoding) {
        if (encoding == null || encoding.length == 0) {
            return false;
        }
        try {
            String sha1 = HexFormat.of().formatHex(MessageDigest.getInstance("SHA-1").digest(encoding));
            Long value = trust.get(sha1);
            return value != null && value == CKT_NSS_TRUSTED_DELEGATOR;
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
    }
}

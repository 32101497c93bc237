package com.zemtra.pkcs11.provider;

import java.io.ByteArrayInputStream;
import java.math.BigInteger;
import java.security.KeyPair;
import java.security.Provider;
import java.security.Signature;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.util.Date;
import javax.security.auth.x500.X500Principal;

/** Self-signed X.509 certificates for the tests, written in DER by hand (the JDK's builders are internal). */
final class Certs {
    private Certs() {
    }

    static X509Certificate selfSigned(KeyPair pair, String dn, String alg) throws Exception {
        return selfSignedWith(pair, dn, alg, null);
    }

    static X509Certificate selfSignedWith(KeyPair pair, String dn, String alg, Provider signer) throws Exception {
        return issued(pair.getPublic(), dn, pair, dn, alg, signer);
    }

    /** A certificate of subjectKey under subjectDn, signed by the issuer's private key. */
    static X509Certificate issued(java.security.PublicKey subjectKey, String subjectDn, KeyPair issuer,
            String issuerDn, String alg, Provider signer) throws Exception {
        return issued(subjectKey, subjectDn, issuer, issuerDn, alg, signer, new byte[0]);
    }

    /** As issued, with a subject key identifier extension. */
    static X509Certificate issuedWithSki(java.security.PublicKey subjectKey, String subjectDn, KeyPair issuer,
            String issuerDn, String alg, byte[] ski) throws Exception {
        byte[] ext = Der.tlv(0x30, cat(Der.tlv(0x06, new byte[] {0x55, 0x1d, 0x0e}),
                Der.tlv(0x04, Der.tlv(0x04, ski))));
        return issued(subjectKey, subjectDn, issuer, issuerDn, alg, null, Der.tlv(0xa3, Der.tlv(0x30, ext)));
    }

    private static X509Certificate issued(java.security.PublicKey subjectKey, String subjectDn, KeyPair issuer,
            String issuerDn, String alg, Provider signer, byte[] extensions) throws Exception {
        byte[] name = new X500Principal(subjectDn).getEncoded();
        byte[] issuerName = new X500Principal(issuerDn).getEncoded();
        byte[] algId = algorithmId(alg);
        long now = System.currentTimeMillis();
        byte[] validity = Der.tlv(0x30, Der.concat(time(new Date(now - 86_400_000L)),
                time(new Date(now + 365L * 86_400_000L))));
        byte[] version = Der.tlv(0xa0, Der.tlv(0x02, new byte[] {2}));
        byte[] serial = Der.tlv(0x02, BigInteger.valueOf(now).toByteArray());
        byte[] tbs = Der.tlv(0x30, cat(version, serial, algId, issuerName, validity, name, subjectKey.getEncoded(), extensions));
        Signature s = signer == null ? Signature.getInstance(alg) : Signature.getInstance(alg, signer);
        s.initSign(issuer.getPrivate());
        s.update(tbs);
        byte[] sig = s.sign();
        byte[] bits = new byte[sig.length + 1];
        System.arraycopy(sig, 0, bits, 1, sig.length);
        byte[] cert = Der.tlv(0x30, cat(tbs, algId, Der.tlv(0x03, bits)));
        return (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(cert));
    }

    private static byte[] algorithmId(String alg) {
        switch (alg) {
        case "SHA256withRSA":
            return DigestInfo.hex("300d06092a864886f70d01010b0500");
        case "SHA256withECDSA":
            return DigestInfo.hex("300a06082a8648ce3d040302");
        default:
            throw new IllegalArgumentException(alg);
        }
    }

    private static byte[] time(Date d) {
        java.text.SimpleDateFormat f = new java.text.SimpleDateFormat("yyMMddHHmmss'Z'");
        f.setTimeZone(java.util.TimeZone.getTimeZone("UTC"));
        return Der.tlv(0x17, f.format(d).getBytes(java.nio.charset.StandardCharsets.US_ASCII));
    }

    private static byte[] cat(byte[]... parts) {
        byte[] out = new byte[0];
        for (byte[] p : parts) {
            out = Der.concat(out, p);
        }
        return out;
    }
}

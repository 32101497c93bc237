package com.zemtra.pkcs11.provider;

import java.security.Provider;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.TreeSet;

/**
 * A provider's services as lines "Type Algorithm [alias,alias] keys", for the tests that pin what is
 * registered: aliases and attributes as the provider's properties list them, "keys" for the attributes of
 * the services that take keys, the implementation class only where it is not the usual one.
 */
public final class ServiceRows {
    private static final String KEY_CLASSES = "java.security.interfaces.RSAPublicKey|java.security.interfaces.ECPublicKey"
            + "|java.security.interfaces.EdECPublicKey|javax.crypto.SecretKey";
    private static final String KEY_FORMATS = "RAW|X.509";

    /** Every service, in the order of registration: those of a token that offers every mechanism used. */
    public static final List<String> ALL = List.of(
            "MessageDigest SHA-1 [1.3.14.3.2.26,OID.1.3.14.3.2.26,SHA,SHA1]",
            "Mac HmacSHA1 [1.2.840.113549.2.7,OID.1.2.840.113549.2.7] keys",
            "KeyGenerator HmacSHA1 [1.2.840.113549.2.7,OID.1.2.840.113549.2.7]",
            "MessageDigest SHA-224 [2.16.840.1.101.3.4.2.4,OID.2.16.840.1.101.3.4.2.4,SHA224]",
            "Mac HmacSHA224 [1.2.840.113549.2.8,OID.1.2.840.113549.2.8] keys",
            "KeyGenerator HmacSHA224 [1.2.840.113549.2.8,OID.1.2.840.113549.2.8]",
            "MessageDigest SHA-256 [2.16.840.1.101.3.4.2.1,OID.2.16.840.1.101.3.4.2.1,SHA256]",
            "Mac HmacSHA256 [1.2.840.113549.2.9,OID.1.2.840.113549.2.9] keys",
            "KeyGenerator HmacSHA256 [1.2.840.113549.2.9,OID.1.2.840.113549.2.9]",
            "MessageDigest SHA-384 [2.16.840.1.101.3.4.2.2,OID.2.16.840.1.101.3.4.2.2,SHA384]",
            "Mac HmacSHA384 [1.2.840.113549.2.10,OID.1.2.840.113549.2.10] keys",
            "KeyGenerator HmacSHA384 [1.2.840.113549.2.10,OID.1.2.840.113549.2.10]",
            "MessageDigest SHA-512 [2.16.840.1.101.3.4.2.3,OID.2.16.840.1.101.3.4.2.3,SHA512]",
            "Mac HmacSHA512 [1.2.840.113549.2.11,OID.1.2.840.113549.2.11] keys",
            "KeyGenerator HmacSHA512 [1.2.840.113549.2.11,OID.1.2.840.113549.2.11]",
            "MessageDigest MD5",
            "Mac HmacMD5 keys",
            "KeyGenerator HmacMD5",
            "KeyGenerator HmacSHA512/224 [1.2.840.113549.2.12,OID.1.2.840.113549.2.12]",
            "KeyGenerator HmacSHA512/256 [1.2.840.113549.2.13,OID.1.2.840.113549.2.13]",
            "KeyGenerator HmacSHA3-224 [2.16.840.1.101.3.4.2.13,OID.2.16.840.1.101.3.4.2.13]",
            "KeyGenerator HmacSHA3-256 [2.16.840.1.101.3.4.2.14,OID.2.16.840.1.101.3.4.2.14]",
            "KeyGenerator HmacSHA3-384 [2.16.840.1.101.3.4.2.15,OID.2.16.840.1.101.3.4.2.15]",
            "KeyGenerator HmacSHA3-512 [2.16.840.1.101.3.4.2.16,OID.2.16.840.1.101.3.4.2.16]",
            "SecureRandom PKCS11",
            "Signature SHA1withRSA [1.2.840.113549.1.1.5,1.3.14.3.2.29,OID.1.2.840.113549.1.1.5] keys",
            "Signature SHA1withECDSA [1.2.840.10045.4.1,OID.1.2.840.10045.4.1] keys",
            "Signature SHA1withECDSAinP1363Format keys",
            "Signature SHA224withRSA [1.2.840.113549.1.1.14,OID.1.2.840.113549.1.1.14] keys",
            "Signature SHA224withECDSA [1.2.840.10045.4.3.1,OID.1.2.840.10045.4.3.1] keys",
            "Signature SHA224withECDSAinP1363Format keys",
            "Signature SHA256withRSA [1.2.840.113549.1.1.11,OID.1.2.840.113549.1.1.11] keys",
            "Signature SHA256withECDSA [1.2.840.10045.4.3.2,OID.1.2.840.10045.4.3.2] keys",
            "Signature SHA256withECDSAinP1363Format keys",
            "Signature SHA256withRSASSA-PSS keys",
            "Signature SHA384withRSA [1.2.840.113549.1.1.12,OID.1.2.840.113549.1.1.12] keys",
            "Signature SHA384withECDSA [1.2.840.10045.4.3.3,OID.1.2.840.10045.4.3.3] keys",
            "Signature SHA384withECDSAinP1363Format keys",
            "Signature SHA384withRSASSA-PSS keys",
            "Signature SHA512withRSA [1.2.840.113549.1.1.13,OID.1.2.840.113549.1.1.13] keys",
            "Signature SHA512withECDSA [1.2.840.10045.4.3.4,OID.1.2.840.10045.4.3.4] keys",
            "Signature SHA512withECDSAinP1363Format keys",
            "Signature SHA512withRSASSA-PSS keys",
            "Signature SHA3-224withRSA [2.16.840.1.101.3.4.3.13,OID.2.16.840.1.101.3.4.3.13] keys",
            "Signature SHA3-224withECDSA [2.16.840.1.101.3.4.3.9,OID.2.16.840.1.101.3.4.3.9] keys",
            "Signature SHA3-224withECDSAinP1363Format keys",
            "Signature SHA3-256withRSA [2.16.840.1.101.3.4.3.14,OID.2.16.840.1.101.3.4.3.14] keys",
            "Signature SHA3-256withECDSA [2.16.840.1.101.3.4.3.10,OID.2.16.840.1.101.3.4.3.10] keys",
            "Signature SHA3-256withECDSAinP1363Format keys",
            "Signature SHA3-384withRSA [2.16.840.1.101.3.4.3.15,OID.2.16.840.1.101.3.4.3.15] keys",
            "Signature SHA3-384withECDSA [2.16.840.1.101.3.4.3.11,OID.2.16.840.1.101.3.4.3.11] keys",
            "Signature SHA3-384withECDSAinP1363Format keys",
            "Signature SHA3-512withRSA [2.16.840.1.101.3.4.3.16,OID.2.16.840.1.101.3.4.3.16] keys",
            "Signature SHA3-512withECDSA [2.16.840.1.101.3.4.3.12,OID.2.16.840.1.101.3.4.3.12] keys",
            "Signature SHA3-512withECDSAinP1363Format keys",
            "Signature SHA1withRSASSA-PSS keys",
            "Signature SHA224withRSASSA-PSS keys",
            "Signature MD2withRSA [1.2.840.113549.1.1.2,OID.1.2.840.113549.1.1.2] keys",
            "Signature MD5withRSA [1.2.840.113549.1.1.4,OID.1.2.840.113549.1.1.4] keys",
            "Signature SHA1withDSA [1.2.840.10040.4.3,1.3.14.3.2.13,1.3.14.3.2.27,DSA,DSAWithSHA1,DSS,"
                    + "OID.1.2.840.10040.4.3,SHA-1/DSA,SHA/DSA,SHA1/DSA,SHAwithDSA] keys",
            "Signature DSAinP1363Format [SHA1withDSAinP1363Format] keys",
            "Signature SHA224withDSA [2.16.840.1.101.3.4.3.1,OID.2.16.840.1.101.3.4.3.1] keys",
            "Signature SHA224withDSAinP1363Format keys",
            "Signature SHA256withDSA [2.16.840.1.101.3.4.3.2,OID.2.16.840.1.101.3.4.3.2] keys",
            "Signature SHA256withDSAinP1363Format keys",
            "Signature SHA384withDSA [2.16.840.1.101.3.4.3.3,OID.2.16.840.1.101.3.4.3.3] keys",
            "Signature SHA384withDSAinP1363Format keys",
            "Signature SHA512withDSA [2.16.840.1.101.3.4.3.4,OID.2.16.840.1.101.3.4.3.4] keys",
            "Signature SHA512withDSAinP1363Format keys",
            "Signature RawDSA [NONEwithDSA] keys",
            "Signature RawDSAinP1363Format [NONEwithDSAinP1363Format] keys",
            "Signature NONEwithRSA keys",
            "Signature NONEwithECDSA keys",
            "Signature NONEwithECDSAinP1363Format keys",
            "Signature RSASSA-PSS [1.2.840.113549.1.1.10,OID.1.2.840.113549.1.1.10,PSS] keys",
            "Signature Ed25519 keys",
            "Signature EdDSA keys",
            "Cipher AES/ECB/NoPadding keys",
            "Cipher AES/CBC/NoPadding keys",
            "Cipher AES/CBC/PKCS5Padding keys",
            "Cipher AES/ECB/PKCS5Padding [AES] keys",
            "Cipher AES_128/ECB/NoPadding [2.16.840.1.101.3.4.1.1,OID.2.16.840.1.101.3.4.1.1] keys",
            "Cipher AES_128/CBC/NoPadding [2.16.840.1.101.3.4.1.2,OID.2.16.840.1.101.3.4.1.2] keys",
            "Cipher AES_128/GCM/NoPadding [2.16.840.1.101.3.4.1.6,OID.2.16.840.1.101.3.4.1.6] keys",
            "Cipher AES_192/ECB/NoPadding [2.16.840.1.101.3.4.1.21,OID.2.16.840.1.101.3.4.1.21] keys",
            "Cipher AES_192/CBC/NoPadding [2.16.840.1.101.3.4.1.22,OID.2.16.840.1.101.3.4.1.22] keys",
            "Cipher AES_192/GCM/NoPadding [2.16.840.1.101.3.4.1.26,OID.2.16.840.1.101.3.4.1.26] keys",
            "Cipher AES_256/ECB/NoPadding [2.16.840.1.101.3.4.1.41,OID.2.16.840.1.101.3.4.1.41] keys",
            "Cipher AES_256/CBC/NoPadding [2.16.840.1.101.3.4.1.42,OID.2.16.840.1.101.3.4.1.42] keys",
            "Cipher AES_256/GCM/NoPadding [2.16.840.1.101.3.4.1.46,OID.2.16.840.1.101.3.4.1.46] keys",
            "Cipher DESede/ECB/NoPadding keys",
            "Cipher DESede/ECB/PKCS5Padding [DESede,TripleDES] keys",
            "Cipher DESede/CBC/NoPadding keys",
            "Cipher DESede/CBC/PKCS5Padding keys",
            "Cipher AES/CTR/NoPadding keys",
            "Cipher AES/GCM/NoPadding keys",
            "Cipher AES/KW/NoPadding [AESWrap] keys",
            "Cipher AES/KWP/NoPadding [AESWrapPad] keys",
            "Cipher RSA/ECB/PKCS1Padding [RSA] keys",
            "Cipher RSA/ECB/NoPadding keys",
            "Cipher RSA/ECB/OAEPPadding keys",
            "Cipher RSA/ECB/OAEPWithSHA-1AndMGF1Padding keys",
            "Cipher RSA/ECB/OAEPWithSHA-256AndMGF1Padding keys",
            "KeyAgreement ECDH keys",
            "KeyAgreement DH [DiffieHellman] keys",
            "KeyPairGenerator RSA [1.2.840.113549.1.1,1.2.840.113549.1.1.1,OID.1.2.840.113549.1.1]",
            "KeyPairGenerator EC",
            "KeyPairGenerator Ed25519",
            "KeyPairGenerator DSA [1.2.840.10040.4.1,1.3.14.3.2.12,OID.1.2.840.10040.4.1]",
            "KeyPairGenerator DH [DiffieHellman]",
            "KeyGenerator AES",
            "KeyGenerator DESede [TripleDES]",
            "KeyFactory RSA [1.2.840.113549.1.1,1.2.840.113549.1.1.1,OID.1.2.840.113549.1.1]",
            "KeyFactory EC",
            "KeyFactory Ed25519",
            "KeyFactory DSA [1.2.840.10040.4.1,1.3.14.3.2.12,OID.1.2.840.10040.4.1]",
            "KeyFactory DH [DiffieHellman]",
            "SecretKeyFactory AES [2.16.840.1.101.3.4.1,OID.2.16.840.1.101.3.4.1]",
            "AlgorithmParameters EC [1.2.840.10045.2.1,EllipticCurve,OID.1.2.840.10045.2.1]",
            "AlgorithmParameters GCM",
            "SecretKeyFactory DESede [TripleDES]",
            "KeyStore PKCS11");

    private ServiceRows() {
    }

    /** The lines of the provider's services, in the order {@code getServices} gives them. */
    public static List<String> of(Provider p) {
        List<String> lines = new ArrayList<>();
        for (Provider.Service s : p.getServices()) {
            String key = s.getType() + "." + s.getAlgorithm();
            TreeSet<String> aliases = new TreeSet<>();
            Map<String, String> attributes = new TreeMap<>();
            for (Map.Entry<Object, Object> e : p.entrySet()) {
                String k = (String) e.getKey();
                String aliasOf = "Alg.Alias." + s.getType() + ".";
                if (k.startsWith(aliasOf) && e.getValue().equals(s.getAlgorithm())) {
                    aliases.add(k.substring(aliasOf.length()));
                } else if (k.startsWith(key + " ")) {
                    attributes.put(k.substring(key.length() + 1), (String) e.getValue());
                }
            }
            StringBuilder line = new StringBuilder(s.getType()).append(' ').append(s.getAlgorithm());
            if (!aliases.isEmpty()) {
                line.append(" [").append(String.join(",", aliases)).append(']');
            }
            if (attributes.equals(Map.of("SupportedKeyClasses", KEY_CLASSES, "SupportedKeyFormats", KEY_FORMATS))) {
                line.append(" keys");
            } else if (!attributes.isEmpty()) {
                line.append(' ').append(attributes);
            }
            if (!s.getClassName().equals(KryvelProvider.class.getName() + "$" + s.getType())) {
                line.append(" class ").append(s.getClassName());
            }
            lines.add(line.toString());
        }
        return lines;
    }

    /**
     * "ok" when the provider registered exactly the expected lines in the expected order, else what differs.
     * The order is the one {@code getServices} shows: that of a plain provider given the same services in
     * the expected order.
     */
    public static String compare(Provider p, List<String> expected) {
        List<String> actual = of(p);
        TreeSet<String> missing = new TreeSet<>(expected);
        missing.removeAll(actual);
        TreeSet<String> extra = new TreeSet<>(actual);
        extra.removeAll(expected);
        if (!missing.isEmpty() || !extra.isEmpty() || actual.size() != expected.size()) {
            return "missing " + missing + ", not expected " + extra + ", " + actual.size() + " services";
        }
        List<String> order = orderOf(expected);
        return order.equals(actual) ? "ok" : "registered in another order: " + actual + " where " + order;
    }

    /** The expected lines in the order getServices gives services registered in their order. */
    private static List<String> orderOf(List<String> expected) {
        Provider reference = new Provider("ServiceRows", "1.0", "registration order") {
            private static final long serialVersionUID = 1L;

            {
                for (String line : expected) {
                    // the aliases are keys of the provider's map too, and so move a service in the order
                    String[] w = line.split(" ");
                    List<String> aliases = w.length > 2 && w[2].startsWith("[")
                            ? List.of(w[2].substring(1, w[2].length() - 1).split(",")) : null;
                    putService(new Service(this, w[0], w[1], "unused", aliases, null));
                }
            }
        };
        Map<String, String> byKey = new TreeMap<>();
        for (String line : expected) {
            String[] w = line.split(" ");
            byKey.put(w[0] + " " + w[1], line);
        }
        List<String> order = new ArrayList<>();
        for (Provider.Service s : reference.getServices()) {
            order.add(byKey.get(s.getType() + " " + s.getAlgorithm()));
        }
        return order;
    }
}

package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKM;
import com.zemtra.pkcs11.CK_RSA_PKCS_PSS_PARAMS;
import java.security.InvalidAlgorithmParameterException;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.MGF1ParameterSpec;
import java.security.spec.PSSParameterSpec;

/** PSS and OAEP parameters: the JDK's parameter objects turned into the token's. */
final class Pss {
    static final int CKG_MGF1_SHA1 = 1;
    static final int CKG_MGF1_SHA256 = 2;
    static final int CKG_MGF1_SHA384 = 3;
    static final int CKG_MGF1_SHA512 = 4;
    static final int CKG_MGF1_SHA224 = 5;

    private Pss() {
    }

    static Object parameters(AlgorithmParameterSpec paramSpec, String fixedHash, boolean combined)
            throws InvalidAlgorithmParameterException {
        if (!(paramSpec instanceof PSSParameterSpec)) {
            throw new InvalidAlgorithmParameterException("RSASSA-PSS takes a PSSParameterSpec");
        }
        PSSParameterSpec p = (PSSParameterSpec) paramSpec;
        String h = canonical(p.getDigestAlgorithm());
        if (fixedHash != null && !fixedHash.equals(h)) {
            throw new InvalidAlgorithmParameterException("this signature hashes with " + fixedHash + ", not " + h);
        }
        if (!"MGF1".equalsIgnoreCase(p.getMGFAlgorithm()) || !(p.getMGFParameters() instanceof MGF1ParameterSpec)) {
            throw new InvalidAlgorithmParameterException("only MGF1 is supported");
        }
        if (p.getTrailerField() != 1) {
            throw new InvalidAlgorithmParameterException("only trailer field 1 is supported");
        }
        String mgfHash = canonical(((MGF1ParameterSpec) p.getMGFParameters()).getDigestAlgorithm());
        return new CK_RSA_PKCS_PSS_PARAMS(hashMechanism(h), mgf(mgfHash), p.getSaltLength());
    }

    static String canonical(String name) throws InvalidAlgorithmParameterException {
        String n = name.toUpperCase(java.util.Locale.ROOT).replace("_", "-");
        switch (n) {
        case "SHA-1":
        case "SHA1":
        case "SHA":
            return "SHA-1";
        case "SHA-224":
        case "SHA224":
            return "SHA-224";
        case "SHA-256":
        case "SHA256":
            return "SHA-256";
        case "SHA-384":
        case "SHA384":
            return "SHA-384";
        case "SHA-512":
        case "SHA512":
            return "SHA-512";
        default:
            throw new InvalidAlgorithmParameterException("unsupported hash " + name);
        }
    }

    static int hashMechanism(String canonical) {
        switch (canonical) {
        case "SHA-1":
            return CKM.CKM_SHA_1;
        case "SHA-224":
            return CKM.CKM_SHA224;
        case "SHA-256":
            return CKM.CKM_SHA256;
        case "SHA-384":
            return CKM.CKM_SHA384;
        default:
            return CKM.CKM_SHA512;
        }
    }

    static int mgf(String canonical) {
        switch (canonical) {
        case "SHA-1":
            return CKG_MGF1_SHA1;
        case "SHA-224":
            return CKG_MGF1_SHA224;
        case "SHA-256":
            return CKG_MGF1_SHA256;
        case "SHA-384":
            return CKG_MGF1_SHA384;
        default:
            return CKG_MGF1_SHA512;
        }
    }
}

package com.zemtra.pkcs11.provider;

import java.io.IOException;
import java.security.AlgorithmParameters;
import java.security.AlgorithmParametersSpi;
import java.security.GeneralSecurityException;
import java.security.ProviderException;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.InvalidParameterSpecException;

/**
 * AlgorithmParameters that hold no secret and need no token (EC domain parameters, GCM's IV and tag length):
 * the JDK's own, so the encodings are byte for byte those of SunEC and SunJCE.
 */
final class JdkParameters extends AlgorithmParametersSpi {
    private final AlgorithmParameters jdk;

    JdkParameters(String algorithm, String provider) {
        try {
            jdk = AlgorithmParameters.getInstance(algorithm, provider);
        } catch (GeneralSecurityException e) {
            throw new ProviderException("the JDK has no " + algorithm + " parameters", e);
        }
    }

    @Override
    protected void engineInit(AlgorithmParameterSpec paramSpec) throws InvalidParameterSpecException {
        jdk.init(paramSpec);
    }

    @Override
    protected void engineInit(byte[] params) throws IOException {
        jdk.init(params);
    }

    @Override
    protected void engineInit(byte[] params, String format) throws IOException {
        jdk.init(params, format);
    }

    @Override
    protected <T extends AlgorithmParameterSpec> T engineGetParameterSpec(Class<T> type)
            throws InvalidParameterSpecException {
        return jdk.getParameterSpec(type);
    }

    @Override
    protected byte[] engineGetEncoded() throws IOException {
        return jdk.getEncoded();
    }

    @Override
    protected byte[] engineGetEncoded(String format) throws IOException {
        return jdk.getEncoded(format);
    }

    @Override
    protected String engineToString() {
        return jdk.toString();
    }
}

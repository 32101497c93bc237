/**
 * The JCA provider: {@link com.zemtra.pkcs11.provider.KryvelProvider}, the keys and mechanisms of one PKCS#11
 * token as {@code KeyStore} "PKCS11", {@code Signature}, {@code Cipher}, {@code Mac}, {@code MessageDigest},
 * {@code KeyAgreement}, {@code SecureRandom}, key generators and key factories. It is pure Java over the
 * peers of {@code com.zemtra.pkcs11.nat}; only the provider class is public.
 *
 * <pre>{@code
 * KryvelProvider p = new KryvelProvider("token.cfg");   // name = ..., library = ..., tokenLabel = ...
 * KeyStore ks = KeyStore.getInstance("PKCS11", p);
 * ks.load(null, pin);
 * Signature s = Signature.getInstance("SHA256withECDSA", p);
 * s.initSign((PrivateKey) ks.getKey("my key", null));
 * s.update(data);
 * byte[] signature = s.sign();
 * }</pre>
 */
package com.zemtra.pkcs11.provider;

package com.zemtra.pkcs11;

/**
 * A failure reported by a PKCS#11 module or by the native library. It carries either a PKCS#11 return value
 * ({@code CK_RV}), which the message names, or a message of the native library, in which case the error code
 * is 0.
 */
public class PKCS11Exception extends Exception {

    private static final long serialVersionUID = 1L;

    private final int errorCode;

    /**
     * A failure with a PKCS#11 return value.
     *
     * @param errorCode the {@code CK_RV} reduced to its low 32 bits; vendor-defined values are negative
     */
    public PKCS11Exception(int errorCode) {
        super(CKR.describe(errorCode));
        this.errorCode = errorCode;
    }

    /**
     * A failure with a PKCS#11 return value and a text that says more about it: the native library uses it
     * for its own argument checks, whose codes would otherwise look like the token's. The message is the
     * code's name and number, a colon and the text, e.g.
     * {@code CKR_ATTRIBUTE_VALUE_INVALID (0x00000013): library check: CKA_LABEL takes a String or byte[], got
     * java.lang.Integer}.
     *
     * @param errorCode the {@code CK_RV} reduced to its low 32 bits
     * @param detail what was wrong
     */
    public PKCS11Exception(int errorCode, String detail) {
        super(CKR.describe(errorCode) + ": " + detail);
        this.errorCode = errorCode;
    }

    /**
     * A failure described by a message; its error code is 0.
     */
    public PKCS11Exception(String message) {
        super(message);
        this.errorCode = 0;
    }

    /**
     * Returns the PKCS#11 return value (see {@link CKR}), or 0 when the failure was given as a message.
     */
    public int getErrorCode() {
        return errorCode;
    }
}

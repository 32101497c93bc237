package com.zemtra.pkcs11;

/**
 * A failure reported by a PKCS#11 module or by the native library. It carries a PKCS#11 return value
 * ({@code CK_RV}), which the message names ({@code CKR_PIN_INCORRECT (0x000000A0)}), or a message of the
 * native library, in which case the error code is 0.
 *
 * <p>Codes come from two places: the token's own answer, and the library's checks of the arguments before
 * the token is called ({@code CKR_ATTRIBUTE_TYPE_INVALID}, {@code CKR_ATTRIBUTE_VALUE_INVALID},
 * {@code CKR_DATA_INVALID}, {@code CKR_MECHANISM_PARAM_INVALID}, {@code CKR_TEMPLATE_INCONSISTENT},
 * {@code CKR_BUFFER_TOO_SMALL}); the message of a library check goes on with "library check:" and says what
 * was wrong.
 */
public class PKCS11Exception extends Exception {

    private static final long serialVersionUID = 1L;

    /** The PKCS#11 return value, or 0 for a failure given as a message. */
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
     * A failure described by a message of the native library (a module that does not load, a peer without a
     * module); its error code is 0.
     *
     * @param message the message
     */
    public PKCS11Exception(String message) {
        super(message);
        this.errorCode = 0;
    }

    /**
     * Returns the PKCS#11 return value (see {@link CKR}).
     *
     * @return the code the token or the library's check gave, or 0 when the failure was given as a message
     */
    public int getErrorCode() {
        return errorCode;
    }
}

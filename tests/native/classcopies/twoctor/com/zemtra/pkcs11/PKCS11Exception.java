package com.zemtra.pkcs11;

/** A copy of the exception class with only the code and the message constructors. */
public class PKCS11Exception extends Exception {

    private static final long serialVersionUID = 1L;

    private final int errorCode;

    public PKCS11Exception(int errorCode) {
        super(CKR.describe(errorCode));
        this.errorCode = errorCode;
    }

    public PKCS11Exception(String message) {
        super(message);
        this.errorCode = 0;
    }

    public int getErrorCode() {
        return errorCode;
    }
}

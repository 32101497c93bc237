package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import java.security.GeneralSecurityException;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.ProviderException;
import java.security.SignatureException;
import java.util.Set;
import javax.crypto.AEADBadTagException;
import javax.crypto.BadPaddingException;
import javax.crypto.IllegalBlockSizeException;

/** One translation of the token's answers into the JCA's exceptions, for every service. */
final class Errors {
    /** What the failed call was doing; decides the exceptions the JCA allows there. */
    enum Stage {
        INIT, DATA, AEAD_DECRYPT, PADDED_DECRYPT, SIGN, VERIFY, UNWRAP,
        /**
         * A padded RSA decryption of an input of the modulus's length: every answer about the data is bad
         * padding, so that none tells one fault of a block from another (TLS takes a BadPaddingException
         * alone as the sign to go on with a random secret).
         */
        PADDED_BLOCK
    }

    static final int CKR_AEAD_DECRYPT_FAILED = 0x00000035;

    /**
     * The answers of an unwrap that say the wrapped bytes are not a key of the asked type, or not one the
     * mechanism unwraps (SoftHSM2 answers a wrong key type with CKR_FUNCTION_FAILED and bytes that do not
     * unwrap with CKR_GENERAL_ERROR).
     */
    private static final Set<Integer> UNWRAP_REFUSALS = Set.of(CKR.CKR_WRAPPED_KEY_INVALID,
            CKR.CKR_WRAPPED_KEY_LEN_RANGE, CKR.CKR_TEMPLATE_INCONSISTENT, CKR.CKR_TEMPLATE_INCOMPLETE,
            CKR.CKR_ATTRIBUTE_VALUE_INVALID, CKR.CKR_DOMAIN_PARAMS_INVALID, CKR.CKR_MECHANISM_INVALID,
            CKR.CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT, CKR.CKR_UNWRAPPING_KEY_SIZE_RANGE,
            CKR.CKR_ENCRYPTED_DATA_INVALID, CKR.CKR_ENCRYPTED_DATA_LEN_RANGE, CKR.CKR_GENERAL_ERROR,
            CKR.CKR_FUNCTION_FAILED);

    private Errors() {
    }

    /** The JCA exception for a token's answer; always a checked one or a ProviderException. */
    static Exception translate(PKCS11Exception e, Stage stage) {
        int code = e.getErrorCode();
        if (stage == Stage.PADDED_BLOCK && !sessionGone(e) && !keyGone(e)) {
            return cause(new BadPaddingException("decryption failed"), e);
        }
        if (stage == Stage.UNWRAP && UNWRAP_REFUSALS.contains(code)) {
            return new InvalidKeyException("the token cannot unwrap that key: " + e.getMessage(), e);
        }
        switch (code) {
        case CKR.CKR_ENCRYPTED_DATA_INVALID:
        case CKR_AEAD_DECRYPT_FAILED:
        case CKR.CKR_GENERAL_ERROR:
            if (stage == Stage.AEAD_DECRYPT) {
                return cause(new AEADBadTagException("tag mismatch: " + e.getMessage()), e);
            }
            if (stage == Stage.PADDED_DECRYPT) {
                return cause(new BadPaddingException("bad padding: " + e.getMessage()), e);
            }
            break;
        case CKR.CKR_DATA_LEN_RANGE:
        case CKR.CKR_ENCRYPTED_DATA_LEN_RANGE:
            if (stage == Stage.DATA || stage == Stage.AEAD_DECRYPT || stage == Stage.PADDED_DECRYPT) {
                return cause(new IllegalBlockSizeException(e.getMessage()), e);
            }
            if (stage == Stage.SIGN || stage == Stage.VERIFY) {
                return new SignatureException(e.getMessage(), e);
            }
            break;
        case CKR.CKR_SIGNATURE_LEN_RANGE:
        case CKR.CKR_SIGNATURE_INVALID:
            if (stage == Stage.SIGN || stage == Stage.VERIFY) {
                return new SignatureException(e.getMessage(), e);
            }
            break;
        case CKR.CKR_ARGUMENTS_BAD:
        case CKR.CKR_MECHANISM_PARAM_INVALID:
            if (stage == Stage.INIT) {
                return new InvalidAlgorithmParameterException(e.getMessage(), e);
            }
            break;
        case CKR.CKR_KEY_TYPE_INCONSISTENT:
        case CKR.CKR_KEY_SIZE_RANGE:
        case CKR.CKR_KEY_FUNCTION_NOT_PERMITTED:
            return new InvalidKeyException(e.getMessage(), e);
        default:
            break;
        }
        return new ProviderException(e.getMessage(), e);
    }

    /** The token's refusal to start an operation with a key: the init row of the table, or the key gone. */
    static Exception atInit(PKCS11Exception e, P11Key key) {
        if (keyGone(e) && key.origin == P11Key.Origin.GENERATED && !key.tokenObject) {
            return invalidKey("the session key " + key + " is gone from the token", e);
        }
        return translate(e, Stage.INIT);
    }

    private static Exception cause(GeneralSecurityException x, Throwable c) {
        x.initCause(c);
        return x;
    }

    static ProviderException provider(String what, PKCS11Exception e) {
        return new ProviderException(what + ": " + e.getMessage(), e);
    }

    /** True for the answers that mean the session is gone (closed, or the token removed). */
    static boolean sessionGone(PKCS11Exception e) {
        int c = e.getErrorCode();
        return c == CKR.CKR_SESSION_HANDLE_INVALID || c == CKR.CKR_SESSION_CLOSED || c == CKR.CKR_DEVICE_REMOVED
                || c == CKR.CKR_TOKEN_NOT_PRESENT;
    }

    /** True for the answers that mean a key's handle no longer names it. */
    static boolean keyGone(PKCS11Exception e) {
        int c = e.getErrorCode();
        return c == CKR.CKR_OBJECT_HANDLE_INVALID || c == CKR.CKR_KEY_HANDLE_INVALID;
    }

    static InvalidKeyException invalidKey(String what, Throwable cause) {
        InvalidKeyException e = new InvalidKeyException(what);
        e.initCause(cause);
        return e;
    }

    /** Rethrows the translation as the checked type the caller may throw, or unchecked. */
    @SuppressWarnings("unchecked")
    static <X extends Exception> X as(Exception e, Class<X> type) {
        if (type.isInstance(e)) {
            return (X) e;
        }
        if (e instanceof RuntimeException) {
            throw (RuntimeException) e;
        }
        throw new ProviderException(e.getMessage(), e);
    }
}

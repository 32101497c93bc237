package com.zemtra.pkcs11.provider;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;

import com.zemtra.pkcs11.CKR;
import com.zemtra.pkcs11.PKCS11Exception;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The one table from the token's answers to the JCA's exceptions, the token's exception always the cause. */
class ErrorsTest {
    @ParameterizedTest
    @CsvSource({
        "CKR_ENCRYPTED_DATA_INVALID, AEAD_DECRYPT, javax.crypto.AEADBadTagException",
        "0x35, AEAD_DECRYPT, javax.crypto.AEADBadTagException",
        "CKR_GENERAL_ERROR, AEAD_DECRYPT, javax.crypto.AEADBadTagException",
        "CKR_ENCRYPTED_DATA_INVALID, PADDED_DECRYPT, javax.crypto.BadPaddingException",
        "0x35, PADDED_DECRYPT, javax.crypto.BadPaddingException",
        "CKR_GENERAL_ERROR, PADDED_DECRYPT, javax.crypto.BadPaddingException",
        "CKR_DATA_LEN_RANGE, DATA, javax.crypto.IllegalBlockSizeException",
        "CKR_ENCRYPTED_DATA_LEN_RANGE, DATA, javax.crypto.IllegalBlockSizeException",
        "CKR_ENCRYPTED_DATA_LEN_RANGE, AEAD_DECRYPT, javax.crypto.IllegalBlockSizeException",
        "CKR_ENCRYPTED_DATA_LEN_RANGE, PADDED_DECRYPT, javax.crypto.IllegalBlockSizeException",
        "CKR_SIGNATURE_LEN_RANGE, VERIFY, java.security.SignatureException",
        "CKR_ARGUMENTS_BAD, INIT, java.security.InvalidAlgorithmParameterException",
        "CKR_MECHANISM_PARAM_INVALID, INIT, java.security.InvalidAlgorithmParameterException",
        "CKR_KEY_TYPE_INCONSISTENT, INIT, java.security.InvalidKeyException",
        "CKR_KEY_SIZE_RANGE, INIT, java.security.InvalidKeyException",
        "CKR_KEY_FUNCTION_NOT_PERMITTED, INIT, java.security.InvalidKeyException",
        // anything else, and the codes above where their row does not apply
        "CKR_DEVICE_ERROR, INIT, java.security.ProviderException",
        "CKR_DEVICE_ERROR, DATA, java.security.ProviderException",
        "CKR_GENERAL_ERROR, DATA, java.security.ProviderException",
        "CKR_ENCRYPTED_DATA_INVALID, DATA, java.security.ProviderException",
        "CKR_ARGUMENTS_BAD, DATA, java.security.ProviderException",
        "CKR_MECHANISM_PARAM_INVALID, SIGN, java.security.ProviderException",
    })
    void answersBecomeTheJcaExceptionsOfTheirStage(String code, Errors.Stage stage, Class<?> expected)
            throws Exception {
        int rv = code.startsWith("0x") ? Integer.parseInt(code.substring(2), 16) : CKR.class.getField(code).getInt(null);
        PKCS11Exception e = new PKCS11Exception(rv);
        Exception x = Errors.translate(e, stage);
        assertEquals(expected, x.getClass(), code + " at " + stage);
        assertSame(e, x.getCause(), "the token's exception is the cause");
    }
}

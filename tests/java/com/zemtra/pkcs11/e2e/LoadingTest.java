package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class LoadingTest {

    /** Full path and the short names the candidate rule resolves on the loader's path. */
    @ParameterizedTest
    @ValueSource(strings = {"/usr/lib/softhsm/libsofthsm2.so", "libsofthsm2.so", "softhsm2", "libsofthsm2",
        "/usr/lib/softhsm/softhsm2"})
    void loadsByEveryCandidateName(String name) throws PKCS11Exception {
        NativePKCS11 full = new NativePKCS11(Token.MODULE);
        NativePKCS11 other = new NativePKCS11(name);
        try {
            assertNotEquals(0, other.functionList);
            assertEquals(full.functionList, other.functionList, "one module, one function list");
        } finally {
            other.libFinalize();
            full.libFinalize();
        }
    }

    @Test
    void missingFileIsAClearException() {
        PKCS11Exception e = assertThrows(PKCS11Exception.class, () -> new NativePKCS11("/nonexistent/libnone.so"));
        assertEquals("dlopen(\"/nonexistent/libnone.so\") failed", e.getMessage());
        assertEquals(0, e.getErrorCode());
    }
}

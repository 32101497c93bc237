package com.zemtra.pkcs11;

/**
 * General PKCS#11 constants. The constants of each family live in a class named after the family's prefix:
 * {@link CKA} (attribute types), {@link CKC} (certificate types), {@link CKD} (key derivation functions),
 * {@link CKF} (flags), {@link CKG} (mask generation functions), {@link CKH} (hardware feature types),
 * {@link CKK} (key types), {@link CKM} (mechanism types), {@link CKO} (object classes), {@link CKR} (return
 * values), {@link CKS} (session states), {@link CKU} (user types) and {@link CKZ} (OAEP parameter sources).
 * The constants keep their PKCS#11 names, so that {@code import static com.zemtra.pkcs11.CKM.*;} makes
 * {@code CKM_SHA_1} available as in C.
 *
 * <p>{@code CK_ULONG} values travel as Java {@code int}s, keeping their low 32 bits; slot IDs and session and
 * object handles travel whole as {@code long}s.
 */
public final class PKCS11Constants {

    /** A count or size that the token cannot report; an {@code int} field holding it reads -1. */
    public static final int CK_UNAVAILABLE_INFORMATION = 0xFFFFFFFF;

    /** A maximum count without limit (maximum session counts of a token). */
    public static final int CK_EFFECTIVELY_INFINITE = 0;

    /** The handle value that names no object. */
    public static final long CK_INVALID_HANDLE = 0L;

    public static final byte CK_FALSE = 0;
    public static final byte CK_TRUE = 1;

    private PKCS11Constants() {
    }
}

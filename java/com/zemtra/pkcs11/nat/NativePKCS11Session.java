package com.zemtra.pkcs11.nat;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.PKCS11SessionInfo;

import java.math.BigInteger;
import java.util.Date;

/**
 * Peer of one session. The native library reads {@link #slot} and {@link #sessionID64} on every call.
 *
 * <p>Conventions of the methods:
 * <ul>
 * <li>A mechanism is an {@code int} type (see {@code CKM}) and a parameter object: null, a {@code byte[]}
 * (initialisation vector), an {@code Integer} (MAC length, bit index), a {@code BigInteger}, a key
 * ({@link NativePKCS11Object}) or one of the parameter classes of {@code com.zemtra.pkcs11}, as the mechanism
 * requires.</li>
 * <li>An input range is a {@code byte[]} with an offset and a length. An output range is a {@code byte[]}
 * with an offset; the whole rest of the array from the offset is offered, and the number of bytes written is
 * returned.</li>
 * <li>A template is an {@code int[]} of attribute types (see {@code CKA}) and an {@code Object[]} of values
 * of the same length ({@code Boolean}, {@code Integer}, {@code String}, {@code byte[]}, {@code Date},
 * {@code BigInteger}, an {@code int[]} of mechanism types or a {@link com.zemtra.pkcs11.PKCS11Template} as the
 * attribute requires; for a type the library does not know, such as a vendor-defined one, the value's class
 * decides its form); a type of -1 skips its entry; a null array gives an empty template.</li>
 * <li>A key or object argument that is null, or whose handle is 0, makes the method return at once, without
 * calling the token and without an exception; except that {@link #setOperationState} takes a null key as
 * "no key".</li>
 * </ul>
 */
public class NativePKCS11Session implements AutoCloseable {

    static {
        NativeLibrary.load();
    }

    /** The slot peer. */
    public NativePKCS11Slot slot;

    /** The PKCS#11 session handle ({@code CK_SESSION_HANDLE}), all 64 bits. */
    public long sessionID64;

    public NativePKCS11Session(NativePKCS11Slot slot, long sessionID64) {
        this.slot = slot;
        this.sessionID64 = sessionID64;
    }

    public NativePKCS11Slot getSlot() {
        return slot;
    }

    public long getSessionHandle() {
        return sessionID64;
    }

    // Session state, login and PINs

    /**
     * Closes the session ({@code C_CloseSession}); the peer keeps its handle, so a second close reaches the
     * token again and fails with {@code CKR_SESSION_HANDLE_INVALID}. A try-with-resources block closes the
     * session at its end.
     *
     * @throws PKCS11Exception {@code CKR_SESSION_HANDLE_INVALID} for a session closed before (also by
     *         {@link NativePKCS11Slot#closeAllSessions()}), {@code CKR_CRYPTOKI_NOT_INITIALIZED} after the
     *         module was finalised, or another code of the token
     */
    @Override
    public native void close() throws PKCS11Exception;

    public native PKCS11SessionInfo getInfo() throws PKCS11Exception;

    public native byte[] getOperationState() throws PKCS11Exception;

    /**
     * Restores an operation state saved by {@link #getOperationState()}.
     *
     * @param encryptionKey the encryption or decryption key of the state, or null
     * @param authenticationKey the signature, verification or MAC key of the state, or null
     */
    public native void setOperationState(byte[] state, PKCS11Object encryptionKey,
            PKCS11Object authenticationKey) throws PKCS11Exception;

    /**
     * Logs a user in ({@code C_Login}).
     *
     * @param securityOfficer true for the security officer ({@code CKU_SO}), false for the normal user
     *        ({@code CKU_USER})
     * @param pin a {@code String}, {@code char[]} or {@code byte[]} of at most 50 bytes (text as its modified
     *        UTF-8 bytes); null to use the protected authentication path
     */
    public native void login(boolean securityOfficer, Object pin) throws PKCS11Exception;

    /**
     * Logs a user of any type in ({@code C_Login}), for instance {@code CKU_CONTEXT_SPECIFIC} before each use of
     * a key with {@code CKA_ALWAYS_AUTHENTICATE}.
     *
     * @param userType the user type ({@code CKU})
     * @param pin the PIN as for {@link #login(boolean, Object)}
     */
    public void login(int userType, Object pin) throws PKCS11Exception {
        loginUserType(userType, pin);
    }

    /** {@code C_Login} with the user type as given; see {@link #login(int, Object)}. */
    public native void loginUserType(int userType, Object pin) throws PKCS11Exception;

    public native void logout() throws PKCS11Exception;

    /** Sets the normal user's PIN ({@code C_InitPIN}); the PIN as for {@link #login}. */
    public native void initPIN(Object pin) throws PKCS11Exception;

    /** Changes the PIN of the logged-in user ({@code C_SetPIN}); the PINs as for {@link #login}. */
    public native void setPIN(Object oldPin, Object newPin) throws PKCS11Exception;

    /** Legacy {@code C_GetFunctionStatus}; false when the token answers {@code CKR_FUNCTION_NOT_PARALLEL}. */
    public native boolean getFunctionStatus() throws PKCS11Exception;

    /** Legacy {@code C_CancelFunction}. */
    public native void cancelFunction() throws PKCS11Exception;

    // Encryption and decryption. The single-part, update and final calls return the length the token needs,
    // instead of failing, when the output range is too small; the call can then be repeated.

    /**
     * Starts an encryption ({@code C_EncryptInit}). For the password-based mechanisms the generated
     * initialisation vector is written to the {@code iv} of the parameter; for the mechanisms with a 24-byte
     * initialisation vector parameter, to that array.
     */
    public native void encryptInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    public native int encrypt(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception;

    public native int encryptUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    public native int encryptFinal(byte[] out, int outOff) throws PKCS11Exception;

    public native void decryptInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    public native int decrypt(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception;

    public native int decryptUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    public native int decryptFinal(byte[] out, int outOff) throws PKCS11Exception;

    // Digests

    public native void digestInit(int mechanism, Object parameter) throws PKCS11Exception;

    public native int digest(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception;

    public native void digestUpdate(byte[] in, int off, int len) throws PKCS11Exception;

    public native void digestKey(PKCS11Object key) throws PKCS11Exception;

    public native int digestFinal(byte[] out, int outOff) throws PKCS11Exception;

    // Signatures and MACs

    public native void signInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    public native int sign(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception;

    public native void signUpdate(byte[] in, int off, int len) throws PKCS11Exception;

    public native int signFinal(byte[] out, int outOff) throws PKCS11Exception;

    public native void signRecoverInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    public native int signRecover(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    // Verification: an invalid signature gives false (or -1 from verifyRecover), not an exception.

    public native void verifyInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    public native boolean verify(byte[] data, int dataOff, int dataLen, byte[] signature, int sigOff, int sigLen)
            throws PKCS11Exception;

    public native void verifyUpdate(byte[] in, int off, int len) throws PKCS11Exception;

    public native boolean verifyFinal(byte[] signature, int off, int len) throws PKCS11Exception;

    public native void verifyRecoverInit(int mechanism, Object parameter, PKCS11Object key)
            throws PKCS11Exception;

    public native int verifyRecover(byte[] signature, int off, int len, byte[] out, int outOff)
            throws PKCS11Exception;

    // Dual-function updates

    public native int digestEncryptUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    public native int decryptDigestUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    public native int signEncryptUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    public native int decryptVerifyUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    // Key generation, wrapping, unwrapping and derivation

    /**
     * Generates a secret key ({@code C_GenerateKey}). For the password-based mechanisms the generated
     * initialisation vector is written to the {@code iv} of the parameter.
     */
    public native NativePKCS11Object generateKey(int mechanism, Object parameter, int[] types, Object[] values)
            throws PKCS11Exception;

    /** Generates a key pair ({@code C_GenerateKeyPair}); returns the public key, then the private key. */
    public native PKCS11Object[] generateKeyPair(int mechanism, Object parameter, int[] publicTypes,
            Object[] publicValues, int[] privateTypes, Object[] privateValues) throws PKCS11Exception;

    /** Wraps {@code key} under {@code wrappingKey} into the output range; returns the wrapped length. */
    public native int wrapKey(int mechanism, Object parameter, PKCS11Object wrappingKey, PKCS11Object key,
            byte[] out, int outOff) throws PKCS11Exception;

    public native NativePKCS11Object unwrapKey(int mechanism, Object parameter, PKCS11Object unwrappingKey,
            byte[] wrapped, int off, int len, int[] types, Object[] values) throws PKCS11Exception;

    /**
     * Derives a key ({@code C_DeriveKey}). The SSL 3.0 and TLS mechanisms also return results in their
     * parameter: the client version ({@code CK_SSL3_MASTER_KEY_DERIVE_PARAMS}), the key material
     * ({@code CK_SSL3_KEY_MAT_PARAMS}) or the pseudo-random output ({@code CK_TLS_PRF_PARAMS}).
     */
    public native NativePKCS11Object deriveKey(int mechanism, Object parameter, PKCS11Object baseKey, int[] types,
            Object[] values) throws PKCS11Exception;

    // Random numbers

    public native void seedRandom(byte[] seed, int off, int len) throws PKCS11Exception;

    /** Fills exactly {@code len} bytes of {@code out} from {@code off} with random bytes. */
    public native void generateRandom(byte[] out, int off, int len) throws PKCS11Exception;

    // Objects. Templates are an int[] of types and an Object[] of values.

    public native NativePKCS11Object createObject(Object types, Object values) throws PKCS11Exception;

    public native void destroyObject(PKCS11Object object) throws PKCS11Exception;

    /** Copies {@code object} with the attributes of the template changed; returns the copy. */
    public native NativePKCS11Object copy(PKCS11Object object, Object types, Object values)
            throws PKCS11Exception;

    /** Starts a search for the objects matching the template; a null template matches all objects. */
    public native void findObjectsInit(Object types, Object values) throws PKCS11Exception;

    /** Returns the next object found, or null when there is none left. */
    public native NativePKCS11Object findObject() throws PKCS11Exception;

    public native void findObjectsFinal() throws PKCS11Exception;

    // Attributes of an object of this session. The typed reads accept only attribute types of their kind, and
    // any type the library does not know (read in the form of the method).

    public native boolean getBoolAttributeValue(PKCS11Object object, int type) throws PKCS11Exception;

    public native int getIntAttributeValue(PKCS11Object object, int type) throws PKCS11Exception;

    public native String getStringAttributeValue(PKCS11Object object, int type) throws PKCS11Exception;

    /** Reads any attribute as its raw bytes. */
    public native byte[] getByteArrayAttributeValue(PKCS11Object object, int type) throws PKCS11Exception;

    /** Reads a date attribute as 00:00 UTC of its day; null when the value is empty. */
    public native Date getDateAttributeValue(PKCS11Object object, int type) throws PKCS11Exception;

    public native BigInteger getBigIntegerAttributeValue(PKCS11Object object, int type) throws PKCS11Exception;

    /**
     * Reads an attribute as the Java value of its kind: {@code Boolean}, {@code Integer}, {@code String},
     * {@code byte[]}, {@code Date}, {@code BigInteger}, an {@code int[]} of mechanism types
     * ({@code CKA_ALLOWED_MECHANISMS}) or a {@link com.zemtra.pkcs11.PKCS11Template}; a type the library does not
     * know, such as a vendor-defined one, as its raw bytes.
     */
    public native Object getAttributeValue(PKCS11Object object, int type) throws PKCS11Exception;

    /**
     * Reads the first {@code count} attributes of {@code types} at once, as {@link #getAttributeValue} would,
     * except that empty strings and big integers give null elements.
     */
    public native Object[] getAttributeValues(PKCS11Object object, int[] types, int count)
            throws PKCS11Exception;

    @Override
    public String toString() {
        return "NativePKCS11Session[session=0x" + Long.toHexString(sessionID64) + ", slot=" + slot + "]";
    }
}

package com.zemtra.pkcs11.nat;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;
import com.zemtra.pkcs11.PKCS11SessionInfo;

import java.math.BigInteger;
import java.util.Date;

/**
 * Peer of one session on a token, as {@link NativePKCS11Slot#openSession} returns it. The native library
 * reads {@link #slot} and {@link #sessionID64} on every call.
 *
 * <p><b>Threads.</b> PKCS#11 lets one thread at a time use a session: do not share a session between threads
 * that call it at the same time; give each thread a session of its own (sessions of one token are cheap).
 * The library does not lock sessions: a SoftHSM2 session used by 8 threads at once crashes inside the module.
 * Calls into a module that locks for itself (it accepted {@code CKF_OS_LOCKING_OK} when it was initialised,
 * as SoftHSM2 does) run in parallel; calls into any other module are serialised on the monitor of
 * {@code NativePKCS11.class}, one module call at a time.
 *
 * <p><b>Conventions of the methods.</b>
 * <ul>
 * <li>A mechanism is an {@code int} type (see {@code CKM}) and a parameter object: null, a {@code byte[]}
 * (initialisation vector), an {@code Integer} (MAC length, bit index), a {@code BigInteger}, a key
 * ({@link NativePKCS11Object}) or one of the parameter classes of {@code com.zemtra.pkcs11}, as the mechanism
 * requires. A parameter of another class fails with {@code CKR_MECHANISM_PARAM_INVALID} and a message that
 * starts "library check:" and names the mechanism and the class it takes.</li>
 * <li>An input range is a {@code byte[]} with an offset and a length. An output range is a {@code byte[]}
 * with an offset; the whole rest of the array from the offset is offered, and the number of bytes written is
 * returned. A null array, or a negative offset or length, fails with {@code CKR_DATA_INVALID}; a range that
 * ends past its array fails with {@code CKR_BUFFER_TOO_SMALL}; both with a "library check:" message, before
 * the token is called. A module that reports more output than the room it was offered (also for
 * {@link #getOperationState()} and the output of a TLS PRF derivation), or a needed length that no
 * {@code int} holds, has broken its contract: the method fails with a message that names it and the lengths,
 * and no such length is returned.</li>
 * <li>A template is an {@code int[]} of attribute types (see {@code CKA}) and an {@code Object[]} of values
 * of the same length ({@code Boolean}, {@code Integer}, {@code String}, {@code byte[]}, {@code Date},
 * {@code BigInteger}, an {@code int[]} of mechanism types or a {@link com.zemtra.pkcs11.PKCS11Template} as the
 * attribute requires; for a type the library does not know, such as a vendor-defined one, the value's class
 * decides its form); a type of -1 skips its entry; a null array gives an empty template. A value of the wrong
 * class fails with {@code CKR_ATTRIBUTE_VALUE_INVALID}, arrays of other kinds or lengths with
 * {@code CKR_TEMPLATE_INCONSISTENT}; both with a "library check:" message that names the attribute.</li>
 * <li>A key or object argument that is null, or whose handle is 0, makes the method return at once (0,
 * false or null), without calling the token and without an exception; except that
 * {@link #setOperationState} takes a null key as "no key".</li>
 * <li>Every method may fail with the token's own codes; those every call can meet are
 * {@code CKR_SESSION_HANDLE_INVALID} (the session was closed), {@code CKR_CRYPTOKI_NOT_INITIALIZED} (the
 * module was finalised), {@code CKR_DEVICE_REMOVED}, {@code CKR_DEVICE_ERROR} and
 * {@code CKR_GENERAL_ERROR}; the methods name the others a caller meets first.</li>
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

    // True only for an object of exactly this class made by a constructor: the native library then reads the
    // fields above with what it resolved for this class, and looks them up in the runtime class otherwise.
    private final boolean exactClass = getClass() == NativePKCS11Session.class;

    // The fast path. A session of exactly this class over a slot and a module of exactly theirs is walked here,
    // each field read once, and a static native on the function list and the handles makes the call, with the
    // checks, copies and errors of the public native of the method's name. Any other peer, and a walk that
    // meets a null peer or a function list of 0, goes to the method's native walk (…Walk), which raises what
    // that public native raises, in its order.
    final long exactFunctionList() {
        if (!exactClass) {
            return 0;
        }
        NativePKCS11Slot s = slot;
        return s == null ? 0 : s.exactFunctionList();
    }

    /**
     * A peer for a session that is open already; {@link NativePKCS11Slot#openSession} makes them.
     *
     * @param slot the slot peer of the session's token
     * @param sessionID64 the session handle
     */
    public NativePKCS11Session(NativePKCS11Slot slot, long sessionID64) {
        this.slot = slot;
        this.sessionID64 = sessionID64;
    }

    /**
     * Returns the slot peer.
     *
     * @return {@link #slot}
     */
    public NativePKCS11Slot getSlot() {
        return slot;
    }

    /**
     * Returns the session handle.
     *
     * @return {@link #sessionID64}
     */
    public long getSessionHandle() {
        return sessionID64;
    }

    // Session state, login and PINs

    /**
     * The longest PIN, in bytes, that {@link #login(int, Object)} passes to the token: 1 KiB. The other PIN
     * methods take at most 50 bytes.
     */
    public static final int MAX_PIN_LENGTH = 1024;

    /**
     * Closes the session ({@code C_CloseSession}); the peer keeps its handle, so a second close reaches the
     * token again and fails. A try-with-resources block closes the session at its end.
     *
     * @throws PKCS11Exception {@code CKR_SESSION_HANDLE_INVALID} for a session closed before (also by
     *         {@link NativePKCS11Slot#closeAllSessions()}), {@code CKR_CRYPTOKI_NOT_INITIALIZED} after the
     *         module was finalised, or another code of the token
     */
    @Override
    public native void close() throws PKCS11Exception;

    /**
     * Reads the session's information ({@code C_GetSessionInfo}): its slot, state (see {@code CKS}), flags
     * and device error.
     *
     * @return a new information record
     * @throws PKCS11Exception {@code CKR_SESSION_HANDLE_INVALID}, or another code of the token
     */
    public native PKCS11SessionInfo getInfo() throws PKCS11Exception;

    /**
     * Saves the state of the session's running operations ({@code C_GetOperationState}).
     *
     * @return the state, as many bytes as the token reports
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED} when nothing runs,
     *         {@code CKR_STATE_UNSAVEABLE}, {@code CKR_FUNCTION_NOT_SUPPORTED} (SoftHSM2), or another code
     */
    public native byte[] getOperationState() throws PKCS11Exception;

    /**
     * Restores an operation state saved by {@link #getOperationState()} ({@code C_SetOperationState}).
     *
     * @param state the saved state; null fails with {@code CKR_DATA_INVALID} (a library check)
     * @param encryptionKey the encryption or decryption key of the state, or null for none
     * @param authenticationKey the signature, verification or MAC key of the state, or null for none
     * @throws PKCS11Exception {@code CKR_SAVED_STATE_INVALID}, {@code CKR_KEY_NEEDED},
     *         {@code CKR_KEY_NOT_NEEDED}, {@code CKR_FUNCTION_NOT_SUPPORTED} (SoftHSM2), or another code
     */
    public native void setOperationState(byte[] state, PKCS11Object encryptionKey,
            PKCS11Object authenticationKey) throws PKCS11Exception;

    /**
     * Logs a user in ({@code C_Login}); the login holds for every session of the token in this process. The
     * library's copy of the PIN is wiped after the call.
     *
     * @param securityOfficer true for the security officer ({@code CKU_SO}), false for the normal user
     *        ({@code CKU_USER})
     * @param pin a {@code String}, {@code char[]} or {@code byte[]} of at most 50 bytes (text as its modified
     *        UTF-8 bytes); null to use the protected authentication path
     * @throws PKCS11Exception {@code CKR_PIN_INCORRECT}, {@code CKR_PIN_LOCKED},
     *         {@code CKR_USER_ALREADY_LOGGED_IN}, {@code CKR_USER_PIN_NOT_INITIALIZED} (the token has no user
     *         PIN yet), {@code CKR_SESSION_READ_ONLY_EXISTS} (the security officer needs every session
     *         read-write), or another code
     */
    public native void login(boolean securityOfficer, Object pin) throws PKCS11Exception;

    /**
     * Logs a user of any type in ({@code C_Login}), for instance {@code CKU_USER}, or {@code CKU_CONTEXT_SPECIFIC}
     * before each use of a key with {@code CKA_ALWAYS_AUTHENTICATE}. Unlike {@link #login(boolean, Object)} it
     * takes PINs of up to {@link #MAX_PIN_LENGTH} bytes, as long as tokens allow (SoftHSM2 up to 255); the
     * library's copy of the PIN is wiped after the call.
     *
     * @param userType the user type ({@code CKU})
     * @param pin a {@code String}, {@code char[]} or {@code byte[]} of at most {@link #MAX_PIN_LENGTH} bytes (text
     *        as its modified UTF-8 bytes); null to use the protected authentication path
     * @throws PKCS11Exception as {@link #login(boolean, Object)}, or {@code CKR_USER_TYPE_INVALID}; a longer PIN is
     *         refused before the token is called, with the library's message (error code 0)
     */
    public void login(int userType, Object pin) throws PKCS11Exception {
        loginUserType(userType, pin);
    }

    /**
     * {@code C_Login} with the user type as given; see {@link #login(int, Object)}.
     *
     * @param userType the user type ({@code CKU})
     * @param pin the PIN as for {@link #login(int, Object)}
     * @throws PKCS11Exception as {@link #login(int, Object)}
     */
    public native void loginUserType(int userType, Object pin) throws PKCS11Exception;

    /**
     * Logs the user out ({@code C_Logout}) of every session of the token.
     *
     * @throws PKCS11Exception {@code CKR_USER_NOT_LOGGED_IN}, or another code of the token
     */
    public native void logout() throws PKCS11Exception;

    /**
     * Sets the normal user's PIN ({@code C_InitPIN}); the security officer must be logged in, in a
     * read-write session.
     *
     * @param pin the new PIN, as for {@link #login}
     * @throws PKCS11Exception {@code CKR_USER_NOT_LOGGED_IN}, {@code CKR_SESSION_READ_ONLY},
     *         {@code CKR_PIN_LEN_RANGE}, {@code CKR_PIN_INVALID}, or another code
     */
    public native void initPIN(Object pin) throws PKCS11Exception;

    /**
     * Changes the PIN of the logged-in user, or of the normal user when nobody is ({@code C_SetPIN}).
     *
     * @param oldPin the current PIN, as for {@link #login}
     * @param newPin the new PIN, as for {@link #login}
     * @throws PKCS11Exception {@code CKR_PIN_INCORRECT}, {@code CKR_SESSION_READ_ONLY},
     *         {@code CKR_PIN_LEN_RANGE}, {@code CKR_PIN_INVALID}, or another code
     */
    public native void setPIN(Object oldPin, Object newPin) throws PKCS11Exception;

    /**
     * Legacy {@code C_GetFunctionStatus}.
     *
     * @return false when the token answers {@code CKR_FUNCTION_NOT_PARALLEL}, true when it answers
     *         {@code CKR_OK}
     * @throws PKCS11Exception any other code of the token
     */
    public native boolean getFunctionStatus() throws PKCS11Exception;

    /**
     * Legacy {@code C_CancelFunction}.
     *
     * @throws PKCS11Exception {@code CKR_FUNCTION_NOT_PARALLEL}, or another code of the token
     */
    public native void cancelFunction() throws PKCS11Exception;

    // Encryption and decryption. The single-part, update and final calls return the length the token needs,
    // instead of failing, when the output range is too small; the call can then be repeated.

    /**
     * Starts an encryption ({@code C_EncryptInit}). For the password-based mechanisms the generated
     * initialisation vector is written to the {@code iv} of the parameter; for the mechanisms with a 24-byte
     * initialisation vector parameter, to that array.
     *
     * @param mechanism the mechanism type (see {@code CKM})
     * @param parameter the mechanism's parameter, or null
     * @param key the key
     * @throws PKCS11Exception {@code CKR_MECHANISM_INVALID} (a mechanism the token lacks),
     *         {@code CKR_MECHANISM_PARAM_INVALID}, {@code CKR_KEY_TYPE_INCONSISTENT},
     *         {@code CKR_KEY_FUNCTION_NOT_PERMITTED} (the key's {@code CKA_ENCRYPT} is false),
     *         {@code CKR_OPERATION_ACTIVE}, {@code CKR_USER_NOT_LOGGED_IN} (a private key), or another code
     */
    public native void encryptInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    /**
     * Encrypts one input range in a single part ({@code C_Encrypt}) and ends the encryption.
     *
     * @param in the plaintext array
     * @param inOff where the plaintext starts
     * @param inLen the plaintext's length
     * @param out the array the ciphertext is written into
     * @param outOff where the ciphertext starts
     * @return the ciphertext's length; or, when the rest of {@code out} is too small, the length the token
     *         needs (nothing is written, the encryption stays active)
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, {@code CKR_DATA_LEN_RANGE} (a length the
     *         mechanism refuses), or another code
     */
    public int encrypt(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? encryptFast(functionList, sessionID64, in, inOff, inLen, out, outOff)
                : encryptWalk(in, inOff, inLen, out, outOff);
    }

    private native int encryptWalk(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception;

    private static native int encryptFast(long functionList, long session, byte[] in, int inOff, int inLen,
            byte[] out, int outOff) throws PKCS11Exception;

    /**
     * Encrypts one more part ({@code C_EncryptUpdate}).
     *
     * @param in the plaintext array
     * @param inOff where the part starts
     * @param inLen the part's length
     * @param out the array the ciphertext is written into
     * @param outOff where the ciphertext starts
     * @return the length written (0 while the mechanism holds back a block); or, when the rest of {@code out}
     *         is too small, the length the token needs
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public int encryptUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? encryptUpdateFast(functionList, sessionID64, in, inOff, inLen, out, outOff)
                : encryptUpdateWalk(in, inOff, inLen, out, outOff);
    }

    private native int encryptUpdateWalk(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    private static native int encryptUpdateFast(long functionList, long session, byte[] in, int inOff, int inLen,
            byte[] out, int outOff) throws PKCS11Exception;

    /**
     * Ends a multi-part encryption ({@code C_EncryptFinal}).
     *
     * @param out the array the last ciphertext is written into
     * @param outOff where it starts
     * @return the length written; or, when the rest of {@code out} is too small, the length the token needs
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, {@code CKR_DATA_LEN_RANGE} (input that is
     *         not a whole number of blocks), or another code
     */
    public int encryptFinal(byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? encryptFinalFast(functionList, sessionID64, out, outOff)
                : encryptFinalWalk(out, outOff);
    }

    private native int encryptFinalWalk(byte[] out, int outOff) throws PKCS11Exception;

    private static native int encryptFinalFast(long functionList, long session, byte[] out, int outOff)
            throws PKCS11Exception;

    /**
     * Starts a decryption ({@code C_DecryptInit}).
     *
     * @param mechanism the mechanism type (see {@code CKM})
     * @param parameter the mechanism's parameter, or null
     * @param key the key
     * @throws PKCS11Exception as {@link #encryptInit}, with {@code CKA_DECRYPT} for the key's permission
     */
    public void decryptInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0 && NativePKCS11Object.exactOrNull(key)) {
            decryptInitFast(functionList, sessionID64, mechanism, parameter, NativePKCS11Object.handleOf(key));
        } else {
            decryptInitWalk(mechanism, parameter, key);
        }
    }

    private native void decryptInitWalk(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    private static native void decryptInitFast(long functionList, long session, int mechanism, Object parameter,
            long key) throws PKCS11Exception;

    /**
     * Decrypts one input range in a single part ({@code C_Decrypt}) and ends the decryption.
     *
     * @param in the ciphertext array
     * @param inOff where the ciphertext starts
     * @param inLen the ciphertext's length
     * @param out the array the plaintext is written into
     * @param outOff where the plaintext starts
     * @return the plaintext's length; or, when the rest of {@code out} is too small, the length the token needs
     * @throws PKCS11Exception {@code CKR_ENCRYPTED_DATA_INVALID} (for example bad padding),
     *         {@code CKR_ENCRYPTED_DATA_LEN_RANGE}, {@code CKR_OPERATION_NOT_INITIALIZED}, or another code
     */
    public int decrypt(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? decryptFast(functionList, sessionID64, in, inOff, inLen, out, outOff)
                : decryptWalk(in, inOff, inLen, out, outOff);
    }

    private native int decryptWalk(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception;

    private static native int decryptFast(long functionList, long session, byte[] in, int inOff, int inLen,
            byte[] out, int outOff) throws PKCS11Exception;

    /**
     * Decrypts one more part ({@code C_DecryptUpdate}).
     *
     * @param in the ciphertext array
     * @param inOff where the part starts
     * @param inLen the part's length
     * @param out the array the plaintext is written into
     * @param outOff where the plaintext starts
     * @return the length written; or, when the rest of {@code out} is too small, the length the token needs
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, {@code CKR_ENCRYPTED_DATA_INVALID}, or
     *         another code
     */
    public int decryptUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? decryptUpdateFast(functionList, sessionID64, in, inOff, inLen, out, outOff)
                : decryptUpdateWalk(in, inOff, inLen, out, outOff);
    }

    private native int decryptUpdateWalk(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    private static native int decryptUpdateFast(long functionList, long session, byte[] in, int inOff, int inLen,
            byte[] out, int outOff) throws PKCS11Exception;

    /**
     * Ends a multi-part decryption ({@code C_DecryptFinal}).
     *
     * @param out the array the last plaintext is written into
     * @param outOff where it starts
     * @return the length written; or, when the rest of {@code out} is too small, the length the token needs
     * @throws PKCS11Exception {@code CKR_ENCRYPTED_DATA_INVALID}, {@code CKR_ENCRYPTED_DATA_LEN_RANGE}, or
     *         another code
     */
    public int decryptFinal(byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? decryptFinalFast(functionList, sessionID64, out, outOff)
                : decryptFinalWalk(out, outOff);
    }

    private native int decryptFinalWalk(byte[] out, int outOff) throws PKCS11Exception;

    private static native int decryptFinalFast(long functionList, long session, byte[] out, int outOff)
            throws PKCS11Exception;

    // Digests

    /**
     * Starts a digest ({@code C_DigestInit}).
     *
     * @param mechanism the mechanism type, for example {@code CKM_SHA256}
     * @param parameter the mechanism's parameter; null for the digests
     * @throws PKCS11Exception {@code CKR_MECHANISM_INVALID}, {@code CKR_OPERATION_ACTIVE}, or another code
     */
    public void digestInit(int mechanism, Object parameter) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0) {
            digestInitFast(functionList, sessionID64, mechanism, parameter);
        } else {
            digestInitWalk(mechanism, parameter);
        }
    }

    private native void digestInitWalk(int mechanism, Object parameter) throws PKCS11Exception;

    private static native void digestInitFast(long functionList, long session, int mechanism, Object parameter)
            throws PKCS11Exception;

    /**
     * Digests one input range in a single part ({@code C_Digest}) and ends the digest.
     *
     * @param in the data array
     * @param inOff where the data starts
     * @param inLen the data's length
     * @param out the array the digest is written into
     * @param outOff where the digest starts
     * @return the digest's length
     * @throws PKCS11Exception {@code CKR_BUFFER_TOO_SMALL} from the token when the rest of {@code out} cannot
     *         hold the digest, {@code CKR_OPERATION_NOT_INITIALIZED}, or another code
     */
    public int digest(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? digestFast(functionList, sessionID64, in, inOff, inLen, out, outOff)
                : digestWalk(in, inOff, inLen, out, outOff);
    }

    private native int digestWalk(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception;

    private static native int digestFast(long functionList, long session, byte[] in, int inOff, int inLen,
            byte[] out, int outOff) throws PKCS11Exception;

    /**
     * Digests one more part ({@code C_DigestUpdate}).
     *
     * @param in the data array
     * @param off where the part starts
     * @param len the part's length
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public void digestUpdate(byte[] in, int off, int len) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0) {
            digestUpdateFast(functionList, sessionID64, in, off, len);
        } else {
            digestUpdateWalk(in, off, len);
        }
    }

    private native void digestUpdateWalk(byte[] in, int off, int len) throws PKCS11Exception;

    private static native void digestUpdateFast(long functionList, long session, byte[] in, int off, int len)
            throws PKCS11Exception;

    /**
     * Digests the value of a secret key ({@code C_DigestKey}).
     *
     * @param key the secret key
     * @throws PKCS11Exception {@code CKR_KEY_INDIGESTIBLE}, {@code CKR_KEY_HANDLE_INVALID}, or another code
     */
    public native void digestKey(PKCS11Object key) throws PKCS11Exception;

    /**
     * Ends a multi-part digest ({@code C_DigestFinal}).
     *
     * @param out the array the digest is written into
     * @param outOff where the digest starts
     * @return the digest's length
     * @throws PKCS11Exception {@code CKR_BUFFER_TOO_SMALL} from the token, {@code CKR_OPERATION_NOT_INITIALIZED},
     *         or another code
     */
    public int digestFinal(byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? digestFinalFast(functionList, sessionID64, out, outOff)
                : digestFinalWalk(out, outOff);
    }

    private native int digestFinalWalk(byte[] out, int outOff) throws PKCS11Exception;

    private static native int digestFinalFast(long functionList, long session, byte[] out, int outOff)
            throws PKCS11Exception;

    // Signatures and MACs

    /**
     * Starts a signature or MAC ({@code C_SignInit}).
     *
     * @param mechanism the mechanism type, for example {@code CKM_SHA256_RSA_PKCS}
     * @param parameter the mechanism's parameter, or null
     * @param key the private or secret key
     * @throws PKCS11Exception {@code CKR_MECHANISM_INVALID}, {@code CKR_KEY_TYPE_INCONSISTENT},
     *         {@code CKR_KEY_FUNCTION_NOT_PERMITTED}, {@code CKR_USER_NOT_LOGGED_IN}, or another code
     */
    public void signInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0 && NativePKCS11Object.exactOrNull(key)) {
            signInitFast(functionList, sessionID64, mechanism, parameter, NativePKCS11Object.handleOf(key));
        } else {
            signInitWalk(mechanism, parameter, key);
        }
    }

    private native void signInitWalk(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    private static native void signInitFast(long functionList, long session, int mechanism, Object parameter,
            long key) throws PKCS11Exception;

    /**
     * Signs one input range in a single part ({@code C_Sign}) and ends the signature.
     *
     * @param in the data array
     * @param inOff where the data starts
     * @param inLen the data's length
     * @param out the array the signature is written into
     * @param outOff where the signature starts
     * @return the signature's length
     * @throws PKCS11Exception {@code CKR_BUFFER_TOO_SMALL} from the token, {@code CKR_DATA_LEN_RANGE},
     *         {@code CKR_OPERATION_NOT_INITIALIZED}, or another code
     */
    public int sign(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? signFast(functionList, sessionID64, in, inOff, inLen, out, outOff)
                : signWalk(in, inOff, inLen, out, outOff);
    }

    private native int signWalk(byte[] in, int inOff, int inLen, byte[] out, int outOff) throws PKCS11Exception;

    private static native int signFast(long functionList, long session, byte[] in, int inOff, int inLen, byte[] out,
            int outOff) throws PKCS11Exception;

    /**
     * Signs one more part ({@code C_SignUpdate}).
     *
     * @param in the data array
     * @param off where the part starts
     * @param len the part's length
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public void signUpdate(byte[] in, int off, int len) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0) {
            signUpdateFast(functionList, sessionID64, in, off, len);
        } else {
            signUpdateWalk(in, off, len);
        }
    }

    private native void signUpdateWalk(byte[] in, int off, int len) throws PKCS11Exception;

    private static native void signUpdateFast(long functionList, long session, byte[] in, int off, int len)
            throws PKCS11Exception;

    /**
     * Ends a multi-part signature ({@code C_SignFinal}).
     *
     * @param out the array the signature is written into
     * @param outOff where the signature starts
     * @return the signature's length
     * @throws PKCS11Exception {@code CKR_BUFFER_TOO_SMALL} from the token, {@code CKR_OPERATION_NOT_INITIALIZED},
     *         or another code
     */
    public int signFinal(byte[] out, int outOff) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? signFinalFast(functionList, sessionID64, out, outOff)
                : signFinalWalk(out, outOff);
    }

    private native int signFinalWalk(byte[] out, int outOff) throws PKCS11Exception;

    private static native int signFinalFast(long functionList, long session, byte[] out, int outOff)
            throws PKCS11Exception;

    /**
     * Starts a signature from which the data can be recovered ({@code C_SignRecoverInit}).
     *
     * @param mechanism the mechanism type
     * @param parameter the mechanism's parameter, or null
     * @param key the private key
     * @throws PKCS11Exception {@code CKR_FUNCTION_NOT_SUPPORTED} (SoftHSM2), {@code CKR_MECHANISM_INVALID}, or
     *         another code
     */
    public native void signRecoverInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    /**
     * Signs one input range so that the data can be recovered ({@code C_SignRecover}).
     *
     * @param in the data array
     * @param inOff where the data starts
     * @param inLen the data's length
     * @param out the array the signature is written into
     * @param outOff where the signature starts
     * @return the signature's length
     * @throws PKCS11Exception {@code CKR_BUFFER_TOO_SMALL} from the token, {@code CKR_DATA_LEN_RANGE}, or
     *         another code
     */
    public native int signRecover(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    // Verification: an invalid signature gives false (or -1 from verifyRecover), not an exception.

    /**
     * Starts a verification ({@code C_VerifyInit}).
     *
     * @param mechanism the mechanism type, for example {@code CKM_SHA256_RSA_PKCS}
     * @param parameter the mechanism's parameter, or null
     * @param key the public or secret key
     * @throws PKCS11Exception {@code CKR_MECHANISM_INVALID}, {@code CKR_KEY_TYPE_INCONSISTENT},
     *         {@code CKR_KEY_FUNCTION_NOT_PERMITTED}, or another code
     */
    public void verifyInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0 && NativePKCS11Object.exactOrNull(key)) {
            verifyInitFast(functionList, sessionID64, mechanism, parameter, NativePKCS11Object.handleOf(key));
        } else {
            verifyInitWalk(mechanism, parameter, key);
        }
    }

    private native void verifyInitWalk(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    private static native void verifyInitFast(long functionList, long session, int mechanism, Object parameter,
            long key) throws PKCS11Exception;

    /**
     * Verifies a signature over one input range in a single part ({@code C_Verify}) and ends the verification.
     *
     * @param data the data array
     * @param dataOff where the data starts
     * @param dataLen the data's length
     * @param signature the signature array
     * @param sigOff where the signature starts
     * @param sigLen the signature's length
     * @return true for a valid signature, false when the token answers {@code CKR_SIGNATURE_INVALID}
     * @throws PKCS11Exception {@code CKR_SIGNATURE_LEN_RANGE}, {@code CKR_OPERATION_NOT_INITIALIZED}, or
     *         another code
     */
    public boolean verify(byte[] data, int dataOff, int dataLen, byte[] signature, int sigOff, int sigLen)
            throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? verifyFast(functionList, sessionID64, data, dataOff, dataLen, signature, sigOff,
                sigLen)
                : verifyWalk(data, dataOff, dataLen, signature, sigOff, sigLen);
    }

    private native boolean verifyWalk(byte[] data, int dataOff, int dataLen, byte[] signature, int sigOff, int sigLen)
            throws PKCS11Exception;

    private static native boolean verifyFast(long functionList, long session, byte[] data, int dataOff, int dataLen,
            byte[] signature, int sigOff, int sigLen) throws PKCS11Exception;

    /**
     * Verifies one more part ({@code C_VerifyUpdate}).
     *
     * @param in the data array
     * @param off where the part starts
     * @param len the part's length
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public void verifyUpdate(byte[] in, int off, int len) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0) {
            verifyUpdateFast(functionList, sessionID64, in, off, len);
        } else {
            verifyUpdateWalk(in, off, len);
        }
    }

    private native void verifyUpdateWalk(byte[] in, int off, int len) throws PKCS11Exception;

    private static native void verifyUpdateFast(long functionList, long session, byte[] in, int off, int len)
            throws PKCS11Exception;

    /**
     * Ends a multi-part verification ({@code C_VerifyFinal}).
     *
     * @param signature the signature array
     * @param off where the signature starts
     * @param len the signature's length
     * @return true for a valid signature, false when the token answers {@code CKR_SIGNATURE_INVALID}
     * @throws PKCS11Exception {@code CKR_SIGNATURE_LEN_RANGE}, {@code CKR_OPERATION_NOT_INITIALIZED}, or
     *         another code
     */
    public boolean verifyFinal(byte[] signature, int off, int len) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? verifyFinalFast(functionList, sessionID64, signature, off, len)
                : verifyFinalWalk(signature, off, len);
    }

    private native boolean verifyFinalWalk(byte[] signature, int off, int len) throws PKCS11Exception;

    private static native boolean verifyFinalFast(long functionList, long session, byte[] signature, int off, int len)
            throws PKCS11Exception;

    /**
     * Starts a verification that recovers the data from the signature ({@code C_VerifyRecoverInit}).
     *
     * @param mechanism the mechanism type
     * @param parameter the mechanism's parameter, or null
     * @param key the public key
     * @throws PKCS11Exception {@code CKR_FUNCTION_NOT_SUPPORTED} (SoftHSM2), {@code CKR_MECHANISM_INVALID}, or
     *         another code
     */
    public native void verifyRecoverInit(int mechanism, Object parameter, PKCS11Object key)
            throws PKCS11Exception;

    /**
     * Verifies a signature and recovers its data ({@code C_VerifyRecover}).
     *
     * @param signature the signature array
     * @param off where the signature starts
     * @param len the signature's length
     * @param out the array the recovered data is written into
     * @param outOff where the data starts
     * @return the recovered data's length, or -1 when the token answers {@code CKR_SIGNATURE_INVALID}
     * @throws PKCS11Exception {@code CKR_BUFFER_TOO_SMALL} from the token, {@code CKR_SIGNATURE_LEN_RANGE}, or
     *         another code
     */
    public native int verifyRecover(byte[] signature, int off, int len, byte[] out, int outOff)
            throws PKCS11Exception;

    // Dual-function updates

    /**
     * Digests and encrypts one more part at once ({@code C_DigestEncryptUpdate}); a digest and an encryption
     * must both be active.
     *
     * @param in the plaintext array
     * @param inOff where the part starts
     * @param inLen the part's length
     * @param out the array the ciphertext is written into
     * @param outOff where the ciphertext starts
     * @return the length written
     * @throws PKCS11Exception {@code CKR_FUNCTION_NOT_SUPPORTED} (SoftHSM2), {@code CKR_BUFFER_TOO_SMALL},
     *         {@code CKR_OPERATION_NOT_INITIALIZED}, or another code
     */
    public native int digestEncryptUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    /**
     * Decrypts and digests one more part at once ({@code C_DecryptDigestUpdate}).
     *
     * @param in the ciphertext array
     * @param inOff where the part starts
     * @param inLen the part's length
     * @param out the array the plaintext is written into
     * @param outOff where the plaintext starts
     * @return the length written
     * @throws PKCS11Exception as {@link #digestEncryptUpdate}
     */
    public native int decryptDigestUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    /**
     * Signs and encrypts one more part at once ({@code C_SignEncryptUpdate}).
     *
     * @param in the plaintext array
     * @param inOff where the part starts
     * @param inLen the part's length
     * @param out the array the ciphertext is written into
     * @param outOff where the ciphertext starts
     * @return the length written
     * @throws PKCS11Exception as {@link #digestEncryptUpdate}
     */
    public native int signEncryptUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    /**
     * Decrypts and verifies one more part at once ({@code C_DecryptVerifyUpdate}).
     *
     * @param in the ciphertext array
     * @param inOff where the part starts
     * @param inLen the part's length
     * @param out the array the plaintext is written into
     * @param outOff where the plaintext starts
     * @return the length written
     * @throws PKCS11Exception as {@link #digestEncryptUpdate}
     */
    public native int decryptVerifyUpdate(byte[] in, int inOff, int inLen, byte[] out, int outOff)
            throws PKCS11Exception;

    // PKCS#11 3.0: login with a user name, cancelling operations and message-based encryption. Each method
    // calls a function of the module's 3.0 interface; on a module that offers none (a 2.x module, see
    // NativePKCS11.getInterfaceVersion) each fails with CKR_FUNCTION_NOT_SUPPORTED and a "library check:"
    // message, before the token is called.
    //
    // A per-message parameter is a CK_GCM_MESSAGE_PARAMS (AES-GCM), a CK_SALSA20_CHACHA20_POLY1305_MSG_PARAMS
    // (ChaCha20-Poly1305) or null; another class fails with CKR_MECHANISM_PARAM_INVALID. After an encryption
    // call that succeeds, what the token wrote into it (the tag; a generated IV or nonce) is copied into the
    // parameter's arrays, only those bytes. Associated data is a whole array, null for none. The message
    // calls return the length the token needs, instead of failing, when the output range is too small.

    /**
     * Logs a user in with a user name ({@code C_LoginUser}); the library's copy of the PIN is wiped after the
     * call.
     *
     * @param userType the user type ({@code CKU})
     * @param pin a {@code String}, {@code char[]} or {@code byte[]} of at most {@link #MAX_PIN_LENGTH} bytes;
     *        null to use the protected authentication path
     * @param userName a {@code String}, {@code char[]} or {@code byte[]} of at most {@link #MAX_PIN_LENGTH}
     *        bytes (text as its modified UTF-8 bytes)
     * @throws PKCS11Exception as {@link #login(int, Object)}; a longer PIN or name is refused before the token
     *         is called, with the library's message (error code 0)
     */
    public native void loginUser(int userType, Object pin, Object userName) throws PKCS11Exception;

    /**
     * Ends the session's operations of the kinds flagged ({@code C_SessionCancel}), for instance
     * {@code CKF_ENCRYPT | CKF_DECRYPT} or {@code CKF_MESSAGE_ENCRYPT}: the session can then begin new ones.
     *
     * @param flags mechanism flags ({@code CKF}) naming the operations
     * @throws PKCS11Exception {@code CKR_OPERATION_CANCEL_FAILED}, or another code of the token
     */
    public native void sessionCancel(int flags) throws PKCS11Exception;

    /**
     * Begins message-based encryption ({@code C_MessageEncryptInit}): each message then has a parameter of its
     * own, given to {@link #encryptMessage} or {@link #encryptMessageBegin}, until {@link #messageEncryptFinal()}.
     *
     * @param mechanism the mechanism type, for example {@code CKM_AES_GCM} or {@code CKM_CHACHA20_POLY1305}
     * @param parameter the mechanism's parameter, or null for none (the usual case)
     * @param key the key
     * @throws PKCS11Exception {@code CKR_MECHANISM_INVALID}, {@code CKR_KEY_TYPE_INCONSISTENT},
     *         {@code CKR_OPERATION_ACTIVE}, or another code of the token
     */
    public native void messageEncryptInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    /**
     * Encrypts one message ({@code C_EncryptMessage}).
     *
     * @param parameter the message's parameter
     * @param aad the associated data, or null for none
     * @param in the array holding the plaintext
     * @param inOff where the plaintext starts
     * @param inLen the plaintext's length
     * @param out the array the ciphertext is written into
     * @param outOff where the ciphertext starts
     * @return the length written, or the length needed when the output range is too small
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, {@code CKR_MECHANISM_PARAM_INVALID} (an
     *         IV used before, as the token sees it), or another code of the token
     */
    public native int encryptMessage(Object parameter, byte[] aad, byte[] in, int inOff, int inLen, byte[] out,
            int outOff) throws PKCS11Exception;

    /**
     * Begins a message encrypted in parts ({@code C_EncryptMessageBegin}).
     *
     * @param parameter the message's parameter
     * @param aad the associated data, or null for none
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public native void encryptMessageBegin(Object parameter, byte[] aad) throws PKCS11Exception;

    /**
     * Encrypts a part of the message begun ({@code C_EncryptMessageNext}); {@code CKF_END_OF_MESSAGE} in
     * {@code flags} marks the last part, after which the parameter holds the tag.
     *
     * @param parameter the message's parameter, as given to {@link #encryptMessageBegin}
     * @param in the array holding the part
     * @param inOff where the part starts
     * @param inLen the part's length
     * @param out the array the ciphertext is written into
     * @param outOff where the ciphertext starts
     * @param flags 0, or {@code CKF_END_OF_MESSAGE}
     * @return the length written, or the length needed when the output range is too small
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public native int encryptMessageNext(Object parameter, byte[] in, int inOff, int inLen, byte[] out, int outOff,
            int flags) throws PKCS11Exception;

    /**
     * Ends message-based encryption ({@code C_MessageEncryptFinal}).
     *
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public native void messageEncryptFinal() throws PKCS11Exception;

    /**
     * Begins message-based decryption ({@code C_MessageDecryptInit}); see {@link #messageEncryptInit}.
     *
     * @param mechanism the mechanism type
     * @param parameter the mechanism's parameter, or null for none (the usual case)
     * @param key the key
     * @throws PKCS11Exception as {@link #messageEncryptInit}
     */
    public native void messageDecryptInit(int mechanism, Object parameter, PKCS11Object key) throws PKCS11Exception;

    /**
     * Decrypts one message and checks its tag ({@code C_DecryptMessage}).
     *
     * @param parameter the message's parameter, holding the IV or nonce and the tag
     * @param aad the associated data, or null for none
     * @param in the array holding the ciphertext
     * @param inOff where the ciphertext starts
     * @param inLen the ciphertext's length
     * @param out the array the plaintext is written into
     * @param outOff where the plaintext starts
     * @return the length written, or the length needed when the output range is too small
     * @throws PKCS11Exception {@code CKR_ENCRYPTED_DATA_INVALID} or {@code CKR_AEAD_DECRYPT_FAILED} (a wrong
     *         tag), or another code of the token
     */
    public native int decryptMessage(Object parameter, byte[] aad, byte[] in, int inOff, int inLen, byte[] out,
            int outOff) throws PKCS11Exception;

    /**
     * Begins a message decrypted in parts ({@code C_DecryptMessageBegin}).
     *
     * @param parameter the message's parameter
     * @param aad the associated data, or null for none
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public native void decryptMessageBegin(Object parameter, byte[] aad) throws PKCS11Exception;

    /**
     * Decrypts a part of the message begun ({@code C_DecryptMessageNext}); with {@code CKF_END_OF_MESSAGE} the
     * tag is checked.
     *
     * @param parameter the message's parameter, as given to {@link #decryptMessageBegin}
     * @param in the array holding the part
     * @param inOff where the part starts
     * @param inLen the part's length
     * @param out the array the plaintext is written into
     * @param outOff where the plaintext starts
     * @param flags 0, or {@code CKF_END_OF_MESSAGE}
     * @return the length written, or the length needed when the output range is too small
     * @throws PKCS11Exception as {@link #decryptMessage}
     */
    public native int decryptMessageNext(Object parameter, byte[] in, int inOff, int inLen, byte[] out, int outOff,
            int flags) throws PKCS11Exception;

    /**
     * Ends message-based decryption ({@code C_MessageDecryptFinal}).
     *
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public native void messageDecryptFinal() throws PKCS11Exception;

    // Key generation, wrapping, unwrapping and derivation

    /**
     * Generates a secret key ({@code C_GenerateKey}). For the password-based mechanisms the generated
     * initialisation vector is written to the {@code iv} of the parameter.
     *
     * @param mechanism the mechanism type, for example {@code CKM_AES_KEY_GEN}
     * @param parameter the mechanism's parameter, or null
     * @param types the template's attribute types
     * @param values the template's values
     * @return the new key's peer
     * @throws PKCS11Exception {@code CKR_TEMPLATE_INCOMPLETE} (for example no {@code CKA_VALUE_LEN}),
     *         {@code CKR_TEMPLATE_INCONSISTENT}, {@code CKR_ATTRIBUTE_VALUE_INVALID},
     *         {@code CKR_MECHANISM_INVALID}, {@code CKR_SESSION_READ_ONLY} (a token key from a read-only
     *         session), {@code CKR_USER_NOT_LOGGED_IN}, or another code
     */
    public native NativePKCS11Object generateKey(int mechanism, Object parameter, int[] types, Object[] values)
            throws PKCS11Exception;

    /**
     * Generates a key pair ({@code C_GenerateKeyPair}).
     *
     * @param mechanism the mechanism type, for example {@code CKM_RSA_PKCS_KEY_PAIR_GEN}
     * @param parameter the mechanism's parameter, or null
     * @param publicTypes the public key template's attribute types
     * @param publicValues the public key template's values
     * @param privateTypes the private key template's attribute types
     * @param privateValues the private key template's values
     * @return the public key, then the private key
     * @throws PKCS11Exception as {@link #generateKey}
     */
    public native PKCS11Object[] generateKeyPair(int mechanism, Object parameter, int[] publicTypes,
            Object[] publicValues, int[] privateTypes, Object[] privateValues) throws PKCS11Exception;

    /**
     * Wraps (encrypts) a key under another ({@code C_WrapKey}).
     *
     * @param mechanism the wrapping mechanism, for example {@code CKM_AES_KEY_WRAP}
     * @param parameter the mechanism's parameter, or null
     * @param wrappingKey the key that encrypts
     * @param key the key to wrap
     * @param out the array the wrapped key is written into
     * @param outOff where it starts
     * @return the wrapped key's length
     * @throws PKCS11Exception {@code CKR_BUFFER_TOO_SMALL} from the token, {@code CKR_KEY_UNEXTRACTABLE},
     *         {@code CKR_KEY_NOT_WRAPPABLE}, {@code CKR_WRAPPING_KEY_TYPE_INCONSISTENT}, or another code
     */
    public native int wrapKey(int mechanism, Object parameter, PKCS11Object wrappingKey, PKCS11Object key,
            byte[] out, int outOff) throws PKCS11Exception;

    /**
     * Unwraps (decrypts) a wrapped key into a new key object ({@code C_UnwrapKey}).
     *
     * @param mechanism the wrapping mechanism
     * @param parameter the mechanism's parameter, or null
     * @param unwrappingKey the key that decrypts
     * @param wrapped the wrapped key's array
     * @param off where the wrapped key starts
     * @param len its length
     * @param types the new key's template: attribute types
     * @param values the new key's template: values
     * @return the new key's peer
     * @throws PKCS11Exception {@code CKR_WRAPPED_KEY_INVALID}, {@code CKR_WRAPPED_KEY_LEN_RANGE},
     *         {@code CKR_TEMPLATE_INCOMPLETE}, {@code CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT}, or another code
     */
    public native NativePKCS11Object unwrapKey(int mechanism, Object parameter, PKCS11Object unwrappingKey,
            byte[] wrapped, int off, int len, int[] types, Object[] values) throws PKCS11Exception;

    /**
     * Derives a key ({@code C_DeriveKey}). The SSL 3.0 and TLS mechanisms also return results in their
     * parameter: the client version ({@code CK_SSL3_MASTER_KEY_DERIVE_PARAMS}), the key material
     * ({@code CK_SSL3_KEY_MAT_PARAMS}) or the pseudo-random output ({@code CK_TLS_PRF_PARAMS}).
     *
     * @param mechanism the derivation mechanism, for example {@code CKM_ECDH1_DERIVE}
     * @param parameter the mechanism's parameter
     * @param baseKey the key derived from
     * @param types the new key's template: attribute types
     * @param values the new key's template: values
     * @return the new key's peer; for the key-material mechanisms, whose keys travel in the parameter, a peer
     *         of handle 0 where the token stores none
     * @throws PKCS11Exception {@code CKR_MECHANISM_PARAM_INVALID}, {@code CKR_KEY_TYPE_INCONSISTENT},
     *         {@code CKR_TEMPLATE_INCOMPLETE}, or another code
     */
    public native NativePKCS11Object deriveKey(int mechanism, Object parameter, PKCS11Object baseKey, int[] types,
            Object[] values) throws PKCS11Exception;

    // Random numbers

    /**
     * Mixes bytes into the token's random number generator ({@code C_SeedRandom}).
     *
     * @param seed the seed array
     * @param off where the seed starts
     * @param len its length
     * @throws PKCS11Exception {@code CKR_RANDOM_SEED_NOT_SUPPORTED}, {@code CKR_RANDOM_NO_RNG}, or another code
     */
    public native void seedRandom(byte[] seed, int off, int len) throws PKCS11Exception;

    /**
     * Fills exactly {@code len} bytes of {@code out} from {@code off} with random bytes
     * ({@code C_GenerateRandom}).
     *
     * @param out the array to fill
     * @param off where to start
     * @param len how many bytes
     * @throws PKCS11Exception {@code CKR_RANDOM_NO_RNG}, or another code of the token
     */
    public void generateRandom(byte[] out, int off, int len) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0) {
            generateRandomFast(functionList, sessionID64, out, off, len);
        } else {
            generateRandomWalk(out, off, len);
        }
    }

    private native void generateRandomWalk(byte[] out, int off, int len) throws PKCS11Exception;

    private static native void generateRandomFast(long functionList, long session, byte[] out, int off, int len)
            throws PKCS11Exception;

    // Objects. Templates are an int[] of types and an Object[] of values.

    /**
     * Creates an object from a template ({@code C_CreateObject}).
     *
     * @param types the template's attribute types ({@code int[]})
     * @param values the template's values ({@code Object[]})
     * @return the new object's peer
     * @throws PKCS11Exception {@code CKR_TEMPLATE_INCOMPLETE}, {@code CKR_TEMPLATE_INCONSISTENT},
     *         {@code CKR_ATTRIBUTE_VALUE_INVALID}, {@code CKR_ATTRIBUTE_READ_ONLY}, {@code CKR_SESSION_READ_ONLY},
     *         {@code CKR_USER_NOT_LOGGED_IN}, or another code
     */
    public native NativePKCS11Object createObject(Object types, Object values) throws PKCS11Exception;

    /**
     * Destroys an object ({@code C_DestroyObject}).
     *
     * @param object the object
     * @throws PKCS11Exception {@code CKR_OBJECT_HANDLE_INVALID}, {@code CKR_ACTION_PROHIBITED},
     *         {@code CKR_SESSION_READ_ONLY}, or another code
     */
    public native void destroyObject(PKCS11Object object) throws PKCS11Exception;

    /**
     * Copies an object with the attributes of the template changed ({@code C_CopyObject}).
     *
     * @param object the object to copy
     * @param types the changed attributes' types
     * @param values the changed attributes' values
     * @return the copy's peer
     * @throws PKCS11Exception {@code CKR_OBJECT_HANDLE_INVALID}, {@code CKR_ATTRIBUTE_READ_ONLY},
     *         {@code CKR_ACTION_PROHIBITED}, or another code
     */
    public native NativePKCS11Object copy(PKCS11Object object, Object types, Object values)
            throws PKCS11Exception;

    /**
     * Starts a search for the objects matching the template ({@code C_FindObjectsInit}); a null template
     * matches all objects the session may see (private ones only after a login).
     *
     * @param types the template's attribute types
     * @param values the template's values
     * @throws PKCS11Exception {@code CKR_OPERATION_ACTIVE} (a search is running), or another code
     */
    public void findObjectsInit(Object types, Object values) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0) {
            findObjectsInitFast(functionList, sessionID64, types, values);
        } else {
            findObjectsInitWalk(types, values);
        }
    }

    private native void findObjectsInitWalk(Object types, Object values) throws PKCS11Exception;

    private static native void findObjectsInitFast(long functionList, long session, Object types, Object values)
            throws PKCS11Exception;

    /**
     * Returns the next object found ({@code C_FindObjects} for one object).
     *
     * @return the object's peer, or null when there is none left
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public NativePKCS11Object findObject() throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 ? findObjectFast(functionList, sessionID64, this) : findObjectWalk();
    }

    private native NativePKCS11Object findObjectWalk() throws PKCS11Exception;

    // The object found hangs off sessionPeer.
    private static native NativePKCS11Object findObjectFast(long functionList, long session,
            NativePKCS11Session sessionPeer) throws PKCS11Exception;

    /**
     * Ends the search ({@code C_FindObjectsFinal}).
     *
     * @throws PKCS11Exception {@code CKR_OPERATION_NOT_INITIALIZED}, or another code of the token
     */
    public void findObjectsFinal() throws PKCS11Exception {
        final long functionList = exactFunctionList();
        if (functionList != 0) {
            findObjectsFinalFast(functionList, sessionID64);
        } else {
            findObjectsFinalWalk();
        }
    }

    private native void findObjectsFinalWalk() throws PKCS11Exception;

    private static native void findObjectsFinalFast(long functionList, long session) throws PKCS11Exception;

    // Attributes of an object of this session. The typed reads accept only attribute types of their kind, and
    // any type the library does not know (read in the form of the method).

    /**
     * Reads a boolean attribute ({@code C_GetAttributeValue}).
     *
     * @param object the object
     * @param type the attribute type, of the boolean kind (for example {@code CKA_TOKEN})
     * @return the value
     * @throws PKCS11Exception {@code CKR_ATTRIBUTE_TYPE_INVALID} (a library check for a type of another kind,
     *         or the token's for one the object lacks), {@code CKR_ATTRIBUTE_SENSITIVE}, or another code
     */
    public boolean getBoolAttributeValue(PKCS11Object object, int type) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 && NativePKCS11Object.exactOrNull(object)
                ? getBoolAttributeValueFast(functionList, sessionID64, NativePKCS11Object.handleOf(object), type)
                : getBoolAttributeValueWalk(object, type);
    }

    private native boolean getBoolAttributeValueWalk(PKCS11Object object, int type) throws PKCS11Exception;

    private static native boolean getBoolAttributeValueFast(long functionList, long session, long object, int type)
            throws PKCS11Exception;

    /**
     * Reads an integer attribute; a value beyond 32 bits keeps its low 32 bits.
     *
     * @param object the object
     * @param type the attribute type, of the integer kind (for example {@code CKA_KEY_TYPE})
     * @return the value
     * @throws PKCS11Exception as {@link #getBoolAttributeValue}
     */
    public int getIntAttributeValue(PKCS11Object object, int type) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 && NativePKCS11Object.exactOrNull(object)
                ? getIntAttributeValueFast(functionList, sessionID64, NativePKCS11Object.handleOf(object), type)
                : getIntAttributeValueWalk(object, type);
    }

    private native int getIntAttributeValueWalk(PKCS11Object object, int type) throws PKCS11Exception;

    private static native int getIntAttributeValueFast(long functionList, long session, long object, int type)
            throws PKCS11Exception;

    /**
     * Reads a string attribute.
     *
     * @param object the object
     * @param type the attribute type, of the string kind (for example {@code CKA_LABEL})
     * @return the value, the empty string for an empty value
     * @throws PKCS11Exception as {@link #getBoolAttributeValue}
     */
    public String getStringAttributeValue(PKCS11Object object, int type) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 && NativePKCS11Object.exactOrNull(object)
                ? getStringAttributeValueFast(functionList, sessionID64, NativePKCS11Object.handleOf(object), type)
                : getStringAttributeValueWalk(object, type);
    }

    private native String getStringAttributeValueWalk(PKCS11Object object, int type) throws PKCS11Exception;

    private static native String getStringAttributeValueFast(long functionList, long session, long object, int type)
            throws PKCS11Exception;

    /**
     * Reads any attribute as its raw bytes.
     *
     * @param object the object
     * @param type the attribute type
     * @return the value's bytes
     * @throws PKCS11Exception {@code CKR_ATTRIBUTE_TYPE_INVALID}, {@code CKR_ATTRIBUTE_SENSITIVE}, or another code
     */
    public byte[] getByteArrayAttributeValue(PKCS11Object object, int type) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 && NativePKCS11Object.exactOrNull(object)
                ? getByteArrayAttributeValueFast(functionList, sessionID64, NativePKCS11Object.handleOf(object), type)
                : getByteArrayAttributeValueWalk(object, type);
    }

    private native byte[] getByteArrayAttributeValueWalk(PKCS11Object object, int type) throws PKCS11Exception;

    private static native byte[] getByteArrayAttributeValueFast(long functionList, long session, long object,
            int type) throws PKCS11Exception;

    /**
     * Reads a date attribute as 00:00 UTC of its day.
     *
     * @param object the object
     * @param type the attribute type, of the date kind (for example {@code CKA_START_DATE})
     * @return the date, or null when the value is empty
     * @throws PKCS11Exception as {@link #getBoolAttributeValue}
     */
    public Date getDateAttributeValue(PKCS11Object object, int type) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 && NativePKCS11Object.exactOrNull(object)
                ? getDateAttributeValueFast(functionList, sessionID64, NativePKCS11Object.handleOf(object), type)
                : getDateAttributeValueWalk(object, type);
    }

    private native Date getDateAttributeValueWalk(PKCS11Object object, int type) throws PKCS11Exception;

    private static native Date getDateAttributeValueFast(long functionList, long session, long object, int type)
            throws PKCS11Exception;

    /**
     * Reads a big-integer attribute as an unsigned magnitude.
     *
     * @param object the object
     * @param type the attribute type, of the big-integer kind (for example {@code CKA_MODULUS})
     * @return the value, 0 for an empty value
     * @throws PKCS11Exception as {@link #getBoolAttributeValue}
     */
    public BigInteger getBigIntegerAttributeValue(PKCS11Object object, int type) throws PKCS11Exception {
        final long functionList = exactFunctionList();
        return functionList != 0 && NativePKCS11Object.exactOrNull(object)
                ? getBigIntegerAttributeValueFast(functionList, sessionID64, NativePKCS11Object.handleOf(object), type)
                : getBigIntegerAttributeValueWalk(object, type);
    }

    private native BigInteger getBigIntegerAttributeValueWalk(PKCS11Object object, int type) throws PKCS11Exception;

    private static native BigInteger getBigIntegerAttributeValueFast(long functionList, long session, long object,
            int type) throws PKCS11Exception;

    /**
     * Reads an attribute as the Java value of its kind: {@code Boolean}, {@code Integer}, {@code String},
     * {@code byte[]}, {@code Date}, {@code BigInteger}, an {@code int[]} of mechanism types
     * ({@code CKA_ALLOWED_MECHANISMS}) or a {@link com.zemtra.pkcs11.PKCS11Template}; a type the library does not
     * know, such as a vendor-defined one, as its raw bytes.
     *
     * @param object the object
     * @param type the attribute type
     * @return the value
     * @throws PKCS11Exception {@code CKR_ATTRIBUTE_TYPE_INVALID} (the object lacks the attribute),
     *         {@code CKR_ATTRIBUTE_SENSITIVE}, or another code
     */
    public native Object getAttributeValue(PKCS11Object object, int type) throws PKCS11Exception;

    /**
     * Reads the first {@code count} attributes of {@code types} at once, as {@link #getAttributeValue} would,
     * except that empty strings and big integers give null elements.
     *
     * @param object the object
     * @param types the attribute types
     * @param count how many of them to read
     * @return one value per type read
     * @throws PKCS11Exception as {@link #getAttributeValue}
     */
    public native Object[] getAttributeValues(PKCS11Object object, int[] types, int count)
            throws PKCS11Exception;

    @Override
    public String toString() {
        return "NativePKCS11Session[session=0x" + Long.toHexString(sessionID64) + ", slot=" + slot + "]";
    }
}

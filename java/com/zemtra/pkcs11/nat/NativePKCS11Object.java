package com.zemtra.pkcs11.nat;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;

import java.math.BigInteger;
import java.util.Date;

/**
 * Peer of one object on a token (a key, a certificate, a data object), reached through a session. The native
 * library reads {@link #session} and {@link #objectID64} on every call. Templates are given as for
 * {@link NativePKCS11Session}, and the same rules hold: an object is used by one thread at a time, as its
 * session is; calls into a module that cannot lock for itself are serialised on {@code NativePKCS11.class}.
 *
 * <p>Every method may fail with {@code CKR_OBJECT_HANDLE_INVALID} (the object was destroyed, or was a session
 * object of a closed session), {@code CKR_SESSION_HANDLE_INVALID} and the other codes every session call
 * can meet.
 */
public class NativePKCS11Object implements PKCS11Object {

    static {
        NativeLibrary.load();
    }

    /** The session peer through which the object is reached. */
    public NativePKCS11Session session;

    /** The PKCS#11 object handle ({@code CK_OBJECT_HANDLE}), all 64 bits. */
    public long objectID64;

    // True only for an object of exactly this class made by a constructor: the native library then reads the
    // fields above with what it resolved for this class, and looks them up in the runtime class otherwise.
    private final boolean exactClass = getClass() == NativePKCS11Object.class;

    // A key or object argument the walk in Java may take: null (the native walk ends quietly on it, as on a
    // handle of 0) or a peer of exactly this class; any other goes the native way.
    static boolean exactOrNull(PKCS11Object object) {
        return object == null || object instanceof NativePKCS11Object peer && peer.exactClass;
    }

    // The handle of an argument that exactOrNull took: 0 for null.
    static long handleOf(PKCS11Object object) {
        return object == null ? 0 : ((NativePKCS11Object) object).objectID64;
    }

    /**
     * A peer for an object that exists already; the session methods that create or find objects make them.
     *
     * @param session the session peer through which the object is reached
     * @param objectID64 the object handle
     */
    public NativePKCS11Object(NativePKCS11Session session, long objectID64) {
        this.session = session;
        this.objectID64 = objectID64;
    }

    /**
     * Returns the session peer.
     *
     * @return {@link #session}
     */
    public NativePKCS11Session getSession() {
        return session;
    }

    @Override
    public long getObjectHandle() {
        return objectID64;
    }

    // Copying, destruction and size

    /**
     * Copies the object with the attributes of the template changed ({@code C_CopyObject}); the copy belongs
     * to the same session.
     *
     * @param types the changed attributes' types ({@code int[]})
     * @param values the changed attributes' values ({@code Object[]})
     * @return the copy's peer
     * @throws PKCS11Exception {@code CKR_ATTRIBUTE_READ_ONLY}, {@code CKR_ACTION_PROHIBITED},
     *         {@code CKR_TEMPLATE_INCONSISTENT}, or another code
     */
    public native NativePKCS11Object copy(Object types, Object values) throws PKCS11Exception;

    /**
     * Destroys the object ({@code C_DestroyObject}); the peer keeps its handle.
     *
     * @throws PKCS11Exception {@code CKR_ACTION_PROHIBITED}, {@code CKR_SESSION_READ_ONLY} (a token object from
     *         a read-only session), or another code
     */
    public native void destroy() throws PKCS11Exception;

    /**
     * Returns the object's size on the token ({@code C_GetObjectSize}).
     *
     * @return the size in bytes; -1 when the token cannot tell
     * @throws PKCS11Exception {@code CKR_INFORMATION_SENSITIVE}, {@code CKR_FUNCTION_NOT_SUPPORTED}, or another
     *         code
     */
    public native int size() throws PKCS11Exception;

    // Typed attribute reads. Each accepts only attribute types of its kind, and any type the
    // library does not know (read in the method's form); getByteArrayAttributeValue accepts every type.

    /**
     * Reads a boolean attribute ({@code C_GetAttributeValue}).
     *
     * @param type the attribute type, of the boolean kind (for example {@code CKA_TOKEN})
     * @return the value
     * @throws PKCS11Exception {@code CKR_ATTRIBUTE_TYPE_INVALID} (a library check for a type of another kind,
     *         or the token's for one the object lacks), {@code CKR_ATTRIBUTE_SENSITIVE}, or another code
     */
    public boolean getBoolAttributeValue(int type) throws PKCS11Exception {
        final NativePKCS11Session s = exactClass ? session : null;
        final long functionList = s == null ? 0 : s.exactFunctionList();
        return functionList != 0 ? getBoolAttributeValueFast(functionList, s.sessionID64, objectID64, type)
                : getBoolAttributeValueWalk(type);
    }

    private native boolean getBoolAttributeValueWalk(int type) throws PKCS11Exception;

    private static native boolean getBoolAttributeValueFast(long functionList, long session, long object, int type)
            throws PKCS11Exception;

    /**
     * Reads an integer attribute; a value beyond 32 bits keeps its low 32 bits.
     *
     * @param type the attribute type, of the integer kind (for example {@code CKA_KEY_TYPE})
     * @return the value
     * @throws PKCS11Exception as {@link #getBoolAttributeValue}
     */
    public int getIntAttributeValue(int type) throws PKCS11Exception {
        final NativePKCS11Session s = exactClass ? session : null;
        final long functionList = s == null ? 0 : s.exactFunctionList();
        return functionList != 0 ? getIntAttributeValueFast(functionList, s.sessionID64, objectID64, type)
                : getIntAttributeValueWalk(type);
    }

    private native int getIntAttributeValueWalk(int type) throws PKCS11Exception;

    private static native int getIntAttributeValueFast(long functionList, long session, long object, int type)
            throws PKCS11Exception;

    /**
     * Reads a string attribute. The value ends at its first 0 byte; its bytes are read as modified UTF-8 (as
     * this library writes text), a 4-byte UTF-8 sequence as its supplementary character, and a byte that starts
     * no well-formed sequence as U+FFFD. The text fields of the information records are read the same way.
     *
     * @param type the attribute type, of the string kind (for example {@code CKA_LABEL})
     * @return the value, the empty string for an empty value
     * @throws PKCS11Exception as {@link #getBoolAttributeValue}
     */
    public String getStringAttributeValue(int type) throws PKCS11Exception {
        final NativePKCS11Session s = exactClass ? session : null;
        final long functionList = s == null ? 0 : s.exactFunctionList();
        return functionList != 0 ? getStringAttributeValueFast(functionList, s.sessionID64, objectID64, type)
                : getStringAttributeValueWalk(type);
    }

    private native String getStringAttributeValueWalk(int type) throws PKCS11Exception;

    private static native String getStringAttributeValueFast(long functionList, long session, long object, int type)
            throws PKCS11Exception;

    /**
     * Reads any attribute as its raw bytes.
     *
     * @param type the attribute type
     * @return the value's bytes
     * @throws PKCS11Exception {@code CKR_ATTRIBUTE_TYPE_INVALID}, {@code CKR_ATTRIBUTE_SENSITIVE}, or another code
     */
    public byte[] getByteArrayAttributeValue(int type) throws PKCS11Exception {
        final NativePKCS11Session s = exactClass ? session : null;
        final long functionList = s == null ? 0 : s.exactFunctionList();
        return functionList != 0 ? getByteArrayAttributeValueFast(functionList, s.sessionID64, objectID64, type)
                : getByteArrayAttributeValueWalk(type);
    }

    private native byte[] getByteArrayAttributeValueWalk(int type) throws PKCS11Exception;

    private static native byte[] getByteArrayAttributeValueFast(long functionList, long session, long object, int type)
            throws PKCS11Exception;

    /**
     * Reads a date attribute as 00:00 UTC of its day.
     *
     * @param type the attribute type, of the date kind (for example {@code CKA_START_DATE})
     * @return the date, or null when the value is empty
     * @throws PKCS11Exception as {@link #getBoolAttributeValue}
     */
    public Date getDateAttributeValue(int type) throws PKCS11Exception {
        final NativePKCS11Session s = exactClass ? session : null;
        final long functionList = s == null ? 0 : s.exactFunctionList();
        return functionList != 0 ? getDateAttributeValueFast(functionList, s.sessionID64, objectID64, type)
                : getDateAttributeValueWalk(type);
    }

    private native Date getDateAttributeValueWalk(int type) throws PKCS11Exception;

    private static native Date getDateAttributeValueFast(long functionList, long session, long object, int type)
            throws PKCS11Exception;

    /**
     * Reads a big-integer attribute as an unsigned magnitude.
     *
     * @param type the attribute type, of the big-integer kind (for example {@code CKA_MODULUS})
     * @return the value, 0 for an empty value
     * @throws PKCS11Exception as {@link #getBoolAttributeValue}
     */
    public BigInteger getBigIntegerAttributeValue(int type) throws PKCS11Exception {
        final NativePKCS11Session s = exactClass ? session : null;
        final long functionList = s == null ? 0 : s.exactFunctionList();
        return functionList != 0 ? getBigIntegerAttributeValueFast(functionList, s.sessionID64, objectID64, type)
                : getBigIntegerAttributeValueWalk(type);
    }

    private native BigInteger getBigIntegerAttributeValueWalk(int type) throws PKCS11Exception;

    private static native BigInteger getBigIntegerAttributeValueFast(long functionList, long session, long object,
            int type) throws PKCS11Exception;

    /**
     * Reads an attribute as the Java value of its kind: {@code Boolean}, {@code Integer}, {@code String},
     * {@code byte[]}, {@code Date}, {@code BigInteger}, an {@code int[]} of mechanism types
     * ({@code CKA_ALLOWED_MECHANISMS}) or a {@link com.zemtra.pkcs11.PKCS11Template}; a type the library does not
     * know, such as a vendor-defined one, as its raw bytes.
     *
     * @param type the attribute type
     * @return the value
     * @throws PKCS11Exception {@code CKR_ATTRIBUTE_TYPE_INVALID} (the object lacks the attribute),
     *         {@code CKR_ATTRIBUTE_SENSITIVE}, or another code
     */
    public native Object getAttributeValue(int type) throws PKCS11Exception;

    // Attribute writes

    /**
     * Writes one attribute from a Java value of its kind ({@code C_SetAttributeValue}); a {@code byte[]} is
     * accepted for strings and big integers too, and for a type the library does not know the value's class
     * decides its form.
     *
     * @param type the attribute type
     * @param value the value
     * @throws PKCS11Exception {@code CKR_ATTRIBUTE_VALUE_INVALID} (a library check naming the attribute and the
     *         class it takes), {@code CKR_ATTRIBUTE_READ_ONLY},
     *         {@code CKR_SESSION_READ_ONLY}, or another code
     */
    public native void setAttributeValue(int type, Object value) throws PKCS11Exception;

    /**
     * Writes the attributes of a template ({@code int[]} types, {@code Object[]} values) in one call.
     *
     * @param types the attribute types
     * @param values the values
     * @throws PKCS11Exception as {@link #setAttributeValue}, or {@code CKR_TEMPLATE_INCONSISTENT}
     */
    public native void setAttributeValues(Object types, Object values) throws PKCS11Exception;

    /**
     * Writes a boolean attribute.
     *
     * @param type the attribute type, of the boolean kind
     * @param value the value
     * @throws PKCS11Exception as {@link #setAttributeValue}
     */
    public native void setBoolAttributeValue(int type, boolean value) throws PKCS11Exception;

    /**
     * Writes an integer attribute; the value is widened with its sign (-1 becomes all bits set).
     *
     * @param type the attribute type, of the integer kind
     * @param value the value
     * @throws PKCS11Exception as {@link #setAttributeValue}
     */
    public native void setIntAttributeValue(int type, int value) throws PKCS11Exception;

    @Override
    public String toString() {
        return "NativePKCS11Object[object=0x" + Long.toHexString(objectID64) + "]";
    }
}

package com.zemtra.pkcs11.nat;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Object;

import java.math.BigInteger;
import java.util.Date;

/**
 * Peer of one object on a token, reached through a session. The native library reads {@link #session} and
 * {@link #objectID64} on every call. Templates are given as for {@link NativePKCS11Session}.
 */
public class NativePKCS11Object implements PKCS11Object {

    static {
        NativeLibrary.load();
    }

    /** The session peer through which the object is reached. */
    public NativePKCS11Session session;

    /** The PKCS#11 object handle ({@code CK_OBJECT_HANDLE}), all 64 bits. */
    public long objectID64;

    public NativePKCS11Object(NativePKCS11Session session, long objectID64) {
        this.session = session;
        this.objectID64 = objectID64;
    }

    public NativePKCS11Session getSession() {
        return session;
    }

    @Override
    public long getObjectHandle() {
        return objectID64;
    }

    // Copying, destruction and size

    /** Copies the object with the attributes of the template changed; the copy belongs to the same session. */
    public native NativePKCS11Object copy(Object types, Object values) throws PKCS11Exception;

    public native void destroy() throws PKCS11Exception;

    /** The object's size in bytes; -1 when the token cannot tell. */
    public native int size() throws PKCS11Exception;

    // Typed attribute reads. Each accepts only attribute types of its kind, and any type the
    // library does not know (read in the method's form); getByteArrayAttributeValue accepts every type.

    public native boolean getBoolAttributeValue(int type) throws PKCS11Exception;

    public native int getIntAttributeValue(int type) throws PKCS11Exception;

    public native String getStringAttributeValue(int type) throws PKCS11Exception;

    /** Reads any attribute as its raw bytes. */
    public native byte[] getByteArrayAttributeValue(int type) throws PKCS11Exception;

    /** Reads a date attribute as 00:00 UTC of its day; null when the value is empty. */
    public native Date getDateAttributeValue(int type) throws PKCS11Exception;

    public native BigInteger getBigIntegerAttributeValue(int type) throws PKCS11Exception;

    /**
     * Reads an attribute as the Java value of its kind: {@code Boolean}, {@code Integer}, {@code String},
     * {@code byte[]}, {@code Date}, {@code BigInteger}, an {@code int[]} of mechanism types
     * ({@code CKA_ALLOWED_MECHANISMS}) or a {@link com.zemtra.pkcs11.PKCS11Template}; a type the library does not
     * know, such as a vendor-defined one, as its raw bytes.
     */
    public native Object getAttributeValue(int type) throws PKCS11Exception;

    // Attribute writes

    /**
     * Writes one attribute from a Java value of its kind; a {@code byte[]} is accepted for strings and big
     * integers too.
     */
    public native void setAttributeValue(int type, Object value) throws PKCS11Exception;

    /** Writes the attributes of a template ({@code int[]} types, {@code Object[]} values). */
    public native void setAttributeValues(Object types, Object values) throws PKCS11Exception;

    public native void setBoolAttributeValue(int type, boolean value) throws PKCS11Exception;

    public native void setIntAttributeValue(int type, int value) throws PKCS11Exception;

    @Override
    public String toString() {
        return "NativePKCS11Object[object=0x" + Long.toHexString(objectID64) + "]";
    }
}

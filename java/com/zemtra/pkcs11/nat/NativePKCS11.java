package com.zemtra.pkcs11.nat;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Slot;

/**
 * Peer of one loaded PKCS#11 module.
 *
 * <p>The native library finds the module through {@link #functionList}, the address of the module's
 * function list, and clears it when the module is finalised through this peer. Calls into a module that
 * cannot lock for itself are serialised on the monitor of this class ({@code NativePKCS11.class}); Java code
 * that synchronises on the class shares that lock.
 *
 * <p>Typical use: {@code new NativePKCS11(path)}, {@link #libInitialize()}, work with the slots of
 * {@link #getSlotList(boolean)}, {@link #libFinalize()}.
 */
public class NativePKCS11 implements AutoCloseable {

    static {
        NativeLibrary.load();
    }

    /** Handle of the module's function list; 0 when there is none (not loaded, or finalised). */
    public long functionList;

    /** A peer without a module. */
    public NativePKCS11() {
    }

    /**
     * Loads a PKCS#11 module and makes this peer refer to it. Besides the name as given, the name with
     * {@code .so} appended and with {@code lib} put before its base name are tried.
     *
     * @param moduleName file name of the module, with or without a directory
     */
    public NativePKCS11(String moduleName) throws PKCS11Exception {
        functionList = loadPKCS11Library(moduleName);
    }

    /** Handle of the module's function list; 0 when there is none. */
    public long getFunctionList() {
        return functionList;
    }

    /**
     * Loads a PKCS#11 module and returns the handle of its function list. Loading the same module again
     * returns the same handle; each load is matched by one {@link #libFinalize()}.
     */
    public static native long loadPKCS11Library(String name) throws PKCS11Exception;

    /**
     * Initialises the module ({@code C_Initialize}) unless it has been initialised through any of its peers
     * already.
     */
    public native void libInitialize() throws PKCS11Exception;

    /**
     * Undoes one load of the module and clears {@link #functionList}; the last one finalises the module
     * ({@code C_Finalize}).
     */
    public native void libFinalize() throws PKCS11Exception;

    /** Reads the module's information record, with the version text of the native library. */
    public native NativePKCS11Info getInfo() throws PKCS11Exception;

    /**
     * Lists the module's slots as {@link NativePKCS11Slot} peers.
     *
     * @param tokenPresent true for only the slots that hold a token
     */
    public native PKCS11Slot[] getSlotList(boolean tokenPresent) throws PKCS11Exception;

    /**
     * Waits for a slot event ({@code C_WaitForSlotEvent}) and returns the slot it happened in.
     *
     * @param block true to wait for an event; false to poll, returning null when no event is pending
     */
    public native NativePKCS11Slot waitForSlotEvent(boolean block) throws PKCS11Exception;

    /**
     * Finalises this peer's load of the module ({@link #libFinalize()}) while the peer still refers to one; a
     * second close, or one after {@link #libFinalize()}, does nothing. A try-with-resources block closes the
     * module at its end.
     *
     * @throws PKCS11Exception as {@link #libFinalize()}
     */
    @Override
    public void close() throws PKCS11Exception {
        if (functionList != 0) {
            libFinalize();
        }
    }

    @Override
    public String toString() {
        return "NativePKCS11[functionList=0x" + Long.toHexString(functionList) + "]";
    }
}

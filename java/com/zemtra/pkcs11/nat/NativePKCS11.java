package com.zemtra.pkcs11.nat;

import com.zemtra.pkcs11.CK_VERSION;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Slot;

import java.nio.charset.StandardCharsets;

/**
 * Peer of one loaded PKCS#11 module: the way in to its slots, tokens and sessions.
 *
 * <pre>{@code
 * try (NativePKCS11 module = new NativePKCS11("/usr/lib/softhsm/libsofthsm2.so")) {
 *     module.libInitialize();
 *     NativePKCS11Slot slot = (NativePKCS11Slot) module.getSlotList(true)[0];
 *     try (NativePKCS11Session session = slot.openSession(CKF.CKF_SERIAL_SESSION, null)) {
 *         // ...
 *     }
 * }
 * }</pre>
 *
 * <p>The native library finds the module through {@link #functionList}, the address of the module's
 * function list, and clears it when the module is finalised through this peer.
 *
 * <p><b>Threads.</b> Any thread may call any method. Calls into a module that locks for itself (it accepted
 * {@code CKF_OS_LOCKING_OK} in {@link #libInitialize()}, as SoftHSM2 does) run in parallel; calls into a
 * module that cannot, or one not initialised through {@link #libInitialize()}, are serialised on the monitor
 * of this class ({@code NativePKCS11.class}), one module call at a time; Java code that synchronises on the
 * class shares that lock. Loading and finalising always hold that monitor. A session is used by one thread at
 * a time (see {@link NativePKCS11Session}).
 *
 * <p>Every method that calls the module may fail with its codes; a module finalised already gives
 * {@code CKR_CRYPTOKI_NOT_INITIALIZED}, and a peer whose {@link #functionList} is 0 fails with the message
 * "functionList is null".
 */
public class NativePKCS11 implements AutoCloseable {

    static {
        NativeLibrary.load();
    }

    /** Handle of the module's function list; 0 when there is none (not loaded, or finalised). */
    public long functionList;

    // True only for an object of exactly this class made by a constructor: the native library then reads the
    // fields above with what it resolved for this class, and looks them up in the runtime class otherwise.
    private final boolean exactClass = getClass() == NativePKCS11.class;

    // The function list for the walk a session makes in Java (its fast path): 0 for a peer of any other class,
    // which then goes the native way, as one with no module does.
    final long exactFunctionList() {
        return exactClass ? functionList : 0;
    }

    /** A peer without a module; {@link #loadPKCS11Library} gives a handle for {@link #functionList}. */
    public NativePKCS11() {
    }

    /**
     * Loads a PKCS#11 module and makes this peer refer to it. Besides the name as given, the name with
     * {@code .so} appended and with {@code lib} put before its base name are tried.
     *
     * @param moduleName file name of the module, with or without a directory
     * @throws PKCS11Exception as {@link #loadPKCS11Library}
     */
    public NativePKCS11(String moduleName) throws PKCS11Exception {
        functionList = loadPKCS11Library(moduleName);
    }

    /**
     * Returns the handle of the module's function list.
     *
     * @return {@link #functionList}; 0 when there is none
     */
    public long getFunctionList() {
        return functionList;
    }

    /**
     * Loads a PKCS#11 module and returns the handle of its function list. Loading the same module again
     * returns the same handle; each load is matched by one {@link #libFinalize()}. Holds the monitor of
     * {@code NativePKCS11.class} while it enters the module in the library's table.
     *
     * @param name file name of the module, with or without a directory, at most 256 bytes
     * @return the handle of the module's function list
     * @throws PKCS11Exception with error code 0 and a message: {@code dlopen("NAME") failed} when no file name
     *         loads (its cause, an {@code UnsatisfiedLinkError}, lists the loader's reason for each file name
     *         tried: "cannot open shared object file", a missing dependency, ...),
     *         {@code dlsym("C_GetFunctionList") failed} for a library that is no PKCS#11 module,
     *         {@code wrong Cryptoki version (3.00)} for a module of another major version (a list of version 3
     *         is taken from a module that gives its PKCS#11 3.0 interface too), or
     *         {@code too many different libraries referenced!} beyond 20 modules
     */
    public static native long loadPKCS11Library(String name) throws PKCS11Exception;

    /**
     * Initialises the module ({@code C_Initialize}, asking for operating-system locking) unless it has been
     * initialised through any of its peers already.
     *
     * @throws PKCS11Exception {@code CKR_CRYPTOKI_ALREADY_INITIALIZED} (another part of the process
     *         initialised the module), or another code of the module; the message "functionlist dll not
     *         found" for a module finalised through another peer
     */
    public native void libInitialize() throws PKCS11Exception;

    /**
     * Initialises the module as {@link #libInitialize()} does, giving it a configuration text in the reserved
     * field of its initialisation arguments ({@code pReserved}, the library parameters), as modules that keep
     * their configuration outside the process want it (a database directory, a configuration file). The text
     * reaches the module as its UTF-8 bytes and a terminating NUL; where the module cannot use
     * operating-system locking it is initialised again with the same text and no locking flags. A module
     * initialised already through any of its peers is not called, and the text is not looked at by the
     * module then.
     *
     * @param reserved the text; null initialises exactly as {@link #libInitialize()}
     * @throws PKCS11Exception as {@link #libInitialize()}; {@code CKR_ARGUMENTS_BAD} from a module that takes
     *         no text there (SoftHSM2) or does not understand it, and as a library check for a text holding a
     *         NUL character, which would cut it short
     */
    public void libInitialize(String reserved) throws PKCS11Exception {
        libInitializeReserved(reserved == null ? null : reserved.getBytes(StandardCharsets.UTF_8));
    }

    /**
     * Initialises the module with a configuration text given as its bytes; see {@link #libInitialize(String)}.
     *
     * @param reserved the bytes of the text, without a terminating NUL (the library adds it); null initialises
     *        exactly as {@link #libInitialize()}
     * @throws PKCS11Exception as {@link #libInitialize(String)}
     */
    public void libInitialize(byte[] reserved) throws PKCS11Exception {
        libInitializeReserved(reserved);
    }

    /**
     * {@code C_Initialize} with the reserved text; see {@link #libInitialize(String)}. The library reads the
     * bytes once and keeps no pointer to them after the call.
     *
     * @param reserved the bytes of the text, without a terminating NUL; null for none
     * @throws PKCS11Exception as {@link #libInitialize(String)}
     */
    public native void libInitializeReserved(byte[] reserved) throws PKCS11Exception;

    /**
     * Undoes one load of the module and clears {@link #functionList}; the last one finalises the module
     * ({@code C_Finalize}), which closes all its sessions. Holds the monitor of {@code NativePKCS11.class}
     * throughout.
     *
     * @throws PKCS11Exception the message "functionList is null" for a peer finalised before (see
     *         {@link #close()} for a quiet form), or a code of {@code C_Finalize}
     */
    public native void libFinalize() throws PKCS11Exception;

    /**
     * Reads the module's information record ({@code C_GetInfo}), with the version text of the native library.
     *
     * @return a new information record
     * @throws PKCS11Exception {@code CKR_CRYPTOKI_NOT_INITIALIZED} before {@link #libInitialize()}, or another
     *         code of the module
     */
    public native NativePKCS11Info getInfo() throws PKCS11Exception;

    /**
     * Returns the version of the interface the library uses for the module: that of its "PKCS 11" interface
     * of PKCS#11 3.0 ({@code C_GetInterface}) where the module offers one, which the 3.0 methods of
     * {@link NativePKCS11Session} need, else that of its {@code C_GetFunctionList} list (2.x). Asks the module
     * nothing: the library keeps the version since the load.
     *
     * @return a new version record, for example 3.0 or 2.40
     * @throws PKCS11Exception the message "functionlist dll not found" for a module finalised through another
     *         peer
     */
    public native CK_VERSION getInterfaceVersion() throws PKCS11Exception;

    /**
     * Lists the module's slots as {@link NativePKCS11Slot} peers ({@code C_GetSlotList}).
     *
     * @param tokenPresent true for only the slots that hold a token
     * @return the slots, in the module's order
     * @throws PKCS11Exception {@code CKR_CRYPTOKI_NOT_INITIALIZED} before {@link #libInitialize()}, or another
     *         code of the module
     */
    public native PKCS11Slot[] getSlotList(boolean tokenPresent) throws PKCS11Exception;

    /**
     * Waits for a slot event ({@code C_WaitForSlotEvent}) and returns the slot it happened in.
     *
     * <p>A module that locks for itself is given the blocking call. On one that cannot, a blocking wait polls
     * the module with {@code CKF_DONT_BLOCK}, pausing between polls (10 ms at first, at most a second) without
     * holding the lock that serialises calls into such modules, so other calls and {@link #libFinalize()} go on
     * meanwhile; an interrupt of the waiting thread then ends the wait with null, its interrupt flag kept.
     *
     * @param block true to wait for an event; false to poll, returning null when no event is pending
     * @return the slot of the event, or null when polling found none (or a polling wait was interrupted)
     * @throws PKCS11Exception {@code CKR_FUNCTION_NOT_SUPPORTED}, {@code CKR_CRYPTOKI_NOT_INITIALIZED} (also when
     *         the module is finalised while a thread waits), or another code of the module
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

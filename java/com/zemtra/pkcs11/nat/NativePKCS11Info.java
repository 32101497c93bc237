package com.zemtra.pkcs11.nat;

import com.zemtra.pkcs11.PKCS11Format;

/**
 * The information record of a module ({@code CK_INFO}) together with the version text of the native
 * library. Text fields come without their blank padding; versions are packed as {@code major * 256 + minor}.
 */
public final class NativePKCS11Info {

    private final int cryptokiVersion;
    private final String manufacturerID;
    private final int flags;
    private final String libraryDescription;
    private final int libraryVersion;
    private final String nativeLibraryVersion;

    /**
     * An instance with the given values.
     *
     * @param cryptokiVersion the cryptoki version
     * @param manufacturerID the manufacturer ID
     * @param flags the flags
     * @param libraryDescription the library description
     * @param libraryVersion the library version
     * @param nativeLibraryVersion the native library version
     */
    public NativePKCS11Info(int cryptokiVersion, String manufacturerID, int flags, String libraryDescription,
            int libraryVersion, String nativeLibraryVersion) {
        this.cryptokiVersion = cryptokiVersion;
        this.manufacturerID = manufacturerID;
        this.flags = flags;
        this.libraryDescription = libraryDescription;
        this.libraryVersion = libraryVersion;
        this.nativeLibraryVersion = nativeLibraryVersion;
    }

    /**
     * Returns the PKCS#11 version the module implements, packed as {@code major * 256 + minor}.
     *
     * @return the PKCS#11 version the module implements, packed as {@code major * 256 + minor}
     */
    public int getCryptokiVersion() {
        return cryptokiVersion;
    }

    /**
     * Returns the manufacturer ID.
     *
     * @return the manufacturer ID
     */
    public String getManufacturerID() {
        return manufacturerID;
    }

    /**
     * Returns the module's flags (none are defined; 0).
     *
     * @return the module's flags (none are defined; 0)
     */
    public int getFlags() {
        return flags;
    }

    /**
     * Returns the library description.
     *
     * @return the library description
     */
    public String getLibraryDescription() {
        return libraryDescription;
    }

    /**
     * Returns the module's own version, packed as {@code major * 256 + minor}.
     *
     * @return the module's own version, packed as {@code major * 256 + minor}
     */
    public int getLibraryVersion() {
        return libraryVersion;
    }

    /**
     * Returns the identification text of the native library (the JNI half), not of the module.
     *
     * @return the identification text of the native library (the JNI half), not of the module
     */
    public String getNativeLibraryVersion() {
        return nativeLibraryVersion;
    }

    @Override
    public String toString() {
        return "NativePKCS11Info[cryptokiVersion=" + PKCS11Format.version(cryptokiVersion)
                + ", manufacturerID=" + quote(manufacturerID)
                + ", flags=" + PKCS11Format.hex(flags)
                + ", libraryDescription=" + quote(libraryDescription)
                + ", libraryVersion=" + PKCS11Format.version(libraryVersion)
                + ", nativeLibraryVersion=" + quote(nativeLibraryVersion) + "]";
    }

    private static String quote(String text) {
        return text == null ? "null" : '"' + text + '"';
    }
}

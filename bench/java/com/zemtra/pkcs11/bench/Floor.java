package com.zemtra.pkcs11.bench;

import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;

/**
 * The bare JNI calls under an operation (libkryvelfloor.so, bench/floor.cpp): the peer walk and the byte
 * ranges with every lookup made beforehand, and the native call alone.
 */
final class Floor {
    private Floor() {
    }

    static void load(String path) {
        System.load(new java.io.File(path).getAbsolutePath());
        prepare();
    }

    private static native void prepare();

    /** Whether the calls below walk as for peers of exactly the library's classes (their flag field). */
    static native void exactWalk(boolean exact);

    static native long empty(NativePKCS11Session s, byte[] out, int off, int len);

    static native long random(NativePKCS11Session s, byte[] out, int off, int len);

    static native long sign(NativePKCS11Session s, NativePKCS11Object key, byte[] in, byte[] out);

    static native long digest(NativePKCS11Session s, byte[] in, byte[] out);

    static native byte[] getattr(NativePKCS11Session s, NativePKCS11Object key);

    static native NativePKCS11Object find(NativePKCS11Session s, int[] types, Object[] values);
}

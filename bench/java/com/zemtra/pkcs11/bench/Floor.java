package com.zemtra.pkcs11.bench;

import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;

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

    // The fast path's floor: the walk in Java, as the session's own (each field read once, a null peer or a
    // function list of 0 giving 0), then natives on the handles.

    static long functionList(NativePKCS11Session s) {
        NativePKCS11Slot slot = s.slot;
        NativePKCS11 module = slot == null ? null : slot.pkcs11;
        return module == null ? 0 : module.functionList;
    }

    static native long fastRandom(long functionList, long session, byte[] out, int off, int len);

    static native long fastInit(long functionList, long session, long key);

    static native long fastInOut(long functionList, long session, byte[] in, byte[] out, int written);

    static native byte[] fastGetattr(long functionList, long session, long key);

    static native long fastFindInit(long functionList, long session, int[] types, Object[] values);

    static native NativePKCS11Object fastFindObject(long functionList, long session, NativePKCS11Session s);
}

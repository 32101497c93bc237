package com.zemtra.pkcs11.testhooks;

import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;

/** A slot peer whose class declares a field of the superclass's name: the library reads this one. */
public final class ShadowingSlot extends NativePKCS11Slot {
    public long slotID64;

    public ShadowingSlot(NativePKCS11 pkcs11, long inherited, long own) {
        super(pkcs11, inherited);
        this.slotID64 = own;
    }
}

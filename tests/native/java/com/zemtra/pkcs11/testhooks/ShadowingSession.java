package com.zemtra.pkcs11.testhooks;

import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;

/** A session peer whose class declares a field of the superclass's name: the library reads this one. */
public final class ShadowingSession extends NativePKCS11Session {
    public long sessionID64;

    public ShadowingSession(NativePKCS11Slot slot, long inherited, long own) {
        super(slot, inherited);
        this.sessionID64 = own;
    }
}

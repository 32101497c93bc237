package com.zemtra.pkcs11.testhooks;

import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;

/** An object peer whose class declares a field of the superclass's name: the library reads this one. */
public final class ShadowingObject extends NativePKCS11Object {
    public long objectID64;

    public ShadowingObject(NativePKCS11Session session, long inherited, long own) {
        super(session, inherited);
        this.objectID64 = own;
    }
}

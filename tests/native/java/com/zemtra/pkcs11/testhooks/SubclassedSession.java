package com.zemtra.pkcs11.testhooks;

import com.zemtra.pkcs11.nat.NativePKCS11Session;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;

/** A session peer of a subclass that inherits every field. */
public class SubclassedSession extends NativePKCS11Session {
    public SubclassedSession(NativePKCS11Slot slot, long sessionID64) {
        super(slot, sessionID64);
    }
}

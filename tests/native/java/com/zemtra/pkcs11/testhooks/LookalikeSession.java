package com.zemtra.pkcs11.testhooks;

import com.zemtra.pkcs11.nat.NativePKCS11Slot;

/** Not a session peer, but with the fields of one: the library finds them by name in its class. */
public final class LookalikeSession {
    public NativePKCS11Slot slot;
    public long sessionID64;

    public LookalikeSession(NativePKCS11Slot slot, long sessionID64) {
        this.slot = slot;
        this.sessionID64 = sessionID64;
    }
}

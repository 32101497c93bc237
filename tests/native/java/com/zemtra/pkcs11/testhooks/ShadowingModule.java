package com.zemtra.pkcs11.testhooks;

import com.zemtra.pkcs11.nat.NativePKCS11;

/** A module peer whose own functionList (left 0) hides the inherited one, which holds the handle given. */
public final class ShadowingModule extends NativePKCS11 {
    public long functionList;

    public ShadowingModule(long inherited) {
        super.functionList = inherited;
    }
}

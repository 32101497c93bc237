package com.zemtra.pkcs11.provider;

import com.zemtra.pkcs11.CKM;

/** Names of mechanisms for messages. */
final class Mechanisms {
    private Mechanisms() {
    }

    static String name(int m) {
        String n = CKM.name(m);
        return n != null ? n : "mechanism 0x" + Integer.toHexString(m);
    }
}

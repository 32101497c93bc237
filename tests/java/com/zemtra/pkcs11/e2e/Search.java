package com.zemtra.pkcs11.e2e;

import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;
import java.util.ArrayList;
import java.util.List;

/** A whole search of one session: every object found, each on the session's peer. */
final class Search {
    private Search() {
    }

    static List<NativePKCS11Object> all(NativePKCS11Session session, int[] types, Object[] values)
            throws PKCS11Exception {
        List<NativePKCS11Object> out = new ArrayList<>();
        session.findObjectsInit(types, values);
        try {
            for (NativePKCS11Object o = session.findObject(); o != null; o = session.findObject()) {
                assertSame(session, o.getSession());
                out.add(o);
            }
            assertNull(session.findObject(), "stays exhausted");
        } finally {
            session.findObjectsFinal();
        }
        return out;
    }
}

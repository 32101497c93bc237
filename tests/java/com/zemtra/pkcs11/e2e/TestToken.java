package com.zemtra.pkcs11.e2e;

import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.PKCS11Slot;
import com.zemtra.pkcs11.nat.NativePKCS11;
import com.zemtra.pkcs11.nat.NativePKCS11Slot;
import java.io.IOException;

/** A token the behaviour suite runs against: its module, the slot to use and its PINs. */
interface TestToken {
    String module();

    /** The slot of the token, in the loaded and initialised module. */
    NativePKCS11Slot slot(NativePKCS11 module) throws PKCS11Exception;

    String userPin() throws IOException;

    String soPin() throws IOException;

    /** The run's SoftHSM2 token. */
    TestToken SOFTHSM = new TestToken() {
        @Override
        public String module() {
            return Token.MODULE;
        }

        @Override
        public NativePKCS11Slot slot(NativePKCS11 module) throws PKCS11Exception {
            return Token.slot(module);
        }

        @Override
        public String userPin() throws IOException {
            return Token.userPin();
        }

        @Override
        public String soPin() throws IOException {
            return Token.soPin();
        }
    };

    /**
     * The scripted fake module in its default script: one slot with a token; it takes any PIN, keeps the
     * objects it is given and finds them by their attributes.
     */
    TestToken FAKE = new TestToken() {
        @Override
        public String module() {
            String path = System.getProperty("kryvel.e2e.fake");
            if (path == null) {
                throw new IllegalStateException("kryvel.e2e.fake names no fake module");
            }
            return path;
        }

        @Override
        public NativePKCS11Slot slot(NativePKCS11 module) throws PKCS11Exception {
            PKCS11Slot[] slots = module.getSlotList(true);
            if (slots.length == 0) {
                throw new IllegalStateException("the fake offers no slot with a token");
            }
            return (NativePKCS11Slot) slots[0];
        }

        @Override
        public String userPin() {
            return "fake user pin";
        }

        @Override
        public String soPin() {
            return "fake so pin";
        }
    };
}

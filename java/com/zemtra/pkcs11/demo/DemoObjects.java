package com.zemtra.pkcs11.demo;

import com.zemtra.pkcs11.CKA;
import com.zemtra.pkcs11.CKK;
import com.zemtra.pkcs11.CKO;
import com.zemtra.pkcs11.CKS;
import com.zemtra.pkcs11.CKU;
import com.zemtra.pkcs11.PKCS11Exception;
import com.zemtra.pkcs11.nat.NativePKCS11Object;
import com.zemtra.pkcs11.nat.NativePKCS11Session;

import java.io.PrintStream;
import java.nio.charset.StandardCharsets;

/**
 * Demonstration step for objects: logs the user in, creates a data object and an AES secret key as session
 * objects, finds them again by label and prints their attributes, then destroys them and logs out.
 */
final class DemoObjects {

    private static final String DATA_LABEL = "kryvel demo data";
    private static final String KEY_LABEL = "kryvel demo key";

    private DemoObjects() {
    }

    static void run(NativePKCS11Session session, String userPin, PrintStream out) throws Exception {
        session.login(CKU.CKU_USER, userPin);
        out.println("logged in as user; session state " + CKS.name(session.getInfo().getState()));
        NativePKCS11Object data = null;
        NativePKCS11Object key = null;
        try {
            data = session.createObject(
                new int[] {CKA.CKA_CLASS, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_VALUE},
                new Object[] {CKO.CKO_DATA, false, DATA_LABEL, "hello from kryvel".getBytes(StandardCharsets.UTF_8)});
            key = session.createObject(
                new int[] {CKA.CKA_CLASS, CKA.CKA_KEY_TYPE, CKA.CKA_TOKEN, CKA.CKA_LABEL, CKA.CKA_ENCRYPT,
                    CKA.CKA_SENSITIVE, CKA.CKA_EXTRACTABLE, CKA.CKA_VALUE},
                new Object[] {CKO.CKO_SECRET_KEY, CKK.CKK_AES, false, KEY_LABEL, true, false, true, new byte[16]});
            out.println("created a data object and an AES key");

            for (String label : new String[] {DATA_LABEL, KEY_LABEL}) {
                NativePKCS11Object found = findOne(session, label);
                if (found == null) {
                    throw new IllegalStateException("object labelled " + label + " not found again");
                }
                print(session, found, out);
            }
        } finally {
            if (key != null) {
                key.destroy();
            }
            if (data != null) {
                data.destroy();
            }
            session.logout();
        }
        out.println("destroyed both objects and logged out");
    }

    private static NativePKCS11Object findOne(NativePKCS11Session session, String label) throws PKCS11Exception {
        session.findObjectsInit(new int[] {CKA.CKA_LABEL}, new Object[] {label});
        try {
            return session.findObject();
        } finally {
            session.findObjectsFinal();
        }
    }

    private static void print(NativePKCS11Session session, NativePKCS11Object object, PrintStream out)
            throws PKCS11Exception {
        int cls = object.getIntAttributeValue(CKA.CKA_CLASS);
        out.println("object " + object.getObjectHandle() + ": " + CKO.name(cls));
        out.println("  label     " + object.getStringAttributeValue(CKA.CKA_LABEL));
        out.println("  token     " + object.getBoolAttributeValue(CKA.CKA_TOKEN));
        if (cls == CKO.CKO_SECRET_KEY) {
            out.println("  key type  " + CKK.name(session.getIntAttributeValue(object, CKA.CKA_KEY_TYPE)));
            out.println("  value len " + object.getIntAttributeValue(CKA.CKA_VALUE_LEN));
        } else {
            out.println("  value     " + new String(object.getByteArrayAttributeValue(CKA.CKA_VALUE),
                StandardCharsets.UTF_8));
        }
        int size = object.size();
        out.println("  size      " + (size == -1 ? "unknown" : size + " bytes"));
    }
}

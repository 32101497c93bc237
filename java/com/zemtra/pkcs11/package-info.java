/**
 * The PKCS#11 values of the binding: the constants ({@link com.zemtra.pkcs11.CKA attribute types},
 * {@link com.zemtra.pkcs11.CKM mechanisms}, {@link com.zemtra.pkcs11.CKR return values}, {@link com.zemtra.pkcs11.CKF
 * flags}, ...), the information records the token services return, the mechanism parameter classes, and
 * {@link com.zemtra.pkcs11.PKCS11Exception}, the one exception every failure arrives as. The peers that call a
 * module are in {@code com.zemtra.pkcs11.nat}.
 *
 * <p>A program needs only {@code kryvel.jar} on its class path: the jar carries the native library.
 *
 * <pre>{@code
 * try (NativePKCS11 module = new NativePKCS11("/usr/lib/softhsm/libsofthsm2.so")) {
 *     module.libInitialize();
 *     NativePKCS11Slot slot = (NativePKCS11Slot) module.getSlotList(true)[0];
 *     System.out.println(slot.getTokenInfo());
 *
 *     try (NativePKCS11Session session = slot.openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null)) {
 *         session.login(false, pin);                       // a String or a byte[]
 *         NativePKCS11Object key = session.generateKey(CKM.CKM_AES_KEY_GEN, null,
 *             new int[] {CKA.CKA_VALUE_LEN, CKA.CKA_TOKEN, CKA.CKA_ENCRYPT, CKA.CKA_LABEL},
 *             new Object[] {32, false, true, "my key"});
 *
 *         byte[] iv = new byte[16];
 *         session.generateRandom(iv, 0, iv.length);
 *         session.encryptInit(CKM.CKM_AES_CBC_PAD, iv, key);
 *         byte[] out = new byte[64];
 *         int n = session.encrypt(data, 0, data.length, out, 0);   // the ciphertext is out[0..n)
 *         session.logout();
 *     }
 * } catch (PKCS11Exception e) {
 *     System.err.println(e.getMessage());                 // CKR_PIN_INCORRECT (0x000000A0)
 * }
 * }</pre>
 *
 * <p>Information records, parameter objects and constants are plain values: any thread may use them. A
 * session is used by one thread at a time (see {@code NativePKCS11Session}).
 */
package com.zemtra.pkcs11;

/**
 * The peers that call a PKCS#11 module through the native library: {@link com.zemtra.pkcs11.nat.NativePKCS11}
 * (one loaded module), {@link com.zemtra.pkcs11.nat.NativePKCS11Slot} (a slot),
 * {@link com.zemtra.pkcs11.nat.NativePKCS11Session} (a session on a slot's token) and
 * {@link com.zemtra.pkcs11.nat.NativePKCS11Object} (an object on the token), and
 * {@link com.zemtra.pkcs11.nat.NativeLibrary}, which finds {@code libkryvel.so} (by default inside the jar).
 *
 * <pre>{@code
 * try (NativePKCS11 module = new NativePKCS11("/usr/lib/softhsm/libsofthsm2.so")) {
 *     module.libInitialize();
 *     NativePKCS11Slot slot = (NativePKCS11Slot) module.getSlotList(true)[0];
 *     try (NativePKCS11Session session = slot.openSession(CKF.CKF_SERIAL_SESSION | CKF.CKF_RW_SESSION, null)) {
 *         session.login(false, pin);
 *         NativePKCS11Object key = session.generateKey(CKM.CKM_AES_KEY_GEN, null,
 *             new int[] {CKA.CKA_VALUE_LEN, CKA.CKA_TOKEN, CKA.CKA_ENCRYPT, CKA.CKA_LABEL},
 *             new Object[] {32, false, true, "my key"});
 *         System.out.println(key.getStringAttributeValue(CKA.CKA_LABEL));
 *     }
 * }
 * }</pre>
 *
 * <p><b>Threads.</b> Any thread may call any method. Calls into a module that locks for itself (SoftHSM2
 * does) run in parallel; calls into other modules are serialised on the monitor of {@code NativePKCS11.class}.
 * PKCS#11 lets one thread at a time use a session: give each thread a session of its own.
 *
 * <p><b>Failures.</b> Every failure is a checked {@link com.zemtra.pkcs11.PKCS11Exception}: the token's code,
 * the code of one of the library's own argument checks (its message says "library check:" and what was
 * wrong), or a message of the library with code 0.
 */
package com.zemtra.pkcs11.nat;

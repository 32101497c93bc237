// The exported functions of the NativePKCS11Session methods that the Java
// class fronts with its fast path (a walk in Java and a static native on
// handles). The class declares these methods in Java now, so javac declares
// the functions no more; they stay exported, with the types javac gave them,
// for every copy of the class that declares the methods native. The class's
// own fall-back natives (…Walk) have the same types and javac declares them.
#ifndef KRYVEL_FRONTED_H
#define KRYVEL_FRONTED_H

#include <jni.h>

extern "C" {

JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom(JNIEnv*, jobject, jbyteArray,
                                                                                     jint, jint);
JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInit(JNIEnv*, jobject, jint, jobject);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digest(JNIEnv*, jobject, jbyteArray, jint, jint,
                                                                             jbyteArray, jint);
JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInit(JNIEnv*, jobject, jint, jobject,
                                                                               jobject);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_sign(JNIEnv*, jobject, jbyteArray, jint, jint,
                                                                           jbyteArray, jint);
JNIEXPORT jbyteArray JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValue(JNIEnv*,
                                                                                                       jobject,
                                                                                                       jobject, jint);
JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInit(JNIEnv*, jobject, jobject,
                                                                                      jobject);
JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObject(JNIEnv*, jobject);
JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinal(JNIEnv*, jobject);

JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInit(
    JNIEnv*, jobject, jint, jobject, jobject);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encrypt(
    JNIEnv*, jobject, jbyteArray, jint, jint, jbyteArray, jint);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptUpdate(
    JNIEnv*, jobject, jbyteArray, jint, jint, jbyteArray, jint);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFinal(JNIEnv*, jobject, jbyteArray, jint);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decrypt(
    JNIEnv*, jobject, jbyteArray, jint, jint, jbyteArray, jint);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptUpdate(
    JNIEnv*, jobject, jbyteArray, jint, jint, jbyteArray, jint);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFinal(JNIEnv*, jobject, jbyteArray, jint);
JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestUpdate(
    JNIEnv*, jobject, jbyteArray, jint, jint);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFinal(JNIEnv*, jobject, jbyteArray, jint);
JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signUpdate(
    JNIEnv*, jobject, jbyteArray, jint, jint);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFinal(JNIEnv*, jobject, jbyteArray, jint);
JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInit(
    JNIEnv*, jobject, jint, jobject, jobject);
JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verify(
    JNIEnv*, jobject, jbyteArray, jint, jint, jbyteArray, jint, jint);
JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyUpdate(
    JNIEnv*, jobject, jbyteArray, jint, jint);
JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFinal(
    JNIEnv*, jobject, jbyteArray, jint, jint);

JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValue(
    JNIEnv*, jobject, jobject, jint);
JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue(JNIEnv*, jobject, jint);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValue(
    JNIEnv*, jobject, jobject, jint);
JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue(JNIEnv*, jobject, jint);
JNIEXPORT jstring JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValue(
    JNIEnv*, jobject, jobject, jint);
JNIEXPORT jstring JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValue(JNIEnv*, jobject, jint);
JNIEXPORT jbyteArray JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValue(
    JNIEnv*, jobject, jint);
JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValue(
    JNIEnv*, jobject, jobject, jint);
JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValue(JNIEnv*, jobject, jint);
JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBigIntegerAttributeValue(
    JNIEnv*, jobject, jobject, jint);
JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValue(
    JNIEnv*, jobject, jint);

}  // extern "C"

#endif

// The twelve typed reads: six on the object peer (through its own session),
// six on the session peer taking the object as an argument; each with the
// native walk of its fast path's fall-back (…Walk) and its native on the
// handles the walk in Java read (…Fast).
#include "kryvel.h"

#include "object/attrread.h"

// The JVM binds this native by its symbol, built from the Java package, class and method name, and
// extern "C" keeps that symbol unmangled. Renaming either side alone leaves the Java method
// unlinked at its first call. The same holds for every export below.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue(JNIEnv* env, jobject self, jint type) {
    // The object peer alone is enough as a source, because its session is reached through it.
    // False is also the neutral value of a failed read, so Java must go by the pending exception
    // to tell a failure from an attribute that is false.
    return readBoolAttribute(env, fromObject(self), type);
}

// Here the receiver is the session and the object is an argument, so the object may be missing. A
// null object gives false with nothing raised, which the caller cannot tell from an attribute that
// is really false.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValue(JNIEnv* env, jobject self, jobject object, jint type) {
    // Both parameters of fromSession are plain jobject, so swapping them would still compile; the
    // session peer has to come first.
    return readBoolAttribute(env, fromSession(self, object), type);
}

extern "C" JNIEXPORT jint JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue(JNIEnv* env, jobject self, jint type) {
    // A result of 0 is ambiguous by itself: it is the neutral value after a failure, but also a
    // real value, as for CKA_CLASS, where 0 is CKO_DATA. The pending exception decides.
    return readIntAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jint JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValue(JNIEnv* env, jobject self, jobject object, jint type) {
    // A missing object adds a third source of 0 to the two of the object peer's read, and this one
    // raises nothing.
    return readIntAttribute(env, fromSession(self, object), type);
}

extern "C" JNIEXPORT jstring JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValue(JNIEnv* env, jobject self, jint type) {
    // Null stands for failure here, and an exception is then pending; through an object peer there
    // is no quiet null for a missing object.
    return readStringAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jstring JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValue(JNIEnv* env, jobject self, jobject object, jint type) {
    // Null may come without an exception here, when the object argument is null or its handle is
    // 0, so Java code cannot take null as proof that something was raised.
    return readStringAttribute(env, fromSession(self, object), type);
}

// The one typed read without a kind check, so it also serves types of other kinds: CKA_MODULUS
// (0x120) comes back as its raw bytes here, while the BigInteger read turns the same bytes into a
// number.
extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValue(JNIEnv* env, jobject self, jint type) {
    return readByteArrayAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValue(JNIEnv* env, jobject self, jobject object, jint type) {
    return readByteArrayAttribute(env, fromSession(self, object), type);
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValue(JNIEnv* env, jobject self, jint type) {
    // The kind is checked before the fetch, so asking for a type known to be of another kind, such
    // as CKA_LABEL (0x003), fails without reaching the module.
    return readDateAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValue(JNIEnv* env, jobject self, jobject object, jint type) {
    return readDateAttribute(env, fromSession(self, object), type);
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValue(JNIEnv* env, jobject self, jint type) {
    // Meant for types such as CKA_MODULUS (0x120); a type in no row is not refused but read as a
    // big integer all the same.
    return readBigIntegerAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBigIntegerAttributeValue(JNIEnv* env, jobject self, jobject object, jint type) {
    return readBigIntegerAttribute(env, fromSession(self, object), type);
}

// The body equals that of getBoolAttributeValue on the session peer: the handles are looked up
// natively from the two peers. Keep the two in step, or the fall-back would answer differently
// from the plain method.
extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValueWalk(
    JNIEnv* env, jobject self, jobject object, jint type) {
    return readBoolAttribute(env, fromSession(self, object), type);
}

// A static native, hence the jclass in place of a receiver: no peer is passed, and the three
// handles must already have been read in Java.
extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    // fromHandles marks the source as going through a session, so the rules for an object argument
    // apply. With a valid function list and object 0 the result is false and nothing is raised;
    // with function list 0 an exception is raised.
    return readBoolAttribute(env, fromHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValueWalk(
    JNIEnv* env, jobject self, jint type) {
    return readBoolAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    // fromObjectHandles takes the same three arguments as fromHandles but leaves viaSession false.
    // Using the other one would compile, yet turn an object handle of 0 into a silent false.
    return readBoolAttribute(env, fromObjectHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValueWalk(
    JNIEnv* env, jobject self, jobject object, jint type) {
    return readIntAttribute(env, fromSession(self, object), type);
}

// Function list, session and object are all jlong, so neither the compiler nor the JVM notices if
// two of them change places. Their order must match the Java declaration as well as the factory
// call below.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    return readIntAttribute(env, fromHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValueWalk(
    JNIEnv* env, jobject self, jint type) {
    return readIntAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    // The object peer's factory again, so that 0 as a result is not also the silent answer to an
    // object handle of 0.
    return readIntAttribute(env, fromObjectHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jstring JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValueWalk(
    JNIEnv* env, jobject self, jobject object, jint type) {
    return readStringAttribute(env, fromSession(self, object), type);
}

extern "C" JNIEXPORT jstring JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    // Null without an exception remains possible on this path, just as for the session peer's own
    // method, because an object handle of 0 ends quietly.
    return readStringAttribute(env, fromHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jstring JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValueWalk(
    JNIEnv* env, jobject self, jint type) {
    return readStringAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jstring JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    return readStringAttribute(env, fromObjectHandles(functionList, session, object), type);
}

// The byte array pair of the session peer stands at the end of the file, apart from this one.
extern "C" JNIEXPORT jbyteArray JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValueWalk(
    JNIEnv* env, jobject self, jint type) {
    return readByteArrayAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jbyteArray JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    return readByteArrayAttribute(env, fromObjectHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValueWalk(
    JNIEnv* env, jobject self, jobject object, jint type) {
    return readDateAttribute(env, fromSession(self, object), type);
}

extern "C" JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    // The source has null peers and fromJava set, so the read has to work from the three numbers
    // alone and must not touch the session or object fields.
    return readDateAttribute(env, fromHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValueWalk(
    JNIEnv* env, jobject self, jint type) {
    return readDateAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    return readDateAttribute(env, fromObjectHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBigIntegerAttributeValueWalk(
    JNIEnv* env, jobject self, jobject object, jint type) {
    return readBigIntegerAttribute(env, fromSession(self, object), type);
}

extern "C" JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBigIntegerAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    // The result is a new local reference or null; as elsewhere in the session's fast reads, null
    // with nothing pending means there was no object.
    return readBigIntegerAttribute(env, fromHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValueWalk(
    JNIEnv* env, jobject self, jint type) {
    return readBigIntegerAttribute(env, fromObject(self), type);
}

extern "C" JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    return readBigIntegerAttribute(env, fromObjectHandles(functionList, session, object), type);
}

extern "C" JNIEXPORT jbyteArray JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValueWalk(
    JNIEnv* env, jobject self, jobject object, jint type) {
    return readByteArrayAttribute(env, fromSession(self, object), type);
}

// No kind check applies on the fast path either, so the result for a type does not depend on which
// path Java took.
extern "C" JNIEXPORT jbyteArray JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValueFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jlong object, jint type) {
    return readByteArrayAttribute(env, fromHandles(functionList, session, object), type);
}

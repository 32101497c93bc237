// Reading one attribute of one object and turning its PKCS#11 bytes into a
// Java value. The typed reads of both peer classes are built from these; the
// generic reads reuse them.
#ifndef KRYVEL_OBJECT_ATTRREAD_H
#define KRYVEL_OBJECT_ATTRREAD_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "marshal/decoders.h"

// Fetch the one-entry template through the object peer's own session.
// Returns 1 on CKR_OK, else 0 after raising.
int get1Attribute(JNIEnv* env, jobject object, CK_ATTRIBUTE* templ);
// The same through a session peer; an object argument that is null or has
// handle 0 returns 0 quietly, without a module call.
int get2Attribute(JNIEnv* env, jobject session, jobject object, CK_ATTRIBUTE* templ);

// Where a read fetches from: the object peer alone, through its own session
// (the NativePKCS11Object methods), or a session peer and an object peer
// (the NativePKCS11Session methods); or, for the fast path, the function
// list and the handles the walk in Java read (the peers then unused).
struct AttributeSource {
    bool viaSession;
    jobject session;
    jobject object;
    bool fromJava = false;
    jlong functionList = 0;
    jlong sessionHandle = 0;
    jlong objectHandle = 0;
};
inline AttributeSource fromObject(jobject object) { return AttributeSource{false, nullptr, object}; }
inline AttributeSource fromSession(jobject session, jobject object) { return AttributeSource{true, session, object}; }
inline AttributeSource fromHandles(jlong functionList, jlong session, jlong object) {
    return AttributeSource{true, nullptr, nullptr, true, functionList, session, object};
}
// The same for an object peer's own read: its handle is the peer's, never
// an argument, so 0 is not the quiet end of a missing object.
inline AttributeSource fromObjectHandles(jlong functionList, jlong session, jlong object) {
    return AttributeSource{false, nullptr, nullptr, true, functionList, session, object};
}
// get1Attribute or get2Attribute, as the source says; for handles, the
// checks of that walk on them (a function list of 0 raises; through a
// session, an object handle of 0 ends quietly).
int fetchAttribute(JNIEnv* env, const AttributeSource& from, CK_ATTRIBUTE* templ);

// The value (of the length templ->ulValueLen that a size query reported)
// fetched into zeroed native room and copied into array, as copyFetched
// does. Returns 1, or 0 when the fetch failed (raised, or quietly for a
// missing object) or the room could not be had (raised).
int fetchIntoArray(JNIEnv* env, const AttributeSource& from, CK_ATTRIBUTE* templ, jbyteArray array);

// The bytes of a value fetched into native room reach the new Java array of
// the length the size query reported: as many as the module reports, never
// more than that room; the rest of the array stays 0.
void copyFetched(JNIEnv* env, jbyteArray array, const CK_BYTE* value, CK_ULONG room, CK_ULONG reported);

// The reads, each with its kind check first (none for the byte array; a
// type in no row is read in the form of the method) and its neutral value
// (false, 0, null) on failure.
jboolean readBoolAttribute(JNIEnv* env, const AttributeSource& from, jint type);
jint readIntAttribute(JNIEnv* env, const AttributeSource& from, jint type);
jstring readStringAttribute(JNIEnv* env, const AttributeSource& from, jint type);
jbyteArray readByteArrayAttribute(JNIEnv* env, const AttributeSource& from, jint type);
jobject readDateAttribute(JNIEnv* env, const AttributeSource& from, jint type);
jobject readBigIntegerAttribute(JNIEnv* env, const AttributeSource& from, jint type);

// The reads of the array kinds for getAttributeValue: an int[] of mechanism
// types, and a PKCS11Template read in three fetches (the length; the nested
// types and lengths; the values). Null after raising. (Without
// PKCS11Template on the class path, templates are read as bytes instead.)
jobject readMechanismListAttribute(JNIEnv* env, const AttributeSource& from, jint type);
jobject readTemplateAttribute(JNIEnv* env, const AttributeSource& from, jint type);
// The same after a size query has left the length in t->ulValueLen.
jobject mechanismsAfterSizing(JNIEnv* env, const AttributeSource& from, CK_ATTRIBUTE* t);
jobject templateAfterSizing(JNIEnv* env, const AttributeSource& from, CK_ATTRIBUTE* t);

#endif

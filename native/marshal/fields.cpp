/*
 * Reads typed fields out of Java objects and copies byte[] fields into native memory. Each reader
 * resolves the field ID first and touches the object only if that succeeded, so a failed read
 * leaves *value as it was. The copiers build on objectFieldOf, hold the array in a LocalRef and
 * hand it to encodeByteArray with a cursor: the caller's own for areas of variable length, or one
 * laid over a structure member of fixed size.
 */
#include "marshal/fields.h"

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/jnilookup.h"
#include "marshal/values.h"

bool intFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, CK_ULONG* value) {
    jint raw = 0;
    if (!rawIntFieldOf(env, obj, cls, name, &raw)) return false;
    *value = toCkUlong(raw);
    return true;
}

bool rawIntFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, jint* value) {
    jfieldID id = classField(env, cls, name, "I");
    if (id == nullptr) return false;
    *value = env->GetIntField(obj, id);
    return true;
}

bool byteFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, jbyte* value) {
    jfieldID id = classField(env, cls, name, "B");
    if (id == nullptr) return false;
    *value = env->GetByteField(obj, id);
    return true;
}

bool booleanFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, jboolean* value) {
    jfieldID id = classField(env, cls, name, "Z");
    if (id == nullptr) return false;
    *value = env->GetBooleanField(obj, id);
    return true;
}

bool longFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, jlong* value) {
    jfieldID id = classField(env, cls, name, "J");
    if (id == nullptr) return false;
    *value = env->GetLongField(obj, id);
    return true;
}

bool objectFieldOf(JNIEnv* env, jobject obj, jclass cls, const char* name, const char* sig, jobject* value) {
    jfieldID id = classField(env, cls, name, sig);
    if (id == nullptr) return false;
    *value = env->GetObjectField(obj, id);
    return true;
}

// The object must really be an array, since the cast is unchecked.
jsize arrayLength(JNIEnv* env, jobject array) {
    return array != nullptr ? env->GetArrayLength(static_cast<jarray>(array)) : 0;
}

// Makes no null test of its own, and sets no pointer: a caller whose structure points at the bytes
// takes the cursor's position beforehand.
int copyArrayField(JNIEnv* env, jobject obj, jclass cls, const char* name, Cursor& out, CK_ULONG* len,
                   const CheckSite& site) {
    jobject raw = nullptr;
    if (!objectFieldOf(env, obj, cls, name, "[B", &raw)) return 0;
    LocalRef<jobject> array(env, raw);
    return encodeByteArray(env, array.get(), out, len, site);
}

int copyAreaField(JNIEnv* env, jobject obj, jclass cls, const char* name, NullArray ifNull, Cursor& out,
                  CK_BYTE_PTR* ptr, CK_ULONG* len, const CheckSite& site) {
    jobject raw = nullptr;
    if (!objectFieldOf(env, obj, cls, name, "[B", &raw)) return 0;
    LocalRef<jobject> array(env, raw);
    *ptr = nullptr;
    *len = 0;
    if (!array) {
        if (ifNull == NullArray::NullPointer) return 1;
        CheckText text(env);
        return raiseCheck(env, site, text.subject(site).put(": ").put(name).put(" is null"));
    }
    // Taken before the copy, which moves the cursor on; PBKDF2 places three areas in a row this
    // way.
    CK_BYTE* at = out.position();
    // *ptr is still null if this fails, so the structure never points at a partial copy.
    if (!encodeByteArray(env, array.get(), out, len, site)) return 0;
    *ptr = at;
    return 1;
}

int copyFixedField(JNIEnv* env, jobject obj, jclass cls, const char* name, CK_BYTE* dest, size_t n,
                   const CheckSite& site) {
    jobject raw = nullptr;
    if (!objectFieldOf(env, obj, cls, name, "[B", &raw)) return 0;
    LocalRef<jobject> array(env, raw);
    // The length must match exactly: a 12-byte iv for a 16-byte member raises "iv takes 16 bytes,
    // got 12".
    if (!array || arrayLength(env, array.get()) != static_cast<jsize>(n)) {
        CheckText text(env);
        text.subject(site).put(": ").put(name).put(" takes ").number(static_cast<long long>(n)).put(" bytes, got ");
        if (array) {
            text.number(arrayLength(env, array.get()));
        } else {
            text.put("null");
        }
        return raiseCheck(env, site, text);
    }
    // Bounded to the member, so the copy cannot run into the fields behind it. The count is
    // dropped, being n already.
    Cursor area(dest, n);
    CK_ULONG copied = 0;
    return encodeByteArray(env, array.get(), area, &copied, site);
}

// Reading attributes without naming their Java type: one through the typed
// reads, or a whole list with one module call for every fixed-size value. A
// type in no row is read as a byte[].
#include "kryvel.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/scratch.h"
#include "frame/strings.h"
#include "marshal/decoders.h"
#include "marshal/valtypes.h"
#include "object/attrread.h"

namespace {

// The list call: every entry at once, for the object peer's handle.
int getAttributes(JNIEnv* env, jobject session, jobject object, CK_ATTRIBUTE* templ, CK_ULONG count) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE handle = 0;
    if (!getParam2(env, session, &fl, nullptr, &handle)) return 0;
    CK_OBJECT_HANDLE objectHandle = getObjectHandle(env, object);
    if (objectHandle == 0) return 0;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetAttributeValue(handle, objectHandle, templ, count); });
    if (rv != CKR_OK) return raiseRv(env, rv);
    return 1;
}

// Room for the fixed-size value of one entry of a list read.
union FixedValue {
    CK_BBOOL boolean;
    CK_ULONG integer;
    char date[8];
};

// The one-attribute reads of getAttributeValue, each boxed as an object.
jobject readBoolObject(JNIEnv* env, const AttributeSource& from, jint type) {
    jboolean value = readBoolAttribute(env, from, type);
    if (env->ExceptionCheck()) return nullptr;
    return newobj(env, "java/lang/Boolean", "(Z)V", value);
}

jobject readIntObject(JNIEnv* env, const AttributeSource& from, jint type) {
    jint value = readIntAttribute(env, from, type);
    if (env->ExceptionCheck()) return nullptr;
    return newobj(env, "java/lang/Integer", "(I)V", value);
}

jobject readStringObject(JNIEnv* env, const AttributeSource& from, jint type) {
    return readStringAttribute(env, from, type);
}

jobject readByteArrayObject(JNIEnv* env, const AttributeSource& from, jint type) {
    return readByteArrayAttribute(env, from, type);
}

// What an element of a list read needs: the peers for the fetch of a
// variable-length value.
struct ListSource {
    jobject session;
    jobject object;
};

// Each turns entry (as the list call left it) into *element. The method
// ends when one returns false or leaves an exception pending.

// A fixed-size value, which the list call fetched itself.
template <jobject (*decode)(JNIEnv*, CK_ATTRIBUTE_TYPE, const CK_BYTE*, CK_ULONG)>
bool fixedElement(JNIEnv* env, const ListSource&, CK_ATTRIBUTE* entry, jobject* element) {
    *element = decode(env, entry->type, static_cast<const CK_BYTE*>(entry->pValue), entry->ulValueLen);
    return true;
}

bool stringElement(JNIEnv* env, const ListSource& from, CK_ATTRIBUTE* entry, jobject* element) {
    if (entry->ulValueLen == 0) return true;  // null, not the empty string
    if (entry->ulValueLen > static_cast<CK_ULONG>(INT32_MAX)) return raiseMessage(env, valueTooLongMessage) != 0;
    const CK_ULONG reserved = entry->ulValueLen;
    Scratch<CK_BYTE, 256> buffer(reserved);
    if (buffer.get() == nullptr) return raiseMessage(env, "getStringAttributeValues(): alloca() failed") != 0;
    entry->pValue = buffer.get();
    if (!get2Attribute(env, from.session, from.object, entry)) return true;
    // Never read past the buffer, whatever length the module reported.
    CK_ULONG got = entry->ulValueLen < reserved ? entry->ulValueLen : reserved;
    *element = makeString(env, buffer.get(), got, StringMode::Whole);
    return true;
}

// The value fetched straight into a new Java array; *array stays null when
// the fetch failed without raising.
bool fetchElementBytes(JNIEnv* env, const ListSource& from, CK_ATTRIBUTE* entry, LocalRef<jbyteArray>& array) {
    array.reset(newByteArrayOf(env, entry->ulValueLen));
    if (!array) return false;
    if (entry->ulValueLen == 0) return true;
    if (!fetchIntoArray(env, fromSession(from.session, from.object), entry, array.get())) {
        array.reset(nullptr);  // nothing the module wrote is kept
        return !env->ExceptionCheck();
    }
    return true;
}

bool byteArrayElement(JNIEnv* env, const ListSource& from, CK_ATTRIBUTE* entry, jobject* element) {
    LocalRef<jbyteArray> array(env, nullptr);
    if (!fetchElementBytes(env, from, entry, array)) return false;
    *element = array.release();
    return true;
}

bool bigIntegerElement(JNIEnv* env, const ListSource& from, CK_ATTRIBUTE* entry, jobject* element) {
    if (entry->ulValueLen == 0) return true;  // null, not zero
    LocalRef<jbyteArray> array(env, nullptr);
    if (!fetchElementBytes(env, from, entry, array)) return false;
    if (array) *element = newobj(env, "java/math/BigInteger", "(I[B)V", 1, array.get());
    return true;
}

bool mechanismListElement(JNIEnv* env, const ListSource& from, CK_ATTRIBUTE* entry, jobject* element) {
    *element = mechanismsAfterSizing(env, fromSession(from.session, from.object), entry);
    return true;
}

bool templateElement(JNIEnv* env, const ListSource& from, CK_ATTRIBUTE* entry, jobject* element) {
    *element = templateAfterSizing(env, fromSession(from.session, from.object), entry);
    return true;
}

// How each kind is read with a module call: alone (getAttributeValue); and
// in a list read, where the list call fetches `fixedLen` bytes of a
// fixed-size value (0: only the length) and `element` converts the entry.
// (A value of a nested template, fetched already, is decoded by its kind's
// row in marshal/values.cpp.) A type in no row is read as bytes.
struct KindRead {
    ValueKind kind;
    jobject (*read)(JNIEnv* env, const AttributeSource& from, jint type);
    CK_ULONG fixedLen;
    bool (*element)(JNIEnv* env, const ListSource& from, CK_ATTRIBUTE* entry, jobject* element);
};

constexpr KindRead kindReads[] = {
    {ValueKind::None, readByteArrayObject, 0, byteArrayElement},
    {ValueKind::Boolean, readBoolObject, 1, fixedElement<booleanFromBytes>},
    {ValueKind::Integer, readIntObject, sizeof(CK_ULONG), fixedElement<integerFromBytes>},
    {ValueKind::String, readStringObject, 0, stringElement},
    {ValueKind::ByteArray, readByteArrayObject, 0, byteArrayElement},
    {ValueKind::Date, readDateAttribute, 8, fixedElement<dateFromBytes>},
    {ValueKind::BigInteger, readBigIntegerAttribute, 0, bigIntegerElement},
    {ValueKind::MechanismList, readMechanismListAttribute, 0, mechanismListElement},
    {ValueKind::Template, readTemplateAttribute, 0, templateElement},
};

constexpr bool rowsInKindOrder() {
    for (size_t i = 0; i < std::size(kindReads); ++i) {
        if (static_cast<size_t>(kindReads[i].kind) != i) return false;
    }
    return std::size(kindReads) == valueKindCount;
}
static_assert(rowsInKindOrder(), "row i is value kind i");

// The row of the kind of type (row 0 for a type in no row).
const KindRead& readOf(JNIEnv* env, CK_ATTRIBUTE_TYPE type) {
    ValueKind kind = objvaltype(type);
    // An older copy of the Java classes has no PKCS11Template: its templates
    // are read as a type in no row is.
    if (kind == ValueKind::Template && knownClassIfPresent(env, jnames::pkcs11Template) == nullptr) {
        kind = ValueKind::None;
    }
    return kindReads[static_cast<size_t>(kind)];
}

jobject readAttributeObject(JNIEnv* env, const AttributeSource& from, jint type) {
    return readOf(env, toCkUlong(type)).read(env, from, type);
}

}  // namespace

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getAttributeValue(JNIEnv* env, jobject self, jint type) {
    return readAttributeObject(env, fromObject(self), type);
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValue(JNIEnv* env, jobject self, jobject object, jint type) {
    return readAttributeObject(env, fromSession(self, object), type);
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValues(JNIEnv* env, jobject self, jobject object,
                                                                   jintArray types, jint count) {
    if (types == nullptr) {
        raiseMessage(env, "can't access attribute types array");
        return nullptr;
    }
    // Only the first count types are read: a count outside the array is refused
    // before anything is reserved.
    if (count < 0 || count > env->GetArrayLength(types)) {
        raiseMessage(env, "getAttributeValues(): count outside the attribute types array");
        return nullptr;
    }
    const auto n = static_cast<size_t>(count);
    Scratch<CK_ATTRIBUTE, 32> templ(n);
    Scratch<FixedValue, 32> fixed(n);
    Scratch<jint, 32> typeValues(n);
    if (templ.get() == nullptr || fixed.get() == nullptr || typeValues.get() == nullptr) {
        raiseMessage(env, "alloca() failed");
        return nullptr;
    }
    env->GetIntArrayRegion(types, 0, count, typeValues.get());  // only the types that are read

    // The list call fetches every fixed-size value and the lengths of the others.
    for (size_t i = 0; i < n; i++) {
        CK_ATTRIBUTE& e = templ.get()[i];
        e.type = toCkUlong(typeValues.get()[i]);
        e.pValue = nullptr;
        e.ulValueLen = 0;
        const KindRead& row = readOf(env, e.type);
        if (row.fixedLen > 0) {
            e.pValue = &fixed.get()[i];
            e.ulValueLen = row.fixedLen;
        }
    }
    if (!getAttributes(env, self, object, templ.get(), n)) return nullptr;
    if (env->ExceptionCheck()) return nullptr;

    jclass objectClass = knownClass(env, "java/lang/Object");
    if (objectClass == nullptr) return nullptr;
    LocalRef<jobjectArray> result(env, env->NewObjectArray(count, objectClass, nullptr));
    if (!result) return nullptr;

    for (size_t i = 0; i < n; i++) {
        CK_ATTRIBUTE* entry = &templ.get()[i];
        jobject element = nullptr;
        if (!readOf(env, entry->type).element(env, ListSource{self, object}, entry, &element) || env->ExceptionCheck()) {
            if (element != nullptr) env->DeleteLocalRef(element);
            return nullptr;
        }
        if (element != nullptr) {
            env->SetObjectArrayElement(result.get(), static_cast<jsize>(i), element);
            env->DeleteLocalRef(element);
        }
    }
    return result.release();
}

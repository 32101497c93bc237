// Reading attributes without naming their Java type: one through the typed
// reads, or a whole list with one module call for every fixed-size value.
#include "kryvel.h"

#include <cstdint>

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/scratch.h"
#include "frame/strings.h"
#include "object/attrread.h"
#include "object/valtypes.h"

namespace {

CK_ATTRIBUTE_TYPE widen(jint type) {
    return static_cast<CK_ATTRIBUTE_TYPE>(static_cast<jlong>(type));
}

jobject boxBoolean(JNIEnv* env, jboolean value) {
    if (env->ExceptionCheck()) return nullptr;
    return newobj(env, "java/lang/Boolean", "(Z)V", value);
}

jobject boxInteger(JNIEnv* env, jint value) {
    if (env->ExceptionCheck()) return nullptr;
    return newobj(env, "java/lang/Integer", "(I)V", value);
}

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

}  // namespace

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getAttributeValue(JNIEnv* env, jobject self, jint type) {
    switch (objvaltype(widen(type))) {
    case kindBoolean:
        return boxBoolean(env, Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue(env, self, type));
    case kindInteger:
        return boxInteger(env, Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue(env, self, type));
    case kindString:
        return Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValue(env, self, type);
    case kindByteArray:
        return Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValue(env, self, type);
    case kindDate:
        return Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValue(env, self, type);
    case kindBigInteger:
        return Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValue(env, self, type);
    default:
        raiseRv(env, CKR_ATTRIBUTE_TYPE_INVALID);
        return nullptr;
    }
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValue(JNIEnv* env, jobject self, jobject object, jint type) {
    switch (objvaltype(widen(type))) {
    case kindBoolean:
        return boxBoolean(env,
                          Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValue(env, self, object, type));
    case kindInteger:
        return boxInteger(env,
                          Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValue(env, self, object, type));
    case kindString:
        return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValue(env, self, object, type);
    case kindByteArray:
        return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValue(env, self, object, type);
    case kindDate:
        return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValue(env, self, object, type);
    case kindBigInteger:
        return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBigIntegerAttributeValue(env, self, object, type);
    default:
        raiseRv(env, CKR_ATTRIBUTE_TYPE_INVALID);
        return nullptr;
    }
}

namespace {

// One element of a list read, by the kind of its type. Returns false when
// the method must end (an exception is pending).
bool listElement(JNIEnv* env, jobject session, jobject object, CK_ATTRIBUTE* entry, int kind, jobject* element) {
    *element = nullptr;
    switch (kind) {
    case kindBoolean:
        if (entry->ulValueLen != 1) return raiseRv(env, CKR_ATTRIBUTE_VALUE_INVALID) != 0;
        *element = newobj(env, "java/lang/Boolean", "(Z)V", static_cast<jboolean>(*static_cast<CK_BBOOL*>(entry->pValue)));
        break;
    case kindInteger:
        if (entry->ulValueLen != sizeof(CK_ULONG)) return raiseRv(env, CKR_ATTRIBUTE_VALUE_INVALID) != 0;
        *element = newobj(env, "java/lang/Integer", "(I)V",
                          static_cast<jint>(static_cast<uint32_t>(*static_cast<CK_ULONG*>(entry->pValue))));
        break;
    case kindDate:
        if (entry->ulValueLen == 0) return true;
        if (entry->ulValueLen != 8) return raiseRv(env, CKR_ATTRIBUTE_VALUE_INVALID) != 0;
        *element = dateFromChars(env, static_cast<CK_BYTE*>(entry->pValue));
        break;
    case kindString: {
        if (entry->ulValueLen == 0) return true;  // null, not the empty string
        if (entry->ulValueLen > static_cast<CK_ULONG>(INT32_MAX)) return raiseMessage(env, valueTooLongMessage) != 0;
        const CK_ULONG reserved = entry->ulValueLen;
        Scratch<CK_BYTE, 256> buffer(reserved);
        if (buffer.get() == nullptr) return raiseMessage(env, "getStringAttributeValues(): alloca() failed") != 0;
        entry->pValue = buffer.get();
        if (!get2Attribute(env, session, object, entry)) break;
        // Never read past the buffer, whatever length the module reported.
        CK_ULONG got = entry->ulValueLen < reserved ? entry->ulValueLen : reserved;
        *element = makeString(env, buffer.get(), got, StringMode::Whole);
        break;
    }
    case kindByteArray:
    case kindBigInteger: {
        if (kind == kindBigInteger && entry->ulValueLen == 0) return true;  // null, not zero
        if (entry->ulValueLen > static_cast<CK_ULONG>(INT32_MAX)) return raiseMessage(env, valueTooLongMessage) != 0;
        LocalRef<jbyteArray> array(env, env->NewByteArray(static_cast<jsize>(entry->ulValueLen)));
        if (!array) return raiseMessage(env, "NewByteArray() failed") != 0;
        if (entry->ulValueLen > 0) {
            ByteElements elems(env, array.get(), ArrayUse::Output);
            if (elems.get() == nullptr) return raiseMessage(env, "can't get byte[] elements") != 0;
            entry->pValue = elems.get();
            if (!get2Attribute(env, session, object, entry)) {
                elems.abandon();  // nothing the module wrote is kept
                break;
            }
        }
        if (kind == kindByteArray) {
            *element = array.release();
        } else {
            *element = newobj(env, "java/math/BigInteger", "(I[B)V", 1, array.get());
        }
        break;
    }
    default:
        break;
    }
    return !env->ExceptionCheck();
}

}  // namespace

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
    IntElements typeElems(env, types, ArrayUse::Input);
    if (typeElems.get() == nullptr) {
        raiseMessage(env, "can't access attribute types array");
        return nullptr;
    }
    const auto n = static_cast<size_t>(count);
    Scratch<CK_ATTRIBUTE, 32> templ(n);
    Scratch<FixedValue, 32> fixed(n);
    if (templ.get() == nullptr || fixed.get() == nullptr) {
        raiseMessage(env, "alloca() failed");
        return nullptr;
    }

    // The list call fetches every fixed-size value and the lengths of the others.
    for (size_t i = 0; i < n; i++) {
        CK_ATTRIBUTE& e = templ.get()[i];
        e.type = widen(typeElems.get()[i]);
        e.pValue = nullptr;
        e.ulValueLen = 0;
        switch (objvaltype(e.type)) {
        case kindBoolean:
            e.pValue = &fixed.get()[i].boolean;
            e.ulValueLen = 1;
            break;
        case kindInteger:
            e.pValue = &fixed.get()[i].integer;
            e.ulValueLen = sizeof(CK_ULONG);
            break;
        case kindDate:
            e.pValue = fixed.get()[i].date;
            e.ulValueLen = 8;
            break;
        default:
            break;
        }
    }
    if (!getAttributes(env, self, object, templ.get(), n)) return nullptr;
    if (env->ExceptionCheck()) return nullptr;

    LocalRef<jclass> objectClass(env, findClass(env, "java/lang/Object"));
    if (!objectClass) return nullptr;
    LocalRef<jobjectArray> result(env, env->NewObjectArray(count, objectClass.get(), nullptr));
    if (!result) return nullptr;

    for (size_t i = 0; i < n; i++) {
        CK_ATTRIBUTE* entry = &templ.get()[i];
        jobject element = nullptr;
        if (!listElement(env, self, object, entry, objvaltype(entry->type), &element)) {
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

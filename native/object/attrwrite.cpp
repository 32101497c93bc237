// Writing attributes of an object: one from a Java value of its kind (a type
// in no row by the value's Java class), a whole template, or a plain boolean
// or integer.
#include "kryvel.h"

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "marshal/block.h"
#include "marshal/sizes.h"
#include "marshal/valtypes.h"
#include "marshal/values.h"

namespace {

// One serialised C_SetAttributeValue for the object peer's object.
void setAttributes(JNIEnv* env, jobject self, CK_ATTRIBUTE* templ, CK_ULONG count) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE object = 0;
    if (!getParam(env, self, &fl, nullptr, &session, &object)) return;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_SetAttributeValue(session, object, templ, count); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

// A known type must be of the kind; a type in no row is written in the
// method's form.
bool writableAs(jint type, ValueKind kind) {
    const ValueKind known = objvaltype(toCkUlong(type));
    return known == kind || known == ValueKind::None;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setAttributeValue(JNIEnv* env, jobject self, jint type, jobject value) {
    // Sized first, whatever the type.
    EncodingBlock block(encodedSize(env, value));
    CK_ATTRIBUTE attr{toCkUlong(type), block.get(), block.size()};
    Cursor out(block.get(), block.size());
    if (!encodeAttribute(env, &attr, value, out, CKR_ATTRIBUTE_VALUE_INVALID)) return;
    setAttributes(env, self, &attr, 1);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setAttributeValues(JNIEnv* env, jobject self, jobject types,
                                                                  jobject values) {
    EncodingBlock block(templateSize(env, values));
    Cursor out(block.get(), block.size());
    CK_ATTRIBUTE* templ = nullptr;
    CK_ULONG count = 0;
    if (!encodeTemplate(env, types, values, out, &templ, &count)) return;
    setAttributes(env, self, templ, count);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setBoolAttributeValue(JNIEnv* env, jobject self, jint type,
                                                                     jboolean value) {
    if (!writableAs(type, ValueKind::Boolean)) {
        raiseKindCheck(env, toCkUlong(type), ValueKind::Boolean);
        return;
    }
    CK_BBOOL byte = value;
    CK_ATTRIBUTE attr{toCkUlong(type), &byte, sizeof byte};
    setAttributes(env, self, &attr, 1);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setIntAttributeValue(JNIEnv* env, jobject self, jint type, jint value) {
    if (!writableAs(type, ValueKind::Integer)) {
        raiseKindCheck(env, toCkUlong(type), ValueKind::Integer);
        return;
    }
    CK_ULONG number = toCkUlong(value);
    CK_ATTRIBUTE attr{toCkUlong(type), &number, sizeof number};
    setAttributes(env, self, &attr, 1);
}

// Reading the two array kinds: a mechanism list (CK_MECHANISM_TYPE array,
// an int[] in Java) and a nested template (CK_ATTRIBUTE array, a
// PKCS11Template in Java).
#include "object/attrread.h"

#include <climits>
#include <cstring>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/peers.h"
#include "frame/scratch.h"
#include "marshal/valtypes.h"

namespace {

// INT32_MAX itself passes. Because byte lengths are held to this limit, the element counts derived
// from them also fit the jsize casts further down.
bool fitsJava(CK_ULONG len) {
    return len <= static_cast<CK_ULONG>(INT32_MAX);
}

// A length that is not whole elements: the module gave bytes of another form.
jobject valueInvalid(JNIEnv* env, CK_ATTRIBUTE_TYPE type, CK_ULONG len) {
    raiseValueCheck(env, type, len, 0);
    return nullptr;
}

}  // namespace

// Expects t->ulValueLen to hold the length from an earlier size query, made either by
// readMechanismListAttribute or by the list call of getAttributeValues. On return t->pValue may
// still point into this function's scratch buffer, so callers must not read through it.
jobject mechanismsAfterSizing(JNIEnv* env, const AttributeSource& from, CK_ATTRIBUTE* t) {
    const CK_ULONG len = t->ulValueLen;
    if (len % sizeof(CK_MECHANISM_TYPE) != 0) return valueInvalid(env, t->type, len);
    if (!fitsJava(len)) {
        raiseMessage(env, valueTooLongMessage);
        return nullptr;
    }
    Scratch<CK_MECHANISM_TYPE, 32> types(len / sizeof(CK_MECHANISM_TYPE));
    if (types.get() == nullptr) {
        raiseMessage(env, "getAttributeValue(): no room for the mechanism list");
        return nullptr;
    }
    CK_ULONG got = 0;
    // An empty list needs no second fetch: got stays 0 and the conversion below runs on zero
    // bytes.
    if (len > 0) {
        t->pValue = types.get();
        if (!fetchAttribute(env, from, t)) return nullptr;
        got = t->ulValueLen < len ? t->ulValueLen : len;  // never read past the buffer
    }
    // The second fetch may report a shorter length that is not whole elements, so a trailing
    // partial one is dropped. With 8-byte elements, 20 reported bytes give 20 - 4 = 16, hence two
    // mechanisms.
    return mechanismsFromBytes(env, t->type, reinterpret_cast<const CK_BYTE*>(types.get()),
                               got - got % sizeof(CK_MECHANISM_TYPE));
}

// Also starts from a length already queried, and reuses t for each further fetch, so its pointer
// and length are set again every time.
jobject templateAfterSizing(JNIEnv* env, const AttributeSource& from, CK_ATTRIBUTE* t) {
    const CK_ULONG len = t->ulValueLen;
    if (len % sizeof(CK_ATTRIBUTE) != 0) return valueInvalid(env, t->type, len);
    if (!fitsJava(len)) {
        raiseMessage(env, valueTooLongMessage);
        return nullptr;
    }
    const CK_ULONG n = len / sizeof(CK_ATTRIBUTE);
    Scratch<CK_ATTRIBUTE, 16> entries(n);
    // Keeps the lengths of the second fetch, because the third one overwrites ulValueLen in the
    // entries while the value offsets still depend on the old ones.
    Scratch<CK_ULONG, 16> reserved(n);
    if (entries.get() == nullptr || reserved.get() == nullptr) {
        raiseMessage(env, "getAttributeValue(): no room for the nested template");
        return nullptr;
    }
    // The second fetch gives the nested types and lengths, the third their values.
    CK_ULONG total = 0;
    if (n > 0) {
        // Null value pointers make the module report types and lengths only; leftover stack or
        // heap content would be taken as addresses to write to.
        memset(entries.get(), 0, sizeof(CK_ATTRIBUTE) * n);
        t->pValue = entries.get();
        t->ulValueLen = len;
        if (!fetchAttribute(env, from, t)) return nullptr;
        for (CK_ULONG i = 0; i < n; ++i) {
            const CK_ULONG l = entries.get()[i].ulValueLen;
            // Testing l first keeps total + l from wrapping, since both terms are then at most
            // INT32_MAX.
            if (!fitsJava(l) || total + l > static_cast<CK_ULONG>(INT32_MAX)) {
                raiseMessage(env, valueTooLongMessage);
                return nullptr;
            }
            reserved.get()[i] = l;
            total += l;
        }
    }
    Scratch<CK_BYTE, 256> values(total);
    if (values.get() == nullptr) {
        raiseMessage(env, "getAttributeValue(): no room for the nested template");
        return nullptr;
    }
    if (total > 0) {
        CK_ULONG at = 0;
        // Values are packed end to end: lengths 1, 8 and 4 start at offsets 0, 1 and 9, with total
        // 13.
        for (CK_ULONG i = 0; i < n; ++i) {
            entries.get()[i].pValue = values.get() + at;
            entries.get()[i].ulValueLen = reserved.get()[i];
            at += reserved.get()[i];
        }
        t->pValue = entries.get();
        t->ulValueLen = len;
        if (!fetchAttribute(env, from, t)) return nullptr;
    }

    LocalRef<jintArray> types(env, env->NewIntArray(static_cast<jsize>(n)));
    if (!types) {
        raiseAllocationFailure(env, "NewIntArray() failed");
        return nullptr;
    }
    LocalRef<jclass> objectClass(env, findClass(env, "java/lang/Object"));
    if (!objectClass) return nullptr;
    LocalRef<jobjectArray> objects(env, env->NewObjectArray(static_cast<jsize>(n), objectClass.get(), nullptr));
    if (!objects) {
        raiseAllocationFailure(env, "NewObjectArray() failed");
        return nullptr;
    }
    CK_ULONG at = 0;
    for (CK_ULONG i = 0; i < n; ++i) {
        const CK_ATTRIBUTE& e = entries.get()[i];
        jint type = low32(e.type);
        env->SetIntArrayRegion(types.get(), static_cast<jsize>(i), 1, &type);
        // Only bytes that were both reserved and reported are decoded, yet the offset advances by
        // the reserved length, matching the layout given to the module.
        const CK_ULONG got = e.ulValueLen < reserved.get()[i] ? e.ulValueLen : reserved.get()[i];
        LocalRef<jobject> value(env, decodeValue(env, e.type, values.get() + at, got));
        at += reserved.get()[i];
        // A null value with no exception pending is legitimate and leaves a null element; only an
        // exception ends the read.
        if (env->ExceptionCheck()) return nullptr;
        env->SetObjectArrayElement(objects.get(), static_cast<jsize>(i), value.get());
    }
    return newobj(env, jnames::pkcs11Template, "([I[Ljava/lang/Object;)V", types.get(), objects.get());
}

// The null pointer and zero length make this first fetch a pure size query.
jobject readMechanismListAttribute(JNIEnv* env, const AttributeSource& from, jint type) {
    CK_ATTRIBUTE t{toCkUlong(type), nullptr, 0};
    if (!fetchAttribute(env, from, &t)) return nullptr;
    return mechanismsAfterSizing(env, from, &t);
}

jobject readTemplateAttribute(JNIEnv* env, const AttributeSource& from, jint type) {
    CK_ATTRIBUTE t{toCkUlong(type), nullptr, 0};
    if (!fetchAttribute(env, from, &t)) return nullptr;
    return templateAfterSizing(env, from, &t);
}

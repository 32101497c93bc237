// Key generation, wrapping, unwrapping and derivation functions of the fake.
// New keys are objects of the store holding their template's values.
#include "fake_internal.h"

namespace fake::impl {

namespace {

// Shared by generation, unwrapping and derivation. `key` must not be null; the callers check that.
// The template is checked before a handle is taken, so a refused one leaves `*key` and the counter
// alone and stores nothing.
CK_RV newKey(State& s, const CK_ATTRIBUTE* t, CK_ULONG n, CK_OBJECT_HANDLE_PTR key) {
    CK_RV rv = checkTemplate(t, n);
    if (rv != CKR_OK) return rv;
    *key = s.nextObject++;
    storeTemplate(s, *key, t, n);
    return CKR_OK;
}

}  // namespace

CK_RV C_GenerateKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_ATTRIBUTE_PTR t,
                    CK_ULONG n, CK_OBJECT_HANDLE_PTR key) {
    // The arguments are recorded before the scripted code is looked up, so a call that a test
    // makes fail still shows what it was given. The other functions here keep the same order.
    Frame f("C_GenerateKey");
    f.args({session, n});
    f.mech(mechanism);
    f.templ(t, n, true);
    f.call().outNull = key == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (mechanism == nullptr || key == nullptr) return CKR_ARGUMENTS_BAD;
    return f.done(newKey(f.st(), t, n, key));
}

CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                        CK_ATTRIBUTE_PTR publicTemplate, CK_ULONG publicCount,
                        CK_ATTRIBUTE_PTR privateTemplate, CK_ULONG privateCount,
                        CK_OBJECT_HANDLE_PTR publicKey, CK_OBJECT_HANDLE_PTR privateKey) {
    Frame f("C_GenerateKeyPair");
    f.args({session, publicCount, privateCount});
    f.mech(mechanism);
    f.templ(publicTemplate, publicCount, true);
    f.templ(privateTemplate, privateCount, true);
    // One flag covers both handles: it is set if either pointer is null and doesn't tell which.
    f.call().outNull = publicKey == nullptr || privateKey == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (mechanism == nullptr || publicKey == nullptr || privateKey == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    // Both templates are checked before either handle is written, so a bad private template
    // doesn't leave a lone public key in the store.
    if ((rv = checkTemplate(publicTemplate, publicCount)) != CKR_OK) return rv;
    if ((rv = checkTemplate(privateTemplate, privateCount)) != CKR_OK) return rv;
    State& s = f.st();
    // Both counters step by two, so pairs never share a handle.
    *publicKey = s.nextPublicKey;
    *privateKey = s.nextPrivateKey;
    // These counters are separate from `nextObject`, which `newKey` uses. Their starting values
    // must keep the ranges apart, because `storeTemplate` on a handle already in use would merge
    // the attributes into the existing object.
    s.nextPublicKey += 2;
    s.nextPrivateKey += 2;
    storeTemplate(s, *publicKey, publicTemplate, publicCount);
    storeTemplate(s, *privateKey, privateTemplate, privateCount);
    return f.done(CKR_OK);
}

CK_RV C_WrapKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE wrappingKey,
                CK_OBJECT_HANDLE key, CK_BYTE_PTR wrapped, CK_ULONG_PTR wrappedLen) {
    Frame f("C_WrapKey");
    // The two key handles are recorded but not looked up, so wrapping works with handles the store
    // doesn't hold.
    f.args({session, wrappingKey, key});
    f.mech(mechanism);
    f.out(wrapped, wrappedLen);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (mechanism == nullptr) return CKR_ARGUMENTS_BAD;
    return f.done(produce(f, wrapped, wrappedLen));
}

CK_RV C_UnwrapKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                  CK_OBJECT_HANDLE unwrappingKey, CK_BYTE_PTR wrapped, CK_ULONG wrappedLen,
                  CK_ATTRIBUTE_PTR t, CK_ULONG n, CK_OBJECT_HANDLE_PTR key) {
    Frame f("C_UnwrapKey");
    f.args({session, unwrappingKey, wrappedLen, n});
    f.mech(mechanism);
    f.in(wrapped, wrappedLen);
    f.templ(t, n, true);
    f.call().outNull = key == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (mechanism == nullptr || key == nullptr || (wrapped == nullptr && wrappedLen > 0)) {
        return CKR_ARGUMENTS_BAD;
    }
    // The wrapped bytes are only recorded. The new key holds what the template says and nothing
    // taken from `wrapped`, so a test that wants to read a key value back must put it in the
    // template or in the store.
    return f.done(newKey(f.st(), t, n, key));
}

CK_RV C_DeriveKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE baseKey,
                  CK_ATTRIBUTE_PTR t, CK_ULONG n, CK_OBJECT_HANDLE_PTR key) {
    Frame f("C_DeriveKey");
    f.args({session, baseKey, n});
    f.mech(mechanism);
    f.templ(t, n, true);
    f.call().outNull = key == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    // `key` is not tested yet, since a null handle pointer is valid for the mechanisms handled
    // next.
    if (mechanism == nullptr) return CKR_ARGUMENTS_BAD;
    // The key-material mechanisms return their keys in the parameter (scripted
    // through parameterWrites) and, by the standard, store no handle.
    if (mechanism->mechanism == CKM_SSL3_KEY_AND_MAC_DERIVE ||
        mechanism->mechanism == CKM_TLS_KEY_AND_MAC_DERIVE) {
        // This path also skips `checkTemplate` and takes no number from `nextObject`, so handles
        // given out later don't shift.
        return f.done(CKR_OK);
    }
    if (key == nullptr) return CKR_ARGUMENTS_BAD;
    // The base key has no influence on the result: deriving twice from one key with the same
    // template gives two objects with equal attributes and different handles.
    return f.done(newKey(f.st(), t, n, key));
}

}  // namespace fake::impl

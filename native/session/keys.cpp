// Generating, wrapping, unwrapping and deriving keys.
#include "kryvel.h"

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/lengths.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "marshal/block.h"
#include "marshal/copyback.h"
#include "marshal/mechanism.h"
#include "marshal/template.h"
#include "session/buffers.h"

// Generates one key from a mechanism and a template, and returns a new peer holding its handle. On
// every null return no key peer has been handed to Java.
extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateKey(JNIEnv* env, jobject self, jint mechanism,
                                                            jobject parameter, jintArray types, jobjectArray values) {
    // The mechanism and template are sized before getParam and filled after it. Keep that order in
    // the key methods: the blocks exist first, and encoding starts only once the session is known
    // to be usable.
    MechanismBlock mech(env, mechanism, parameter);
    EncodedTemplate templ(env, values);
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return nullptr;
    if (!encodeMechanism(env, mechanism, parameter, mech)) return nullptr;
    if (!templ.encode(env, types, values)) return nullptr;

    CK_OBJECT_HANDLE key = 0;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GenerateKey(session, mech.get(), templ.entries, templ.count, &key); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    // Runs only after a success and before the key's peer is made; it takes the Java parameter
    // together with the block that was passed to the module.
    if (!decodeMechanism(env, parameter, mech)) return nullptr;
    return newnativeobject(env, self, key);
}

// Generates two keys in one module call and returns them as a two-element array: index 0 is the
// public key, index 1 the private key. Each key has its own template, and the public one is
// encoded first, so its errors are reported first.
extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateKeyPair(JNIEnv* env, jobject self, jint mechanism,
                                                                jobject parameter, jintArray publicTypes,
                                                                jobjectArray publicValues, jintArray privateTypes,
                                                                jobjectArray privateValues) {
    MechanismBlock mech(env, mechanism, parameter);
    EncodedTemplate publicTemplate(env, publicValues);
    EncodedTemplate privateTemplate(env, privateValues);
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return nullptr;
    if (!encodeMechanism(env, mechanism, parameter, mech)) return nullptr;
    if (!publicTemplate.encode(env, publicTypes, publicValues)) return nullptr;
    if (!privateTemplate.encode(env, privateTypes, privateValues)) return nullptr;

    CK_OBJECT_HANDLE publicKey = 0, privateKey = 0;
    CK_RV rv = serialisedCall(env, fl, [&] {
        return fl->C_GenerateKeyPair(session, mech.get(), publicTemplate.entries, publicTemplate.count,
                                     privateTemplate.entries, privateTemplate.count, &publicKey, &privateKey);
    });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    // The array and its class are looked up only after the call has succeeded, so a failed
    // generation costs no such work.
    LocalRef<jclass> keyClass(env, findClass(env, "com/zemtra/pkcs11/PKCS11Object"));
    if (!keyClass) return nullptr;
    LocalRef<jobjectArray> pair(env, env->NewObjectArray(2, keyClass.get(), nullptr));
    if (!pair) return nullptr;
    const CK_OBJECT_HANDLE handles[2] = {publicKey, privateKey};  // the public key first
    for (jsize i = 0; i < 2; i++) {
        // The local reference is dropped at the end of each pass; the array keeps the peer
        // reachable after that.
        LocalRef<jobject> peer(env, newnativeobject(env, self, handles[i]));
        if (!peer) return nullptr;
        env->SetObjectArrayElement(pair.get(), i, peer.get());
    }
    // release gives up ownership, so the reference stays valid as the return value and is not
    // deleted when `pair` goes out of scope.
    return pair.release();
}

// Writes the wrapped form of `key` into `out` and returns its length. As in InOutFunc, a too-small
// output raises and the needed length is not returned.
extern "C" JNIEXPORT jint JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_wrapKey(JNIEnv* env, jobject self, jint mechanism, jobject parameter,
                                                        jobject wrappingKey, jobject key, jbyteArray out, jint outOff) {
    MechanismBlock mech(env, mechanism, parameter);
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return 0;
    if (!encodeMechanism(env, mechanism, parameter, mech)) return 0;
    // The key to be wrapped is looked up before the wrapping key, though the parameters come the
    // other way round. When both are unusable, this one decides the outcome.
    CK_OBJECT_HANDLE keyHandle = getObjectHandle(env, key);
    if (keyHandle == 0) return 0;
    CK_OBJECT_HANDLE wrappingHandle = getObjectHandle(env, wrappingKey);
    if (wrappingHandle == 0) return 0;

    CK_ULONG length = 0;
    BufferRange output(env, out, outOff, &length);
    if (!output) return 0;
    // Saved because C_WrapKey overwrites `length`. With a room of 64, a reported 40 is returned as
    // 40, while a reported 80 is refused.
    const CK_ULONG room = length;
    CK_RV rv = serialisedCall(env, fl, [&] {
        // Here too the wrapping key goes before the wrapped one, as C_WrapKey expects. Both are
        // plain CK_OBJECT_HANDLE values, so the compiler would not notice a swap.
        return fl->C_WrapKey(session, mech.get(), wrappingHandle, keyHandle, output.at(), &length);
    });
    output.finish(rv, length);
    if (rv != CKR_OK) return raiseRv(env, rv);
    return withinRoom(env, "wrapKey", length, room) ? low32(length) : 0;
}

namespace {

// The opening shared by unwrapKey and deriveKey: the session, the mechanism,
// the key the new one comes from and the new key's template, each checked
// and encoded in the order the calls have always taken.
struct KeyFromKey {
    // Both blocks are members, so they live as long as the KeyFromKey itself. The caller must keep
    // it in scope across the module call, which is given pointers from them.
    MechanismBlock mech;
    EncodedTemplate templ;
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE from = 0;

    // Only sizes the two blocks. Nothing is encoded and fl, session and from stay empty until open
    // succeeds, so open must come before any use of them.
    KeyFromKey(JNIEnv* env, jint mechanism, jobject parameter, jobjectArray values)
        : mech(env, mechanism, parameter), templ(env, values) {}

    // False after raising, or quietly for a null key (no call then).
    bool open(JNIEnv* env, jobject self, jint mechanism, jobject parameter, jobject key, jintArray types,
              jobjectArray values) {
        if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return false;
        if (!encodeMechanism(env, mechanism, parameter, mech)) return false;
        from = getObjectHandle(env, key);
        if (from == 0) return false;
        // The template comes last, so a null key ends the method before any attribute is encoded.
        return templ.encode(env, types, values);
    }
};

}  // namespace

// Creates a key from wrapped bytes and returns its peer. `from` is the unwrapping key here, and
// the template describes the key to be made.
extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_unwrapKey(JNIEnv* env, jobject self, jint mechanism, jobject parameter,
                                                          jobject unwrappingKey, jbyteArray wrapped, jint off, jint len,
                                                          jintArray types, jobjectArray values) {
    KeyFromKey k(env, mechanism, parameter, values);
    if (!k.open(env, self, mechanism, parameter, unwrappingKey, types, values)) return nullptr;

    // The array range is set up after open has succeeded, so session, mechanism, key and template
    // problems are all reported ahead of a bad range.
    BufferRange input(env, wrapped, off, len);
    if (!input) return nullptr;
    CK_OBJECT_HANDLE key = 0;
    CK_RV rv = serialisedCall(env, k.fl, [&] {
        return k.fl->C_UnwrapKey(k.session, k.mech.get(), k.from, input.at(), static_cast<CK_ULONG>(len),
                                 k.templ.entries, k.templ.count, &key);
    });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    return newnativeobject(env, self, key);
}

// Derives a key from baseKey. It differs from unwrapKey in having no input array, and in copying
// results back to the Java parameter before the peer is made.
extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_deriveKey(JNIEnv* env, jobject self, jint mechanism, jobject parameter,
                                                          jobject baseKey, jintArray types, jobjectArray values) {
    KeyFromKey k(env, mechanism, parameter, values);
    if (!k.open(env, self, mechanism, parameter, baseKey, types, values)) return nullptr;

    CK_OBJECT_HANDLE key = 0;
    CK_RV rv = serialisedCall(env, k.fl, [&] {
        return k.fl->C_DeriveKey(k.session, k.mech.get(), k.from, k.templ.entries, k.templ.count, &key);
    });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    // Takes `self` as well as the parameter, unlike decodeMechanism in generateKey. If it fails,
    // null is returned and no peer is made for `key`.
    if (!copyBackDerived(env, self, parameter, k.mech)) return nullptr;
    // A peer for every mechanism; handle 0 when the module stored none.
    return newnativeobject(env, self, key);
}

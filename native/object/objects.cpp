// Creating, copying, destroying, sizing and finding token objects. Templates
// are encoded before the peer is resolved, so a template fault is reported
// even on an unusable peer.
#include "kryvel.h"

#include <cstdint>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/jnilookup.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "marshal/template.h"

namespace {

// Common end of creating and copying. The peer may be a session or an object, as both kinds are
// passed in below. The return value is tested before the handle is used, since after a failure the
// handle is still the caller's 0 and must not become a Java object.
jobject newPeerOrRaise(JNIEnv* env, jobject peer, CK_RV rv, CK_OBJECT_HANDLE handle) {
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    return newnativeobject(env, peer, handle);
}

// Shared by the peer and the fast variants, which differ in how they obtain the handles. The
// search itself lives in the module, attached to the session, so nothing has to be kept here
// between init, find and final.
void findObjectsInitAt(JNIEnv* env, const SessionHandles& at, const EncodedTemplate& templ) {
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    // The entries are passed by pointer, so the encoded template must stay alive until this call
    // returns; the callers hold it in a local. By PKCS#11, a template with a count of 0 matches
    // all objects the session can see.
    raiseFailure(env, moduleCall(env, fl, [&] { return fl->C_FindObjectsInit(at.session, templ.entries, templ.count); }));
}

// True with *handle set when the search found one more object; false at its
// end (quietly) or after raising.
bool findOneAt(JNIEnv* env, const SessionHandles& at, CK_OBJECT_HANDLE* handle) {
    // Starts at 0 and is the sole sign of a hit: the handle alone says nothing when the search has
    // run out.
    CK_ULONG found = 0;
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    // The limit of 1 matches the room behind the pointer, a single handle. Raising it would let
    // the module write past the caller's variable.
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_FindObjects(at.session, handle, 1, &found); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return false;
    }
    return found != 0;  // 0: the search is exhausted
}

// Ends the search, whether or not it was read to its end. By PKCS#11 a session has one active
// search at a time, so a further init on it fails until this has been done.
void findObjectsFinalAt(JNIEnv* env, const SessionHandles& at) {
    CK_FUNCTION_LIST_PTR fl = at.functionList;
    raiseFailure(env, moduleCall(env, fl, [&] { return fl->C_FindObjectsFinal(at.session); }));
}

}  // namespace

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject(JNIEnv* env, jobject self, jobject types,
                                                            jobject values) {
    EncodedTemplate templ(env, values);
    if (!templ.encode(env, types, values)) return nullptr;
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    // No object handle is asked for, as the receiver is a session and the object does not exist
    // yet.
    if (!getParam(env, self, &fl, nullptr, &session, nullptr)) return nullptr;

    CK_OBJECT_HANDLE handle = 0;
    CK_RV rv = serialisedCall(env, fl, [&] {
        return fl->C_CreateObject(session, templ.entries, templ.count, &handle);
    });
    return newPeerOrRaise(env, self, rv, handle);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_destroyObject(JNIEnv* env, jobject self, jobject object) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    // The session is resolved before the object is looked at, so an unusable session ends the call
    // even when the object is null.
    if (!getParam2(env, self, &fl, nullptr, &session)) return;
    // 0 covers an object that yields no handle; PKCS#11 reserves that value as the invalid handle,
    // so it never names a real object.
    CK_OBJECT_HANDLE handle = getObjectHandle(env, object);
    if (handle == 0) return;  // no object: a quiet end
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_DestroyObject(session, handle); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInit(JNIEnv* env, jobject self, jobject types,
                                                               jobject values) {
    EncodedTemplate templ(env, values);
    if (!templ.encode(env, types, values)) return;
    SessionHandles at;
    // The template has been encoded by now, which is why the walk is told that it starts after
    // other work; findObject and findObjectsFinal have nothing before theirs and use the default.
    if (sessionOf(env, self, &at, WalkStart::AfterOtherWork)) findObjectsInitAt(env, at, templ);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInitWalk(JNIEnv* env, jobject self, jobject types,
                                                                   jobject values) {
    // Forwards to the plain native instead of repeating it, so a change there reaches the
    // fall-back too.
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInit(env, self, types, values);
}

// The peer is replaced by two handles from Java, but the template is still encoded first, so a
// fault in it is reported ahead of one in the handles, as in the plain method.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInitFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jobject types, jobject values) {
    EncodedTemplate templ(env, values);
    if (!templ.encode(env, types, values)) return;
    SessionHandles at;
    if (sessionFromJava(env, functionList, session, &at, WalkStart::AfterOtherWork)) findObjectsInitAt(env, at, templ);
}

// One step of a search: call after findObjectsInit, repeat until null, then call findObjectsFinal.
// With two matches, the first two calls give peers and the third gives null. A failure also gives
// null, but with an exception pending.
extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObject(JNIEnv* env, jobject self) {
    SessionHandles at;
    if (!sessionOf(env, self, &at)) return nullptr;
    CK_OBJECT_HANDLE handle = 0;
    if (!findOneAt(env, at, &handle)) return nullptr;
    return newnativeobject(env, self, handle);
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectWalk(JNIEnv* env, jobject self) {
    return Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObject(env, self);
}

// The peer found hangs off `sessionPeer`, the session the walk in Java started at.
extern "C" JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectFast(
    JNIEnv* env, jclass, jlong functionList, jlong session, jobject sessionPeer) {
    SessionHandles at;
    if (!sessionFromJava(env, functionList, session, &at)) return nullptr;
    CK_OBJECT_HANDLE handle = 0;
    if (!findOneAt(env, at, &handle)) return nullptr;
    // The session peer is used just as the constructor argument; the handles came separately. The
    // cast matters because J in the signature means 64 bits, while CK_OBJECT_HANDLE is an unsigned
    // long and has 32 on Windows.
    return newobj(env, jnames::nativeObject, "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;J)V", sessionPeer,
                  static_cast<jlong>(handle));
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinal(JNIEnv* env, jobject self) {
    SessionHandles at;
    if (sessionOf(env, self, &at)) findObjectsFinalAt(env, at);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinalWalk(JNIEnv* env, jobject self) {
    Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinal(env, self);
}

// Needs no peer at all, since ending a search creates no Java object.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinalFast(
    JNIEnv* env, jclass, jlong functionList, jlong session) {
    SessionHandles at;
    if (sessionFromJava(env, functionList, session, &at)) findObjectsFinalAt(env, at);
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_copy(JNIEnv* env, jobject self, jobject types, jobject values) {
    EncodedTemplate templ(env, values);
    if (!templ.encode(env, types, values)) return nullptr;
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE object = 0;
    // One lookup on the object peer yields the function list, the session and the source handle,
    // so the copy is made in the session the object belongs to.
    if (!getParam(env, self, &fl, nullptr, &session, &object)) return nullptr;

    CK_OBJECT_HANDLE handle = 0;
    CK_RV rv = serialisedCall(env, fl, [&] {
        // The template holds the attributes that are to differ in the copy; the others are taken
        // over from the source by the module.
        return fl->C_CopyObject(session, object, templ.entries, templ.count, &handle);
    });
    return newPeerOrRaise(env, self, rv, handle);  // in this object's session
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Session_copy(JNIEnv* env, jobject self, jobject object, jobject types,
                                                    jobject values) {
    // Encoded before the object is examined, so a bad template is reported even when the object is
    // missing and the call would otherwise end quietly.
    EncodedTemplate templ(env, values);
    if (!templ.encode(env, types, values)) return nullptr;
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    if (!getParam2(env, self, &fl, nullptr, &session)) return nullptr;
    CK_OBJECT_HANDLE source = getObjectHandle(env, object);
    if (source == 0) return nullptr;  // no object: a quiet end

    CK_OBJECT_HANDLE handle = 0;
    CK_RV rv = serialisedCall(env, fl, [&] {
        return fl->C_CopyObject(session, source, templ.entries, templ.count, &handle);
    });
    // The new peer hangs off this session, whichever session the source object was obtained from.
    return newPeerOrRaise(env, self, rv, handle);
}

// Unlike the session's destroyObject, this has no quiet end for a handle of 0: whatever getParam
// delivers goes to the module. The Java peer is not altered here, so after success it must not be
// used for further calls.
extern "C" JNIEXPORT void JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_destroy(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE object = 0;
    if (!getParam(env, self, &fl, nullptr, &session, &object)) return;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_DestroyObject(session, object); });
    if (rv != CKR_OK) raiseRv(env, rv);
}

// A failure returns 0 with an exception pending. Where CK_ULONG has 64 bits, a size beyond 32 bits
// loses its upper half: 0x100000010 comes back as 16.
extern "C" JNIEXPORT jint JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Object_size(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE object = 0;
    if (!getParam(env, self, &fl, nullptr, &session, &object)) return 0;
    CK_ULONG size = 0;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetObjectSize(session, object, &size); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return 0;
    }
    // Low 32 bits: CK_UNAVAILABLE_INFORMATION comes back as -1.
    return low32(size);
}

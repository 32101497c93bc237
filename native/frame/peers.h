// The peer chain: object -> session -> slot -> module, each identifier held
// whole in a Java long field.
#ifndef KRYVEL_FRAME_PEERS_H
#define KRYVEL_FRAME_PEERS_H

#include <jni.h>

#include "frame/cryptoki.h"

// Walk up from `peer` and collect what is asked for (null pointers: not
// wanted). The peer must be at the level of the lowest item asked for.
// Returns 1, or 0 after raising (or with the JVM's lookup error pending).
int getParam(JNIEnv* env, jobject peer, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
             CK_SESSION_HANDLE* session, CK_OBJECT_HANDLE* object);

// getParam without its opening check, for a walk that is the method's first
// work with the JVM (nothing can be pending yet).
int walkAtStart(JNIEnv* env, jobject peer, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
                CK_SESSION_HANDLE* session, CK_OBJECT_HANDLE* object);

// The same walk from a session peer; a null session raises "session is null".
int getParam2(JNIEnv* env, jobject sessionPeer, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
              CK_SESSION_HANDLE* session);

// The module and session handle of a session peer: getParam at the session level.
inline bool sessionOf(JNIEnv* env, jobject sessionPeer, CK_FUNCTION_LIST_PTR* functionList,
                      CK_SESSION_HANDLE* session) {
    return getParam(env, sessionPeer, functionList, nullptr, session, nullptr) != 0;
}

// sessionOf without getParam's opening check: for a walk that is the
// method's first work with the JVM, when nothing can be pending yet.
inline bool sessionAtStart(JNIEnv* env, jobject sessionPeer, CK_FUNCTION_LIST_PTR* functionList,
                           CK_SESSION_HANDLE* session) {
    return walkAtStart(env, sessionPeer, functionList, nullptr, session, nullptr) != 0;
}

// The object handle of a key or object argument; 0 for a null peer (or a
// missing field, with the JVM's error pending). 0 ends callers quietly.
CK_OBJECT_HANDLE getObjectHandle(JNIEnv* env, jobject objectPeer);

// A new object of the named class through the constructor of that JNI
// signature; null with the JVM's error pending when it cannot be made.
jobject newobj(JNIEnv* env, const char* className, const char* ctorSig, ...);

// A new object peer for `handle`, hanging off the session peer of `peer`
// (the peer itself when it is a session peer).
jobject newnativeobject(JNIEnv* env, jobject peer, CK_OBJECT_HANDLE handle);

#endif

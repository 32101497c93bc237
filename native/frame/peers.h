// The peer chain: object -> session -> slot -> module, each identifier held
// whole in a Java long field.
#ifndef KRYVEL_FRAME_PEERS_H
#define KRYVEL_FRAME_PEERS_H

#include <jni.h>

#include "frame/cryptoki.h"

// The one walk up the chain. What it collects is named by its out-parameters
// (null pointers: not wanted); the peer must be at the level of the lowest
// item asked for. How it begins is named by `start`: a walk that comes
// after other work with the JVM (a sizing pass) first checks for a pending
// exception and then ends at once; a walk that is the method's first work
// with the JVM skips that check, since nothing can be pending yet, and
// leaves the references it makes for the JVM to free on return (the walk
// is made once; walks that may be repeated delete theirs as they go).
// Returns 1, or 0 after raising (or with the JVM's lookup error pending).
enum class WalkStart { AfterOtherWork, FirstWork };

int getParam(JNIEnv* env, jobject peer, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
             CK_SESSION_HANDLE* session, CK_OBJECT_HANDLE* object,
             WalkStart start = WalkStart::AfterOtherWork);

// The same walk from a session argument: the session handle is required,
// and a null session peer raises "session is null" (null peers above it
// raise "obj is null", as in getParam).
int getParam2(JNIEnv* env, jobject sessionPeer, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
              CK_SESSION_HANDLE* session, WalkStart start = WalkStart::AfterOtherWork);

// A session as a method found it: the function list of its module and its
// handle.
struct SessionHandles {
    CK_FUNCTION_LIST_PTR functionList = nullptr;
    CK_SESSION_HANDLE session = 0;
    // Handed to a native of the fast path, whose Java declaration types its
    // array arguments (the JVM enforces them).
    bool typedArguments = false;
};

// The walk from a session peer to both (getParam's rules).
int sessionOf(JNIEnv* env, jobject sessionPeer, SessionHandles* out, WalkStart start = WalkStart::FirstWork);

// The same for the natives of the Java fast path, which are handed what the
// walk in Java read: the function list must not be 0 ("functionList is
// null", as the walk raises). `start` is what the walk would have been
// given: after other work a pending exception ends the method first.
int sessionFromJava(JNIEnv* env, jlong functionList, jlong session, SessionHandles* out,
                    WalkStart start = WalkStart::FirstWork);

// Resolves the peer classes' fields the walk reads, for the walks of peers
// of exactly those classes; called once at load, before any walk.
void resolvePeers(JNIEnv* env);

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

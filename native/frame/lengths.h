// Lengths a module reports for the room it was offered, checked before they
// become Java lengths. A module that answers CKR_OK with more than its room
// broke its contract: the bytes beyond the room were never written where the
// caller can see them, so the answer is refused rather than cut.
#ifndef KRYVEL_FRAME_LENGTHS_H
#define KRYVEL_FRAME_LENGTHS_H

#include <jni.h>

#include "frame/cryptoki.h"

// True when a length reported with CKR_OK fits the room; otherwise raises
// "<method>: the module reported N bytes for a room of M" and returns false.
bool withinRoom(JNIEnv* env, const char* method, CK_ULONG reported, CK_ULONG room);

// True when a length the module needs (CKR_BUFFER_TOO_SMALL) is a Java int;
// otherwise raises "<method>: the module asked for N bytes, more than a Java
// array holds" and returns false.
bool neededFitsJava(JNIEnv* env, const char* method, CK_ULONG needed);

#endif

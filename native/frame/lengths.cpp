/*
 * Checks byte counts from a module against an inclusive limit; a failed check formats its message
 * in a stack buffer, raises it and returns false.
 */
#include "frame/lengths.h"

#include <cstdint>
#include <cstdio>

#include "frame/exception.h"

bool withinRoom(JNIEnv* env, const char* method, CK_ULONG reported, CK_ULONG room) {
    if (reported <= room) return true;
    char text[160];
    snprintf(text, sizeof text, "%s: the module reported %lu bytes for a room of %lu", method, reported, room);
    raiseMessage(env, text);
    return false;
}

bool neededFitsJava(JNIEnv* env, const char* method, CK_ULONG needed) {
    // 2147483647 still passes; 2147483648 is refused, as a jint cannot hold it.
    if (needed <= static_cast<CK_ULONG>(INT32_MAX)) return true;
    char text[160];
    snprintf(text, sizeof text, "%s: the module asked for %lu bytes, more than a Java array holds", method, needed);
    raiseMessage(env, text);
    return false;
}

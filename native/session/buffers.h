// Java byte ranges handed to a module for one call: an array with an offset
// (and, for input, a length). A range costs its own bytes, never its
// array's: an input is copied in with GetByteArrayRegion and never written
// back; an output's room is filled from the array before the call and only
// the bytes the module's answer allows are copied out afterwards, so bytes
// outside the range that another thread writes during the call survive.
// Small ranges live on the stack, larger ones in a heap block that dies
// with the call.
#ifndef KRYVEL_SESSION_BUFFERS_H
#define KRYVEL_SESSION_BUFFERS_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "frame/guards.h"
#include "frame/peers.h"
#include "frame/scratch.h"

// How many bytes of an output room go back to the Java array after the
// module call: on CKR_OK the length the module reports (never more than the
// room); nothing on CKR_BUFFER_TOO_SMALL, whose length is the one the module
// needs; after any other answer the whole room, so that what the module
// wrote before failing reaches the array and every other byte keeps its value;
// nothing when the module left a Java exception pending.
CK_ULONG outputBytes(CK_RV rv, CK_ULONG reported, CK_ULONG room);

// What is known of a range's array before it is checked: nothing (a native
// whose Java declaration, in some copy of the class, may take any object),
// or that it is a byte[] or null (a native of the fast path, whose own
// declaration types it, which the JVM enforces on every call, also through
// reflection): then only null is left to refuse.
enum class ArrayKind { Unchecked, ByteArrayOrNull };

// The kind a session's arguments have (frame/peers.h).
inline ArrayKind arraysOf(const SessionHandles& at) {
    return at.typedArguments ? ArrayKind::ByteArrayOrNull : ArrayKind::Unchecked;
}

// One range of one call. The checks raise CKR_DATA_INVALID (null or
// non-byte[] array, negative offset or length), CKR_BUFFER_TOO_SMALL (the
// range ends past the array) or "getBuffer(): can't get elements" (no room
// for the copy); the guard is then false.
class BufferRange {
public:
    // An input range: (array, offset, length), copied in.
    BufferRange(JNIEnv* env, jobject array, jint offset, jint length, ArrayKind kind = ArrayKind::Unchecked);
    // An output range: (array, offset); *capacity receives array length - offset.
    BufferRange(JNIEnv* env, jobject array, jint offset, CK_ULONG* capacity, ArrayKind kind = ArrayKind::Unchecked);
    // An output range of exactly `length` bytes.
    BufferRange(JNIEnv* env, jobject array, jint offset, jint length, ArrayUse use,
                ArrayKind kind = ArrayKind::Unchecked);
    BufferRange(const BufferRange&) = delete;
    BufferRange& operator=(const BufferRange&) = delete;

    explicit operator bool() const { return ok_; }
    // The first byte of the range, for the module.
    CK_BYTE_PTR at() const { return room_.get(); }
    // After the module call of an output range: copy out what outputBytes allows.
    void finish(CK_RV rv, CK_ULONG reported);

private:
    // Checks the range and reserves its room; false after raising.
    bool check(jint length, bool tail, ArrayKind kind);
    JNIEnv* env_;
    jbyteArray array_;
    jint offset_;
    jsize size_ = 0;  // the bytes of the range (for an output, its room)
    RangeRoom room_;
    bool ok_ = false;
};

#endif

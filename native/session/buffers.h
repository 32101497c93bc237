// Java byte ranges handed to a module for one call: an array with an offset
// (and, for input, a length), checked and pinned by getBuffer, given back by
// releaseBuffer -- inputs without copy-back, outputs with it.
#ifndef KRYVEL_SESSION_BUFFERS_H
#define KRYVEL_SESSION_BUFFERS_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "frame/guards.h"

// Checks the range and pins the array: element 0, or null after raising
// CKR_DATA_INVALID (null or non-byte[] array, negative offset or length),
// CKR_BUFFER_TOO_SMALL (the range ends past the array) or
// "getBuffer(): can't get elements". When rest is given it receives the
// array length - (offset + length).
jbyte* getBuffer(JNIEnv* env, jobject array, jint offset, jint length, CK_ULONG* rest);

// Gives the elements back: with copy-back for an output, without for an input.
void releaseBuffer(JNIEnv* env, jobject array, jbyte* elements, ArrayUse use);

// One pinned range, released exactly once: by release() or at the latest
// when the guard dies, whatever happened in between.
class BufferRange {
public:
    // An input range: (array, offset, length).
    BufferRange(JNIEnv* env, jobject array, jint offset, jint length);
    // An output range: (array, offset); *capacity receives array length - offset.
    BufferRange(JNIEnv* env, jobject array, jint offset, CK_ULONG* capacity);
    // An output range of exactly `length` bytes.
    BufferRange(JNIEnv* env, jobject array, jint offset, jint length, ArrayUse use);
    ~BufferRange() { release(); }
    BufferRange(const BufferRange&) = delete;
    BufferRange& operator=(const BufferRange&) = delete;

    explicit operator bool() const { return elements_ != nullptr; }
    // Element `offset` of the pinned array.
    CK_BYTE_PTR at() const { return reinterpret_cast<CK_BYTE_PTR>(elements_ + offset_); }
    void release();

private:
    JNIEnv* env_;
    jobject array_;
    jint offset_;
    ArrayUse use_;
    jbyte* elements_;
};

#endif

/*
 * Checks a range of a Java byte[] and holds a native copy of it for one module call. The
 * constructors run check first: it either raises and leaves the guard false, or sets size_ and
 * reserves the room that GetByteArrayRegion then fills. For an output, finish comes after the
 * module call and writes back as many bytes as outputBytes allows for the module's answer.
 */
#include "session/buffers.h"

#include <algorithm>

#include "frame/checktext.h"
#include "frame/exception.h"
#include "frame/jnilookup.h"
#include "frame/monitor.h"

CK_ULONG outputBytes(CK_RV rv, CK_ULONG reported, CK_ULONG room) {
    if (rv == rvExceptionPending) return 0;  // no JNI call over the pending exception
    // With a room of 32, a reported 20 copies 20 bytes and a reported 40 is cut to 32, so the copy
    // never reads past the room.
    if (rv == CKR_OK) return std::min(reported, room);
    if (rv == CKR_BUFFER_TOO_SMALL) return 0;
    return room;
}

BufferRange::BufferRange(JNIEnv* env, jobject array, jint offset, jint length, ArrayKind kind)
    : env_(env), array_(static_cast<jbyteArray>(array)), offset_(offset) {
    if (check(length, false, kind)) env_->GetByteArrayRegion(array_, offset_, size_, reinterpret_cast<jbyte*>(room_.get()));
}

BufferRange::BufferRange(JNIEnv* env, jobject array, jint offset, CK_ULONG* capacity, ArrayKind kind)
    : env_(env), array_(static_cast<jbyteArray>(array)), offset_(offset) {
    if (!check(0, true, kind)) return;
    *capacity = static_cast<CK_ULONG>(size_);
    env_->GetByteArrayRegion(array_, offset_, size_, reinterpret_cast<jbyte*>(room_.get()));
}

BufferRange::BufferRange(JNIEnv* env, jobject array, jint offset, jint length, ArrayUse, ArrayKind kind)
    : BufferRange(env, array, offset, length, kind) {}

bool BufferRange::check(jint length, bool tail, ArrayKind kind) {
    if (array_ == nullptr || (kind == ArrayKind::Unchecked && !instanceof(env_, array_, "[B"))) {
        CheckText text(env_);
        raiseCheck(env_, CKR_DATA_INVALID, text.put("a byte range takes a byte[], got ").classOf(array_).c_str());
        return false;
    }
    // Signs are tested before the end is formed: offset -4 with length 4 would give an end of 0
    // and pass the next test.
    if (offset_ < 0 || length < 0) {
        CheckText text(env_);
        text.put("a byte range takes an offset and a length of 0 or more, got ").number(offset_);
        raiseCheck(env_, CKR_DATA_INVALID, text.put(" and ").number(length).c_str());
        return false;
    }
    const jsize size = env_->GetArrayLength(array_);
    // Formed in 64 bits: two Java ints cannot overflow it.
    const jlong end = static_cast<jlong>(offset_) + static_cast<jlong>(length);
    if (end > size) {
        CheckText text(env_);
        text.put("a byte range of offset ").number(offset_).put(" and length ").number(length);
        raiseCheck(env_, CKR_BUFFER_TOO_SMALL, text.put(" ends past an array of ").number(size).put(" bytes").c_str());
        return false;
    }
    // An array of 100 bytes with offset 40 gives an output room of 60; an offset of 100 is
    // accepted and gives a room of 0.
    size_ = tail ? size - offset_ : length;
    if (!room_.reserve(static_cast<size_t>(size_))) {
        raiseMessage(env_, "getBuffer(): can't get elements");
        return false;
    }
    ok_ = true;
    return true;
}

void BufferRange::finish(CK_RV rv, CK_ULONG reported) {
    if (!ok_) return;
    const CK_ULONG n = outputBytes(rv, reported, static_cast<CK_ULONG>(size_));
    if (n > 0) env_->SetByteArrayRegion(array_, offset_, static_cast<jsize>(n), reinterpret_cast<jbyte*>(room_.get()));
}

// The encoding block of one call, and the bounded cursor that every encoder
// writes through.
//
// The sizing pass reserves the block; the encoders never write past it. A
// Java value that grew between sizing and encoding (another thread replaced
// an array element) makes `take` fail, and the encoder raises instead of
// overrunning the block.
#ifndef KRYVEL_MARSHAL_BLOCK_H
#define KRYVEL_MARSHAL_BLOCK_H

#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include <jni.h>

#include "frame/cryptoki.h"
#include "frame/exception.h"
#include "frame/guards.h"

// Raised (message form) when a value no longer fits the block that was
// reserved for it: it grew between the sizing and the encoding pass.
constexpr const char* blockOverflowMessage = "value changed during encoding: no space left in the encoding block!";

// Test hook: told the extent of every block once its room is had, so a test
// module can check that what it is handed lies inside. Null otherwise.
inline void (*blockExtentHook)(const void* base, size_t size) = nullptr;

// Room for an encoding of `size` bytes, aligned to 16: on the stack while
// small, in a heap block that dies with the call beyond that. get() is null
// when the size is negative or the room could not be had, so the encoders'
// "no space" failures apply. The block starts zeroed and is wiped when it
// dies: templates carry key values, mechanisms passwords.
class EncodingBlock {
public:
    explicit EncodingBlock(long long size) {
        if (size < 0) return;
        size_ = static_cast<size_t>(size);
        if (size_ <= sizeof stack_) {
            data_ = reinterpret_cast<CK_BYTE*>(stack_);
            memset(data_, 0, size_);  // only what is used: most blocks are far smaller
        } else {
            try {
                heap_.resize((size_ + sizeof(Unit) - 1) / sizeof(Unit));
                data_ = reinterpret_cast<CK_BYTE*>(heap_.data());
            } catch (const std::bad_alloc&) {
                size_ = 0;
            } catch (const std::length_error&) {
                size_ = 0;
            }
        }
        if (blockExtentHook != nullptr && data_ != nullptr) blockExtentHook(data_, size_);
    }
    ~EncodingBlock() {
        if (data_ != nullptr) wipe(data_, size_);
    }
    EncodingBlock(const EncodingBlock&) = delete;
    EncodingBlock& operator=(const EncodingBlock&) = delete;

    CK_BYTE* get() const { return data_; }
    size_t size() const { return data_ != nullptr ? size_ : 0; }

private:
    struct alignas(16) Unit {
        unsigned char bytes[16];
    };
    Unit stack_[64];  // 1 KiB: every mechanism and most templates; cleared as far as used
    std::vector<Unit> heap_;
    CK_BYTE* data_ = nullptr;
    size_t size_ = 0;
};

// Hands out consecutive byte ranges of a block, never past its end.
class Cursor {
public:
    Cursor() = default;
    Cursor(CK_BYTE* block, size_t size) : base_(block), size_(block != nullptr ? size : 0) {}

    CK_BYTE* base() const { return base_; }
    size_t size() const { return size_; }
    size_t used() const { return used_; }
    size_t left() const { return size_ - used_; }
    CK_BYTE* position() const { return base_ != nullptr ? base_ + used_ : nullptr; }

    // The next n bytes, or null (nothing taken) when they do not fit.
    CK_BYTE* take(size_t n) {
        if (base_ == nullptr || n > left()) return nullptr;
        CK_BYTE* p = base_ + used_;
        used_ += n;
        return p;
    }
    // Copy n bytes into the next n bytes; null when they do not fit.
    CK_BYTE* put(const void* src, size_t n) {
        CK_BYTE* p = take(n);
        if (p != nullptr && n > 0) memcpy(p, src, n);
        return p;
    }
    // A cursor over the rest of this one that starts at the current
    // position; what the sub-cursor uses is not taken from this one.
    Cursor rest() const { return Cursor(position(), left()); }

private:
    CK_BYTE* base_ = nullptr;
    size_t size_ = 0;
    size_t used_ = 0;
};

// Raise the overflow message when a cursor could not give `p`; 1 otherwise.
inline int taken(JNIEnv* env, const void* p) {
    return p != nullptr ? 1 : raiseMessage(env, blockOverflowMessage);
}

// The next sizeof(T) bytes as a structure to fill, or null after raising
// the overflow message.
template <typename T>
T* takeStruct(JNIEnv* env, Cursor& out) {
    auto* s = reinterpret_cast<T*>(out.take(sizeof(T)));
    return taken(env, s) ? s : nullptr;
}

#endif

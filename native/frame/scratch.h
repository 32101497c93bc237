// Temporary room for a count that comes from outside (a module's answer, a
// Java array): on the stack while it is small, in a heap block that dies
// with the call beyond that, so a large count never exhausts the stack.
#ifndef KRYVEL_FRAME_SCRATCH_H
#define KRYVEL_FRAME_SCRATCH_H

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "frame/cryptoki.h"
#include "frame/guards.h"

template <typename T, size_t StackCount>
class Scratch {
    static_assert(std::is_trivially_copyable<T>::value, "Scratch holds plain PKCS#11 data");

public:
    // get() is null when the room could not be had (the count overflows a
    // size computation, or the heap refused it). The heap block comes zeroed
    // from calloc, so a huge count a module reported costs no memory until
    // it is used, and a refusal is an answer rather than the end of the
    // process, whichever allocator runs.
    explicit Scratch(size_t count) {
        if (count <= StackCount) {
            data_ = stack_;
            return;
        }
        heap_.reset(static_cast<T*>(calloc(count, sizeof(T))));  // calloc refuses overflowing products
        data_ = heap_.get();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    T* get() const { return data_; }

private:
    struct Free {
        void operator()(T* p) const { free(p); }
    };
    T stack_[StackCount > 0 ? StackCount : 1] = {};
    std::unique_ptr<T, Free> heap_;
    T* data_ = nullptr;
};

// Room for the bytes of one Java array range, copied in or out with the
// region calls: on the stack up to `stackBytes`, in a heap block that dies
// with it beyond that. Unlike Scratch it is not cleared first, since every
// byte is written before it is read. Room that may hold a secret (an
// attribute value) is wiped when it dies.
enum class RoomUse { Plain, Secret };

class RangeRoom {
public:
    static constexpr size_t stackBytes = 4096;
    explicit RangeRoom(RoomUse use = RoomUse::Plain) : secret_(use == RoomUse::Secret) {}
    ~RangeRoom() {
        if (secret_ && data_ != nullptr) wipe(data_, size_);
    }
    RangeRoom(const RangeRoom&) = delete;
    RangeRoom& operator=(const RangeRoom&) = delete;
    // Room for n bytes; false when the heap refused it.
    bool reserve(size_t n) {
        if (n <= stackBytes) {
            data_ = stack_;
        } else {
            heap_.reset(static_cast<CK_BYTE*>(malloc(n)));
            data_ = heap_.get();
        }
        size_ = data_ != nullptr ? n : 0;
        return data_ != nullptr;
    }
    CK_BYTE* get() const { return data_; }

private:
    struct Free {
        void operator()(CK_BYTE* p) const { free(p); }
    };
    CK_BYTE stack_[stackBytes];  // left unset: always filled from the array before use
    std::unique_ptr<CK_BYTE, Free> heap_;
    CK_BYTE* data_ = nullptr;
    size_t size_ = 0;
    bool secret_;
};

#endif

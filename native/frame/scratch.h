// Temporary room for a count that comes from outside (a module's answer, a
// Java array): on the stack while it is small, in a heap block that dies
// with the call beyond that, so a large count never exhausts the stack.
#ifndef KRYVEL_FRAME_SCRATCH_H
#define KRYVEL_FRAME_SCRATCH_H

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

template <typename T, size_t StackCount>
class Scratch {
public:
    // get() is null when the room could not be had (the count overflows a
    // size computation, or the heap refused it).
    explicit Scratch(size_t count) {
        if (count <= StackCount) {
            data_ = stack_;
            return;
        }
        try {
            heap_.resize(count);  // refuses counts whose byte size overflows
            data_ = heap_.data();
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    T* get() const { return data_; }

private:
    T stack_[StackCount > 0 ? StackCount : 1] = {};
    std::vector<T> heap_;
    T* data_ = nullptr;
};

#endif

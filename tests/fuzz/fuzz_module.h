// Control surface of the fuzz module (libfuzzmod.so): a PKCS#11 module whose
// every answer -- return code, count, length, string, record, attribute
// value -- is drawn from the current fuzz input, and which checks what it
// is handed: every byte a pointer and a length claim is read (inputs) or
// written (outputs), so an overrun reaches the address sanitizer, and
// templates and mechanisms must lie inside the encoding blocks the library
// reported through its block-extent hook.
#ifndef KRYVEL_TESTS_FUZZ_MODULE_H
#define KRYVEL_TESTS_FUZZ_MODULE_H

#include <cstddef>
#include <cstdint>

#include "frame/cryptoki.h"

namespace fuzzmod {

struct Extent {
    const unsigned char* base;
    size_t size;
};

struct Control {
    // The answers: bytes taken front to back; past the end every byte is 0,
    // which answers CKR_OK with a length of 0.
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    // False: every call answers CKR_OK, with outputs that fit (a module
    // that only checks what it is given).
    bool answersFromInput = true;

    // The encoding blocks of the current library call.
    static constexpr size_t maxExtents = 64;
    Extent extents[maxExtents] = {};
    size_t extentCount = 0;

    // The last output call: its return code, the room it was offered and
    // the length it reported (for the callers' length rules).
    CK_RV lastRv = CKR_OK;
    CK_ULONG lastRoom = 0;
    CK_ULONG lastReported = 0;
    bool lastWasOutput = false;

    void answer(const uint8_t* d, size_t n) {
        data = d;
        size = n;
        pos = 0;
    }
    void forgetBlocks() { extentCount = 0; }
    void addBlock(const void* base, size_t n) {
        if (extentCount < maxExtents) extents[extentCount++] = {static_cast<const unsigned char*>(base), n};
    }
};

}  // namespace fuzzmod

extern "C" fuzzmod::Control* fuzzmod_control();

#endif

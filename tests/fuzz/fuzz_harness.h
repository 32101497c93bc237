// What both fuzz targets share: the one JVM of the process (made in
// LLVMFuzzerInitialize), the fuzz module, the input as a stream of choices,
// and the invariants checked after every library call.
#ifndef KRYVEL_TESTS_FUZZ_HARNESS_H
#define KRYVEL_TESTS_FUZZ_HARNESS_H

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_module.h"

namespace fuzz {

// Makes the JVM (-Xcheck:jni), loads and initialises the fuzz module
// through the library, installs the block-extent hook, and adds the
// libFuzzer flags that a JVM in the process needs (its own signal
// handlers, no leak checks).
void setUp(int* argc, char*** argv);

JNIEnv* env();
fuzzmod::Control& module();
jobject modulePeer();   // NativePKCS11 of the fuzz module
jobject slotPeer();     // slot 1
jobject sessionPeer();  // session 0x100
jobject objectPeer();   // object 0x200 of that session

// The fuzz input read front to back, one stream shared with the module's
// answers (so a call's arguments and its answers interleave as they come);
// past its end every read is 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) { module().answer(data, size); }
    bool done() const { return module().pos >= module().size; }
    uint8_t byte() {
        fuzzmod::Control& c = module();
        return c.pos < c.size ? c.data[c.pos++] : 0;
    }
    bool flag() { return (byte() & 1) != 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    // An int that is often one of the interesting ones (0, 1, -1, the
    // limits) or small, sometimes anything.
    int32_t number();
    // An offset or length for a range of an array of `length` elements.
    int32_t rangeValue(int32_t length);
};

// Runs one library call inside its own local frame, then checks what it
// left: nothing, a PKCS11Exception, or the JVM's own lookup error (a
// LinkageError); anything else, or a JNI warning printed meanwhile, aborts
// the process so libFuzzer keeps the input.
template <typename F>
void call(const char* what, F&& f);

// The checks behind call(), for targets that inspect a result first.
void enter();
void leave(const char* what);

// Aborts with a message (an invariant broken).
[[noreturn]] void broken(const char* what, const std::string& detail);

// Java values.
jbyteArray byteArray(Input& in, int maxLength);
jstring string(Input& in, int maxLength);

template <typename F>
void call(const char* what, F&& f) {
    enter();
    f();
    leave(what);
}

}  // namespace fuzz

#endif

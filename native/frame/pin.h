// A PIN argument of a login or PIN call: copied into a buffer that is wiped
// when the argument dies.
#ifndef KRYVEL_FRAME_PIN_H
#define KRYVEL_FRAME_PIN_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "frame/guards.h"

class PinArgument {
public:
    static constexpr CK_ULONG capacity = 50;  // the longest PIN accepted

    // Copies a String, char[] or byte[] PIN; a null PIN stays a null pointer with
    // length 0 (the token's protected authentication path). Returns 1, or 0
    // after raising; the message never shows the PIN.
    int convert(JNIEnv* env, jobject pin);

    CK_UTF8CHAR_PTR bytes() const { return bytes_; }
    CK_ULONG length() const { return length_; }

private:
    SecretBuffer<capacity + 1> buffer_;  // the spare byte takes the NUL the JVM writes after a String's bytes
    CK_UTF8CHAR_PTR bytes_ = nullptr;
    CK_ULONG length_ = 0;
};

#endif

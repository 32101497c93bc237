// A PIN argument of a login or PIN call: copied into a buffer that is wiped
// when the argument dies.
#ifndef KRYVEL_FRAME_PIN_H
#define KRYVEL_FRAME_PIN_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "frame/guards.h"

// Copies a String, char[] or byte[] PIN into room of capacity + 1 bytes; a
// null PIN stays a null pointer with length 0 (the token's protected
// authentication path). Returns 1, or 0 after raising; the message never
// shows the PIN.
int convertPin(JNIEnv* env, jobject pin, CK_BYTE* room, CK_ULONG capacity, CK_UTF8CHAR_PTR* bytes,
               CK_ULONG* length);

template <CK_ULONG Capacity>
class BasicPinArgument {
public:
    static constexpr CK_ULONG capacity = Capacity;  // the longest PIN accepted

    int convert(JNIEnv* env, jobject pin) { return convertPin(env, pin, buffer_.get(), capacity, &bytes_, &length_); }

    CK_UTF8CHAR_PTR bytes() const { return bytes_; }
    CK_ULONG length() const { return length_; }

private:
    SecretBuffer<Capacity + 1> buffer_;  // the spare byte takes the NUL the JVM writes after a String's bytes
    CK_UTF8CHAR_PTR bytes_ = nullptr;
    CK_ULONG length_ = 0;
};

// The PINs of login(boolean, Object), initPIN, setPIN and initToken.
using PinArgument = BasicPinArgument<50>;
// The PIN of login(int, Object): tokens take longer PINs than 50 bytes
// (SoftHSM2 up to 255); 1 KiB bounds the room on the stack. Keep it equal to
// NativePKCS11Session.MAX_PIN_LENGTH.
using LongPinArgument = BasicPinArgument<1024>;

#endif

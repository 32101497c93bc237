/*
 * Copies a PIN into the argument's own buffer, setting pointer and length only after success.
 */
#include "frame/pin.h"

#include "frame/strings.h"

int PinArgument::convert(JNIEnv* env, jobject pin) {
    if (pin == nullptr) return 1;
    CK_ULONG length = capacity;
    if (!copyBytes(env, pin, buffer_.get(), &length)) return 0;
    bytes_ = buffer_.get();
    length_ = length;
    return 1;
}

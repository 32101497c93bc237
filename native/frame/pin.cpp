#include "frame/pin.h"

#include "frame/strings.h"

int convertPin(JNIEnv* env, jobject pin, CK_BYTE* room, CK_ULONG capacity, CK_UTF8CHAR_PTR* bytes,
               CK_ULONG* length) {
    if (pin == nullptr) return 1;
    CK_ULONG n = capacity;
    if (!copyBytes(env, pin, room, &n)) return 0;
    *bytes = room;
    *length = n;
    return 1;
}

// The two number conversions across the boundary: a CK_ULONG handed to a
// Java int, and a Java int that becomes a CK_ULONG (mechanism and attribute
// types, integer values, flags, user types, integer fields of parameters).
#ifndef KRYVEL_FRAME_CONVERT_H
#define KRYVEL_FRAME_CONVERT_H

#include <jni.h>

#include <cstdint>

#include "frame/cryptoki.h"

// The low 32 bits (CK_UNAVAILABLE_INFORMATION becomes -1).
inline jint low32(CK_ULONG v) {
    return static_cast<jint>(static_cast<uint32_t>(v));
}

// A Java int as the CK_ULONG it stands for, widened with its sign.
inline CK_ULONG toCkUlong(jint v) {
    return static_cast<CK_ULONG>(static_cast<int64_t>(v));
}

#endif

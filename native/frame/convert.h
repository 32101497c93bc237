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

// A Java int as the CK_ULONG it stands for: its 32 bits with the upper 32
// bits zero, so a value with the top bit set (the vendor-defined ranges)
// reaches the module as it is defined; -1 alone keeps all 64 bits set
// (CK_UNAVAILABLE_INFORMATION and the other "-1" values). No other value
// above 0xFFFFFFFF can be written as a Java int, and low32 gives back the
// same int.
inline CK_ULONG toCkUlong(jint v) {
    return v == -1 ? ~static_cast<CK_ULONG>(0) : static_cast<CK_ULONG>(static_cast<uint32_t>(v));
}

#endif

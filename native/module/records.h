// Conversions shared by the information records handed to Java.
#ifndef KRYVEL_MODULE_RECORDS_H
#define KRYVEL_MODULE_RECORDS_H

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "frame/convert.h"
#include "frame/cryptoki.h"
#include "frame/strings.h"

// A version as one int: major * 256 + minor.
inline jint packVersion(const CK_VERSION& v) {
    return static_cast<jint>(v.major) * 256 + v.minor;
}

// A blank-padded character field of a record, without its padding.
template <size_t N>
jstring trimmedField(JNIEnv* env, const CK_UTF8CHAR (&field)[N]) {
    return makeString(env, field, N, StringMode::Trimmed);
}

#endif

#include "frame/strings.h"

#include <cstdint>
#include <cstring>

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/scratch.h"

int copyStringBytes(JNIEnv* env, jstring s, CK_BYTE* dest, const CK_ULONG* capacity, CK_ULONG* length) {
    jsize n = env->GetStringUTFLength(s);
    if (capacity != nullptr && *capacity < static_cast<CK_ULONG>(n)) {
        return raiseMessage(env, "copyStringBytes(): buffer too small for string!");
    }
    UtfChars chars(env, s);
    if (chars.get() == nullptr) return raiseMessage(env, "GetStringUTFChars() failed");
    if (dest == nullptr) return raiseMessage(env, "copyStringBytes(): no space for encoded String!");
    memcpy(dest, chars.get(), static_cast<size_t>(n));
    if (length != nullptr) *length = static_cast<CK_ULONG>(n);
    return 1;
}

namespace {

constexpr const char* stringTooLongMessage = "copyStringBytes(): buffer too small for string!";

// The modified UTF-8 length of one UTF-16 unit: U+0000 takes two bytes, and
// each half of a surrogate pair three, as the JVM encodes them.
size_t utfLength(jchar c) {
    if (c != 0 && c < 0x80) return 1;
    if (c < 0x800) return 2;
    return 3;
}

CK_BYTE* putUtf(jchar c, CK_BYTE* out) {
    if (c != 0 && c < 0x80) {
        *out++ = static_cast<CK_BYTE>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<CK_BYTE>(0xC0 | (c >> 6));
        *out++ = static_cast<CK_BYTE>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<CK_BYTE>(0xE0 | (c >> 12));
        *out++ = static_cast<CK_BYTE>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<CK_BYTE>(0x80 | (c & 0x3F));
    }
    return out;
}

// A String's modified UTF-8 bytes written by the JVM straight into dest,
// which has a spare byte for the NUL the JVM may write after them: a PIN
// never passes through a copy of the JVM's that would be freed unwiped.
int copyStringRegion(JNIEnv* env, jstring s, CK_BYTE* dest, CK_ULONG* length) {
    const jsize n = env->GetStringUTFLength(s);
    if (static_cast<CK_ULONG>(n) > *length) return raiseMessage(env, stringTooLongMessage);
    env->GetStringUTFRegion(s, 0, env->GetStringLength(s), reinterpret_cast<char*>(dest));
    if (env->ExceptionCheck()) return 0;
    *length = static_cast<CK_ULONG>(n);
    return 1;
}

// A char[] encoded as a String of its characters would be, without making
// one; the characters pass through a small buffer that is wiped.
int copyCharArray(JNIEnv* env, jcharArray array, CK_BYTE* dest, CK_ULONG* length) {
    const jsize count = env->GetArrayLength(array);
    const CK_ULONG capacity = *length;
    if (static_cast<CK_ULONG>(count) > capacity) return raiseMessage(env, stringTooLongMessage);  // 1 byte a char at least
    constexpr jsize chunk = 16;
    SecretBuffer<chunk * sizeof(jchar)> chars;
    auto* c = reinterpret_cast<jchar*>(chars.get());
    CK_ULONG n = 0;
    for (jsize at = 0; at < count; at += chunk) {
        const jsize k = count - at < chunk ? count - at : chunk;
        env->GetCharArrayRegion(array, at, k, c);
        if (env->ExceptionCheck()) return 0;
        for (jsize i = 0; i < k; ++i) {
            if (n + utfLength(c[i]) > capacity) return raiseMessage(env, stringTooLongMessage);
            n = static_cast<CK_ULONG>(putUtf(c[i], dest + n) - dest);
        }
    }
    *length = n;
    return 1;
}

}  // namespace

int copyBytes(JNIEnv* env, jobject src, CK_BYTE* dest, CK_ULONG* length) {
    if (instanceof(env, src, "java/lang/String")) return copyStringRegion(env, static_cast<jstring>(src), dest, length);
    if (instanceof(env, src, "[C")) return copyCharArray(env, static_cast<jcharArray>(src), dest, length);
    if (instanceof(env, src, "[B")) {
        auto array = static_cast<jbyteArray>(src);
        jsize n = env->GetArrayLength(array);
        if (static_cast<CK_ULONG>(n) > *length) return raiseMessage(env, "copyBytes(): buffer too small!");
        // Copied straight into the caller's buffer: a PIN must not pass through a
        // copy of the JVM's that would be freed without being wiped.
        env->GetByteArrayRegion(array, 0, n, reinterpret_cast<jbyte*>(dest));
        if (env->ExceptionCheck()) return 0;
        *length = static_cast<CK_ULONG>(n);
        return 1;
    }
    return raiseMessage(env, "Object must be String or byte[]!");
}

namespace {

constexpr jchar replacement = 0xFFFD;

bool continuation(CK_BYTE b) { return (b & 0xC0) == 0x80; }

// One character of module text at bytes[i] (i < n) into out, which has room
// for two units; returns the bytes it took and sets *units. Modified UTF-8
// reads as the JVM reads it (U+0000 as C0 80, each surrogate of a pair in
// three bytes); a four-byte UTF-8 sequence becomes its surrogate pair; a byte
// that starts no well-formed sequence becomes U+FFFD on its own.
size_t decodeOne(const CK_BYTE* bytes, size_t i, size_t n, jchar* out, int* units) {
    const CK_BYTE b = bytes[i];
    *units = 1;
    if (b < 0x80) {
        out[0] = b;
        return 1;
    }
    if (b >= 0xC0 && b <= 0xDF && i + 1 < n && continuation(bytes[i + 1])) {
        const unsigned c = ((b & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu);
        if (c >= 0x80 || c == 0) {  // C0 80 is the modified form of U+0000
            out[0] = static_cast<jchar>(c);
            return 2;
        }
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && continuation(bytes[i + 1]) && continuation(bytes[i + 2])) {
        const unsigned c = ((b & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
        if (c >= 0x800) {  // surrogates included: modified UTF-8 writes them so
            out[0] = static_cast<jchar>(c);
            return 3;
        }
    } else if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && continuation(bytes[i + 1]) && continuation(bytes[i + 2]) &&
               continuation(bytes[i + 3])) {
        const unsigned c = ((b & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) | ((bytes[i + 2] & 0x3Fu) << 6) |
                           (bytes[i + 3] & 0x3Fu);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out[0] = static_cast<jchar>(0xD800 + ((c - 0x10000) >> 10));
            out[1] = static_cast<jchar>(0xDC00 + ((c - 0x10000) & 0x3FF));
            *units = 2;
            return 4;
        }
    }
    out[0] = replacement;
    return 1;
}

}  // namespace

jstring makeString(JNIEnv* env, const CK_BYTE* bytes, CK_ULONG count, StringMode mode) {
    if (mode == StringMode::Trimmed) {
        while (count > 0 && bytes[count - 1] == ' ') count--;
    }
    if (count > 0) {
        const void* nul = memchr(bytes, 0, count);
        if (nul != nullptr) count = static_cast<CK_ULONG>(static_cast<const CK_BYTE*>(nul) - bytes);
    }
    // Never more UTF-16 units than bytes. The fixed-width fields of the
    // information records fit on the stack; attribute values of any length
    // go to the heap.
    Scratch<jchar, 256> units(count);
    if (units.get() == nullptr || count > static_cast<CK_ULONG>(INT32_MAX)) {
        raiseMessage(env, "makeString(): no room for string");
        return nullptr;
    }
    size_t n = 0;
    for (size_t i = 0; i < count;) {
        int made = 0;
        i += decodeOne(bytes, i, count, units.get() + n, &made);
        n += static_cast<size_t>(made);
    }
    return env->NewString(units.get(), static_cast<jsize>(n));
}

#include "session/buffers.h"

#include "frame/exception.h"
#include "frame/jnilookup.h"

jbyte* getBuffer(JNIEnv* env, jobject array, jint offset, jint length, CK_ULONG* rest) {
    if (array == nullptr || !instanceof(env, array, "[B") || offset < 0 || length < 0) {
        raiseRv(env, CKR_DATA_INVALID);
        return nullptr;
    }
    auto bytes = static_cast<jbyteArray>(array);
    const jlong size = env->GetArrayLength(bytes);
    // Formed in 64 bits: two Java ints cannot overflow it.
    const jlong end = static_cast<jlong>(offset) + static_cast<jlong>(length);
    if (end > size) {
        raiseRv(env, CKR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    if (rest != nullptr) *rest = static_cast<CK_ULONG>(size - end);
    jbyte* elements = env->GetByteArrayElements(bytes, nullptr);
    if (elements == nullptr) raiseMessage(env, "getBuffer(): can't get elements");
    return elements;
}

void releaseBuffer(JNIEnv* env, jobject array, jbyte* elements, ArrayUse use) {
    if (elements == nullptr) return;
    env->ReleaseByteArrayElements(static_cast<jbyteArray>(array), elements, use == ArrayUse::Input ? JNI_ABORT : 0);
}

BufferRange::BufferRange(JNIEnv* env, jobject array, jint offset, jint length)
    : env_(env), array_(array), offset_(offset), use_(ArrayUse::Input),
      elements_(getBuffer(env, array, offset, length, nullptr)) {}

BufferRange::BufferRange(JNIEnv* env, jobject array, jint offset, CK_ULONG* capacity)
    : env_(env), array_(array), offset_(offset), use_(ArrayUse::Output),
      elements_(getBuffer(env, array, offset, 0, capacity)) {}

BufferRange::BufferRange(JNIEnv* env, jobject array, jint offset, jint length, ArrayUse use)
    : env_(env), array_(array), offset_(offset), use_(use),
      elements_(getBuffer(env, array, offset, length, nullptr)) {}

void BufferRange::release() {
    releaseBuffer(env_, array_, elements_, use_);
    elements_ = nullptr;
}

// A template encoded into a block of its own, sized when it is made (before
// the peer is resolved) and alive as long as the object: the module sees the
// entries only while the exported method runs.
#ifndef KRYVEL_MARSHAL_TEMPLATE_H
#define KRYVEL_MARSHAL_TEMPLATE_H

#include <jni.h>

#include "frame/cryptoki.h"
#include "marshal/block.h"
#include "marshal/sizes.h"
#include "marshal/values.h"

struct EncodedTemplate {
    EncodedTemplate(JNIEnv* env, jobject values) : block(templateSize(env, values)) {}
    EncodedTemplate(const EncodedTemplate&) = delete;
    EncodedTemplate& operator=(const EncodedTemplate&) = delete;

    // Lays the template into the block: 1, or 0 after raising.
    int encode(JNIEnv* env, jobject types, jobject values) {
        Cursor cursor(block.get(), block.size());
        return encodeTemplate(env, types, values, cursor, &entries, &count);
    }

    EncodingBlock block;
    CK_ATTRIBUTE* entries = nullptr;  // null with count 0 for an empty template
    CK_ULONG count = 0;
};

#endif

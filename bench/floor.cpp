// The floor under a call through the library: the bare JNI calls that its
// peer walk and its byte ranges need, made alone, with every class and ID
// resolved beforehand. Per level of the walk: the runtime class and its
// comparison with the peer class (fields are read on the runtime class),
// the identifier field, the reference up, and the references given back;
// per range: the class and length checks and the region copies.
//
// In the exact-class walk (Floor.exactWalk(true), the floor_exact_ rows) a
// level's class check is the peer class's flag field, after one instance
// test on a peer not reached through a field of its type, and the
// references made on the way are left for the return.
#include <jni.h>

namespace {

struct Level {
    jclass cls;
    jfieldID id;  // the level's long field
    jfieldID up;  // the field naming the next level (null at the top)
    jfieldID flag;  // the exact-class flag
};
bool exactWalk = false;
Level session, slot, module;
Level object;
jclass byteArray, intArray, objectArray, string;
jmethodID newObject;  // NativePKCS11Object(NativePKCS11Session, long)

void level(JNIEnv* env, Level& l, const char* cls, const char* id, const char* up, const char* upSig) {
    jclass local = env->FindClass(cls);
    l.cls = static_cast<jclass>(env->NewGlobalRef(local));
    l.id = env->GetFieldID(local, id, "J");
    l.up = up != nullptr ? env->GetFieldID(local, up, upSig) : nullptr;
    l.flag = env->GetFieldID(local, "exactClass", "Z");
    env->DeleteLocalRef(local);
}

// One level: class check, the long field, the move up; returns the next peer.
// `typed`: the peer was read from a field of the level's type.
jobject visit(JNIEnv* env, const Level& l, jobject peer, jlong* sink, bool typed = false) {
    if (exactWalk) {
        if (!typed) *sink += env->IsInstanceOf(peer, l.cls);
        *sink += env->GetBooleanField(peer, l.flag);
    } else {
        jclass cls = env->GetObjectClass(peer);
        *sink += env->IsSameObject(cls, l.cls);
        env->DeleteLocalRef(cls);
    }
    *sink += env->GetLongField(peer, l.id);
    return l.up != nullptr ? env->GetObjectField(peer, l.up) : nullptr;
}

// session -> slot -> module, giving back the references made on the way.
jlong walkSession(JNIEnv* env, jobject sessionPeer) {
    jlong sink = 0;
    jobject slotPeer = visit(env, session, sessionPeer, &sink);
    jobject modulePeer = visit(env, slot, slotPeer, &sink, true);
    if (!exactWalk) env->DeleteLocalRef(slotPeer);
    visit(env, module, modulePeer, &sink, true);
    if (!exactWalk) env->DeleteLocalRef(modulePeer);
    return sink;
}

jlong keyHandle(JNIEnv* env, jobject key) {
    jlong sink = 0;
    visit(env, object, key, &sink);
    return sink;
}

jsize checkRange(JNIEnv* env, jbyteArray a) {
    return env->IsInstanceOf(a, byteArray) == JNI_TRUE ? env->GetArrayLength(a) : 0;
}

// The template's part of findObjectsInit(types, values) with one String
// value: its sizing pass (which comes before its encoding, so that the block
// is reserved once), its checks and copies.
jlong templateWork(JNIEnv* env, jintArray types, jobjectArray values) {
    jlong sink = 0;
    if (env->IsInstanceOf(values, objectArray) == JNI_TRUE) {
        sink += env->GetArrayLength(values);
        jobject sized = env->GetObjectArrayElement(values, 0);
        if (env->IsInstanceOf(sized, string) == JNI_TRUE) sink += env->GetStringUTFLength(static_cast<jstring>(sized));
        env->DeleteLocalRef(sized);
    }
    sink += env->IsInstanceOf(types, intArray) + env->IsInstanceOf(values, objectArray);
    const jsize n = env->GetArrayLength(values) + env->GetArrayLength(types) - 1;
    jint type[1];
    env->GetIntArrayRegion(types, 0, 1, type);
    jobject v = env->GetObjectArrayElement(values, 0);
    char chars[64];
    if (env->IsInstanceOf(v, string) == JNI_TRUE && env->GetStringUTFLength(static_cast<jstring>(v)) < 63) {
        env->GetStringUTFRegion(static_cast<jstring>(v), 0, env->GetStringLength(static_cast<jstring>(v)), chars);
    }
    env->DeleteLocalRef(v);
    return sink + n + type[0];
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_bench_Floor_prepare(JNIEnv* env, jclass) {
    level(env, session, "com/zemtra/pkcs11/nat/NativePKCS11Session", "sessionID64", "slot",
          "Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;");
    level(env, slot, "com/zemtra/pkcs11/nat/NativePKCS11Slot", "slotID64", "pkcs11",
          "Lcom/zemtra/pkcs11/nat/NativePKCS11;");
    level(env, module, "com/zemtra/pkcs11/nat/NativePKCS11", "functionList", nullptr, nullptr);
    level(env, object, "com/zemtra/pkcs11/nat/NativePKCS11Object", "objectID64", nullptr, nullptr);
    auto global = [env](const char* name) {
        jclass local = env->FindClass(name);
        auto g = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        return g;
    };
    byteArray = global("[B");
    intArray = global("[I");
    objectArray = global("[Ljava/lang/Object;");
    string = global("java/lang/String");
    newObject = env->GetMethodID(object.cls, "<init>", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;J)V");
}

// Which walk the calls below make.
JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_bench_Floor_exactWalk(JNIEnv*, jclass, jboolean exact) {
    exactWalk = exact == JNI_TRUE;
}

// The transition alone, with generateRandom's arguments.
JNIEXPORT jlong JNICALL Java_com_zemtra_pkcs11_bench_Floor_empty(JNIEnv*, jclass, jobject, jbyteArray, jint, jint) {
    return 0;
}

// generateRandom(out, off, len): the walk and one output range of exactly len bytes.
JNIEXPORT jlong JNICALL Java_com_zemtra_pkcs11_bench_Floor_random(JNIEnv* env, jclass, jobject s, jbyteArray out,
                                                                 jint off, jint len) {
    jlong sink = walkSession(env, s);
    jbyte room[64];
    sink += checkRange(env, out);
    env->GetByteArrayRegion(out, off, len, room);
    env->SetByteArrayRegion(out, off, len, room);
    return sink;
}

// An init with no parameter (and a key, unless null) and a single-part call
// (in, 0, 64, out, 0) whose answer is `written` bytes: two walks, the key's
// handle, an input range, an output range over the room.
jlong initAndSinglePart(JNIEnv* env, jobject s, jobject key, jbyteArray in, jbyteArray out, jsize written) {
    jlong sink = walkSession(env, s);
    if (key != nullptr) sink += keyHandle(env, key);
    sink += walkSession(env, s);
    jbyte room[512];
    env->GetByteArrayRegion(in, 0, checkRange(env, in) < 64 ? 0 : 64, room);
    const jsize outLen = checkRange(env, out);
    env->GetByteArrayRegion(out, 0, outLen, room);
    env->SetByteArrayRegion(out, 0, outLen < written ? outLen : written, room);
    return sink;
}

// signInit(mechanism, null, key) + sign(in, 0, 64, out, 0) with a 256-byte signature
// (the null module answers RSA and EC alike).
JNIEXPORT jlong JNICALL Java_com_zemtra_pkcs11_bench_Floor_sign(JNIEnv* env, jclass, jobject s, jobject key,
                                                               jbyteArray in, jbyteArray out) {
    return initAndSinglePart(env, s, key, in, out, 256);
}

// digestInit(mechanism, null) + digest(in, 0, 64, out, 0) with a 32-byte digest.
JNIEXPORT jlong JNICALL Java_com_zemtra_pkcs11_bench_Floor_digest(JNIEnv* env, jclass, jobject s, jbyteArray in,
                                                                 jbyteArray out) {
    return initAndSinglePart(env, s, nullptr, in, out, 32);
}

// getByteArrayAttributeValue(key, CKA_LABEL) of 8 bytes: two fetches, each
// resolving the session and the object anew, and the new array.
JNIEXPORT jbyteArray JNICALL Java_com_zemtra_pkcs11_bench_Floor_getattr(JNIEnv* env, jclass, jobject s,
                                                                       jobject key) {
    jlong sink = walkSession(env, s) + keyHandle(env, key);
    sink += walkSession(env, s) + keyHandle(env, key);
    jbyteArray a = env->NewByteArray(8);
    const jbyte value[8] = {static_cast<jbyte>(sink)};
    env->SetByteArrayRegion(a, 0, 8, value);
    return a;
}

// findObjectsInit(types, values) with one String value, findObject, findObjectsFinal:
// three walks, the template's work, the new object peer.
JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_bench_Floor_find(JNIEnv* env, jclass, jobject s, jintArray types,
                                                                 jobjectArray values) {
    jlong sink = templateWork(env, types, values);
    sink += walkSession(env, s);
    sink += walkSession(env, s);
    sink += env->IsInstanceOf(s, object.cls);  // a new object hangs off the session of an object peer
    jobject found = env->NewObject(object.cls, newObject, s, sink);
    walkSession(env, s);
    return found;
}

// The fast path's floor: the walk is made in Java (Floor.java's callers read
// the fields), and each native call takes the function list and handles; what
// is left is the transition of each call, the ranges (their Java declarations
// make them byte[] or null: a null test and the length) and the copies, and
// the check for an exception the module left pending before a copy out.
jsize typedRange(JNIEnv* env, jbyteArray a) { return a != nullptr ? env->GetArrayLength(a) : 0; }

// generateRandom(out, off, len): one output range of exactly len bytes.
JNIEXPORT jlong JNICALL Java_com_zemtra_pkcs11_bench_Floor_fastRandom(JNIEnv* env, jclass, jlong fl, jlong s,
                                                                     jbyteArray out, jint off, jint len) {
    jbyte room[64];
    jlong sink = fl + s + typedRange(env, out);
    env->GetByteArrayRegion(out, off, len, room);
    if (!env->ExceptionCheck()) env->SetByteArrayRegion(out, off, len, room);
    return sink;
}

// An Init with no parameter (key 0: none): the transition alone.
JNIEXPORT jlong JNICALL Java_com_zemtra_pkcs11_bench_Floor_fastInit(JNIEnv*, jclass, jlong fl, jlong s, jlong key) {
    return fl + s + key;
}

// A single-part call (in, 0, 64, out, 0) whose answer is `written` bytes.
JNIEXPORT jlong JNICALL Java_com_zemtra_pkcs11_bench_Floor_fastInOut(JNIEnv* env, jclass, jlong fl, jlong s,
                                                                    jbyteArray in, jbyteArray out, jint written) {
    jbyte room[512];
    env->GetByteArrayRegion(in, 0, typedRange(env, in) < 64 ? 0 : 64, room);
    const jsize outLen = typedRange(env, out);
    env->GetByteArrayRegion(out, 0, outLen, room);
    if (!env->ExceptionCheck()) env->SetByteArrayRegion(out, 0, outLen < written ? outLen : written, room);
    return fl + s;
}

// getByteArrayAttributeValue(key, CKA_LABEL) of 8 bytes: the size query and the
// fetch (each followed by the pending-exception check) and the new array.
JNIEXPORT jbyteArray JNICALL Java_com_zemtra_pkcs11_bench_Floor_fastGetattr(JNIEnv* env, jclass, jlong fl, jlong s,
                                                                           jlong key) {
    if (env->ExceptionCheck()) return nullptr;
    jbyteArray a = env->NewByteArray(8);
    if (env->ExceptionCheck()) return nullptr;
    const jbyte value[8] = {static_cast<jbyte>(fl + s + key)};
    env->SetByteArrayRegion(a, 0, 8, value);
    return a;
}

// findObjectsInit's template work.
JNIEXPORT jlong JNICALL Java_com_zemtra_pkcs11_bench_Floor_fastFindInit(JNIEnv* env, jclass, jlong fl, jlong s,
                                                                       jintArray types, jobjectArray values) {
    return fl + s + templateWork(env, types, values);
}

// findObject: the pending-exception check and the new object peer, hanging off the session given.
JNIEXPORT jobject JNICALL Java_com_zemtra_pkcs11_bench_Floor_fastFindObject(JNIEnv* env, jclass, jlong fl, jlong s,
                                                                           jobject session) {
    if (env->ExceptionCheck()) return nullptr;  // after the module call
    return env->NewObject(object.cls, newObject, session, fl + s);
}

}  // extern "C"

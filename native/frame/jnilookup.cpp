#include "frame/jnilookup.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "frame/guards.h"

namespace {

// Both caches are open-addressing tables that only ever grow. A slot is
// claimed by one writer (Empty -> Filling), filled, and published (Ready)
// with release order; readers skip slots still being filled, so at worst a
// reader misses an entry in flight, looks it up by name itself and adds an
// equal one. A full table is not an error: lookups then go by name.
enum SlotState : int { Empty = 0, Filling = 1, Ready = 2 };

constexpr size_t maxName = 96;
constexpr size_t maxSig = 128;

uint64_t hashOf(const char* a, const char* b = "", int kind = 0) {
    uint64_t h = 1469598103934665603ull;
    for (const char* p = a; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    h = (h ^ 0xffu) * 1099511628211ull;
    for (const char* p = b; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return (h ^ static_cast<uint64_t>(kind)) * 1099511628211ull;
}

bool fits(const char* s, size_t room) {
    return strnlen(s, room) < room;
}

struct ClassSlot {
    std::atomic<int> state{Empty};
    uint64_t hash = 0;
    char name[maxName] = {};
    jclass cls = nullptr;
};

// The library names a fixed set of a few dozen classes.
constexpr size_t classSlots = 256;
ClassSlot classes[classSlots];

jclass cachedClass(uint64_t hash, const char* name) {
    for (size_t i = 0; i < classSlots; ++i) {
        ClassSlot& s = classes[(hash + i) % classSlots];
        int state = s.state.load(std::memory_order_acquire);
        if (state == Empty) return nullptr;
        if (state == Ready && s.hash == hash && strcmp(s.name, name) == 0) return s.cls;
    }
    return nullptr;
}

// Keeps a global reference to cls under name; returns the reference to use
// (the new one, or null when it could not be made or kept).
jclass keepClass(JNIEnv* env, uint64_t hash, const char* name, jclass local) {
    if (!fits(name, maxName)) return nullptr;
    for (size_t i = 0; i < classSlots; ++i) {
        ClassSlot& s = classes[(hash + i) % classSlots];
        int expected = Empty;
        if (!s.state.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel)) continue;
        s.cls = static_cast<jclass>(env->NewGlobalRef(local));
        if (s.cls == nullptr) {
            // The slot stays claimed and unused; an empty slot would end other probes early.
            return nullptr;
        }
        s.hash = hash;
        strcpy(s.name, name);
        s.state.store(Ready, std::memory_order_release);
        return s.cls;
    }
    return nullptr;
}

enum class Member : int { Field = 1, Method = 2, StaticMethod = 3 };

struct MemberSlot {
    std::atomic<int> state{Empty};
    uint64_t hash = 0;
    char name[maxName] = {};
    char sig[maxSig] = {};
    jclass cls = nullptr;  // global: the exact class the member was looked up in
    void* id = nullptr;
};

constexpr size_t memberSlots = 1024;
MemberSlot members[memberSlots];

void* cachedMember(JNIEnv* env, uint64_t hash, jclass cls, const char* name, const char* sig) {
    for (size_t i = 0; i < memberSlots; ++i) {
        MemberSlot& s = members[(hash + i) % memberSlots];
        int state = s.state.load(std::memory_order_acquire);
        if (state == Empty) return nullptr;
        if (state == Ready && s.hash == hash && strcmp(s.name, name) == 0 && strcmp(s.sig, sig) == 0 &&
            env->IsSameObject(s.cls, cls) == JNI_TRUE) {
            return s.id;
        }
    }
    return nullptr;
}

void keepMember(JNIEnv* env, uint64_t hash, jclass cls, const char* name, const char* sig, void* id) {
    if (!fits(name, maxName) || !fits(sig, maxSig)) return;
    for (size_t i = 0; i < memberSlots; ++i) {
        MemberSlot& s = members[(hash + i) % memberSlots];
        int expected = Empty;
        if (!s.state.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel)) continue;
        // The global reference keeps the class loaded, so the ID stays valid.
        s.cls = static_cast<jclass>(env->NewGlobalRef(cls));
        if (s.cls == nullptr) return;
        s.hash = hash;
        strcpy(s.name, name);
        strcpy(s.sig, sig);
        s.id = id;
        s.state.store(Ready, std::memory_order_release);
        return;
    }
}

void* lookupMember(JNIEnv* env, Member kind, jclass cls, const char* name, const char* sig) {
    if (cls == nullptr) return nullptr;
    const uint64_t hash = hashOf(name, sig, static_cast<int>(kind));
    if (void* id = cachedMember(env, hash, cls, name, sig)) return id;
    void* id = nullptr;
    switch (kind) {
    case Member::Field:
        id = env->GetFieldID(cls, name, sig);
        break;
    case Member::Method:
        id = env->GetMethodID(cls, name, sig);
        break;
    case Member::StaticMethod:
        id = env->GetStaticMethodID(cls, name, sig);
        break;
    }
    if (id != nullptr) keepMember(env, hash, cls, name, sig, id);
    return id;
}

}  // namespace

jclass knownClass(JNIEnv* env, const char* name) {
    const uint64_t hash = hashOf(name);
    if (jclass cls = cachedClass(hash, name)) return cls;
    LocalRef<jclass> local(env, env->FindClass(name));
    if (!local) return nullptr;
    // Null only when the JVM could not make the global reference (its error
    // is then pending): the library's fixed set of names always fits.
    return keepClass(env, hash, name, local.get());
}

jclass findClass(JNIEnv* env, const char* name) {
    jclass cls = knownClass(env, name);
    return cls != nullptr ? static_cast<jclass>(env->NewLocalRef(cls)) : nullptr;
}

jclass monitorClass(JNIEnv* env) {
    return knownClass(env, jnames::nativePKCS11);
}

jfieldID instanceField(JNIEnv* env, jobject obj, const char* name, const char* sig) {
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    if (!cls) return nullptr;
    return classField(env, cls.get(), name, sig);
}

jfieldID classField(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return static_cast<jfieldID>(lookupMember(env, Member::Field, cls, name, sig));
}

jmethodID methodOf(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return static_cast<jmethodID>(lookupMember(env, Member::Method, cls, name, sig));
}

jmethodID staticMethodOf(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return static_cast<jmethodID>(lookupMember(env, Member::StaticMethod, cls, name, sig));
}

bool instanceof(JNIEnv* env, jobject obj, const char* className) {
    if (obj == nullptr) return false;
    jclass cls = knownClass(env, className);
    if (cls == nullptr) return false;
    return env->IsInstanceOf(obj, cls) == JNI_TRUE;
}

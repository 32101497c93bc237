#include "frame/jnilookup.h"

#include <atomic>
#include <cstdint>

#include "frame/guards.h"

namespace {

// Both caches are open-addressing tables that only ever grow. A slot is
// claimed by one writer (Empty -> Filling), filled, and published (Ready)
// with release order; readers skip slots still being filled, so at worst a
// reader misses an entry in flight, looks it up by name itself and adds an
// equal one. A full table is not an error: lookups then go by name.
//
// Entries are keyed by the addresses of the name strings: the library's
// names are string constants, so one address always holds one name (the
// same name at two addresses just makes two equal entries).
enum SlotState : int { Empty = 0, Filling = 1, Ready = 2 };

size_t hashOf(const void* a, const void* b = nullptr, int kind = 0) {
    uint64_t h = reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull;
    h ^= (reinterpret_cast<uintptr_t>(b) + static_cast<uint64_t>(kind)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 29));
}

struct ClassSlot {
    std::atomic<int> state{Empty};
    const char* name = nullptr;
    jclass cls = nullptr;
};

// The library names a fixed set of classes, well under a hundred even
// counting one name at several addresses (a literal in several files).
constexpr size_t classSlots = 512;
ClassSlot classes[classSlots];

jclass cachedClass(size_t hash, const char* name) {
    for (size_t i = 0; i < classSlots; ++i) {
        ClassSlot& s = classes[(hash + i) % classSlots];
        int state = s.state.load(std::memory_order_acquire);
        if (state == Empty) return nullptr;
        if (state == Ready && s.name == name) return s.cls;
    }
    return nullptr;
}

// Keeps a global reference to the class under name; returns it (null when
// it could not be made or kept).
jclass keepClass(JNIEnv* env, size_t hash, const char* name, jclass local) {
    for (size_t i = 0; i < classSlots; ++i) {
        ClassSlot& s = classes[(hash + i) % classSlots];
        int expected = Empty;
        if (!s.state.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel)) continue;
        s.cls = static_cast<jclass>(env->NewGlobalRef(local));
        // Without a reference the slot stays claimed and unused; an empty
        // slot would end other probes early.
        if (s.cls == nullptr) return nullptr;
        s.name = name;
        s.state.store(Ready, std::memory_order_release);
        return s.cls;
    }
    return nullptr;
}

enum class Member : int { Field = 1, Method = 2, StaticMethod = 3, FieldOfNamedClass = 4, MethodOfNamedClass = 5 };

struct MemberSlot {
    std::atomic<int> state{Empty};
    Member kind = Member::Field;
    const char* owner = nullptr;  // FieldOfNamedClass: the class's name, which identifies it
    const char* name = nullptr;
    const char* sig = nullptr;
    jclass cls = nullptr;  // global: the exact class the member was looked up in
    void* id = nullptr;
};

constexpr size_t memberSlots = 1024;
MemberSlot members[memberSlots];

void* cachedMember(JNIEnv* env, size_t hash, Member kind, jclass cls, const char* name, const char* sig) {
    for (size_t i = 0; i < memberSlots; ++i) {
        MemberSlot& s = members[(hash + i) % memberSlots];
        int state = s.state.load(std::memory_order_acquire);
        if (state == Empty) return nullptr;
        if (state == Ready && s.name == name && s.sig == sig && s.kind == kind && s.owner == nullptr &&
            env->IsSameObject(s.cls, cls) == JNI_TRUE) {
            return s.id;
        }
    }
    return nullptr;
}

// A member of a class named by a constant: the name identifies the class.
void* cachedNamedMember(size_t hash, Member kind, const char* owner, const char* name, const char* sig) {
    for (size_t i = 0; i < memberSlots; ++i) {
        MemberSlot& s = members[(hash + i) % memberSlots];
        int state = s.state.load(std::memory_order_acquire);
        if (state == Empty) return nullptr;
        if (state == Ready && s.owner == owner && s.name == name && s.sig == sig && s.kind == kind) return s.id;
    }
    return nullptr;
}

void keepMember(JNIEnv* env, size_t hash, Member kind, jclass cls, const char* name, const char* sig, void* id,
                const char* owner = nullptr) {
    for (size_t i = 0; i < memberSlots; ++i) {
        MemberSlot& s = members[(hash + i) % memberSlots];
        int expected = Empty;
        if (!s.state.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel)) continue;
        // The global reference keeps the class loaded, so the ID stays valid.
        s.cls = static_cast<jclass>(env->NewGlobalRef(cls));
        if (s.cls == nullptr) return;
        s.kind = kind;
        s.owner = owner;
        s.name = name;
        s.sig = sig;
        s.id = id;
        s.state.store(Ready, std::memory_order_release);
        return;
    }
}

void* lookupMember(JNIEnv* env, Member kind, jclass cls, const char* name, const char* sig) {
    if (cls == nullptr) return nullptr;
    const size_t hash = hashOf(name, sig, static_cast<int>(kind));
    if (void* id = cachedMember(env, hash, kind, cls, name, sig)) return id;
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
    case Member::FieldOfNamedClass:
    case Member::MethodOfNamedClass:
        break;
    }
    if (id != nullptr) keepMember(env, hash, kind, cls, name, sig, id);
    return id;
}

}  // namespace

jclass knownClass(JNIEnv* env, const char* name) {
    const size_t hash = hashOf(name);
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

jmethodID namedClassMethod(JNIEnv* env, const char* className, const char* name, const char* sig) {
    const size_t hash = hashOf(className, name, static_cast<int>(Member::MethodOfNamedClass)) ^ hashOf(sig);
    if (void* id = cachedNamedMember(hash, Member::MethodOfNamedClass, className, name, sig)) {
        return static_cast<jmethodID>(id);
    }
    jclass cls = knownClass(env, className);
    if (cls == nullptr) return nullptr;
    jmethodID id = env->GetMethodID(cls, name, sig);
    if (id != nullptr) keepMember(env, hash, Member::MethodOfNamedClass, cls, name, sig, id, className);
    return id;
}

jmethodID staticMethodOf(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return static_cast<jmethodID>(lookupMember(env, Member::StaticMethod, cls, name, sig));
}

RuntimeClass::RuntimeClass(JNIEnv* env, jobject obj, const char* expected)
    : env_(env), expected_(expected), cls_(env->GetObjectClass(obj)) {
    if (cls_ == nullptr) return;
    jclass named = knownClass(env, expected);
    if (named != nullptr) {
        exact_ = env->IsSameObject(cls_, named) == JNI_TRUE;
    } else {
        env->ExceptionClear();  // not that class, whatever it is: its fields go by the runtime class
    }
}

RuntimeClass::~RuntimeClass() {
    if (cls_ != nullptr) env_->DeleteLocalRef(cls_);
}

jfieldID RuntimeClass::field(const char* name, const char* sig) {
    if (cls_ == nullptr) return nullptr;
    if (!exact_) return classField(env_, cls_, name, sig);
    const size_t hash = hashOf(expected_, name, static_cast<int>(Member::FieldOfNamedClass)) ^ hashOf(sig);
    if (void* id = cachedNamedMember(hash, Member::FieldOfNamedClass, expected_, name, sig)) {
        return static_cast<jfieldID>(id);
    }
    jfieldID id = env_->GetFieldID(cls_, name, sig);
    if (id != nullptr) keepMember(env_, hash, Member::FieldOfNamedClass, cls_, name, sig, id, expected_);
    return id;
}

const PeerFields::Ids* PeerFields::resolve(JNIEnv* env) {
    static_assert(Ready == 2, "PeerFields::get reads the state Ready as 2");
    if (state_.load(std::memory_order_acquire) == Ready) return &ids_;
    int expected = Empty;
    // Another thread filling it: this call goes the general way.
    if (!state_.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel)) return nullptr;
    Ids ids{knownClass(env, cls_), nullptr, nullptr};
    if (ids.cls != nullptr) ids.id = env->GetFieldID(ids.cls, id_, idSig_);
    if (ids.id != nullptr && up_ != nullptr) ids.up = env->GetFieldID(ids.cls, up_, upSig_);
    if (ids.id == nullptr || (up_ != nullptr && ids.up == nullptr)) {
        // Left for the general lookup, which raises the same error where the walk needs the member.
        env->ExceptionClear();
        state_.store(Empty, std::memory_order_release);
        return nullptr;
    }
    ids_ = ids;
    state_.store(Ready, std::memory_order_release);
    return &ids_;
}

const PeerFields::Ids* PeerFields::ifExact(JNIEnv* env, jobject obj) {
    const Ids* ids = get(env);
    if (ids == nullptr) return nullptr;
    LocalRef<jclass> cls(env, env->GetObjectClass(obj));
    return cls && env->IsSameObject(cls.get(), ids->cls) == JNI_TRUE ? ids : nullptr;
}

bool instanceof(JNIEnv* env, jobject obj, const char* className) {
    if (obj == nullptr) return false;
    jclass cls = knownClass(env, className);
    if (cls == nullptr) return false;
    return env->IsInstanceOf(obj, cls) == JNI_TRUE;
}

jclass knownClassIfPresent(JNIEnv* env, const char* name) {
    if (env->ExceptionCheck()) return nullptr;
    jclass cls = knownClass(env, name);
    if (cls == nullptr) env->ExceptionClear();  // the class is missing from this class path
    return cls;
}

bool instanceofIfPresent(JNIEnv* env, jobject obj, const char* className) {
    if (obj == nullptr) return false;
    jclass cls = knownClassIfPresent(env, className);
    return cls != nullptr && env->IsInstanceOf(obj, cls) == JNI_TRUE;
}

#include "frame/jnilookup.h"

#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "frame/guards.h"

namespace {

// KeptClass: one of the classes kept here, by its reference (which is never
// deleted, so its address names that class for the life of the process).
enum class Kind : unsigned char { Class, Field, Method, StaticMethod, KeptClass };

// One kept answer: a class under its name, or a member under its kind, name,
// signature and the exact class it was looked up in. An alias (`target`
// set) holds the same answer under the addresses of constant names.
struct Entry {
    Kind kind;
    uint64_t hash;
    std::string name;
    std::string sig;  // members only
    jclass cls;       // global: the class, or the class the member was looked up in
    void* id;         // members only
    const Entry* next = nullptr;
    const char* nameAt = nullptr;  // aliases only: the names' addresses and the entry by text
    const char* sigAt = nullptr;
    const Entry* target = nullptr;
    bool exactClass = false;  // a member's alias for one kept class reference, compared by address
};

// The one shared store of kept answers; the only place where threads meet.
// Entries are only ever added and never change once published: a reader
// walks a bucket from its head with acquire loads and takes no lock; a
// writer adds under the mutex after looking again, so each key is kept once,
// and publishes the entry with a release store. A deque never moves what it
// holds, so published entries stay where readers found them. Everything
// resolved at load is added before any call can read.
class Store {
public:
    template <typename Same>
    const Entry* find(uint64_t hash, Same same) const {
        for (const Entry* e = heads_[hash & (buckets - 1)].load(std::memory_order_acquire); e != nullptr; e = e->next) {
            if (e->hash == hash && same(*e)) return e;
        }
        return nullptr;
    }

    // The entry kept for the key: `entry` itself, or the one another thread
    // added first (the caller then gives back the reference it made).
    template <typename Same>
    const Entry* add(Entry entry, Same same) {
        std::lock_guard<std::mutex> writing(writers_);
        if (const Entry* e = find(entry.hash, same)) return e;
        std::atomic<const Entry*>& head = heads_[entry.hash & (buckets - 1)];
        entry.next = head.load(std::memory_order_relaxed);
        entries_.push_back(std::move(entry));
        head.store(&entries_.back(), std::memory_order_release);
        return &entries_.back();
    }

private:
    static constexpr size_t buckets = 1024;  // a power of two: the bucket is a mask of the hash, no division
    std::atomic<const Entry*> heads_[buckets] = {};
    std::mutex writers_;
    std::deque<Entry> entries_;
};

// Never destroyed: a thread may still call in while the process exits.
Store& store() {
    alignas(Store) static unsigned char storage[sizeof(Store)];
    static Store* const s = ::new (storage) Store();
    return *s;
}

// A hash of the text, eight bytes at a step: names are hashed on every
// lookup, so this stays a few multiplications for the longest of them.
uint64_t hashOf(const char* s, size_t n, uint64_t seed) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = (seed + n) * k;
    for (; n >= 8; n -= 8, s += 8) {
        uint64_t w;
        memcpy(&w, s, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    uint64_t w = 0;
    memcpy(&w, s, n);
    h = (h ^ w) * k;
    return h ^ (h >> 32);
}

bool textIs(const std::string& kept, const char* s, size_t n) {
    return kept.size() == n && memcmp(kept.data(), s, n) == 0;
}

// The library's own read-only data: a name there is a constant, whose text
// never changes, so its address alone tells which text it is. Lookups by
// such names (nearly all of them) are found again by address, through an
// alias kept beside the answer, with no hashing of the text; any other
// name (one made at run time) goes by its text each time.
class ConstantNames {
public:
    ConstantNames() {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* self) { return static_cast<ConstantNames*>(self)->take(info); },
            this);
    }
    bool holds(const char* p) const {
        const auto a = reinterpret_cast<uintptr_t>(p);
        for (int i = 0; i < count_; ++i) {
            if (a >= spans_[i].lo && a < spans_[i].hi) return true;
        }
        return false;
    }

private:
    static const char anchor[];
    // Keeps the read-only segments of the object that holds `anchor`; 1 ends the walk there.
    int take(const dl_phdr_info* info) {
        const auto at = reinterpret_cast<uintptr_t>(anchor);
        bool ours = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            const uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
            if (ph.p_type == PT_LOAD && at >= lo && at < lo + ph.p_memsz) ours = true;
        }
        if (!ours) return 0;
        for (int i = 0; i < info->dlpi_phnum && count_ < maxSpans; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) != 0) continue;
            const uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
            spans_[count_++] = {lo, lo + ph.p_memsz};
        }
        return 1;
    }
    static constexpr int maxSpans = 8;
    struct Span {
        uintptr_t lo, hi;
    } spans_[maxSpans] = {};
    int count_ = 0;
};
const char ConstantNames::anchor[] = "kryvel";

bool isConstant(const char* p) {
    static const ConstantNames names;
    return p == nullptr || names.holds(p);
}

uint64_t hashOfAddresses(Kind kind, const char* name, const char* sig, jclass cls = nullptr) {
    uint64_t h = (reinterpret_cast<uintptr_t>(name) + static_cast<uint64_t>(kind)) * 0x9E3779B97F4A7C15ull;
    h ^= reinterpret_cast<uintptr_t>(sig) * 0xC2B2AE3D27D4EB4Full;
    h ^= reinterpret_cast<uintptr_t>(cls) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
}

// Whether `cls` is one of the kept class references themselves.
bool isKeptClass(jclass cls) {
    auto same = [&](const Entry& e) { return e.kind == Kind::KeptClass && e.cls == cls; };
    return store().find(hashOfAddresses(Kind::KeptClass, nullptr, nullptr, cls), same) != nullptr;
}

bool sameClass(JNIEnv* env, jclass kept, jclass cls) {
    return kept == cls || env->IsSameObject(kept, cls) == JNI_TRUE;
}

// The alias of a kept answer under the addresses of constant names (the
// caller has looked for it): later lookups by the same constants find it
// without reading the names.
// A member's alias may also be for one kept class reference (`exact`),
// found with no class comparison through the JVM: the classes knownClass
// gives are those references.
template <typename Same>
void addAlias(const Entry* target, Kind kind, const char* name, const char* sig, jclass exact, Same same) {
    if (!isConstant(name) || !isConstant(sig)) return;
    Entry alias{kind, hashOfAddresses(kind, name, sig, exact), {}, {}, exact != nullptr ? exact : target->cls,
                target->id};
    alias.nameAt = name;
    alias.sigAt = sig;
    alias.target = target;
    alias.exactClass = exact != nullptr;
    store().add(std::move(alias), same);
}

// A member's key by text, and whether an entry is it. The class compares by
// its reference first: the classes knownClass gives are the kept references.
struct MemberKey {
    Kind kind;
    const char* name;
    size_t nameLen;
    const char* sig;
    size_t sigLen;
    uint64_t hash;

    MemberKey(Kind k, const char* n, const char* s)
        : kind(k), name(n), nameLen(strlen(n)), sig(s), sigLen(strlen(s)),
          hash(hashOf(n, nameLen, static_cast<uint64_t>(k)) ^ (hashOf(s, sigLen, 0) * 0xC2B2AE3D27D4EB4Full)) {}

    bool matches(JNIEnv* env, const Entry& e, jclass cls) const {
        return e.target == nullptr && e.kind == kind && textIs(e.name, name, nameLen) &&
               textIs(e.sig, sig, sigLen) && sameClass(env, e.cls, cls);
    }
};

void* memberByName(JNIEnv* env, Kind kind, jclass cls, const char* name, const char* sig) {
    switch (kind) {
    case Kind::Field: return env->GetFieldID(cls, name, sig);
    case Kind::Method: return env->GetMethodID(cls, name, sig);
    case Kind::StaticMethod: return env->GetStaticMethodID(cls, name, sig);
    case Kind::Class:
    case Kind::KeptClass: break;
    }
    return nullptr;
}

void* lookupMember(JNIEnv* env, Kind kind, jclass cls, const char* name, const char* sig) {
    if (cls == nullptr) return nullptr;
    auto sameExact = [&](const Entry& e) {
        return e.exactClass && e.nameAt == name && e.sigAt == sig && e.kind == kind && e.cls == cls;
    };
    if (const Entry* e = store().find(hashOfAddresses(kind, name, sig, cls), sameExact)) return e->id;
    auto sameAlias = [&](const Entry& e) {
        return e.target != nullptr && !e.exactClass && e.nameAt == name && e.sigAt == sig && e.kind == kind &&
               sameClass(env, e.cls, cls);
    };
    if (const Entry* e = store().find(hashOfAddresses(kind, name, sig), sameAlias)) return e->id;
    const MemberKey key(kind, name, sig);
    auto same = [&](const Entry& e) { return key.matches(env, e, cls); };
    const Entry* kept = store().find(key.hash, same);
    if (kept == nullptr) {
        void* id = memberByName(env, kind, cls, name, sig);
        if (id == nullptr) return nullptr;
        // The global reference keeps the class loaded, so the ID stays valid.
        auto global = static_cast<jclass>(env->NewGlobalRef(cls));
        if (global == nullptr) return id;  // good for this call; kept next time
        kept = store().add(Entry{kind, key.hash, name, sig, global, id}, same);
        if (kept->cls != global) env->DeleteGlobalRef(global);
    }
    addAlias(kept, kind, name, sig, nullptr, sameAlias);
    if (isKeptClass(cls)) addAlias(kept, kind, name, sig, cls, sameExact);
    return kept->id;
}

}  // namespace

jclass knownClass(JNIEnv* env, const char* name) {
    auto sameAlias = [&](const Entry& e) {
        return e.target != nullptr && e.nameAt == name && e.kind == Kind::Class;
    };
    const uint64_t at = hashOfAddresses(Kind::Class, name, nullptr);
    if (const Entry* e = store().find(at, sameAlias)) return e->cls;
    const size_t n = strlen(name);
    const uint64_t hash = hashOf(name, n, static_cast<uint64_t>(Kind::Class));
    auto same = [&](const Entry& e) { return e.target == nullptr && e.kind == Kind::Class && textIs(e.name, name, n); };
    const Entry* kept = store().find(hash, same);
    if (kept == nullptr) {
        LocalRef<jclass> local(env, env->FindClass(name));
        if (!local) return nullptr;
        auto global = static_cast<jclass>(env->NewGlobalRef(local.get()));
        if (global == nullptr) return nullptr;  // the JVM's error is pending
        kept = store().add(Entry{Kind::Class, hash, std::string(name, n), {}, global, nullptr}, same);
        if (kept->cls != global) {
            env->DeleteGlobalRef(global);
        } else {
            auto sameRef = [&](const Entry& e) { return e.kind == Kind::KeptClass && e.cls == global; };
            store().add(Entry{Kind::KeptClass, hashOfAddresses(Kind::KeptClass, nullptr, nullptr, global), {}, {},
                              global, nullptr},
                        sameRef);
        }
    }
    addAlias(kept, Kind::Class, name, nullptr, nullptr, sameAlias);
    return kept->cls;
}

jclass findClass(JNIEnv* env, const char* name) {
    jclass cls = knownClass(env, name);
    return cls != nullptr ? static_cast<jclass>(env->NewLocalRef(cls)) : nullptr;
}

jclass monitorClass(JNIEnv* env) {
    return knownClass(env, jnames::nativePKCS11);
}

jfieldID instanceField(JNIEnv* env, jobject obj, const char* name, const char* sig) {
    RuntimeClass cls(env, obj);
    return cls.field(name, sig);
}

jfieldID classField(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return static_cast<jfieldID>(lookupMember(env, Kind::Field, cls, name, sig));
}

jmethodID methodOf(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return static_cast<jmethodID>(lookupMember(env, Kind::Method, cls, name, sig));
}

jmethodID staticMethodOf(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    return static_cast<jmethodID>(lookupMember(env, Kind::StaticMethod, cls, name, sig));
}

bool instanceof(JNIEnv* env, jobject obj, const char* className) {
    if (obj == nullptr) return false;
    jclass cls = knownClass(env, className);
    if (cls == nullptr) return false;
    return env->IsInstanceOf(obj, cls) == JNI_TRUE;
}

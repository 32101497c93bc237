#include "frame/peers.h"

#include <cstdarg>
#include <initializer_list>

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"

namespace {

constexpr const char* slotSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;";
constexpr const char* moduleSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11;";
constexpr const char* sessionSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;";

// One level of the chain: its class, the fields the walk reads there (its
// identifier and the reference up; `up` null at the top), and their IDs in
// exactly that class, resolved at load (resolvePeers) and only read after.
// A peer of exactly that class has these read; any other runtime class (a
// subclass, also one that declares a field of a superclass's name), and a
// class that lacked one of the fields at load, has its fields looked up in
// its runtime class, which leaves the JVM's own error pending as a lookup
// by name does.
//
// Whether a peer is exactly of the class is told by the class's flag field,
// which its constructor sets from getClass(): one read of a boolean, where
// comparing runtime classes costs three calls into the JVM. The flag is
// read only on a peer known to be an instance of the class (an ID of the
// class is meaningless on any other object). An object made without the
// constructor has it false; a copy of the class without the field has no
// flag, and then the runtime classes are compared, as for every peer
// reached off the exact path.
struct PeerLevel {
    const char* cls;
    const char* idName;
    const char* upName;
    const char* upSig;
    jclass exact = nullptr;  // borrowed global reference, as knownClass gives
    jfieldID id = nullptr;
    jfieldID up = nullptr;
    jfieldID flag = nullptr;  // null: the class has no flag field

    // True when `peer` (non-null) is exactly of the level's class, as it was at load.
    bool isExact(JNIEnv* env, jobject peer) const {
        if (id == nullptr) return false;
        LocalRef<jclass> runtime(env, env->GetObjectClass(peer));
        return runtime && env->IsSameObject(runtime.get(), exact) == JNI_TRUE;
    }
    // The same for a peer known to be an instance of the class (reached
    // through a field of that type on an exact peer).
    bool isExactInstance(JNIEnv* env, jobject peer) const {
        if (flag == nullptr) return isExact(env, peer);
        return env->GetBooleanField(peer, flag) == JNI_TRUE;
    }
    // The same for a peer of any class (a starting peer, an argument): the
    // one instance test, then the flag.
    bool isExactAny(JNIEnv* env, jobject peer) const {
        if (flag == nullptr) return isExact(env, peer);
        return env->IsInstanceOf(peer, exact) == JNI_TRUE && env->GetBooleanField(peer, flag) == JNI_TRUE;
    }
};

// The flag field every peer class declares.
constexpr const char* exactFlagName = "exactClass";

PeerLevel objectLevel{jnames::nativeObject, "objectID64", "session", sessionSig};
PeerLevel sessionLevel{jnames::nativeSession, "sessionID64", "slot", slotSig};
PeerLevel slotLevel{jnames::nativeSlot, "slotID64", "pkcs11", moduleSig};
PeerLevel moduleLevel{jnames::nativePKCS11, "functionList", nullptr, nullptr};

// Where the walk is on the peer chain. At each level the walk tells once
// whether the peer is exactly of the level's class: if so it reads the IDs
// resolved for it; any other has its fields looked up in its runtime class.
// A peer reached through a field read with a resolved ID is of that
// field's type, so only its flag is read; any other peer (the start, or
// one reached off the exact path) is tested in full. The references made on
// the way up are deleted as the walk moves on, so walks in a loop do not
// pile them up, unless the walk is the method's one walk at its start:
// then they are left for the JVM to free when the method returns.
class WalkPosition {
public:
    WalkPosition(JNIEnv* env, jobject start, bool keepRefs) : env_(env), peer_(start), keep_(keepRefs) {}
    ~WalkPosition() { drop(); }
    WalkPosition(const WalkPosition&) = delete;
    WalkPosition& operator=(const WalkPosition&) = delete;

    jobject get() const { return peer_; }
    // At a non-null peer of `level`: read its identifier (into *out unless
    // null) and, below the top, move to the peer its reference names. False
    // when a field is missing (the JVM's error is then pending).
    bool visit(const PeerLevel& level, CK_ULONG* out) {
        const bool exact = typed_ ? level.isExactInstance(env_, peer_) : level.isExactAny(env_, peer_);
        if (exact) {
            store(env_->GetLongField(peer_, level.id), out);
            if (level.upName != nullptr) moveTo(env_->GetObjectField(peer_, level.up), true);
            return true;
        }
        RuntimeClass cls(env_, peer_);
        jfieldID id = cls.field(level.idName, "J");
        if (id == nullptr) return false;
        store(env_->GetLongField(peer_, id), out);
        if (level.upName == nullptr) return true;
        jfieldID up = cls.field(level.upName, level.upSig);
        if (up == nullptr) return false;
        jobject next = env_->GetObjectField(peer_, up);
        moveTo(next, false);
        return true;
    }

private:
    static void store(jlong v, CK_ULONG* out) {
        if (out != nullptr) *out = static_cast<CK_ULONG>(v);
    }
    void moveTo(jobject up, bool typed) {
        drop();
        peer_ = up;
        owned_ = true;
        typed_ = typed;
    }
    void drop() {
        if (owned_ && !keep_ && peer_ != nullptr) env_->DeleteLocalRef(peer_);
        owned_ = false;
    }
    JNIEnv* env_;
    jobject peer_;
    bool keep_;
    bool owned_ = false;
    bool typed_ = false;  // peer_ came from a resolved field of its level's type
};

// What one walk collects (null: not wanted) and whether it starts at a
// session argument (getParam2: the session level is always entered, and a
// null start raises "session is null").
struct WalkRequest {
    CK_FUNCTION_LIST_PTR* functionList;
    CK_SLOT_ID* slotID;
    CK_SESSION_HANDLE* session;
    CK_OBJECT_HANDLE* object;
    bool sessionArgument;
    WalkStart start;
};

// A level is entered when it or any level below it is wanted (the module
// level only for the function list); at each the null test comes first.
int walkPeers(JNIEnv* env, jobject start, const WalkRequest& want) {
    // A lookup error left by the sizing pass ends the call before the walk asks the JVM anything.
    if (want.start == WalkStart::AfterOtherWork && env->ExceptionCheck()) return 0;
    const bool objectWanted = want.object != nullptr;
    const bool sessionWanted = objectWanted || want.session != nullptr || want.sessionArgument;
    CK_ULONG functionList = 0;
    const struct {
        bool entered;
        const PeerLevel& level;
        CK_ULONG* out;
    } levels[] = {
        {objectWanted, objectLevel, want.object},
        {sessionWanted, sessionLevel, want.session},
        {sessionWanted || want.slotID != nullptr, slotLevel, want.slotID},
        {want.functionList != nullptr, moduleLevel, &functionList},
    };
    const char* nullPeer = want.sessionArgument ? "session is null" : "obj is null";
    WalkPosition peer(env, start, want.start == WalkStart::FirstWork);
    for (const auto& step : levels) {
        if (!step.entered) continue;
        if (peer.get() == nullptr) return raiseMessage(env, nullPeer);
        nullPeer = "obj is null";
        if (!peer.visit(step.level, step.out)) return 0;
    }
    if (want.functionList != nullptr) {
        *want.functionList = reinterpret_cast<CK_FUNCTION_LIST_PTR>(functionList);
        if (functionList == 0) return raiseMessage(env, "functionList is null");
    }
    return 1;
}

}  // namespace

int getParam(JNIEnv* env, jobject start, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
             CK_SESSION_HANDLE* session, CK_OBJECT_HANDLE* object, WalkStart walkStart) {
    return walkPeers(env, start, {functionList, slotID, session, object, false, walkStart});
}

int getParam2(JNIEnv* env, jobject sessionPeer, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
              CK_SESSION_HANDLE* session, WalkStart walkStart) {
    return walkPeers(env, sessionPeer, {functionList, slotID, session, nullptr, true, walkStart});
}

int sessionOf(JNIEnv* env, jobject sessionPeer, SessionHandles* out, WalkStart start) {
    return getParam(env, sessionPeer, &out->functionList, nullptr, &out->session, nullptr, start);
}

int sessionFromJava(JNIEnv* env, jlong functionList, jlong session, SessionHandles* out, WalkStart start) {
    if (start == WalkStart::AfterOtherWork && env->ExceptionCheck()) return 0;
    if (functionList == 0) return raiseMessage(env, "functionList is null");
    out->functionList = reinterpret_cast<CK_FUNCTION_LIST_PTR>(functionList);
    out->session = static_cast<CK_SESSION_HANDLE>(session);
    out->typedArguments = true;
    return 1;
}

void resolvePeers(JNIEnv* env) {
    for (PeerLevel* level : {&objectLevel, &sessionLevel, &slotLevel, &moduleLevel}) {
        jclass cls = knownClass(env, level->cls);
        jfieldID id = cls != nullptr ? classField(env, cls, level->idName, "J") : nullptr;
        jfieldID up = id != nullptr && level->upName != nullptr ? classField(env, cls, level->upName, level->upSig)
                                                                : nullptr;
        if (id == nullptr || (level->upName != nullptr && up == nullptr)) {
            env->ExceptionClear();  // such a peer goes the general way, which fails where the walk needs the field
            continue;
        }
        level->exact = cls;
        level->up = up;
        level->id = id;
        level->flag = ifPresent(env, [&] { return classField(env, cls, exactFlagName, "Z"); });
    }
}

CK_OBJECT_HANDLE getObjectHandle(JNIEnv* env, jobject objectPeer) {
    if (objectPeer == nullptr) return 0;
    if (objectLevel.isExactAny(env, objectPeer)) {
        return static_cast<CK_OBJECT_HANDLE>(env->GetLongField(objectPeer, objectLevel.id));
    }
    jfieldID id = instanceField(env, objectPeer, "objectID64", "J");
    return id != nullptr ? static_cast<CK_OBJECT_HANDLE>(env->GetLongField(objectPeer, id)) : 0;
}

jobject newobj(JNIEnv* env, const char* className, const char* ctorSig, ...) {
    jclass cls = knownClass(env, className);
    if (cls == nullptr) return nullptr;
    jmethodID ctor = methodOf(env, cls, "<init>", ctorSig);
    if (ctor == nullptr) return nullptr;
    va_list args;
    va_start(args, ctorSig);
    jobject obj = env->NewObjectV(cls, ctor, args);
    va_end(args);
    return obj;
}

jobject newnativeobject(JNIEnv* env, jobject peer, CK_OBJECT_HANDLE handle) {
    // An object peer gives its own session peer: new objects always hang off a session.
    LocalRef<jobject> ofObject(env, nullptr);
    bool isObject = instanceof(env, peer, jnames::nativeObject);
    if (isObject) {
        jclass cls = knownClass(env, jnames::nativeObject);
        if (cls == nullptr) return nullptr;
        jfieldID f = classField(env, cls, "session", sessionSig);
        if (f == nullptr) return nullptr;
        ofObject.reset(env->GetObjectField(peer, f));
    }
    jobject session = isObject ? ofObject.get() : peer;
    return newobj(env, jnames::nativeObject, "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;J)V", session,
                  static_cast<jlong>(handle));
}

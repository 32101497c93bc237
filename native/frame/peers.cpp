#include "frame/peers.h"

#include <cstdarg>
#include <optional>

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"

namespace {

// Where the walk is on the peer chain, with the runtime class of the peer
// there (its fields are found on that class, so subclasses keep working;
// `expected` is the peer class the level is declared with). The references
// it makes on the way up are deleted as it moves on, so walks in a loop do
// not pile them up.
class WalkPosition {
public:
    WalkPosition(JNIEnv* env, jobject start, const char* expected) : env_(env), peer_(start), expected_(expected) {}
    ~WalkPosition() { drop(); }
    WalkPosition(const WalkPosition&) = delete;
    WalkPosition& operator=(const WalkPosition&) = delete;

    jobject get() const { return peer_; }
    // Read a long field of the peer; false when it is missing.
    bool readLong(const char* name, CK_ULONG* out) {
        jfieldID f = field(name, "J");
        if (f == nullptr) return false;
        jlong v = env_->GetLongField(peer_, f);
        if (out != nullptr) *out = static_cast<CK_ULONG>(v);
        return true;
    }
    // Move to the peer the field `name` refers to (declared as class `next`);
    // false when it is missing.
    bool moveUp(const char* name, const char* sig, const char* next) {
        jfieldID f = field(name, sig);
        if (f == nullptr) return false;
        jobject up = env_->GetObjectField(peer_, f);
        drop();
        peer_ = up;
        expected_ = next;
        owned_ = true;
        return true;
    }

private:
    jfieldID field(const char* name, const char* sig) {
        if (!cls_) cls_.emplace(env_, peer_, expected_);
        return cls_->field(name, sig);
    }
    void drop() {
        cls_.reset();
        if (owned_ && peer_ != nullptr) env_->DeleteLocalRef(peer_);
        owned_ = false;
    }
    JNIEnv* env_;
    jobject peer_;
    const char* expected_;
    std::optional<RuntimeClass> cls_;
    bool owned_ = false;
};

constexpr const char* slotSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;";
constexpr const char* moduleSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11;";
constexpr const char* sessionSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;";

// The slot and module levels, shared by both walks.
int walkFromSlot(JNIEnv* env, WalkPosition& peer, bool slotLevel, CK_FUNCTION_LIST_PTR* functionList,
                 CK_SLOT_ID* slotID) {
    if (slotLevel) {
        if (peer.get() == nullptr) return raiseMessage(env, "obj is null");
        if (!peer.readLong("slotID64", slotID)) return 0;
        if (!peer.moveUp("pkcs11", moduleSig, jnames::nativePKCS11)) return 0;
    }
    if (functionList != nullptr) {
        if (peer.get() == nullptr) return raiseMessage(env, "obj is null");
        CK_ULONG handle = 0;
        if (!peer.readLong("functionList", &handle)) return 0;
        *functionList = reinterpret_cast<CK_FUNCTION_LIST_PTR>(handle);
        if (handle == 0) return raiseMessage(env, "functionList is null");
    }
    return 1;
}

}  // namespace

int getParam(JNIEnv* env, jobject start, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
             CK_SESSION_HANDLE* session, CK_OBJECT_HANDLE* object) {
    // A lookup error left by the sizing pass ends the call before the walk asks the JVM anything.
    if (env->ExceptionCheck()) return 0;
    const char* startClass = object != nullptr    ? jnames::nativeObject
                             : session != nullptr ? jnames::nativeSession
                             : slotID != nullptr  ? jnames::nativeSlot
                                                  : jnames::nativePKCS11;
    WalkPosition peer(env, start, startClass);
    if (object != nullptr) {
        if (peer.get() == nullptr) return raiseMessage(env, "obj is null");
        if (!peer.readLong("objectID64", object)) return 0;
        if (!peer.moveUp("session", sessionSig, jnames::nativeSession)) return 0;
    }
    bool sessionLevel = session != nullptr || object != nullptr;
    if (sessionLevel) {
        if (peer.get() == nullptr) return raiseMessage(env, "obj is null");
        if (!peer.readLong("sessionID64", session)) return 0;
        if (!peer.moveUp("slot", slotSig, jnames::nativeSlot)) return 0;
    }
    bool slotLevel = slotID != nullptr || sessionLevel;
    return walkFromSlot(env, peer, slotLevel, functionList, slotID);
}

int getParam2(JNIEnv* env, jobject sessionPeer, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
              CK_SESSION_HANDLE* session) {
    if (env->ExceptionCheck()) return 0;
    if (sessionPeer == nullptr) return raiseMessage(env, "session is null");
    WalkPosition peer(env, sessionPeer, jnames::nativeSession);
    if (!peer.readLong("sessionID64", session)) return 0;
    if (!peer.moveUp("slot", slotSig, jnames::nativeSlot)) return 0;
    return walkFromSlot(env, peer, true, functionList, slotID);
}

CK_OBJECT_HANDLE getObjectHandle(JNIEnv* env, jobject objectPeer) {
    if (objectPeer == nullptr) return 0;
    CK_ULONG handle = 0;
    WalkPosition peer(env, objectPeer, jnames::nativeObject);
    if (!peer.readLong("objectID64", &handle)) return 0;
    return handle;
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

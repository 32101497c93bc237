#include "frame/peers.h"

#include <cstdarg>

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"

namespace {

// Read a long field of the peer's class; false when it is missing.
bool readLong(JNIEnv* env, jobject peer, const char* name, CK_ULONG* out) {
    jfieldID f = instanceField(env, peer, name, "J");
    if (f == nullptr) return false;
    jlong v = env->GetLongField(peer, f);
    if (out != nullptr) *out = static_cast<CK_ULONG>(v);
    return true;
}

// Where the walk is on the peer chain. The references it makes on the way
// up are deleted as it moves on, so walks in a loop do not pile them up.
class WalkPosition {
public:
    WalkPosition(JNIEnv* env, jobject start) : env_(env), peer_(start) {}
    ~WalkPosition() { drop(); }
    WalkPosition(const WalkPosition&) = delete;
    WalkPosition& operator=(const WalkPosition&) = delete;

    jobject get() const { return peer_; }
    // Move to the peer the field `name` refers to; false when it is missing.
    bool moveUp(const char* name, const char* sig) {
        jfieldID f = instanceField(env_, peer_, name, sig);
        if (f == nullptr) return false;
        jobject next = env_->GetObjectField(peer_, f);
        drop();
        peer_ = next;
        owned_ = true;
        return true;
    }

private:
    void drop() {
        if (owned_ && peer_ != nullptr) env_->DeleteLocalRef(peer_);
        owned_ = false;
    }
    JNIEnv* env_;
    jobject peer_;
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
        if (!readLong(env, peer.get(), "slotID64", slotID)) return 0;
        if (!peer.moveUp("pkcs11", moduleSig)) return 0;
    }
    if (functionList != nullptr) {
        if (peer.get() == nullptr) return raiseMessage(env, "obj is null");
        CK_ULONG handle = 0;
        if (!readLong(env, peer.get(), "functionList", &handle)) return 0;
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
    WalkPosition peer(env, start);
    if (object != nullptr) {
        if (peer.get() == nullptr) return raiseMessage(env, "obj is null");
        if (!readLong(env, peer.get(), "objectID64", object)) return 0;
        if (!peer.moveUp("session", sessionSig)) return 0;
    }
    bool sessionLevel = session != nullptr || object != nullptr;
    if (sessionLevel) {
        if (peer.get() == nullptr) return raiseMessage(env, "obj is null");
        if (!readLong(env, peer.get(), "sessionID64", session)) return 0;
        if (!peer.moveUp("slot", slotSig)) return 0;
    }
    bool slotLevel = slotID != nullptr || sessionLevel;
    return walkFromSlot(env, peer, slotLevel, functionList, slotID);
}

int getParam2(JNIEnv* env, jobject sessionPeer, CK_FUNCTION_LIST_PTR* functionList, CK_SLOT_ID* slotID,
              CK_SESSION_HANDLE* session) {
    if (env->ExceptionCheck()) return 0;
    if (sessionPeer == nullptr) return raiseMessage(env, "session is null");
    WalkPosition peer(env, sessionPeer);
    if (!readLong(env, peer.get(), "sessionID64", session)) return 0;
    if (!peer.moveUp("slot", slotSig)) return 0;
    return walkFromSlot(env, peer, true, functionList, slotID);
}

CK_OBJECT_HANDLE getObjectHandle(JNIEnv* env, jobject objectPeer) {
    if (objectPeer == nullptr) return 0;
    CK_ULONG handle = 0;
    if (!readLong(env, objectPeer, "objectID64", &handle)) return 0;
    return handle;
}

jobject newobj(JNIEnv* env, const char* className, const char* ctorSig, ...) {
    LocalRef<jclass> cls(env, findClass(env, className));
    if (!cls) return nullptr;
    jmethodID ctor = methodOf(env, cls.get(), "<init>", ctorSig);
    if (ctor == nullptr) return nullptr;
    va_list args;
    va_start(args, ctorSig);
    jobject obj = env->NewObjectV(cls.get(), ctor, args);
    va_end(args);
    return obj;
}

jobject newnativeobject(JNIEnv* env, jobject peer, CK_OBJECT_HANDLE handle) {
    // An object peer gives its own session peer: new objects always hang off a session.
    LocalRef<jobject> ofObject(env, nullptr);
    bool isObject = instanceof(env, peer, jnames::nativeObject);
    if (isObject) {
        LocalRef<jclass> cls(env, findClass(env, jnames::nativeObject));
        if (!cls) return nullptr;
        jfieldID f = classField(env, cls.get(), "session", sessionSig);
        if (f == nullptr) return nullptr;
        ofObject.reset(env->GetObjectField(peer, f));
    }
    jobject session = isObject ? ofObject.get() : peer;
    return newobj(env, jnames::nativeObject, "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;J)V", session,
                  static_cast<jlong>(handle));
}

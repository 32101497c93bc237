// Internals shared by the files of the fake module (not for tests).
#ifndef KRYVEL_TESTS_FAKE_INTERNAL_H
#define KRYVEL_TESTS_FAKE_INTERNAL_H

#include "fake_module.h"
#include "p11_functions.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

namespace fake::impl {

// The one State of this copy of the module.
State& state();

// --- deep copies into a Call (fake_capture.cpp)
Bytes copyBytes(const void* p, CK_ULONG len);
void captureInput(Call& c, const void* p, CK_ULONG len);
void captureOutput(Call& c, const void* p, const CK_ULONG* len);
// Entries as given; value bytes only when `withBytes` (input templates).
void captureTemplate(Call& c, const CK_ATTRIBUTE* t, CK_ULONG n, bool withBytes);
void captureMechanism(Call& c, const CK_MECHANISM* m, size_t extent);
void captureInitArgs(Call& c, const void* initArgs);
// Follows State::ParamWrite paths from pParameter and writes their bytes.
void applyParamWrites(const std::vector<State::ParamWrite>& writes, const CK_MECHANISM* m);
// Follows State::ParamPeek paths from pParameter into c.peeks.
void captureParamPeeks(Call& c, const std::vector<State::ParamPeek>& peeks, const CK_MECHANISM* m);

// --- the JVM side (fake_jvm.cpp); each does nothing without a usable JVM
// or with an exception pending
struct MonitorAnswer {
    bool known = false;
    bool held = false;
};
MonitorAnswer askMonitor();
// MonitorExit on the class of the process-wide monitor.
void leaveMonitor();
// Leaves java.lang.IllegalStateException("thrown by the module") pending.
void throwFromModule();

// --- one call into the module (fake_frame.cpp)
//
// Usage: describe the arguments, then `scripted(rv)`; when it is true
// return rv at once, else run the toy behaviour (under the state lock,
// which the frame holds from then on) and return `done(result)`.
class Frame {
public:
    explicit Frame(const char* fn);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    Call& call() { return call_; }
    void args(std::initializer_list<CK_ULONG> values);
    void in(const void* p, CK_ULONG len) { captureInput(call_, p, len); }
    void out(const void* p, const CK_ULONG* len) { captureOutput(call_, p, len); }
    void templ(const CK_ATTRIBUTE* t, CK_ULONG n, bool withBytes) {
        captureTemplate(call_, t, n, withBytes);
    }
    void mech(const CK_MECHANISM* m);
    // A per-message parameter, recorded as the parameter of a mechanism of
    // type 0 (and written into on CKR_OK as a mechanism's parameter is).
    void messageParameter(CK_VOID_PTR parameter, CK_ULONG length) {
        message_ = {0, parameter, length};
        mech(&message_);
    }

    // Logs the call, sleeps the scripted delay without the lock, then takes
    // the lock; true when a one-shot or sticky code is to be returned.
    bool scripted(CK_RV& rv);
    // Applies the parameter writes when rv is CKR_OK; returns rv.
    CK_RV done(CK_RV rv);
    // After scripted(): waits without the state lock until `ready` (asked
    // under it) holds or the timeout passes; true when it holds.
    bool waitUnlocked(const std::function<bool(State&)>& ready, std::chrono::milliseconds timeout);

    State& st() { return state(); }
    const FnName& fn() const { return fn_; }

private:
    FnName fn_;
    Call call_;
    const CK_MECHANISM* mechanism_ = nullptr;
    CK_MECHANISM message_{};
    std::unique_lock<std::recursive_mutex> lock_;
    bool entered_ = false;
};

// Scripted byte output of the frame's function with the size-query rules:
// null buffer -> length, CKR_OK; capacity below the length -> length,
// CKR_BUFFER_TOO_SMALL; else the bytes (never more than the capacity).
CK_RV produce(Frame& f, CK_BYTE_PTR out, CK_ULONG_PTR outLen);

// A record copied out of the state (C_GetInfo and the slot, token and
// session information); a null pointer is recorded as outNull and refused.
template <class T>
CK_RV giveRecord(const char* fn, std::initializer_list<CK_ULONG> args, T* out, T State::*source) {
    Frame f(fn);
    f.args(args);
    f.call().outNull = out == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (out == nullptr) return CKR_ARGUMENTS_BAD;
    *out = f.st().*source;
    return CKR_OK;
}

// --- the object store (fake_fn_object.cpp)
// CKR_OK, or the code for a malformed template (null entries with a length).
CK_RV checkTemplate(const CK_ATTRIBUTE* t, CK_ULONG n);
// Adds the template's values to the object's attributes.
void storeTemplate(State& s, CK_OBJECT_HANDLE object, const CK_ATTRIBUTE* t, CK_ULONG n);

// The sessions a successful C_CloseSession or C_CloseAllSessions ends no longer count as open
// (fake_fn_session.cpp); other functions of the shape end none.
void ended(Frame& f, CK_ULONG handle);

// A misbehaving module writes into its input (see scribbleOnInput).
void scribble(Frame& f, CK_BYTE_PTR in, CK_ULONG len);

// The functions of the list under their members' names: the files
// fake_fn_*.cpp define those of shape `own`, fake_shapes.h answers the rest.
KRYVEL_P11_FUNCTIONS(KRYVEL_P11_DECLARE)
KRYVEL_P11_FUNCTIONS_3_0(KRYVEL_P11_DECLARE)

}  // namespace fake::impl

#endif

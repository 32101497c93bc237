// One call into the fake: the JVM question, the log entry, the scripted
// return code, the delay probe and the scripted byte outputs.
#include "fake_internal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace fake::impl {

Frame::Frame(const char* fn) : fn_(fn), lock_(state().mutex, std::defer_lock) {
    call_.fn = fn_.str();
    bool leave = false, raise = false;
    {
        std::lock_guard<std::recursive_mutex> g(state().mutex);
        leave = state().releaseMonitorIn.count(fn_) > 0;
        raise = state().throwIn.count(fn_) > 0;
    }
    // The JVM is never entered with the state lock held. The monitor is
    // asked about before it is left, and the throw comes last: no JNI call
    // may follow it.
    const MonitorAnswer m = askMonitor();
    call_.monitorKnown = m.known;
    call_.monitorHeld = m.held;
    if (leave) leaveMonitor();
    if (raise) throwFromModule();
}

Frame::~Frame() {
    if (!entered_) return;
    if (!lock_.owns_lock()) lock_.lock();
    --state().inside;
}

void Frame::args(std::initializer_list<CK_ULONG> values) {
    call_.args.insert(call_.args.end(), values.begin(), values.end());
}

void Frame::mech(const CK_MECHANISM* m) {
    mechanism_ = m;
    size_t extent = 0;
    std::vector<State::ParamPeek> peeks;
    {
        std::lock_guard<std::recursive_mutex> g(state().mutex);
        extent = state().captureExtent;
        auto listed = state().parameterPeeks.find(fn_);
        if (listed != state().parameterPeeks.end()) peeks = listed->second;
    }
    captureMechanism(call_, m, extent);
    captureParamPeeks(call_, peeks, m);
}

bool Frame::scripted(CK_RV& rv) {
    State& s = state();
    lock_.lock();
#ifndef FAKE_NO_CALL_LOG
    s.calls.push_back(call_);
#endif
    entered_ = true;
    s.maxInside = std::max(s.maxInside, ++s.inside);

    // a session's handle comes first in its calls; slots and objects are numbered apart from sessions
    if (!call_.args.empty() && call_.args[0] >= 0x100 &&
        (call_.args[0] < s.closedBelow || s.closedSessions.count(call_.args[0]) > 0)) {
        rv = CKR_SESSION_HANDLE_INVALID;
        return true;
    }
    bool found = false;
    auto once = s.oneShotRv.find(fn_);
    if (once != s.oneShotRv.end() && !once->second.empty()) {
        rv = once->second.front();
        once->second.erase(once->second.begin());
        found = true;
    } else if (auto sticky = s.stickyRv.find(fn_); sticky != s.stickyRv.end()) {
        rv = sticky->second;
        found = true;
    }

    auto delay = s.delayMicros.find(fn_);
    if (delay != s.delayMicros.end() && delay->second > 0) {
        const unsigned micros = delay->second;
        // The other callers must be able to come in meanwhile.
        lock_.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
        lock_.lock();
    }
    // A scripted CKR_OK still counts as a success for the parameter writes.
    if (found) done(rv);
    return found;
}

CK_RV Frame::done(CK_RV rv) {
    if (rv != CKR_OK || mechanism_ == nullptr) return rv;
    std::lock_guard<std::recursive_mutex> g(state().mutex);
    auto writes = state().parameterWrites.find(fn_);
    if (writes != state().parameterWrites.end()) applyParamWrites(writes->second, mechanism_);
    return rv;
}

bool Frame::waitUnlocked(const std::function<bool(State&)>& ready, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    lock_.unlock();
    bool held = false;
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> g(state().mutex);
            held = ready(state());
        }
        if (held || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    lock_.lock();
    return held;
}

CK_RV produce(Frame& f, CK_BYTE_PTR out, CK_ULONG_PTR outLen) {
    if (outLen == nullptr) return CKR_ARGUMENTS_BAD;
    Output o;
    auto it = f.st().outputs.find(f.fn());
    if (it != f.st().outputs.end()) o = it->second;
    const CK_ULONG len = o.reportedLen != -1 ? static_cast<CK_ULONG>(o.reportedLen) : o.bytes.size();
    const CK_ULONG capacity = *outLen;
    *outLen = len;
    if (out == nullptr) {
        if (o.sizeQueryLen != -1) *outLen = static_cast<CK_ULONG>(o.sizeQueryLen);
        return CKR_OK;
    }
    if (capacity < len && o.failAfterWrite == CKR_OK && !o.okBeyondRoom) return CKR_BUFFER_TOO_SMALL;
    const size_t n = std::min<size_t>(o.bytes.size(), capacity);
    if (n > 0) std::memcpy(out, o.bytes.data(), n);
    return o.failAfterWrite;
}

}  // namespace fake::impl

// Deep copies of what a call hands the module, as plain data in a Call.
#include "fake_internal.h"

#include <algorithm>
#include <cstring>

namespace fake::impl {

Bytes copyBytes(const void* p, CK_ULONG len) {
    if (p == nullptr || len == 0) return {};
    const auto* b = static_cast<const uint8_t*>(p);
    return Bytes(b, b + len);
}

void captureInput(Call& c, const void* p, CK_ULONG len) {
    c.in.push_back(copyBytes(p, len));
    c.inNull.push_back(p == nullptr);
    c.inAddress.push_back(p);
}

void captureOutput(Call& c, const void* p, const CK_ULONG* len) {
    c.outNull = p == nullptr;
    c.outCapacity = len != nullptr ? *len : 0;
}

// The entries of t, offsets counted from base; a nested template (as far as
// its length holds whole entries) one level deep.
static std::vector<Attr> captureEntries(const CK_ATTRIBUTE* t, CK_ULONG n, const CK_ATTRIBUTE* base, bool withBytes,
                                        bool outer) {
    std::vector<Attr> entries;
    for (CK_ULONG i = 0; t != nullptr && i < n; ++i) {
        Attr a;
        a.type = t[i].type;
        a.valueNull = t[i].pValue == nullptr;
        a.len = t[i].ulValueLen;
        if (t[i].pValue != nullptr) {
            a.valueOffset = static_cast<const CK_BYTE*>(t[i].pValue) - reinterpret_cast<const CK_BYTE*>(base);
        }
        if (withBytes) a.bytes = copyBytes(t[i].pValue, t[i].ulValueLen);
        if (outer && withBytes && isNestedTemplateType(a.type) && t[i].pValue != nullptr &&
            t[i].ulValueLen % sizeof(CK_ATTRIBUTE) == 0) {
            a.nested = captureEntries(static_cast<const CK_ATTRIBUTE*>(t[i].pValue),
                                      t[i].ulValueLen / sizeof(CK_ATTRIBUTE), base, true, false);
        }
        entries.push_back(std::move(a));
    }
    return entries;
}

void captureTemplate(Call& c, const CK_ATTRIBUTE* t, CK_ULONG n, bool withBytes) {
    c.templateNull.push_back(t == nullptr);
    c.templates.push_back(captureEntries(t, n, t, withBytes, true));
}

// Words of the structure that point into the captured block become offsets,
// so tests can compare layouts without knowing addresses. The end of the
// block counts as inside: an empty area at the very end points there.
static void pointersToOffsets(Bytes& copy, uintptr_t base, size_t structLen, size_t extent) {
    if (extent == 0) return;
    for (size_t at = 0; at + sizeof(uintptr_t) <= structLen; at += sizeof(uintptr_t)) {
        uintptr_t word = 0;
        std::memcpy(&word, copy.data() + at, sizeof word);
        if (word < base || word > base + extent) continue;
        const uintptr_t offset = word - base;
        std::memcpy(copy.data() + at, &offset, sizeof offset);
    }
}

void captureMechanism(Call& c, const CK_MECHANISM* m, size_t extent) {
    c.hasMechanism = true;
    c.mechanismNull = m == nullptr;
    if (m == nullptr) return;
    c.mechanism = m->mechanism;
    c.parameterNull = m->pParameter == nullptr;
    c.parameterLen = m->ulParameterLen;
    if (m->pParameter == nullptr) return;
    c.parameterAddress = m->pParameter;
    const auto base = reinterpret_cast<uintptr_t>(m->pParameter);
    c.parameterOffset = static_cast<long long>(base - reinterpret_cast<uintptr_t>(m));
    const size_t n = std::max<size_t>(m->ulParameterLen, extent);
    c.parameter = copyBytes(m->pParameter, n);
    pointersToOffsets(c.parameter, base, m->ulParameterLen, extent);
}

void captureInitArgs(Call& c, const void* initArgs) {
    c.initArgsNull = initArgs == nullptr;
    if (initArgs == nullptr) return;
    const auto* a = static_cast<const CK_C_INITIALIZE_ARGS*>(initArgs);
    c.initFlags = a->flags;
    c.initMutexesNull = a->CreateMutex == nullptr && a->DestroyMutex == nullptr &&
                        a->LockMutex == nullptr && a->UnlockMutex == nullptr;
    c.initReservedNull = a->pReserved == nullptr;
    // Read as a module reads it: up to the NUL, which a text without one
    // makes the fake read past (the sanitizer pass reports it).
    if (a->pReserved != nullptr) {
        c.initReserved = copyBytes(a->pReserved, std::strlen(static_cast<const char*>(a->pReserved)) + 1);
    }
}

static CK_BYTE* readPointer(const CK_BYTE* at) {
    CK_BYTE* p = nullptr;
    std::memcpy(&p, at, sizeof p);
    return p;
}

// From pParameter through the pointers stored at each offset of `path`;
// null when a null pointer ends the walk.
static CK_BYTE* walk(const CK_MECHANISM* m, const std::vector<size_t>& path) {
    auto* at = static_cast<CK_BYTE*>(m->pParameter);
    for (size_t step : path) {
        if (at == nullptr) break;
        at = readPointer(at + step);
    }
    return at;
}

void applyParamWrites(const std::vector<State::ParamWrite>& writes, const CK_MECHANISM* m) {
    if (m == nullptr) return;
    for (const State::ParamWrite& w : writes) {
        CK_BYTE* at = walk(m, w.path);
        if (at == nullptr || w.bytes.empty()) continue;
        std::memcpy(at + w.offset, w.bytes.data(), w.bytes.size());
    }
}

void captureParamPeeks(Call& c, const std::vector<State::ParamPeek>& peeks, const CK_MECHANISM* m) {
    if (m == nullptr) return;
    for (const State::ParamPeek& p : peeks) {
        Call::Peek seen;
        const CK_BYTE* at = walk(m, p.path);
        if (at != nullptr) {
            seen.reached = true;
            seen.at = static_cast<long long>(reinterpret_cast<uintptr_t>(at + p.offset) -
                                             reinterpret_cast<uintptr_t>(m->pParameter));
            seen.bytes = copyBytes(at + p.offset, p.length);
        }
        c.peeks.push_back(std::move(seen));
    }
}

}  // namespace fake::impl

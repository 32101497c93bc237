// A fixture with an initialised, self-locking fake and a session peer (slot
// 1, session handle 0x100) built directly, without the slot's openSession.
#ifndef KRYVEL_TESTS_OPENSESSION_H
#define KRYVEL_TESTS_OPENSESSION_H

#include <memory>

#include "harness.h"
#include "javavalues.h"

class OpenSessionTest : public FakeTest {
protected:
    void SetUp() override {
        FakeTest::SetUp();
        module = std::make_unique<ModulePeer>(fakePath(), true);
        session = sessionPeer(slotPeer(module->peer(), 1), 0x100);
    }
    void TearDown() override { module.reset(); }
    std::unique_ptr<ModulePeer> module;
    jobject session = nullptr;
};

namespace tv {

// Little-endian bytes of a CK_ULONG, as the module sees one on this machine.
inline fake::Bytes ulongBytes(CK_ULONG v) {
    fake::Bytes b(8);
    for (int i = 0; i < 8; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

inline fake::Bytes textBytes(const std::string& s) { return fake::Bytes(s.begin(), s.end()); }

// CK_ULONGs one after the other (a mechanism list), as the module reads them.
inline fake::Bytes ulongWords(const std::vector<CK_ULONG>& v) {
    fake::Bytes out;
    for (CK_ULONG w : v) {
        fake::Bytes b = ulongBytes(w);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

}  // namespace tv

using namespace tv;  // NOLINT: the test files of objects and sessions use these throughout

#endif

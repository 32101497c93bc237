#include "frame/modtable.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Fields are atomics so that a reader racing a writer is well defined; the
// sequence counter decides whether what it read is usable.
struct DllEntry {
    std::atomic<CK_FUNCTION_LIST_PTR> functionList{nullptr};
    std::atomic<int> refCount{0};
    std::atomic<int> initialized{0};
    std::atomic<int> threadSafe{0};
    std::atomic<CK_FUNCTION_LIST_3_0_PTR> functionList3{nullptr};
    std::atomic<int> version{0};  // major << 8 | minor
};

int packVersion(CK_VERSION v) {
    return v.major << 8 | v.minor;
}

DllEntry dlls[maxModules];
std::atomic<int> ndlls{0};

std::mutex tableMutex;            // serialises writers
std::atomic<unsigned> tableSeq{0};  // odd while a writer is changing the table

// Every store of the table is a release and every load an acquire, with no
// standalone fences (which ThreadSanitizer cannot follow): a reader that
// loads a value a writer stored then sees the odd sequence count stored
// before it, so its second look at the count tells it to read again.
constexpr auto publish = std::memory_order_release;
constexpr auto observe = std::memory_order_acquire;

// Held by every writer: takes the table's mutex and marks the table as
// changing for as long as it lives.
class TableWrite {
public:
    TableWrite() : lock_(tableMutex) { tableSeq.store(tableSeq.load(observe) + 1, publish); }
    ~TableWrite() { tableSeq.store(tableSeq.load(observe) + 1, publish); }

private:
    std::lock_guard<std::mutex> lock_;
};

int indexOf(CK_FUNCTION_LIST_PTR functionList) {
    int n = ndlls.load(observe);
    for (int i = 0; i < n && i < maxModules; i++) {
        if (dlls[i].functionList.load(observe) == functionList) return i;
    }
    return -1;
}

void copyEntry(int to, int from) {
    dlls[to].functionList.store(dlls[from].functionList.load(observe), publish);
    dlls[to].refCount.store(dlls[from].refCount.load(observe), publish);
    dlls[to].initialized.store(dlls[from].initialized.load(observe), publish);
    dlls[to].threadSafe.store(dlls[from].threadSafe.load(observe), publish);
    dlls[to].functionList3.store(dlls[from].functionList3.load(observe), publish);
    dlls[to].version.store(dlls[from].version.load(observe), publish);
}

}  // namespace

DllEntrySnapshot tableLookup(CK_FUNCTION_LIST_PTR functionList) {
    for (;;) {
        unsigned before = tableSeq.load(std::memory_order_acquire);
        if (before & 1u) {  // a writer is active: its change is short
            std::this_thread::yield();
            continue;
        }
        DllEntrySnapshot s;
        int i = indexOf(functionList);
        if (i >= 0) {
            s.found = true;
            s.initialized = dlls[i].initialized.load(observe) != 0;
            s.threadSafe = dlls[i].threadSafe.load(observe) != 0;
            s.functionList3 = dlls[i].functionList3.load(observe);
            const int v = dlls[i].version.load(observe);
            s.version = {static_cast<CK_BYTE>(v >> 8), static_cast<CK_BYTE>(v & 0xff)};
        }
        if (tableSeq.load(observe) == before) return s;
    }
}

AddResult tableAddReference(CK_FUNCTION_LIST_PTR functionList, CK_FUNCTION_LIST_3_0_PTR functionList3,
                            CK_VERSION version) {
    TableWrite w;
    int i = indexOf(functionList);
    if (i >= 0) {
        dlls[i].refCount.fetch_add(1, std::memory_order_acq_rel);
        return AddResult::MoreReferences;
    }
    int n = ndlls.load(observe);
    if (n >= maxModules) return AddResult::TableFull;
    dlls[n].functionList.store(functionList, publish);
    dlls[n].refCount.store(0, publish);
    dlls[n].initialized.store(0, publish);
    dlls[n].threadSafe.store(0, publish);
    dlls[n].functionList3.store(functionList3, publish);
    dlls[n].version.store(packVersion(version), publish);
    ndlls.store(n + 1, publish);
    dlls[n].refCount.store(1, publish);
    return AddResult::NewEntry;
}

bool tableSetFlags(CK_FUNCTION_LIST_PTR functionList, bool initialized, bool threadSafe) {
    TableWrite w;
    int i = indexOf(functionList);
    if (i < 0) return false;
    dlls[i].initialized.store(initialized ? 1 : 0, publish);
    dlls[i].threadSafe.store(threadSafe ? 1 : 0, publish);
    return true;
}

ReleaseResult tableDropReference(CK_FUNCTION_LIST_PTR functionList, bool* wasInitialized) {
    TableWrite w;
    *wasInitialized = false;
    int i = indexOf(functionList);
    if (i < 0) return ReleaseResult::NotFound;
    int refs = dlls[i].refCount.load(observe);
    if (refs == 0) return ReleaseResult::Unchanged;
    dlls[i].refCount.store(refs - 1, publish);
    if (refs - 1 > 0) return ReleaseResult::Unchanged;
    if (dlls[i].initialized.load(observe) == 1) {
        dlls[i].initialized.store(0, publish);
        *wasInitialized = true;
    }
    return ReleaseResult::LastReference;
}

void tableRemove(CK_FUNCTION_LIST_PTR functionList) {
    TableWrite w;
    int i = indexOf(functionList);
    if (i < 0) return;
    int last = ndlls.load(observe) - 1;
    copyEntry(i, last);
    ndlls.store(last, publish);
}

// The module table: one entry per loaded function list, the only long-lived
// state of the library.
//
// Writers (loading, initialisation flags, finalisation) take the table's own
// mutex and publish each change under a sequence counter. Readers never
// write shared memory: they copy what they need and retry when a writer was
// active meanwhile, so a lookup never sees a half-written entry and threads
// calling self-locking modules are not serialised by the lookup.
#ifndef KRYVEL_FRAME_MODTABLE_H
#define KRYVEL_FRAME_MODTABLE_H

#include "frame/cryptoki.h"

constexpr int maxModules = 20;

// A copy of one entry as a reader saw it.
struct DllEntrySnapshot {
    bool found = false;
    bool initialized = false;
    bool threadSafe = false;
    // The module's 3.0 function list, null for a 2.x module; and the
    // version of the interface it came from (of the 2.x list otherwise).
    CK_FUNCTION_LIST_3_0_PTR functionList3 = nullptr;
    CK_VERSION version{0, 0};
};

// The module's entry as one consistent copy; found is false when it is not loaded.
DllEntrySnapshot tableLookup(CK_FUNCTION_LIST_PTR functionList);

enum class AddResult { NewEntry, MoreReferences, TableFull };
// Add one reference to the module's entry, creating the entry if needed;
// a new entry keeps the 3.0 list and the version beside the 2.x list.
AddResult tableAddReference(CK_FUNCTION_LIST_PTR functionList, CK_FUNCTION_LIST_3_0_PTR functionList3 = nullptr,
                            CK_VERSION version = {0, 0});

// Set the flags of the module's entry, found anew under the table's lock so
// that the update lands on the module's entry even if entries moved since an
// earlier lookup. Returns false when the module is no longer in the table.
bool tableSetFlags(CK_FUNCTION_LIST_PTR functionList, bool initialized, bool threadSafe);

enum class ReleaseResult { NotFound, Unchanged, LastReference };
// Drop one reference. With the last one, `wasInitialized` tells whether the
// module must be finalised; the entry's `initialized` is cleared but the
// entry stays until tableRemove.
ReleaseResult tableDropReference(CK_FUNCTION_LIST_PTR functionList, bool* wasInitialized);
// Remove the module's entry, moving the last entry into its place.
void tableRemove(CK_FUNCTION_LIST_PTR functionList);

#endif

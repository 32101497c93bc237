// The module table on its own, without a JVM, so that it can also be built
// under ThreadSanitizer: the rules of adding, flagging, dropping and
// removing entries, and readers racing writers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "frame/modtable.h"

namespace {

// Function lists are only compared, never called: any distinct addresses do.
CK_FUNCTION_LIST lists[maxModules + 1];
CK_FUNCTION_LIST_PTR list(int i) { return &lists[i]; }

// Empties the table whatever earlier tests left in it.
void clearTable() {
    for (auto& l : lists) {
        while (tableLookup(&l).found) tableRemove(&l);
    }
}

class ModuleTable : public ::testing::Test {
protected:
    void SetUp() override { clearTable(); }
    void TearDown() override { clearTable(); }
};

}  // namespace

TEST_F(ModuleTable, EntriesCountReferencesAndCarryTheirFlags) {
    EXPECT_FALSE(tableLookup(list(0)).found);
    EXPECT_EQ(tableAddReference(list(0)), AddResult::NewEntry);
    EXPECT_EQ(tableAddReference(list(0)), AddResult::MoreReferences);
    DllEntrySnapshot e = tableLookup(list(0));
    ASSERT_TRUE(e.found);
    EXPECT_FALSE(e.initialized);
    EXPECT_FALSE(e.threadSafe);

    EXPECT_TRUE(tableSetFlags(list(0), true, true));
    EXPECT_FALSE(tableSetFlags(list(1), true, true));  // not in the table
    e = tableLookup(list(0));
    EXPECT_TRUE(e.initialized);
    EXPECT_TRUE(e.threadSafe);

    bool wasInitialized = true;
    EXPECT_EQ(tableDropReference(list(1), &wasInitialized), ReleaseResult::NotFound);
    EXPECT_FALSE(wasInitialized);
    EXPECT_EQ(tableDropReference(list(0), &wasInitialized), ReleaseResult::Unchanged);
    EXPECT_FALSE(wasInitialized);
    EXPECT_EQ(tableDropReference(list(0), &wasInitialized), ReleaseResult::LastReference);
    EXPECT_TRUE(wasInitialized);  // the caller must finalise the module
    e = tableLookup(list(0));
    ASSERT_TRUE(e.found);  // until it is removed
    EXPECT_FALSE(e.initialized);
    tableRemove(list(0));
    EXPECT_FALSE(tableLookup(list(0)).found);
}

TEST_F(ModuleTable, RemovingMovesTheLastEntryAndAFullTableRefuses) {
    for (int i = 0; i < maxModules; i++) EXPECT_EQ(tableAddReference(list(i)), AddResult::NewEntry);
    EXPECT_EQ(tableAddReference(list(maxModules)), AddResult::TableFull);
    EXPECT_EQ(tableAddReference(list(3)), AddResult::MoreReferences);  // a known module still gains references
    tableSetFlags(list(maxModules - 1), true, false);
    tableRemove(list(3));
    const DllEntrySnapshot moved = tableLookup(list(maxModules - 1));  // now in the removed one's place
    ASSERT_TRUE(moved.found);
    EXPECT_TRUE(moved.initialized);
    EXPECT_FALSE(moved.threadSafe);
    for (int i = 0; i < maxModules; i++) EXPECT_EQ(tableLookup(list(i)).found, i != 3) << i;
    EXPECT_EQ(tableAddReference(list(maxModules)), AddResult::NewEntry);
}

// Writers load, flag, drop and remove modules while readers look them up.
// A writer only ever sets both flags together, so a reader that saw one
// without the other saw a half-written entry; and a module that stays
// loaded throughout is never missed however the entries around it move.
TEST_F(ModuleTable, ReadersNeverSeeAHalfWrittenEntry) {
    constexpr int writers = 4;
    constexpr int rounds = 20000;
    CK_FUNCTION_LIST_PTR resident = list(maxModules);
    ASSERT_EQ(tableAddReference(resident), AddResult::NewEntry);
    tableSetFlags(resident, true, true);

    std::atomic<bool> done{false};
    std::atomic<long> torn{0}, missed{0}, lookups{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < 4; r++) {
        threads.emplace_back([&] {
            while (!done.load()) {
                for (int i = 0; i <= maxModules; i++) {
                    const DllEntrySnapshot e = tableLookup(list(i));
                    if (e.found && e.initialized != e.threadSafe) torn++;
                    if (i == maxModules && (!e.found || !e.initialized)) missed++;
                    lookups++;
                }
            }
        });
    }
    for (int w = 0; w < writers; w++) {
        threads.emplace_back([&, w] {
            for (int n = 0; n < rounds; n++) {
                CK_FUNCTION_LIST_PTR fl = list(w * 4 + n % 4);
                tableAddReference(fl);
                tableSetFlags(fl, true, true);
                tableSetFlags(fl, false, false);
                tableSetFlags(fl, true, true);
                tableSetFlags(fl, false, false);  // dropping clears `initialized` alone
                bool wasInitialized = false;
                if (tableDropReference(fl, &wasInitialized) == ReleaseResult::LastReference) tableRemove(fl);
            }
        });
    }
    for (size_t i = static_cast<size_t>(4); i < threads.size(); i++) threads[i].join();
    done = true;
    for (size_t i = 0; i < 4; i++) threads[i].join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(missed.load(), 0);
    EXPECT_GT(lookups.load(), 0);
}

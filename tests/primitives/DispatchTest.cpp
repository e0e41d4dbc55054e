#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "primitives/VekDispatch.h"

namespace {

// The shipped table with its own slots and some entries removed.
struct TestTable {
    VekEntry slots[VEK_EXPORT_COUNT] = {};
    VekDispatchRow rows[VEK_EXPORT_COUNT];
    explicit TestTable(const std::vector<std::pair<int, int>>& missing = {})
    {
        for (int row = 0; row < VEK_EXPORT_COUNT; ++row) {
            rows[row] = vekDispatchTable[row];
            rows[row].slot = &slots[row];
        }
        for (auto [row, variant] : missing)
            rows[row].entries[variant] = nullptr;
    }
};

TEST(VekDispatch, ShippedTableIsCompleteAndDistinctPerVariant)
{
    ASSERT_EQ(vekDispatchRowCount, 15);
    for (int row = 0; row < VEK_EXPORT_COUNT; ++row) {
        std::set<VekEntry> entries;
        for (VekEntry entry : vekDispatchTable[row].entries) {
            ASSERT_NE(entry, nullptr) << "row " << row;
            entries.insert(entry);
        }
        // The allocator pair has one implementation; every primitive has four.
        bool allocator = row == VEK_ROW_MALLOC || row == VEK_ROW_FREE;
        EXPECT_EQ(entries.size(), allocator ? 1u : 4u) << "row " << row;
        EXPECT_EQ(vekDispatchTable[row].slot, &vekSlots[row]);
    }
}

TEST(VekDispatch, WaterfallFallsBackPastIncompleteVariants)
{
    const struct {
        const char* label;
        int cpuClass;
        std::vector<std::pair<int, int>> missing;  // (row, variant)
        int bound;
    } cases[] = {
        {"class 0 complete", 0, {}, 0},
        {"class 1 complete", 1, {}, 1},
        {"class 2 complete", 2, {}, 2},
        {"class 3 complete", 3, {}, 3},
        {"class 3, one variant-3 entry missing", 3, {{VEK_ROW_WT_FWD, 3}}, 2},
        {"class 3, last row lacks 3, first row lacks 2", 3,
         {{VEK_ROW_WT_INV_INIT_ALLOC, 3}, {VEK_ROW_MALLOC, 2}}, 1},
        {"class 1, variant 1 incomplete", 1, {{VEK_ROW_COPY, 1}}, 0},
        {"class 2 ignores a missing variant 3", 2, {{VEK_ROW_SET, 3}}, 2},
        {"class 0, variant 0 incomplete", 0, {{VEK_ROW_SET, 0}}, -1},
        {"class 2, its three variants incomplete", 2,
         {{VEK_ROW_SET, 2}, {VEK_ROW_RESIZE, 1}, {VEK_ROW_FREE, 0}}, -1},
        {"unknown class 4", 4, {}, -1},
        {"unknown class -1", -1, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestTable table(c.missing);
        int bound = vekWaterfall(table.rows, VEK_EXPORT_COUNT, c.cpuClass);
        ASSERT_EQ(bound, c.bound);
        if (bound < 0)
            continue;
        // No export is left on a variant tried before.
        for (int row = 0; row < VEK_EXPORT_COUNT; ++row)
            EXPECT_EQ(table.slots[row], vekDispatchTable[row].entries[bound]) << "row " << row;
    }
}

TEST(VekDispatch, EmptyTableFails)
{
    TestTable table;
    EXPECT_EQ(vekWaterfall(table.rows, 0, 3), -1);
    EXPECT_EQ(vekWaterfall(nullptr, VEK_EXPORT_COUNT, 3), -1);
}

TEST(VekDispatch, FillingStopsAtTheFirstMissingEntry)
{
    TestTable table({{VEK_ROW_COPY, 2}});
    EXPECT_EQ(vekFillDispatchSlots(table.rows, VEK_EXPORT_COUNT, 2), 0);
    for (int row = 0; row < VEK_EXPORT_COUNT; ++row) {
        VekEntry expected = row < VEK_ROW_COPY ? vekDispatchTable[row].entries[2] : nullptr;
        EXPECT_EQ(table.slots[row], expected) << "row " << row;
    }
    EXPECT_EQ(vekFillDispatchSlots(table.rows, VEK_EXPORT_COUNT, 4), 0);
}

TEST(VekDispatchDeathTest, FailedWaterfallReportsAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* report = "^Set vek library error: No vek matching to CPU was found during the "
                         "Waterfall\n$";
    TestTable empty;
    EXPECT_EXIT(vekAttachOrExit(empty.rows, 0, 3), testing::ExitedWithCode(1), report);
    TestTable incomplete({{VEK_ROW_SET, 3}, {VEK_ROW_SET, 2}, {VEK_ROW_SET, 1}, {VEK_ROW_SET, 0}});
    EXPECT_EXIT(vekAttachOrExit(incomplete.rows, VEK_EXPORT_COUNT, 3),
                testing::ExitedWithCode(1), report);
}

TEST(VekDispatch, SuccessfulAttachReturnsTheVariant)
{
    TestTable table({{VEK_ROW_RESIZE, 3}});
    EXPECT_EQ(vekAttachOrExit(table.rows, VEK_EXPORT_COUNT, 3), 2);
}

}  // namespace

/*
 * Tests how one table of routines is chosen for a processor class. The waterfall tries the class's
 * variants in order of preference and binds the first table with no null entry, or returns -1 when
 * none is left. Tests damage private copies of the shipped tables to force each fallback, then
 * check both the returned variant and the bound pointer. The attach function wraps the same search
 * but ends the process on failure, so that path runs in a child process.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "primitives/VekDispatch.h"

namespace {

// The shipped tables, each entry as an untyped address for comparisons.
std::vector<const void*> Entries(const VekVariantTable& table)
{
    // The export list expands the macro once for each field, so entries keep the list's order; the
    // completeness test relies on it when it treats indices 0 and 1 as the allocator pair.
    std::vector<const void*> entries;
#define VEK_COLLECT(type, field) entries.push_back(reinterpret_cast<const void*>(table.field));
    VEK_EXPORT_LIST(VEK_COLLECT)
#undef VEK_COLLECT
    return entries;
}

using Removal = std::function<void(VekVariantTable*)>;

// A copy of the shipped tables with some entries removed.
struct TestTables {
    // Held by value, so removals never reach the shipped tables. A bound pointer leads into this
    // array and is valid only while the object lives.
    VekVariantTable tables[VEK_VARIANT_COUNT];
    explicit TestTables(const std::vector<Removal>& removals = {})
    {
        for (int v = 0; v < VEK_VARIANT_COUNT; ++v)
            tables[v] = vekVariantTables[v];
        for (const Removal& remove : removals)
            remove(tables);
    }
};

// The lambda captures nothing, so the variant has to be a constant that can be pasted into its
// body.
#define VEK_REMOVE(field, variant) \
    Removal([](VekVariantTable* t) { t[variant].field = nullptr; })

TEST(VekDispatch, ShippedTablesAreCompleteAndDistinctPerVariant)
{
    // One set of addresses for each export: its size after all the tables are read is the number
    // of distinct implementations.
    std::vector<std::set<const void*>> perExport(VEK_EXPORT_COUNT);
    for (const VekVariantTable& table : vekVariantTables) {
        EXPECT_TRUE(vekTableComplete(&table));
        std::vector<const void*> entries = Entries(table);
        // Fatal on a mismatch, because the loop below uses the same index into perExport. A new
        // export has to change this count.
        ASSERT_EQ(entries.size(), 15u);
        for (size_t e = 0; e < entries.size(); ++e)
            perExport[e].insert(entries[e]);
    }
    // The allocator pair (the first two entries) has one implementation;
    // every primitive has four.
    for (size_t e = 0; e < perExport.size(); ++e)
        EXPECT_EQ(perExport[e].size(), e < 2 ? 1u : 4u) << "export " << e;
}

TEST(VekDispatch, WaterfallFallsBackPastIncompleteVariants)
{
    // With variant 3 lacking its last entry and variant 2 its first, class 3 must skip both and
    // bind 1, which shows that the whole table is examined. Class 2 never looks upward, so a hole
    // in variant 3 leaves it at 2.
    const struct {
        const char* label;
        int cpuClass;
        std::vector<Removal> missing;
        int bound;
    } cases[] = {
        {"class 0 complete", 0, {}, 0},
        {"class 1 complete", 1, {}, 1},
        {"class 2 complete", 2, {}, 2},
        {"class 3 complete", 3, {}, 3},
        {"class 3, one variant-3 entry missing", 3, {VEK_REMOVE(wtFwd, 3)}, 2},
        {"class 3, last entry lacks 3, first lacks 2", 3,
         {VEK_REMOVE(wtInvInitAlloc, 3), VEK_REMOVE(malloc8u, 2)}, 1},
        {"class 1, variant 1 incomplete", 1, {VEK_REMOVE(copy, 1)}, 0},
        {"class 2 ignores a missing variant 3", 2, {VEK_REMOVE(set, 3)}, 2},
        {"class 0, variant 0 incomplete", 0, {VEK_REMOVE(set, 0)}, -1},
        {"class 2, its three variants incomplete", 2,
         {VEK_REMOVE(set, 2), VEK_REMOVE(resize, 1), VEK_REMOVE(free, 0)}, -1},
        {"unknown class 4", 4, {}, -1},
        {"unknown class -1", -1, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestTables tables(c.missing);
        const VekVariantTable* bound = nullptr;
        int variant = vekWaterfall(tables.tables, c.cpuClass, &bound);
        ASSERT_EQ(variant, c.bound);
        // One whole table is bound, never a mix of variants.
        EXPECT_EQ(bound, variant < 0 ? nullptr : &tables.tables[variant]);
    }
}

TEST(VekDispatch, NoTablesFail)
{
    const VekVariantTable* bound = nullptr;
    EXPECT_EQ(vekWaterfall(nullptr, 3, &bound), -1);
    EXPECT_EQ(bound, nullptr);
    EXPECT_FALSE(vekTableComplete(nullptr));
}

TEST(VekDispatchDeathTest, FailedWaterfallReportsAndEndsTheProcess)
{
    // This style runs the test binary afresh for the child instead of continuing from a bare fork,
    // so other threads in the parent cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* report = "^Set vek library error: No vek matching to CPU was found during the "
                         "Waterfall\n$";
    const VekVariantTable* bound = nullptr;
    EXPECT_EXIT(vekAttachOrExit(nullptr, 3, &bound), testing::ExitedWithCode(1), report);
    // Class 3 can fall back through 2 and 1 to 0, so all four tables need a hole; one left whole
    // would let the attach succeed.
    TestTables incomplete({VEK_REMOVE(set, 3), VEK_REMOVE(set, 2), VEK_REMOVE(set, 1),
                           VEK_REMOVE(set, 0)});
    EXPECT_EXIT(vekAttachOrExit(incomplete.tables, 3, &bound), testing::ExitedWithCode(1),
                report);
}

TEST(VekDispatch, SuccessfulAttachReturnsTheVariant)
{
    TestTables tables({VEK_REMOVE(resize, 3)});
    const VekVariantTable* bound = nullptr;
    EXPECT_EQ(vekAttachOrExit(tables.tables, 3, &bound), 2);
    EXPECT_EQ(bound, &tables.tables[2]);
}

}  // namespace

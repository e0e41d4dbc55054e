/*
 * Turns the user's settings into the numbers a run works with. For several levels, one fixed table
 * is searched by level count and block size and another by level count and displacement or steps;
 * the two rows found are merged into a MeLevelTable, and the reaches of the levels add up to T.
 * With one level the settings are taken as they are. The two text functions then describe the
 * settings for result names and the level table for the report.
 */
#include "modules/video/me/MeSettings.h"

#include <cstdio>

#include "modules/video/me/BmHierarchy.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

// The values for 2 and 3 levels must have a row in kDisplacementRows, since FindRange falls back
// on them: 10 is 7 + 3 and 11 is 7 + 3 + 1.
int MeDefaultMaxDisplacement(int levels) { return levels == 2 ? 10 : levels == 3 ? 11 : 15; }
int MeDefaultSteps(int levels) { return levels == 1 ? 4 : 3; }

namespace {

// One entry per level, coarsest first; the last used block equals blockSize and each coarser one
// is twice as large. In rows for two levels the third entries stay 0.
struct LevelRow {
    int levels, blockSize;
    int block[3], radius[3], window[3], subsample[3];
};

// The order of the rows matters: MeMakeLevelTable takes rows 2 and 6, the 8x8 rows for two and
// three levels, by index as its fallback.
constexpr LevelRow kLevelRows[] = {
    {2, 2, {4, 2}, {2, 1}, {28, 12}, {4, 1}},
    {2, 4, {8, 4}, {2, 1}, {32, 16}, {4, 1}},
    {2, 8, {16, 8}, {2, 1}, {64, 16}, {4, 1}},
    {2, 16, {32, 16}, {3, 1}, {64, 32}, {8, 2}},
    {3, 2, {8, 4, 2}, {2, 2, 1}, {64, 28, 12}, {4, 4, 2}},
    {3, 4, {16, 8, 4}, {3, 2, 1}, {64, 32, 16}, {4, 4, 2}},
    {3, 8, {32, 16, 8}, {3, 2, 1}, {64, 32, 16}, {4, 4, 2}},
    {3, 16, {64, 32, 16}, {3, 2, 1}, {64, 64, 32}, {4, 4, 2}},
};

struct RangeRow {
    int levels, value;
    int range[3];
};

// Max.Displ. values (sums of the levels' displacements) and N-Step values
// (the first level's steps) to the per-level ranges.
constexpr RangeRow kDisplacementRows[] = {
    {2, 4, {3, 1}}, {2, 10, {7, 3}}, {2, 22, {15, 7}}, {3, 11, {7, 3, 1}}, {3, 25, {15, 7, 3}},
};
// These rows reach as far as the displacement rows: 3 steps on two levels run 3 and 2 steps, which
// is 7 + 3 = 10.
constexpr RangeRow kStepRows[] = {
    {2, 2, {2, 1}}, {2, 3, {3, 2}}, {2, 4, {4, 3}}, {3, 3, {3, 2, 1}}, {3, 4, {4, 3, 2}},
};

// The row for a value, or the level count's default row.
template <size_t N>
const RangeRow& FindRange(const RangeRow (&rows)[N], int levels, int value, int fallback) {
    for (const RangeRow& row : rows)
        if (row.levels == levels && row.value == value) return row;
    for (const RangeRow& row : rows)
        if (row.levels == levels && row.value == fallback) return row;
    // Reached only when the level count has no default row, which does not happen for 2 or 3
    // levels.
    return rows[0];
}

// N-step ranges count steps whose sizes halve down to 1, so 3 steps reach 4 + 2 + 1 = 7.
int Reach(int searchMethod, int range) { return searchMethod == kBmNStepSearch ? (1 << range) - 1 : range; }

}  // namespace

bool MeMakeLevelTable(const MeSettings& s, MeLevelTable* t) {
    *t = MeLevelTable{};
    t->levels = s.levels;
    const bool nStep = s.searchMethod == kBmNStepSearch;
    // The image and radius entries stay 0 here, because a run with one level searches the working
    // frames directly and builds no pyramids.
    if (s.levels == 1) {
        t->block[0] = t->window[0] = s.blockSize;
        t->subsample[0] = 1;
        t->range[0] = nStep ? s.steps : s.maxDisplacement;
        t->total = Reach(s.searchMethod, t->range[0]);
        return true;
    }
    if (s.levels != 2 && s.levels != 3) {
        ostrel::platform::ShowMessage("Must use 2 or 3 levels!");
        return false;
    }
    const LevelRow* row = &kLevelRows[s.levels == 2 ? 2 : 6];  // 8x8 when the size is unknown
    for (const LevelRow& r : kLevelRows)
        if (r.levels == s.levels && r.blockSize == s.blockSize) row = &r;
    const RangeRow& ranges = nStep ? FindRange(kStepRows, s.levels, s.steps, MeDefaultSteps(s.levels))
                                   : FindRange(kDisplacementRows, s.levels, s.maxDisplacement,
                                               MeDefaultMaxDisplacement(s.levels));
    for (int i = 0; i < s.levels; ++i) {
        t->block[i] = row->block[i];
        t->radius[i] = row->radius[i];
        t->window[i] = row->window[i];
        t->subsample[i] = row->subsample[i];
        t->range[i] = ranges.range[i];
        // Counts on the reset at the top, which starts total at 0.
        t->total += Reach(s.searchMethod, t->range[i]);
    }
    // Radii 2, 2, 1 hold two distinct values, so the first two levels share one smoothed image and
    // the pyramid needs two instead of three.
    BuildValueTable(s.levels, t->radius, t->image, &t->radiusCount, t->radii);
    return true;
}

std::string MeSettingText(const MeSettings& s) {
    static const char* kMethods[] = {"BF", "OT", "NS"};
    const char* method = s.searchMethod >= 0 && s.searchMethod <= 2 ? kMethods[s.searchMethod] : "??";
    const int value = s.searchMethod == kBmNStepSearch ? s.steps : s.maxDisplacement;
    char text[64];
    std::snprintf(text, sizeof text, "%s%s_%dx%d_%d", s.levels > 1 ? "H_" : "", method, s.blockSize, s.blockSize, value);
    return text;
}

std::string MeLevelReport(const MeLevelTable& t, int searchMethod) {
    using ostrel::platform::FormatText;
    if (t.levels < 2) return {};
    const bool nStep = searchMethod == kBmNStepSearch;
    const int* b = t.block;
    const int* w = t.window;
    const int* s = t.subsample;
    const int* r = t.range;
    // A box of radius 2 is 5 samples wide. With two levels the third entry is computed but not
    // printed.
    const int n[3] = {2 * t.radius[0] + 1, 2 * t.radius[1] + 1, 2 * t.radius[2] + 1};
    std::string text = "Hierarchical Motion Estimation Parameters \r\n\r\n";
    if (t.levels == 3) {
        text += "Res. Level     (1)\t   (2)\t   (3)\r\n";
        text += FormatText("  Blocksize    %ix%i\t   %ix%i\t   %ix%i\r\n", b[0], b[0], b[1], b[1], b[2], b[2]);
        text += FormatText("  Smoothing     %ix%i\t    %ix%i\t    %ix%i\r\n", n[0], n[0], n[1], n[1], n[2], n[2]);
        text += FormatText("  Window     %ix%i\t  %ix%i\t   %ix%i\r\n", w[0], w[0], w[1], w[1], w[2], w[2]);
        text += FormatText("  Subsample      %i\t     %i\t   %i\r\n", s[0], s[1], s[2]);
        text += FormatText(nStep ? "  #Steps          %i\t    %i\t   %i\r\n" : "  Max. Displ.      %i\t      %i\t    %i\r\n",
                       r[0], r[1], r[2]);
    } else {
        text += "Resolution Level\t (1)\t (2)\r\n";
        text += FormatText("  Blocksize\t%ix%i\t%ix%i\r\n", b[0], b[0], b[1], b[1]);
        text += FormatText("  Smoothing\t%ix%i\t%ix%i\r\n", n[0], n[0], n[1], n[1]);
        text += FormatText("  Window\t\t%ix%i\t%ix%i\r\n", w[0], w[0], w[1], w[1]);
        text += FormatText("  Subsample\t  %i\t  %i\r\n", s[0], s[1]);
        text += FormatText(nStep ? "  #Steps\t\t  %i\t  %i\r\n" : "  Max. Displ.\t  %i\t  %i\r\n", r[0], r[1]);
    }
    text += "\r\nESTIMATION RESULTS:\r\n";
    return text;
}

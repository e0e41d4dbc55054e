/*
 * Runs the subband module by describing its QMF tree as a pair of callbacks and passing them to
 * the shared SbcApplyTransform. The split callback reads the filter and the reconstruct callback
 * uses the same one, so a split has to succeed first. A last callback supplies the information
 * texts, names and titles once the run's figures exist.
 */
#include "modules/still/subband/SbcApply.h"

#include <memory>

#include "imaging/Dib.h"
#include "modules/still/sbc/SbcQmfTree.h"
#include "modules/still/subband/SbcModuleTexts.h"
#include "toolkit/Filt.h"

namespace {

struct FiltDeleter {
    void operator()(Filt* f) const { FreeFilt1d(f); }
};

}  // namespace

// The fields are the subband count, the number of stages and the subbands split at each stage. A
// split replaces one subband by four and so adds three: splits 1, 4 and 12 give 1 + 3 * 17 = 52.
// Choices outside 1 to 5 get the full 64-band tree.
SbcDecomposition SbcDecompositionOf(int choice) {
    switch (choice) {
        case 1: return {4, 1, {1, 0, 0}};
        case 2: return {7, 2, {1, 1, 0}};
        case 3: return {16, 2, {1, 4, 0}};
        case 4: return {28, 3, {1, 4, 4}};
        case 5: return {52, 3, {1, 4, 12}};
        default: return {64, 3, {1, 4, 16}};
    }
}

const std::vector<SbcFilterChoice>& SbcFilterChoices() {
    static const std::vector<SbcFilterChoice> choices = {{"2", "02", 2},    {"8", "08a", 8},   {"12", "12a", 12},
                                                         {"16", "16b", 16}, {"24", "24c", 24}, {"32", "32e", 32}};
    return choices;
}

// An unlisted name gives 0, which no listed filter has, as the shortest has 2 taps.
int SbcFilterTaps(const std::string& name) {
    for (const auto& c : SbcFilterChoices())
        if (name == c.name) return c.taps;
    return 0;
}

ostrel::ModuleRun<SbcFigures> SbcApply(const SbcModuleSettings& settings, const CDib& start,
                                       const std::string& tablesDir, const SbcResults& results, SbcTransformRun* keep) {
    const SbcDecomposition tree = SbcDecompositionOf(settings.decomposition);
    std::unique_ptr<Filt, FiltDeleter> filter;

    SbcTransform transform;
    transform.bandCount = tree.subbands;
    transform.displayFactor = 0;
    transform.applyName = "OnSbcApply";
    // The callbacks capture this function's locals by reference, so the transform must not be kept
    // or called after SbcApply returns.
    transform.split = [&](Subb** out, LumImage* reference) {
        Filt* read = nullptr;
        if (ReadFilt(&read, tablesDir, "qmf", settings.filter) != 0) return 1;  // the reader named the file
        filter.reset(read);
        // The tree is const, so the split gets its own copy of the counts to change.
        int splits[3] = {tree.splits[0], tree.splits[1], tree.splits[2]};  // the split clamps them
        return SbcSplitModHigh(out, reference, filter.get(), tree.levels, splits, 0);
    };
    transform.reconstruct = [&](LumImage** out, Subb* record) {
        return SbcReconModHigh(out, record, filter.get(), 1);
    };

    const std::string& n = start.name;
    return SbcApplyTransform(start, settings.encoding, settings.coding, transform, tablesDir, results, keep,
                             [&](const SbcTransformRun& run) {
                                 // Each group is ordered reconstruction, original, coded, matching
                                 // result windows 1, 2 and 3.
                                 return SbcRunDescription{
                                     {SbcReconstructionInformation(n, settings, run), SbcOriginalInformation(n, settings),
                                      SbcCodedInformation(n, settings, run)},
                                     {{SbcReconstructionName(n, settings), SbcOriginalName(n), SbcCodedName(n)},
                                      {SbcReconstructionTitle(n, settings), SbcOriginalTitle(n, settings),
                                       SbcCodedTitle(n, settings)}}};
                             });
}

#pragma once
// The segmentation module's run: one action on the start picture's grey
// values, its pictures for result window 1 (one per output, each shown in
// its own window), the markers picture of result window 2 and the report.
#include <string>
#include <vector>

#include "modules/analysis/segmentation/SegmentSettings.h"
#include "modules/common/ModuleRun.h"

class CDib;
class SegmentMarkers;

// One picture for result window 1.
struct SegmentOutput {
    std::string title;
    std::vector<int> pixels;  // W x H, row 0 on top
};

struct SegmentFigures {
    int segmentCount = 0;                // basins of the last watershed (kept from earlier runs otherwise)
    std::vector<SegmentOutput> outputs;  // in the order they are shown
};

using SegmentRun = ostrel::ModuleRun<SegmentFigures>;

// Titles of the result pictures after `titlePrefix`.
inline constexpr const char* kErosionTitle = "After Erosion";
inline constexpr const char* kDilationTitle = "After Dilation";
inline constexpr const char* kGradientTitle = "After Morph. Grad.";
inline constexpr const char* kSegmentedTitle = "Segmented Image";
inline constexpr const char* kLinesTitle = "Outlines of Segmented Image";
inline constexpr const char* kMosaicTitle = "Mosaic Segmented Image";
inline constexpr const char* kMarkersTitle = "Markers";

// "Segmentation (" + the start window's caption + "): ".
std::string SegmentTitlePrefix(const std::string& startCaption);

// The report: start image, action, element, and for watersheds the marker
// mode, the H-parameter (automatic markers only) and the segment count.
std::string SegmentReport(const SegmentSettings& settings, const std::string& startCaption, int segmentCount);

// Runs the action. `markers` must fit the start picture (the manual marker
// map is read from it). For automatic markers the markers picture is
// written into `result2`. `previousCount` is the count the report shows
// when the action is not a watershed.
SegmentRun SegmentApply(const SegmentSettings& settings, const CDib& start, const std::string& startCaption,
                        const std::string& titlePrefix, const SegmentMarkers& markers, int previousCount,
                        CDib& result2);

// The watershed part of the run: relief by marker mode, flooding, outputs.
void SegmentWatersheds(const SegmentSettings& settings, const std::vector<int>& in, int width, int height,
                       const CDib& start, const std::string& titlePrefix, const SegmentMarkers& markers,
                       CDib& result2, SegmentRun* run);

// Output k into result picture 1: a copy of the start picture with the
// output's grey values and title; the run's window 1 then stands for it.
void PutSegmentOutput(SegmentRun* run, size_t k, const CDib& start, CDib& result1);

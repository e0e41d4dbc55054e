/*
 * Carries out one segmentation action on the start picture and collects its output pictures,
 * segment count and text report in a SegmentRun. SegmentApply checks the input, then calls one
 * morphological operator or hands over to SegmentWatersheds, which prepares a relief and floods
 * it. Output pixels stay in the run until PutSegmentOutput writes a chosen one into result picture
 * 1. Result picture 2 is separate: the marker modes of the watershed action use it during the run
 * itself.
 */
#include "modules/analysis/segmentation/SegmentApply.h"

#include <algorithm>

#include "imaging/Dib.h"
#include "modules/analysis/segmentation/MorphOperators.h"
#include "modules/analysis/segmentation/Reconstruction.h"
#include "modules/analysis/segmentation/SegmentMarkers.h"
#include "modules/analysis/segmentation/SegmentPictures.h"
#include "modules/analysis/segmentation/WatershedFlood.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

const char* ActionText(SegmentAction action) {
    switch (action) {
        case SegmentAction::Erosion: return "Erosion";
        case SegmentAction::Dilation: return "Dilation";
        case SegmentAction::MorphGrad: return "Morph Grad";
        case SegmentAction::Watersheds: return "Watersheds";
    }
    // Reached only by a value outside the enumeration; the report then shows an empty action.
    return "";
}

// The side is 2r + 1, so radius 1 gives "3x3" and radius 3 gives "7x7".
std::string ElementText(int radius) {
    const int side = 2 * radius + 1;
    return std::to_string(side) + "x" + std::to_string(side);
}

const char* MarkerModeText(MarkerMode mode) {
    switch (mode) {
        case MarkerMode::None: return "None";
        case MarkerMode::Manual: return "Manual";
        case MarkerMode::Automatic: return "Automatic";
    }
    return "";
}

std::string SegmentTitlePrefix(const std::string& startCaption) { return "Segmentation (" + startCaption + "): "; }

// The marker lines and the segment count appear for watersheds alone, and the H-parameter only
// with automatic markers. Lines end in "\r\n", the last one included.
std::string SegmentReport(const SegmentSettings& settings, const std::string& startCaption, int segmentCount) {
    std::string report = "Start Image: " + startCaption + "\r\n";
    report += std::string("Action: ") + ActionText(settings.action) + "\r\n";
    report += "Structuring Element: " + ElementText(settings.radius) + "\r\n";
    if (settings.action == SegmentAction::Watersheds) {
        report += std::string("Markers: ") + MarkerModeText(settings.markerMode) + "\r\n";
        if (settings.markerMode == MarkerMode::Automatic)
            report += "H-parameter: " + std::to_string(settings.hParameter) + "\r\n";
        report += ostrel::platform::FormatText("Number of Segments: %d\r\n", segmentCount);
    }
    return report;
}

// Builds the relief from the gradient according to the marker mode, floods it and queues the
// pictures asked for. It expects `in` to hold width x height values and the manual marker map to
// have the same size; SegmentApply checks the map before calling.
void SegmentWatersheds(const SegmentSettings& settings, const std::vector<int>& in, int width, int height,
                       const CDib& start, const std::string& titlePrefix, const SegmentMarkers& markers,
                       CDib& result2, SegmentRun* run) {
    const size_t n = in.size();
    std::vector<int> gradient(n), relief(n);
    MorphGradient(in.data(), gradient.data(), height, width, settings.radius);
    bool show2 = false;
    switch (settings.markerMode) {
        case MarkerMode::None:
            // Without markers every minimum of the gradient stays in the relief.
            relief = gradient;
            break;
        case MarkerMode::Manual:
            // Result window 2 keeps the picture in which the markers were
            // clicked, under the markers' title.
            if (result2.IsValid()) result2.title = titlePrefix + kMarkersTitle;
            // The manual map is used as it stands; the picture in result 2 keeps its pixels and
            // only its title changes.
            ImposeMarkers(gradient.data(), markers.MarkerMap().data(), relief.data(), height, width);
            show2 = true;
            break;
        case MarkerMode::Automatic: {
            // `picture` is a copy of the input on which the marker pixels, 0 in the map, are
            // painted white.
            std::vector<int> markerMap(n), picture(in);
            AutomaticMarkers(in.data(), markerMap.data(), height, width, settings.radius, settings.hParameter);
            for (size_t i = 0; i < n; ++i)
                if (markerMap[i] == 0) picture[i] = 255;
            // A picture of another size (an earlier start image) is replaced as well.
            if (!result2.IsValid() || result2.GetWidth() != width || result2.GetHeight() != height)
                result2.Copy(start);
            // The copy above supplies a picture of the right size, so it must come before the
            // pixels are written. A result 2 that already fits is overwritten in place.
            IntImageToDib(result2, picture);
            ostrel::PublishResult(run, 2, &result2, result2.name, titlePrefix + kMarkersTitle, "");
            // The flood gets the imposed relief, not the painted picture, which is for display
            // only.
            ImposeMarkers(gradient.data(), markerMap.data(), relief.data(), height, width);
            show2 = true;
            break;
        }
    }
    // `segmented` starts as the input picture, while `lines` and `mosaic` start as zeros; all
    // three are handed to the flood for writing.
    std::vector<int> segmented(in), lines(n), mosaic(n);
    // The flood runs even when no output is selected, since its return value is the segment count
    // for the report.
    run->figures.segmentCount = WatershedFlood(relief.data(), segmented.data(), lines.data(), mosaic.data(), height, width);
    run->Result(2).shown = show2;
    auto& outputs = run->figures.outputs;
    // Outputs are queued in the fixed order segmented, lines, mosaic, so an index into them
    // depends on which are switched on. Each vector is moved and must not be used afterwards.
    if (settings.showSegmented) outputs.push_back({titlePrefix + kSegmentedTitle, std::move(segmented)});
    if (settings.showLines) outputs.push_back({titlePrefix + kLinesTitle, std::move(lines)});
    if (settings.showMosaic) outputs.push_back({titlePrefix + kMosaicTitle, std::move(mosaic)});
}

SegmentRun SegmentApply(const SegmentSettings& settings, const CDib& start, const std::string& startCaption,
                        const std::string& titlePrefix, const SegmentMarkers& markers, int previousCount,
                        CDib& result2) {
    SegmentRun run;
    // The earlier count is carried over, so a refused run or an action other than watersheds does
    // not reset it.
    run.figures.segmentCount = previousCount;
    const std::vector<int> in = DibToIntImage(start);
    if (in.empty()) {
        ostrel::platform::ShowMessage("Segmentation: the start image holds no picture");
        return run;
    }
    const int width = start.GetWidth(), height = start.GetHeight();
    // The size check applies to every marker mode of the watershed action, even None and
    // Automatic, which do not read the manual map.
    if (settings.action == SegmentAction::Watersheds &&
        (markers.Width() != width || markers.Height() != height)) {
        ostrel::platform::ShowMessage("Segmentation: the marker map does not fit the start image");
        return run;
    }
    std::vector<int> out(in.size());
    switch (settings.action) {
        case SegmentAction::Erosion:
            Erode(in.data(), out.data(), height, width, settings.radius);
            // The title and pixels travel together as one output; `out` is empty of use after the
            // move.
            run.figures.outputs.push_back({titlePrefix + kErosionTitle, std::move(out)});
            break;
        case SegmentAction::Dilation:
            Dilate(in.data(), out.data(), height, width, settings.radius);
            run.figures.outputs.push_back({titlePrefix + kDilationTitle, std::move(out)});
            break;
        case SegmentAction::MorphGrad:
            MorphGradient(in.data(), out.data(), height, width, settings.radius);
            run.figures.outputs.push_back({titlePrefix + kGradientTitle, std::move(out)});
            break;
        case SegmentAction::Watersheds:
            SegmentWatersheds(settings, in, width, height, start, titlePrefix, markers, result2, &run);
            break;
    }
    // Built after the action because a watershed run sets the segment count during it.
    run.report = SegmentReport(settings, startCaption, run.figures.segmentCount);
    // Set last, so the early returns above leave the run without Done.
    run.status = ostrel::RunStatus::Done;
    return run;
}

// Writes output k into result picture 1 and publishes it under that output's title with the run's
// report. The index must be below outputs.size(), or at() throws before the picture is changed.
void PutSegmentOutput(SegmentRun* run, size_t k, const CDib& start, CDib& result1) {
    const SegmentOutput& output = run->figures.outputs.at(k);
    // Copying the start picture first gives the target the size that the output's pixels were
    // computed for.
    result1.Copy(start);
    IntImageToDib(result1, output.pixels);
    ostrel::PublishResult(run, 1, &result1, start.name, output.title, run->report.value_or(""));
}

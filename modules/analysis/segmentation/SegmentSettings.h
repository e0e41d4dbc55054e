#pragma once
// What the segmentation pages choose, and the texts of their lists as the
// report quotes them.
#include <string>

enum class SegmentAction { Erosion = 0, Dilation = 1, MorphGrad = 2, Watersheds = 3 };
enum class MarkerMode { None = 0, Manual = 1, Automatic = 2 };

struct SegmentSettings {
    SegmentAction action = SegmentAction::Erosion;
    int radius = 2;  // the structuring element is (2r + 1) x (2r + 1): 1, 2 or 3
    MarkerMode markerMode = MarkerMode::None;
    int hParameter = 20;  // 20, 25, ... 50
    bool showSegmented = true;
    bool showLines = false;
    bool showMosaic = false;
};

// The side of the marker blocks a click toggles.
inline constexpr int kMarkerGridSize = 5;

const char* ActionText(SegmentAction action);   // "Erosion", "Dilation", "Morph Grad", "Watersheds"
std::string ElementText(int radius);             // "3x3", "5x5", "7x7"
const char* MarkerModeText(MarkerMode mode);     // "None", "Manual", "Automatic"

#pragma once
// The video player's loop: shows a sequence frame after frame in the start
// picture, at most one frame every 50 ms, writes the frame's three report
// lines, and asks whether to go on when a key was pressed.
#include <functional>
#include <string>

#include "modules/common/ModuleRun.h"

class CDib;

namespace ostrel::vplay {

inline constexpr int kBmpSequenceLength = 10000;  // BMP sequences end at their first missing file

struct VplayHooks {
    // BMP sequences: steps the document to its next frame; false at the end.
    std::function<bool()> loadNextFrame;
    // Repaints the start window: for a YUV frame with its information text
    // and caption suffix; for a BMP frame (yuv false) without.
    std::function<void(bool yuv, const std::string& info, const std::string& suffix)> display;
    std::function<void(const std::string& report)> showReport;
    std::function<bool()> keyPressed;
};

// The report of frame n: dimensions (height first), length, number;
// frames below 0 mean an unknown length.
std::string FrameReport(int height, int width, int frames, int n);

// Plays the raw YUV sequence at image.path into `image`. Returns the
// frames shown.
int PlayYuvSequence(CDib& image, const VplayHooks& hooks);
// Plays the BMP sequence from the document's current frame.
int PlayBmpSequence(CDib& image, const VplayHooks& hooks);

enum class VplaySource { Yuv, Bmp };

struct VplayFigures {
    int frames = 0;  // frames shown
};

// The module's Play: the sequence is shown frame by frame in the start
// window as it plays (the record says so) and each frame's report goes to
// hooks.showReport at once, so the record carries no report of its own.
ostrel::ModuleRun<VplayFigures> VplayApply(CDib& image, VplaySource source, const VplayHooks& hooks);

}  // namespace ostrel::vplay

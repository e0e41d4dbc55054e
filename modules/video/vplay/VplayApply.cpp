#include "modules/video/vplay/VplayApply.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "imaging/Dib.h"
#include "imaging/YUVReader.h"
#include "platform/CRuntime.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::vplay {

namespace {

constexpr long kFramePeriodMs = 50;

// One frame per period: sleeps the rest of it, then starts the next.
void Pace(long& last) {
    const long elapsed = ostrel::crt::Clock() - last;
    if (elapsed < kFramePeriodMs) std::this_thread::sleep_for(std::chrono::milliseconds(kFramePeriodMs - elapsed));
    last = ostrel::crt::Clock();
}

bool UserStops(const VplayHooks& hooks) {
    return hooks.keyPressed && hooks.keyPressed() &&
           !ostrel::platform::AskYesNo("Video player interrupted by User\nContinue playing this video?");
}

// What showing one frame came to.
enum class Step { Next, Last, Failed };

// The loop both sequence kinds share; `show` puts frame n into the start
// picture. A frame that could not be read (its reader said why) ends the
// play before it: the picture shown last stays, under its own lines.
int Play(CDib& image, int frames, const VplayHooks& hooks, const std::function<Step(int)>& show) {
    long last = ostrel::crt::Clock();
    int n = 1;
    for (; n <= frames; ++n) {
        const std::string report = FrameReport(image.GetHeight(), image.GetWidth(), frames == kBmpSequenceLength ? -1 : frames, n);
        const Step step = show(n);
        if (step == Step::Failed) return n - 1;
        bool more = step == Step::Next;
        if (hooks.showReport) hooks.showReport(report);
        if (UserStops(hooks)) more = false;
        Pace(last);
        if (!more) break;
    }
    return n > frames ? frames : n;
}

}  // namespace

std::string FrameReport(int height, int width, int frames, int n) {
    using ostrel::platform::FormatText;
    std::string report = FormatText("  Frame dimensions\t : %dx%d\r\n", height, width);
    report += frames < 0 ? std::string("  Sequence length\t : Unknown\r\n")
                         : FormatText("  Sequence length\t : %d frames\r\n", frames);
    return report + FormatText("  Frame number     \t : %d\r\n", n);
}

int PlayYuvSequence(CDib& image, const VplayHooks& hooks) {
    CYUVReader reader;
    // A header that cannot be read leaves no frames to play.
    if (reader.ReadYUVHeader(image.path) != 0 || !reader.AllocateYuvFrame()) return 0;
    // The start picture must hold the reader's frames.
    if (image.GetWidth() != reader.width || image.GetHeight() != reader.height || !image.GetBits()) {
        if (!image.Allocate24Bit(reader.width, reader.height)) return 0;
        image.SetValid(true);
    }
    reader.m_pData = image.GetBits();
    const std::string path = image.path;
    return Play(image, reader.frames, hooks, [&](int n) {
        if (reader.ReadPicture(path, n) != 0) return Step::Failed;
        reader.ConvertYUVFrameDib();
        char info[64], suffix[16];
        std::snprintf(info, sizeof info, "\r\n\r\nFrame number\t\t: %d\r\n", n);
        std::snprintf(suffix, sizeof suffix, "%d", n);
        if (hooks.display) hooks.display(true, info, suffix);
        return Step::Next;
    });
}

int PlayBmpSequence(CDib& image, const VplayHooks& hooks) {
    return Play(image, kBmpSequenceLength, hooks, [&](int) {
        const bool more = hooks.loadNextFrame && hooks.loadNextFrame();
        if (hooks.display) hooks.display(false, "", "");
        return more ? Step::Next : Step::Last;
    });
}

ostrel::ModuleRun<VplayFigures> VplayApply(CDib& image, VplaySource source, const VplayHooks& hooks) {
    ostrel::ModuleRun<VplayFigures> run;
    run.figures.frames = source == VplaySource::Yuv ? PlayYuvSequence(image, hooks) : PlayBmpSequence(image, hooks);
    run.shownDuringRun = true;
    run.status = ostrel::RunStatus::Done;
    return run;
}

}  // namespace ostrel::vplay

// ostrel_report_box_bench [repeats]: what one frame of a sequence run costs
// the report box when the report is already 1,000 or 10,000 lines long.
// The report is an H.264 decoder's (a block of "Label\t=\tvalue" lines a
// frame); each frame, the module hands the box its whole report, as it
// does in a run (std::string to QString, then CReportBox::ShowText), and
// the box is drawn (pending events processed). The standard peer is Qt's
// QPlainTextEdit appending the same lines (appendPlainText, scrolled to its
// end, drawn). CPU time of the thread, per frame: the median of the frames
// of a run; runs alternate between the two, and the figure of each side
// is the median over the repeats with its spread (fastest..slowest run).
// For comparison, the box showing a report that does not go on from the
// one shown, which it lays out whole (what every frame cost before).
#include <time.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/BenchArgs.h"
#include "bench/support/BenchTiming.h"
#include "platform/TextFormat.h"
#include "ui/ReportBox.h"

using ostrel::platform::PrintText;  // the figures with '.', whatever locale Qt adopted

namespace {

constexpr int kFramesTimed = 20;
constexpr int kSizes[] = {1000, 10000};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// One decoded frame's lines, as the decoder module writes them.
std::string FrameText(int f) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "\r\nDisplay Order\t=\t%d\r\nBit Stream Order\t=\t%d\r\nPicture Type\t=\t%s\r\n"
                  "Quantizer Param\t=\t%d\r\n",
                  f, f, f % 3 ? "B" : "P", 22 + f % 5);
    std::string text = line;
    std::snprintf(line, sizeof line, "Bits Per Frame\t=\t%d [bits]\r\nDecoding Time\t=\t%d [msec]\r\n",
                  48304 / (f % 7 + 1), 5 + f % 4);
    text += line;
    for (const char* mode : {"Inter MB Direct", "Inter MB 16x16", "Inter MB 8x16", "Inter MB 16x8", "Inter MB 8x8",
                             "Inter MB 4x8", "Inter MB 8x4", "Inter MB 4x4", "Intra MB 4x4", "Intra MB 16x16"}) {
        std::snprintf(line, sizeof line, "%s\t=\t%d\r\n", mode, (f * 37) % 400);
        text += line;
    }
    return text;
}

constexpr int kLinesPerFrame = 17;  // the blank line before a frame and its 16 lines

// The report up to about `lines` lines.
std::string ReportOf(int lines, int* frames) {
    std::string report = "H.264 Stream File : bench\r\nSize : 1080x1920\r\n\r\nStarting To Decode\r\n";
    int f = 0;
    while (4 + f * kLinesPerFrame < lines) report += FrameText(f++);
    *frames = f;
    return report;
}

struct Figures {
    std::vector<double> runs;  // per-frame medians of the runs, seconds
    double Median() const { return ostrel::bench::Median(runs); }
    double Fastest() const { return *std::min_element(runs.begin(), runs.end()); }
    double Slowest() const { return *std::max_element(runs.begin(), runs.end()); }
};

// Times kFramesTimed frames added to a report of `lines` lines; the
// median CPU seconds of one frame.
double OursPerFrame(int lines) {
    int frames = 0;
    std::string report = ReportOf(lines, &frames);
    CReportBox box;
    box.resize(240, 600);
    box.show();
    box.ShowText(QString::fromStdString(report));
    QCoreApplication::processEvents();
    std::vector<double> perFrame;
    for (int i = 0; i < kFramesTimed; ++i) {
        report += FrameText(frames + i);
        const double start = ThreadCpuSeconds();
        box.ShowText(QString::fromStdString(report));
        QCoreApplication::processEvents();
        perFrame.push_back(ThreadCpuSeconds() - start);
    }
    return ostrel::bench::Median(perFrame);
}

double PeerPerFrame(int lines) {
    int frames = 0;
    const std::string report = ReportOf(lines, &frames);
    QPlainTextEdit box;
    box.setReadOnly(true);
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    box.resize(240, 600);
    box.show();
    box.setPlainText(QString::fromStdString(report));
    QCoreApplication::processEvents();
    std::vector<double> perFrame;
    for (int i = 0; i < kFramesTimed; ++i) {
        std::string frame = FrameText(frames + i);
        frame.erase(0, 2);                 // appendPlainText begins a line of its own
        frame.erase(frame.size() - 2);
        const double start = ThreadCpuSeconds();
        box.appendPlainText(QString::fromStdString(frame));
        box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        perFrame.push_back(ThreadCpuSeconds() - start);
    }
    return ostrel::bench::Median(perFrame);
}

// The box given a report that does not go on from the one it shows.
double WholePerCall(int lines) {
    int frames = 0;
    const QString report = QString::fromStdString(ReportOf(lines, &frames));
    CReportBox box;
    box.resize(240, 600);
    box.show();
    std::vector<double> calls;
    for (int i = 0; i < 3; ++i) {
        box.ShowText("another report");
        QCoreApplication::processEvents();
        const double start = ThreadCpuSeconds();
        box.ShowText(report);
        QCoreApplication::processEvents();
        calls.push_back(ThreadCpuSeconds() - start);
    }
    return ostrel::bench::Median(calls);
}

void PrintRow(const char* name, const Figures (&f)[2]) {
    PrintText(stdout, "%-26s", name);
    for (const Figures& s : f)
        PrintText(stdout, "  %7.3f (%.3f..%.3f)", s.Median() * 1e3, s.Fastest() * 1e3, s.Slowest() * 1e3);
    PrintText(stdout, "  %6.2f\n", f[1].Median() / f[0].Median());
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? int(ostrel::bench::WholeArgument(argv[0], "the repeat count", argv[1], 3, 1000)) : 9;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Figures ours[2], peer[2];
    for (int r = 0; r < repeats; ++r)
        for (int s = 0; s < 2; ++s) {
            // Alternate which side runs first.
            if (r % 2 == 0) {
                ours[s].runs.push_back(OursPerFrame(kSizes[s]));
                peer[s].runs.push_back(PeerPerFrame(kSizes[s]));
            } else {
                peer[s].runs.push_back(PeerPerFrame(kSizes[s]));
                ours[s].runs.push_back(OursPerFrame(kSizes[s]));
            }
        }
    PrintText(stdout, "report box, H.264 decoder report (%d lines a frame), %d frames timed a run, %d repeats\n",
              kLinesPerFrame, kFramesTimed, repeats);
    PrintText(stdout,
              "CPU ms per frame: median (fastest..slowest run) at 1,000 lines, at 10,000 lines; 10,000 / 1,000\n");
    PrintRow("CReportBox::ShowText", ours);
    PrintRow("QPlainTextEdit append", peer);
    PrintText(stdout, "ours / QPlainTextEdit: %.2f at 1,000 lines, %.2f at 10,000 lines\n",
              ours[0].Median() / peer[0].Median(), ours[1].Median() / peer[1].Median());
    PrintText(stdout, "a report laid out whole (one call): %.1f ms at 1,000 lines, %.1f ms at 10,000 lines\n",
              WholePerCall(kSizes[0]) * 1e3, WholePerCall(kSizes[1]) * 1e3);
    const double growth = ours[1].Median() / ours[0].Median();
    PrintText(stdout, "goal: a frame at 10,000 lines within twice a frame at 1,000: %.2f, %s\n", growth,
              growth <= 2 ? "met" : "missed");
    return 0;
}

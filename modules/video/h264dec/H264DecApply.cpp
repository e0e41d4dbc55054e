#include "modules/video/h264dec/H264DecApply.h"

#include <memory>

#include "imaging/Dib.h"
#include "imaging/YUVReader.h"
#include "imaging/YUVWriter.h"
#include "modules/video/h264/H264CodecProcesses.h"
#include "modules/video/h264/H264Error.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::h264dec {

using namespace ostrel::h264;
using platform::Answer;
using platform::Buttons;
using platform::FormatText;
using platform::Icon;
using platform::ShowMessage;
using platform::ShowMessagef;

ModuleRun<H264DecFigures> H264DecApply(CDib& start, const H264DecOptions& options, const H264DecHooks& hooks) {
    ModuleRun<H264DecFigures> run;
    const std::string exe = hooks.codecPath(Codec::Decoder, CodecFileKind::Executable);
    if (exe.empty()) {
        ShowMessage("You must select a decoder for opening the stream.");
        return run;
    }
    const std::string cft = hooks.codecPath(Codec::Decoder, CodecFileKind::Template);
    if (cft.empty()) {
        ShowMessage("You must select a configuration template for the decoder.");
        return run;
    }
    const int width = start.GetWidth(), height = start.GetHeight();

    // A reference of another size would be read past its pictures' ends.
    std::unique_ptr<CYUVReader> reference;
    if (!options.referencePath.empty()) {
        reference = std::make_unique<CYUVReader>();
        if (reference->ReadYUVHeader(options.referencePath) != 0) return run;
        if (reference->cols != width || reference->rows != height) {
            ShowMessagef("The reference sequence is %dx%d, the stream %dx%d: choose a reference of the stream's size.",
                         reference->cols, reference->rows, width, height);
            return run;
        }
        if (!reference->AllocateYuvFrame()) return run;
    }

    const ViewPictures views = hooks.prepareViews ? hooks.prepareViews() : ViewPictures{};
    std::string report = FormatText("H.264 Stream File : %s\r\nSize : %dx%d", start.name.c_str(), height, width);
    auto show = [&] {
        if (hooks.showReport) hooks.showReport(report);
    };
    CH264DecStatistics& stats = run.figures.statistics;
    run.shownDuringRun = true;
    run.status = RunStatus::Done;
    try {
        CH264DecoderProcess decoder(exe.c_str(), cft.c_str(), start.path.c_str(), -1,
                                    options.referencePath.empty() ? nullptr : options.referencePath.c_str());
        std::unique_ptr<CYUVWriter> writer;
        if (options.save) {
            writer = std::make_unique<CYUVWriter>(options.outputPath);
            writer->decoder = 1;
            report += "\r\nSaving To : " + options.outputName;
        }
        std::string log;
        report += "\r\n\r\nStarting To Decode\r\n";
        show();
        report += decoder.GetLog(log, true);
        bool frameByFrame = options.frameByFrame;
        for (;;) {
            CheckFrameRecords(decoder, width, height);
            const DEBuf& hdr = decoder.FindRecord("FRM_HDR");
            const int display = hdr.GetIntItem(0);
            if (reference) reference->ReadPicture(options.referencePath, display + 1);
            DrawDecodedFrame(decoder, &start, views, options, reference.get());
            const std::string type = decoder.GetPictureTypeText();
            NameViews(views, start.name, display, type);
            if (hooks.showFrame) hooks.showFrame(display, hdr.GetIntItem(2), type);
            stats.Accumulate(decoder);
            report += "\r\n";
            report += stats.FormatDecodedFrame(decoder);
            show();
            if (writer) {
                const uint8_t* planes[3] = {decoder.FindRecord("Y").GetByteBuffer(),
                                            decoder.FindRecord("U").GetByteBuffer(),
                                            decoder.FindRecord("V").GetByteBuffer()};
                writer->SaveYUVFrame(height, width, planes);
            }
            if (hooks.keyPressed && hooks.keyPressed() &&
                ShowMessage("H.264 Decoder interrupted by User\nContinue with rest of sequence?", Buttons::YesNo,
                            Icon::Question, "H.264 Decoder") == Answer::No) {
                run.figures.stoppedByUser = true;
                break;
            }
            if (frameByFrame) {
                const Answer a =
                    ShowMessage(FormatText("Decode frame %1d in bitstream\n(Cancel to continue automatically)", display),
                                Buttons::YesNoCancel, Icon::Question, "H.264 Decoder");
                if (a == Answer::No) {
                    run.figures.stoppedByUser = true;
                    break;
                }
                if (a == Answer::Cancel) frameByFrame = false;
            }
            if (!decoder.AdvanceFrame(log, report)) break;
            show();
        }
        report += decoder.GetLog(log, true);
        report += stats.FormatTotals();
        report += "\r\n\r\nDecoder Finished !";
        show();
    } catch (const H264Error& e) {
        run.figures.failure = e.what();
        run.status = RunStatus::Failed;
        report += "\r\n\r\n" + run.figures.failure + "\r\n";
        show();
    }
    run.report = report;
    return run;
}

}  // namespace ostrel::h264dec

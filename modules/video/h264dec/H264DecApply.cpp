#include "modules/video/h264dec/H264DecApply.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/YUVReader.h"
#include "imaging/YUVWriter.h"
#include "imaging/YuvPlanes.h"
#include "modules/video/h264/H264CodecProcesses.h"
#include "modules/video/h264/H264Error.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace ostrel::h264dec {

using namespace ostrel::h264;
using platform::Answer;
using platform::Buttons;
using platform::FormatText;
using platform::Icon;
using platform::SameDestination;
using platform::ShowMessage;
using platform::ShowMessagef;

namespace {

// ldecod84 ends a run whose stream it cannot read with the line "ldecod84:
// cannot read PATH: REASON" (after the frames it sent): the reason, or ""
// when `log` holds no such line.
std::string StreamReadFailure(const std::string& log, const std::string& stream) {
    const std::string line = "ldecod84: cannot read " + stream + ": ";
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        if (at != 0 && log[at - 1] != '\n') continue;
        const size_t from = at + line.size();
        return log.substr(from, log.find_first_of("\r\n", from) - from);
    }
    return "";
}

}  // namespace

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
    // The decoded sequence and its header never replace the stream, the
    // reference or the reference's header ("x.y" and "x.yuv" share one),
    // however any of them is spelt, there yet or not.
    const auto replacesAnInput = [&] {
        std::vector<std::string> inputs{start.path};
        if (!options.referencePath.empty()) {
            inputs.push_back(options.referencePath);
            inputs.push_back(HeaderPathFor(options.referencePath));
        }
        const std::string header = platform::ReplaceExtension(options.outputPath, "hdr");
        return std::any_of(inputs.begin(), inputs.end(), [&](const std::string& input) {
            return SameDestination(options.outputPath, input) || SameDestination(header, input);
        });
    };
    if (options.save && replacesAnInput()) {
        ShowMessagef("The decoded sequence would replace its own input %s: choose another file to save it in.",
                     options.outputPath.c_str());
        return run;
    }

    // A reference of another size would be read past its pictures' ends.
    // Its pictures are read whole, at any size, into planes of our own.
    std::unique_ptr<CYUVReader> reference;
    std::vector<uint8_t> referencePlanes;
    YuvPlanes referencePicture;
    if (!options.referencePath.empty()) {
        reference = std::make_unique<CYUVReader>();
        if (reference->ReadYUVHeader(options.referencePath) != 0) return run;
        if (reference->cols != width || reference->rows != height) {
            ShowMessagef("The reference sequence is %dx%d, the stream %dx%d: choose a reference of the stream's size.",
                         reference->cols, reference->rows, width, height);
            return run;
        }
        const size_t luma = size_t(width) * size_t(height), chroma = size_t(width / 2) * size_t(height / 2);
        referencePlanes.assign(luma + 2 * chroma, 0);
        referencePicture = {referencePlanes.data(), referencePlanes.data() + luma, referencePlanes.data() + luma + chroma};
    }

    const ViewPictures views = hooks.prepareViews ? hooks.prepareViews() : ViewPictures{};
    std::string report = FormatText("H.264 Stream File : %s\r\nSize : %dx%d", start.name.c_str(), height, width);
    auto show = [&] {
        if (hooks.showReport) hooks.showReport(report);
    };
    CH264DecStatistics& stats = run.figures.statistics;
    run.shownDuringRun = true;
    run.status = RunStatus::Done;
    // A key asks whether to go on, between frames and while the decoder
    // keeps silent (a decoder that stalls would hold the run for good).
    auto userStops = [&] {
        return hooks.keyPressed && hooks.keyPressed() &&
               ShowMessage("H.264 Decoder interrupted by User\nContinue with rest of sequence?", Buttons::YesNo,
                           Icon::Question, "H.264 Decoder") == Answer::No;
    };
    // The decoded sequence goes in place (with its header) when the run
    // ends or is stopped; a failed run leaves what was there.
    std::unique_ptr<CYUVWriter> writer;
    auto savingFailed = [&] {
        return H264Error(FormatText("The decoded sequence could not be saved to %s.", options.outputPath.c_str()));
    };
    try {
        try {
            CH264DecoderProcess decoder(exe.c_str(), cft.c_str(), start.path.c_str(), -1,
                                        options.referencePath.empty() ? nullptr : options.referencePath.c_str(),
                                        userStops);
            if (options.save) {
                report += "\r\nSaving To : " + options.outputName;
                writer = std::make_unique<CYUVWriter>(options.outputPath);
                writer->decoder = 1;
                if (!writer->IsGood()) throw savingFailed();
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
                if (reference) {
                    // A reference that ends early (or cannot be read) is left
                    // after one message; its view keeps its last picture.
                    if (display < 0 || display >= reference->frames) {
                        ShowMessagef("The reference sequence ends after %s: frame %d and the rest are "
                                     "decoded without a reference.",
                                     platform::CountOf(reference->frames, "picture", "pictures").c_str(), display);
                        reference.reset();
                    } else {
                        uint8_t* planes[3] = {referencePicture.Y, referencePicture.U, referencePicture.V};
                        if (reference->ReadFullYUV(options.referencePath, display + 1, planes) != 0) reference.reset();
                    }
                }
                DrawDecodedFrame(decoder, &start, views, options, reference ? &referencePicture : nullptr);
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
                    if (!writer->IsGood()) throw savingFailed();
                }
                if (userStops()) {
                    run.figures.stoppedByUser = true;
                    break;
                }
                if (frameByFrame) {
                    const Answer a = ShowMessage(
                        FormatText("Decode frame %1d in bitstream\n(Cancel to continue automatically)", display),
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
        } catch (const H264Stopped& stop) {
            // A stop while the decoder kept silent is the same stop as one
            // between frames.
            run.figures.stoppedByUser = true;
            report += stop.Log();
        }
        // The sequence is complete (its header written) before the run says so.
        if (writer && !writer->Close()) throw savingFailed();
        report += stats.FormatTotals();
        report += "\r\n\r\nDecoder Finished !";
        show();
    } catch (const H264Error& e) {
        if (writer) writer->Discard();
        run.figures.failure = e.what();
        run.status = RunStatus::Failed;
        report += "\r\n\r\n" + run.figures.failure + "\r\n";
        // A stream that cannot be read to its end is no decode of it: the
        // frames so far stay shown, and nothing of the run is saved.
        if (const std::string why = StreamReadFailure(report, start.path); !why.empty()) {
            run.figures.streamReadFailure = why;
            const std::string sofar = stats.frames == 0   ? std::string("No frame was decoded before it")
                                      : stats.frames == 1 ? std::string("The 1 frame decoded before it is shown")
                                                          : FormatText("The %d frames decoded before it are shown",
                                                                       stats.frames);
            std::string said = FormatText("The stream %s could not be read to its end: %s. %s",
                                          platform::FileName(start.path).c_str(),
                                          why.c_str(), sofar.c_str());
            said += options.save ? FormatText("; the decoded sequence was not saved (%s is left as it was).",
                                              options.outputName.c_str())
                                 : ".";
            report += "\r\n" + said + "\r\n";
            show();
            ShowMessage(said);
        } else {
            show();
        }
    } catch (...) {
        if (writer) writer->Discard();
        throw;
    }
    run.report = report;
    return run;
}

}  // namespace ostrel::h264dec

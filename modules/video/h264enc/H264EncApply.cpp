#include "modules/video/h264enc/H264EncApply.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/DibYuvDrawing.h"
#include "imaging/YUVReader.h"
#include "modules/video/h264/H264Error.h"
#include "modules/video/h264/H264Process.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/TextFormat.h"

namespace ostrel::h264enc {

using namespace ostrel::h264;
using platform::Answer;
using platform::FormatText;
using platform::ShowMessage;

InterFrameChange ApplyInterFrame(H264EncoderParams& p, int totalFrames, int intraMbs, int skip, int referenceFrames) {
    InterFrameChange change;
    p.randomIntraMBRefresh = intraMbs;
    p.frameSkip = skip;
    if (p.numberBFrames > skip) {
        p.numberBFrames = skip;
        change.bFramesCut = true;
        ShowMessage("Number of B Frames Changed - Cannot exceed number of skipped frames !");
    }
    const int toEncode = FramesToEncode(totalFrames, skip);
    if (p.intraPeriod > toEncode - 1) {
        p.intraPeriod = toEncode - 1;
        change.intraPeriodCut = true;
        ShowMessage("Period of I-Frames Changed");
    }
    p.numberReferenceFrames = referenceFrames;
    return change;
}

std::string FormatEncodedFrame(const CH264Process& f) {
    const DEBuf& hdr = f.FindRecord("FRM_HDR");
    const DEBuf& snrRecord = f.FindRecord("SNR");
    if (snrRecord.GetCount() < 3) throw H264Error("Buffer size doesn't fit in SNR: it needs 3 elements");
    const float* snr = snrRecord.GetFloatBuffer();
    std::string text = FormatText(
        "Display Order\t=\t%d\r\nBit Stream Order\t=\t%d\r\nPicture Type\t=\t%s\r\nBit Rate\t\t=\t%d [bpf]\r\n"
        "Quantizer Param\t=\t%d\r\nTime\t\t=\t%d [msec]\r\nSNR\t\t=\t%.2f,%.2f,%.2f\r\n",
        hdr.GetIntItem(0), hdr.GetIntItem(2), f.GetPictureTypeText().c_str(), hdr.GetIntItem(6), hdr.GetIntItem(3),
        hdr.GetIntItem(4), snr[0], snr[1], snr[2]);
    if (hdr.GetIntItem(7) > 0) text += FormatText("Intra MBs\t\t=\t%d\r\n", hdr.GetIntItem(7));
    if (hdr.GetIntItem(5) == 1) text += "Field Picture.\r\n";
    return text;
}

namespace {

// The frame's reconstruction into the start picture; its size and the
// planes' counts are checked first. The sequence is coded at its own size,
// while the start picture is cut to whole macroblocks: it shows the
// reconstruction's top-left corner.
void ShowEncodedFrame(const CH264Process& f, CDib& start) {
    const DEBuf& seq = f.SequenceHeader();
    if (seq.GetCount() < 2) throw H264Error("Buffer size doesn't fit in SEQ_HDR: it needs width and height");
    const int w = seq.GetIntItem(0), h = seq.GetIntItem(1);
    if (w < start.GetWidth() || h < start.GetHeight())
        throw H264Error(FormatText("SEQ_HDR doesn't fit the start image: stream %dx%d, start image %dx%d", w, h,
                                   start.GetWidth(), start.GetHeight()));
    const uint64_t luma = uint64_t(w) * h, chroma = uint64_t(w / 2) * (h / 2);
    for (const char* n : {"Y", "U", "V"}) {
        const uint64_t expected = n[0] == 'Y' ? luma : chroma;
        if (f.FindRecord(n).GetCount() != expected)
            throw H264Error(FormatText("Buffer size doesn't fit in %s: %u elements, the picture needs %llu", n,
                                       f.FindRecord(n).GetCount(), static_cast<unsigned long long>(expected)));
    }
    StoreH264Frame(&start, f.FindRecord("Y").GetByteBuffer(), f.FindRecord("U").GetByteBuffer(),
                   f.FindRecord("V").GetByteBuffer(), w, h, true);
}

// What the encoder reads: the document's pictures as 8-bit 4:2:0 planes,
// one after the other. A sequence held otherwise (4:2:2 planar or packed,
// Y only, extra bytes after each picture) is copied so into a scratch file
// for the run, each picture as the sequence reader gives it (grey chroma
// for Y only); the copy is removed with this object and by the signals
// that end the program.
class EncoderInput {
public:
    // The file to hand to the encoder for the first `pictures` pictures of
    // `sequence`, coded at width x height; raises H264Error when the copy
    // cannot be made.
    std::string Prepare(const std::string& sequence, int pictures, int width, int height) {
        // Without its header (a sequence the document did not open) the
        // file is handed on as it is, with no message. A header that is
        // there but cannot be read, or no longer gives the size being
        // coded, would have the pictures read at the wrong size.
        const std::string header = HeaderPathFor(sequence);
        const int missing = platform::ExamineError(header);
        if (missing == ENOENT || missing == ENOTDIR) return sequence;
        if (missing != 0) throw H264Error("Can't read the header " + header + ": " + platform::SystemReason(missing));
        CYUVReader reader;
        if (reader.ReadYUVHeader(sequence) != 0)
            throw H264Error("Can't code " + sequence + ": its header " + header + " was refused");
        if (reader.cols != width || reader.rows != height)
            throw H264Error(FormatText("Can't code %s: its header now gives pictures of %dx%d, not %dx%d",
                                       sequence.c_str(), reader.cols, reader.rows, width, height));
        if (reader.chromaFormat == YUV_CHROMA_420_PLANAR && reader.extra == 0) return sequence;
        // Only the whole pictures the file holds are copied (the last one
        // needs no extra bytes), so the copy's memory and size follow the
        // file's bytes, not the header's word; the encoder then says how
        // many it found.
        struct stat st {};
        if (::stat(sequence.c_str(), &st) != 0)
            throw H264Error("Can't read " + sequence + ": " + platform::SystemReason(errno));
        if (!S_ISREG(st.st_mode)) throw H264Error("Can't code " + sequence + ": it is not a regular file");
        const int64_t stride = reader.PictureStride(), picture = stride - reader.extra;
        const int64_t whole = st.st_size < picture ? 0 : (st.st_size - picture) / stride + 1;
        if (whole == 0)
            throw H264Error(FormatText("Can't code %s: it holds no whole picture of %dx%d", sequence.c_str(),
                                       reader.cols, reader.rows));
        const int count = int(std::min<int64_t>({pictures, reader.frames, whole}));
        const size_t luma = size_t(reader.cols) * size_t(reader.rows);
        const size_t chroma = size_t(reader.cols / 2) * size_t(reader.rows / 2);
        std::vector<uint8_t> planes(luma + 2 * chroma);
        uint8_t* frame[3] = {planes.data(), planes.data() + luma, planes.data() + luma + chroma};
        // The folder TMPDIR names, or /tmp without one: one that is missing
        // fails the run rather than putting the copy where it was not asked.
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = tmp && *tmp ? tmp : "/tmp";
        if (const int err = copy_.Create(folder, "H264"); err != 0)
            throw H264Error("Can't create a 4:2:0 copy of " + sequence + " in " + folder + ": " +
                            platform::SystemReason(err));
        for (int n = 1; n <= count; ++n) {
            if (reader.ReadFullYUV(sequence, n, frame) != 0) {
                const int err = reader.LastReadError();
                throw H264Error(FormatText("Can't read picture %d of %s: %s", n, sequence.c_str(),
                                           err ? platform::SystemReason(err).c_str()
                                               : "the file was cut short during the run"));
            }
            if (const int err = copy_.Write(planes.data(), planes.size()); err != 0)
                throw H264Error("Can't write the 4:2:0 copy of " + sequence + " to " + copy_.Path() + ": " +
                                platform::SystemReason(err));
        }
        if (const int err = copy_.Close(); err != 0)
            throw H264Error("Can't write the 4:2:0 copy of " + sequence + " to " + copy_.Path() + ": " +
                            platform::SystemReason(err));
        return copy_.Path();
    }

private:
    platform::ScratchFile copy_;
};

}  // namespace

ModuleRun<H264EncFigures> H264EncApply(CDib& start, H264EncoderParams& params, const std::string& outputName,
                                       const H264EncHooks& hooks) {
    ModuleRun<H264EncFigures> run;
    const std::string exe = hooks.codecPath(Codec::Encoder, CodecFileKind::Executable);
    if (exe.empty()) {
        ShowMessage("You must select a encoder for coding the stream.");
        return run;
    }
    const std::string cft = hooks.codecPath(Codec::Encoder, CodecFileKind::Template);
    if (cft.empty()) {
        ShowMessage("You must select a configuration template for the encoder.");
        return run;
    }
    if (hooks.showFrame) hooks.showFrame(0, 0, "");
    const int total = params.framesToBeEncoded;
    params.framesToBeEncoded = FramesToEncode(total, params.frameSkip);
    std::string report = FormatText(
        "Input File : %s\r\nSize : %dx%d\r\nNumber of Frames : %d Frames\r\nFrames To Be Encoded : %d\r\n",
        start.name.c_str(), params.sourceHeight, params.sourceWidth, total, params.framesToBeEncoded);
    report += "Saving To : " + outputName;
    auto show = [&] {
        if (hooks.showReport) hooks.showReport(report);
    };
    run.status = RunStatus::Done;
    run.shownDuringRun = true;
    // A key asks whether to go on, between frames and while the encoder
    // keeps silent (an encoder that stalls would hold the run for good).
    auto userStops = [&] {
        return hooks.keyPressed && hooks.keyPressed() &&
               ShowMessage("H.264 Encoder interrupted by User\nContinue with rest of sequence?",
                           platform::Buttons::YesNo, platform::Icon::Question, "H.264 Encoder") == Answer::No;
    };
    const std::string sequence = params.inputFile;
    EncoderInput input;
    try {
        // The input frames the coded ones reach: skipped ones between them.
        const int64_t reached = int64_t(params.framesToBeEncoded - 1) * (int64_t(params.frameSkip) + 1) + 1;
        // The stream never replaces the sequence or its header, however
        // spelt: the encoder, handed a copy, would not know them.
        if (!sequence.empty() && !params.outputFile.empty())
            for (const std::string& file : {sequence, HeaderPathFor(sequence)})
                if (platform::SameDestination(params.outputFile, file))
                    throw H264Error("Can't save the stream as " + params.outputFile + ": it is " +
                                    (file == sequence ? "the sequence" : "the header of the sequence") +
                                    " being coded");
        params.inputFile = input.Prepare(sequence, int(std::min<int64_t>(reached, INT_MAX)), params.sourceWidth,
                                         params.sourceHeight);
        CH264EncoderProcess encoder(exe.c_str(), cft.c_str(), &params, userStops);
        std::string log;
        report += "\r\n\r\nStarting To Encode";
        show();
        report += encoder.GetLog(log, true);
        for (;;) {
            ShowEncodedFrame(encoder, start);
            const DEBuf& hdr = encoder.FindRecord("FRM_HDR");
            if (hooks.showFrame) hooks.showFrame(hdr.GetIntItem(0), hdr.GetIntItem(2), encoder.GetPictureTypeText());
            ++run.figures.frames;
            report += "\r\n";
            report += FormatEncodedFrame(encoder);
            show();
            if (userStops()) {
                encoder.KeepOnStop();
                run.figures.stoppedByUser = true;
                break;
            }
            if (!encoder.AdvanceFrame(log, report)) break;
            show();
        }
        report += encoder.GetLog(log, true);
        // Leaving the scope stops an encoder that still runs: on the user's
        // stop it puts the frames coded so far in place before the run says
        // it has finished; on a failure (also an exception leaving this
        // scope) it is asked to discard them, and the old stream stays.
    } catch (const H264Stopped& stop) {
        // A stop while the encoder kept silent is the same stop as one
        // between frames.
        run.figures.stoppedByUser = true;
        report += stop.Log();
    } catch (const H264Error& e) {
        run.figures.failure = e.what();
        run.status = RunStatus::Failed;
        report += "\r\n\r\n" + run.figures.failure + "\r\n";
        show();
    }
    if (run.Done()) {
        report += "\r\nEncoder Finished !";
        show();
    }
    params.framesToBeEncoded = total;
    params.inputFile = sequence;
    run.report = report;
    return run;
}

}  // namespace ostrel::h264enc

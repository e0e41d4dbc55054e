#include "modules/video/mpegdec/MpgdecApply.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/YUVWriter.h"
#include "modules/video/mpegdec/MpegChroma.h"
#include "modules/video/mpegdec/MpegFrameLoop.h"
#include "modules/video/mpegdec/MpegStartCodes.h"
#include "platform/CRuntime.h"
#include "platform/FileReading.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace ostrel::mpegdec {

namespace {

using ostrel::platform::Answer;
using ostrel::platform::Buttons;
using ostrel::platform::CountOf;
using ostrel::platform::FormatText;
using ostrel::platform::Icon;

constexpr long kFramePeriodMs = 50;
// Entries of the window information text's type list before it stops.
constexpr int kInfoEntries = 49;
// The type list breaks its lines every this many entries.
constexpr int kTypesPerLine = 25;

int RowBytes(int width) { return (3 * width + 3) & ~3; }

void SetPixel(uint8_t* bits, int width, int x, int y, uint8_t blue, uint8_t green, uint8_t red) {
    uint8_t* p = bits + static_cast<size_t>(y) * RowBytes(width) + 3 * static_cast<size_t>(x);
    p[0] = blue;
    p[1] = green;
    p[2] = red;
}

// Bytes 3 and 4 of the stream: 01 B3 a video stream, 01 BA a system stream.
// `readError` is the errno of a read that failed.
const char* StreamType(const std::string& path, bool& found, int& systemStream, int& readError) {
    const int fd = ostrel::platform::OpenForReading(path);
    found = fd >= 0;
    systemStream = 0;
    readError = 0;
    if (!found) {
        // Only a stream that is not there is "not found"; one that cannot be
        // opened says why.
        if (errno != ENOENT && errno != ENOTDIR) readError = errno;
        return "";
    }
    uint8_t start[4] = {0, 0, 0, 0};
    const ssize_t got = ReadStreamFile(fd, start, 4);
    if (got < 0) readError = errno ? errno : EIO;
    const bool complete = got == 4;
    ::close(fd);
    if (complete && start[2] == 0x01 && start[3] == kSequenceHeaderByte) return "Video";
    if (complete && start[2] == 0x01 && start[3] == kPackStartByte) {
        systemStream = 1;
        return "System";
    }
    return "Unknown";
}

// The writer reads chroma row k at byte (k * width) / 2, width / 2 bytes
// long; a frame of odd width is repacked to that layout.
void SaveFrame(CYUVWriter& writer, const Frame420& f) {
    if (f.width % 2 == 0) {
        const uint8_t* const p[3] = {f.y.data(), f.u.data(), f.v.data()};
        writer.SaveYUVFrame(f.height, f.width, p);
        return;
    }
    const int cw = (f.width + 1) / 2, rows = f.height / 2;
    std::vector<uint8_t> u(static_cast<size_t>(rows) * f.width / 2 + f.width), v(u.size());
    for (int k = 0; k < rows; ++k) {
        const size_t at = static_cast<size_t>(k) * f.width / 2;
        std::memcpy(u.data() + at, f.u.data() + static_cast<size_t>(k) * cw, static_cast<size_t>(f.width / 2));
        std::memcpy(v.data() + at, f.v.data() + static_cast<size_t>(k) * cw, static_cast<size_t>(f.width / 2));
    }
    const uint8_t* const p[3] = {f.y.data(), u.data(), v.data()};
    writer.SaveYUVFrame(f.height, f.width, p);
}

// One Apply: the decoder is the frame display of its own passes.
class CMpgdecRun : public MpegFrameDisplay {
public:
    CMpgdecRun(CDib& image, const MpgdecOptions& options, const MpgdecHooks& hooks)
        : image_(image), options_(options), hooks_(hooks) {}

    ModuleRun<MpgdecFigures> Apply();
    void DisplayFrame(const YuvPlanes& planes, int frame, const char* typeText, int typeCode) override;

private:
    enum class Pass { Finished, Stopped, Failed, ReadFailed };
    Pass DecodePass();
    void WriteStreamInfo(const char* streamType);
    void NoteType(const DecodedPicture& picture);
    bool AskFrame();
    void CloseWriter();
    void AllocateVectorTables();
    void FreeVectorTables();
    void DrawVectors(uint8_t* bits, int width, int height, int typeCode);

    CDib& image_;
    const MpgdecOptions& options_;
    const MpgdecHooks& hooks_;
    CMpegDecoder decoder_;
    std::unique_ptr<CYUVWriter> writer_;
    std::vector<MotionVector> tables_[4];  // mv_i, mv_p0, mv_p1, mv_b
    bool continueAutomatically_ = false;
    int frames_ = 0;  // frames decoded in the last pass
    bool saved_ = false;  // the sequence was put in place
    int readError_ = 0;   // errno of the read that ended the last pass
    std::string report_;
    std::string windowInfo_;
};

ModuleRun<MpgdecFigures> CMpgdecRun::Apply() {
    ModuleRun<MpgdecFigures> run;
    decoder_.record_vectors = options_.vectorOverlay;
    decoder_.skip_b = options_.noBFrames;
    decoder_.doc = this;
    if (options_.saveRequest) {
        // The decoded sequence and its header never replace the stream,
        // however either is spelt, there yet or not.
        const std::string header = ostrel::platform::ReplaceExtension(options_.saveFile, "hdr");
        if (ostrel::platform::SameDestination(options_.saveFile, image_.path) ||
            ostrel::platform::SameDestination(header, image_.path)) {
            ostrel::platform::ShowMessagef(
                "The decoded sequence would replace its own input %s: choose another file to save it in.",
                options_.saveFile.c_str());
            // The refusal replaces the report of the run before, which
            // names another run's files.
            run.report = FormatText("Nothing decoded: the decoded sequence would replace its own input %s\r\n",
                                    options_.saveFile.c_str());
            return run;
        }
        // A sequence that cannot be made (its writer has said why) would
        // take a whole decode to save nothing: refused before any frame.
        writer_ = std::make_unique<CYUVWriter>(options_.saveFile);
        if (!writer_->IsGood()) {
            writer_->Discard();
            writer_.reset();
            run.report = FormatText("Nothing decoded: the decoded sequence could not be saved as %s\r\n",
                                    options_.saveFile.c_str());
            return run;
        }
    }
    decoder_.gop_started = 0;
    Pass result = Pass::Finished;
    for (int pass = 0; pass < options_.loops; ++pass) {
        result = DecodePass();
        if (result == Pass::Failed && pass == 0) {  // the message has said why
            if (writer_) writer_->Discard();    // and the sequence that was there stays
            return run;
        }
        if (result != Pass::Finished) break;
    }
    // A stream that could not be read to its end saves nothing of this run
    // (a sequence that a whole first pass saved before stays saved).
    const bool discarded = result == Pass::ReadFailed && writer_;
    if (discarded) writer_->Discard();
    CloseWriter();
    decoder_.doc = nullptr;
    const CMpegDecoder::StreamDamage& damage = decoder_.damage;
    std::string lines = DamageLines(damage);
    if (result == Pass::ReadFailed) {
        lines += FormatText("Read error               : the stream could not be read to its end; %s\r\n",
                            ostrel::platform::SystemReason(readError_).c_str());
        // What the run leaves: the frames shown, and no save.
        lines += frames_ == 0   ? std::string("No frame was decoded before it")
                 : frames_ == 1 ? std::string("The 1 frame decoded before it is shown")
                                : FormatText("The %d frames decoded before it are shown", frames_);
        lines += discarded ? FormatText("; the decoded sequence was not saved (%s is left as it was).\r\n",
                                        options_.saveFile.c_str())
                           : std::string(".\r\n");
    }
    if (!lines.empty()) {
        if (!report_.empty() && (report_.size() < 2 || report_.compare(report_.size() - 2, 2, "\r\n") != 0))
            report_ += "\r\n";
        report_ += lines;
    }
    if (result == Pass::ReadFailed) {
        std::string text = FormatText("OnMpgdecApply: Mpeg file %s could not be read to its end\r\n%s",
                                      image_.path.c_str(), ostrel::platform::SystemReason(readError_).c_str());
        if (discarded) text += FormatText("\r\nNothing was saved: %s stays as it was", options_.saveFile.c_str());
        ostrel::platform::ShowMessage(text);
    }
    // A read that failed fails the run; the frames shown so far stay.
    run.status = result == Pass::ReadFailed ? RunStatus::Failed : RunStatus::Done;
    run.report = report_;
    run.figures.frames = frames_;
    run.figures.damagedSlices = damage.slices;
    run.figures.damagedPictures = damage.pictures;
    run.figures.missingMacroblocks = damage.missingMacroblocks;
    run.figures.missingPictures = damage.missingPictures;
    run.figures.systemFaults = damage.systemFaults;
    run.figures.saved = saved_;
    run.figures.readError = result == Pass::ReadFailed ? readError_ : 0;
    run.figures.windowInfo = windowInfo_;
    return run;
}

// Puts the sequence saved so far in place with its header, once.
void CMpgdecRun::CloseWriter() {
    if (!writer_) return;
    if (writer_->Close()) saved_ = true;
    writer_.reset();
}

CMpgdecRun::Pass CMpgdecRun::DecodePass() {
    CMpegDecoder& d = decoder_;
    d.cur = &d.base;
    d.base.mpeg2 = 0;
    bool found = false;
    readError_ = 0;
    frames_ = 0;
    const char* streamType = StreamType(image_.path, found, d.system_stream, readError_);
    if (readError_) return Pass::ReadFailed;
    if (found && !d.OpenFile(image_.path.c_str()) && errno != ENOENT && errno != ENOTDIR) {
        readError_ = errno;
        return Pass::ReadFailed;
    }
    if (!found || d.base.infile < 0) {
        ostrel::platform::ShowMessage("OnMpgdecApply: Mpeg file not found");
        return Pass::Failed;
    }
    continueAutomatically_ = false;
    d.output_mode = options_.outputMode;
    // Every pass decodes the same stream: the report tells the damage of the last one.
    d.damage = CMpegDecoder::StreamDamage{};
    const int handedBefore = d.handed_frames;
    CMpegFrameLoop loop(d);
    if (!loop.Start()) {
        readError_ = d.read_error;
        return loop.ReadFailed() ? Pass::ReadFailed : Pass::Failed;
    }
    if (options_.vectorOverlay) AllocateVectorTables();
    Pass result = Pass::Finished;
    long t0 = ostrel::crt::Clock();
    for (; loop.HasPicture(); loop.NextHeader()) {
        const bool skippedB = d.picture_coding_type == kPictureB && options_.noBFrames;
        if (!d.second_field && options_.frameByFrame && !continueAutomatically_ && !skippedB && !AskFrame()) {
            result = Pass::Stopped;
            break;
        }
        const DecodedPicture picture = loop.DecodePicture();
        if (loop.ReadFailed()) break;  // the picture was not read whole
        if (picture.firstPicture) WriteStreamInfo(streamType);
        NoteType(picture);
        if (hooks_.showReport) hooks_.showReport(report_);
        if (picture.completesFrame && hooks_.keyPressed && hooks_.keyPressed() &&
            ostrel::platform::ShowMessage("Decoding interrupted by User\nContinue decoding this Mpeg stream?",
                                          Buttons::YesNo, Icon::Question) == Answer::No) {
            result = Pass::Stopped;
            break;
        }
        const unsigned long elapsed = static_cast<unsigned long>(ostrel::crt::Clock() - t0);
        if (elapsed < kFramePeriodMs && !skippedB)
            std::this_thread::sleep_for(std::chrono::milliseconds(kFramePeriodMs - elapsed));
        if (picture.completesFrame) t0 = ostrel::crt::Clock();
    }
    // A stopped pass does not hand on its last frame.
    loop.Finish(result == Pass::Finished);
    frames_ = d.handed_frames - handedBefore;
    FreeVectorTables();
    if (loop.ReadFailed()) {
        readError_ = d.read_error;
        return Pass::ReadFailed;  // the run discards what it saved
    }
    // Only the first pass is saved; the header is written now.
    CloseWriter();
    return result;
}

bool CMpgdecRun::AskFrame() {
    const std::string question =
        FormatText("Decode frame %1d in bitstream\n(Cancel to continue automatically)", decoder_.frame_count + 1);
    switch (ostrel::platform::ShowMessage(question, Buttons::YesNoCancel, Icon::Question)) {
        case Answer::Cancel: continueAutomatically_ = true; return true;
        case Answer::No: return false;
        default: return true;
    }
}

void CMpgdecRun::WriteStreamInfo(const char* streamType) {
    const CMpegDecoder& d = decoder_;
    // The size of the picture shown and saved: the display size.
    report_ = windowInfo_ = FormatText("Frame dimensions      :  %3dx%3d\r\n", d.vertical_size, d.horizontal_size);
    std::string both;
    if (d.vbr == 1)
        both += "Bit rate                       :  Variable\r\n";
    else
        both += FormatText("Bit rate                       :  %.3f Mbit/sec\r\n",
                           static_cast<double>(d.BitRateUnits()) * 0.0004);
    switch (d.frame_rate_code) {
        case 3: both += "Picture rate                :  25 frames/sec\r\n"; break;
        case 4: both += "Picture rate                :  29.97 frames/sec\r\n"; break;
        case 5: both += "Picture rate                :  30 frames/sec\r\n"; break;
        case 9: both += "Picture rate                :  invalid code\r\n"; break;
        default: both += FormatText("Picture rate                :  picture rate code %d\r\n", d.frame_rate_code);
    }
    both += FormatText("VBV buffer                 :  %2d kByte\r\n", 2 * d.vbv_buffer_size);
    both += d.constrained_parameters_flag ? "Parameters                :  Constrained\r\n"
                                          : "Parameters                :  Unconstrained\r\n";
    report_ += both;
    windowInfo_ += both;
    const char* structure = d.picture_structure == kFramePicture ? "Coded picture types   : Frames\r\n"
                                                                 : "Coded picture types   : Fields\r\n";
    if (!d.base.mpeg2) {
        report_ += "Mpeg version             :  MPEG-1\r\n";
        windowInfo_ += "Mpeg version             :  MPEG-1\r\n";
    } else {
        report_ += "Mpeg version             :  MPEG-2\r\n";
        report_ += structure;
        windowInfo_ += structure;
    }
    report_ += d.full_pel_forward_vector == 1 ? "Motion vectors           : Integer pel\r\n"
                                              : "Motion vectors           : Half pel\r\n";
    const std::string tail = FormatText("Stream type                : %s\r\n", streamType) +
                             (d.picture_structure == kFramePicture ? "\r\nSequence of decoded frame types:\r\n"
                                                                   : "\r\nSequence of decoded field types:\r\n");
    report_ += tail;
    windowInfo_ += tail;
}

// The frame's entry in the type lists, in decoding order: a frame coded as
// two fields has one, with the type of its first field. The loop has
// counted a frame picture already.
void CMpgdecRun::NoteType(const DecodedPicture& picture) {
    if (picture.secondField) return;
    CMpegDecoder& d = decoder_;
    std::string entry;
    if (d.gop_started == 1) {
        entry = " sg";
        d.gop_started = 0;
    }
    switch (picture.frameType) {
        case kPictureI: entry += "I"; break;
        case kPictureP: entry += "P"; break;
        case kPictureB: entry += "B"; break;
        default: break;  // a D picture counts without a letter
    }
    report_ += entry;
    const int n = picture.completesFrame ? d.frame_count : d.frame_count + 1;
    if (n < kInfoEntries) {
        windowInfo_ += entry;
        if ((n + 1) % kTypesPerLine == 0) {
            report_ += "\r\n";
            windowInfo_ += "\r\n";
        }
    } else if (n == kInfoEntries) {
        report_ += "\r\n";
        windowInfo_ += " .... <etc>";
    } else if ((n + 1) % kTypesPerLine == 0) {
        report_ += "\r\n";
    }
}

void CMpgdecRun::AllocateVectorTables() {
    // As many entries as the picture has macroblocks, never fewer than the
    // tables always had.
    CMpegDecoder& d = decoder_;
    const int entries = std::max(kMotionTableEntries, d.mb_width * d.mb_height);
    for (auto& table : tables_) table.assign(static_cast<size_t>(entries), MotionVector{0, 0});
    d.mv_i = tables_[0].data();
    d.mv_p0 = tables_[1].data();
    d.mv_p1 = tables_[2].data();
    d.mv_b = tables_[3].data();
    d.mv_capacity = entries;
}

void CMpgdecRun::FreeVectorTables() {
    CMpegDecoder& d = decoder_;
    d.mv_i = d.mv_p0 = d.mv_p1 = d.mv_b = nullptr;
    for (auto& table : tables_) table = {};
}

void CMpgdecRun::DrawVectors(uint8_t* bits, int width, int height, int typeCode) {
    const CMpegDecoder& d = decoder_;
    static bool fieldApologyShown = false;  // once in the program's life
    if (d.picture_structure != kFramePicture) {
        if (!fieldApologyShown) {
            fieldApologyShown = true;
            ostrel::platform::ShowMessage(
                "Sorry: Motion field overlay is not\r\nsupported for Mpeg-2 field pictures\r\n (too messy for "
                "sensible display)");
        }
        return;
    }
    const MotionVector* table = typeCode == kPictureI   ? d.mv_i
                                : typeCode == kPictureP ? (d.mv_p_select == 1 ? d.mv_p1 : d.mv_p0)
                                                        : d.mv_b;
    const int count = std::min(d.mb_width * d.mb_height, d.mv_capacity);
    for (int i = 0; table && d.mb_width > 0 && i < count; ++i) {
        const int x0 = 16 * (i % d.mb_width) + 8;
        const int y0 = height - 16 * (i / d.mb_width) - 9;
        DrawMbVector(bits, width, height, x0, y0, x0 + table[i].x, y0 - table[i].y);
    }
}

void CMpgdecRun::DisplayFrame(const YuvPlanes& planes, int frame, const char* typeText, int typeCode) {
    const CMpegDecoder& d = decoder_;
    if (typeCode == kPictureB && d.skip_b) return;
    // The frame as the stream shows it: horizontal_size x vertical_size,
    // 4:2:0; the start picture is re-described for it (a block too small,
    // as for a received or changed stream, is replaced, never overrun).
    Frame420 shown;
    DisplayFrame420(planes, d.coded_width, d.coded_height, d.chroma_format, d.progressive_sequence != 0,
                    d.horizontal_size, d.vertical_size, shown);
    const int width = shown.width, height = shown.height;
    if (!image_.Allocate24Bit(width, height)) return;
    image_.SetValid(true);
    uint8_t* bits = image_.GetBits();
    FrameToBits(shown.Planes(), width, height, (width + 1) / 2,
                options_.colourDisplay && d.chroma_format == kChroma420, bits);
    if (d.record_vectors) DrawVectors(bits, width, height, typeCode);

    const std::string label = FormatText("%d_%s", frame, typeText);
    const std::string info =
        windowInfo_ + FormatText("\r\n\r\nFrame number\t\t: %d\r\nPicture type\t\t: %s", frame, typeText);
    if (hooks_.showFrame) hooks_.showFrame(info, label);
    if (writer_) SaveFrame(*writer_, shown);
}

}  // namespace

ModuleRun<MpgdecFigures> MpgdecApply(CDib& image, const MpgdecOptions& options, const MpgdecHooks& hooks) {
    CMpgdecRun run(image, options, hooks);
    ModuleRun<MpgdecFigures> result = run.Apply();
    return result;
}

std::string DamageLine(const CMpegDecoder::StreamDamage& damage) {
    const bool missing = damage.missingMacroblocks > 0;
    // What was not decoded as coded, after the damage.
    std::string uncoded;
    auto add = [&uncoded](int count, const char* one, const char* many) {
        if (count > 0) uncoded += (uncoded.empty() ? "" : ", ") + CountOf(count, one, many);
    };
    add(damage.slicesWithoutPicture, "slice before any picture header", "slices before any picture header");
    add(damage.missingReferencePictures, "picture predicted from a missing reference",
        "pictures predicted from a missing reference");
    add(damage.sameParityFields, "second field with its first field's parity",
        "second fields with their first field's parity");
    if (damage.slices == 0 && damage.first.empty() && !missing && uncoded.empty()) return "";
    std::string counts;
    if (damage.slices > 0 || (!missing && uncoded.empty()))
        counts = CountOf(damage.slices, "damaged slice", "damaged slices") + " in " +
                 CountOf(damage.pictures, "picture", "pictures");
    if (missing)
        counts += (counts.empty() ? "" : ", ") +
                  CountOf(damage.missingMacroblocks, "missing macroblock", "missing macroblocks") + " in " +
                  CountOf(damage.missingPictures, "picture", "pictures");
    if (!uncoded.empty()) counts += (counts.empty() ? "" : ", ") + uncoded;
    return FormatText("Stream errors            : %s; first: %s\r\n", counts.c_str(), damage.first.c_str());
}

std::string SystemDamageLine(const CMpegDecoder::StreamDamage& damage) {
    if (damage.systemFaults == 0) return "";
    // Resynchronised only where a pack or packet followed a fault.
    std::string what = "resynchronised at the next packet";
    if (damage.systemEnded)
        what = damage.systemFaults == 1
                   ? "no packet followed it, the stream ended there"
                   : FormatText("resynchronised at the next packet after %d, no packet followed the last",
                                damage.systemFaults - 1);
    return FormatText("System layer errors      : %s, %s; first: %s\r\n",
                      CountOf(damage.systemFaults, "fault", "faults").c_str(), what.c_str(),
                      damage.systemFirst.c_str());
}

std::string DamageLines(const CMpegDecoder::StreamDamage& damage) {
    std::string lines;
    // Decoding begins at the first sequence header and ends at the first
    // sequence end code; video before and after them is said.
    if (damage.bytesBeforeStart > 0)
        lines += FormatText("Stream start             : %s before the first sequence header not decoded\r\n",
                            CountOf(static_cast<long long>(damage.bytesBeforeStart), "byte", "bytes").c_str());
    lines += DamageLine(damage) + SystemDamageLine(damage);
    if (damage.bytesAfterEnd > 0)
        lines += FormatText("Stream end               : the stream goes on after its sequence end code; %s not "
                            "decoded\r\n",
                            CountOf(static_cast<long long>(damage.bytesAfterEnd), "byte", "bytes").c_str());
    return lines;
}

void DrawMbVector(uint8_t* bits, int width, int height, int x0, int y0, int x1, int y1) {
    auto inside = [&](int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; };
    if (!inside(x0, y0) || !inside(x1, y1)) return;
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const bool xMajor = dx > dy;
    // Walk from the end with the smaller major coordinate.
    int ax = x0, ay = y0, bx = x1, by = y1;
    if ((xMajor && x1 < x0) || (!xMajor && y1 < y0)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int major = xMajor ? dx : dy;
    const int minor = xMajor ? dy : dx;
    const int minorStep = xMajor ? (by > ay ? 1 : -1) : (bx > ax ? 1 : -1);
    int d = 2 * minor - major;
    int x = ax, y = ay;
    for (int i = 0; i <= major; ++i) {
        SetPixel(bits, width, x, y, 255, 255, 255);
        if (d < 1) {
            d += 2 * minor;
        } else {
            d += 2 * (minor - major);
            if (xMajor) y += minorStep; else x += minorStep;
        }
        if (xMajor) ++x; else ++y;
    }
    SetPixel(bits, width, x0, y0, 0, 0, 255);
}

}  // namespace ostrel::mpegdec

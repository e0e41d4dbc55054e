/*
 * Runs the decoder over the start picture's stream for the asked number of loops and turns its
 * pictures into bitmap rows, report text and saved frames. Apply sets up one decoder and, if
 * asked, one writer; DecodePass opens the stream anew for each loop and alternates between
 * decoding a picture and reading the next header. DisplayFrame takes finished planes, fills the
 * start picture, draws the vectors, calls the window hook and then saves. The decoder's
 * second_field, frame_count and picture_structure steer these steps, so their order inside the
 * loop matters.
 */
#include "modules/video/mpegdec/dialog/MpgdecRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "imaging/Dib.h"
#include "imaging/YUVWriter.h"
#include "modules/video/mpegdec/MpegChroma.h"
#include "platform/CRuntime.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::mpegdec {

namespace {

using ostrel::platform::FormatText;

using ostrel::platform::Answer;
using ostrel::platform::Buttons;
using ostrel::platform::Icon;

// The shortest time a shown frame takes, which limits the display to 20 frames a second whatever
// rate the stream states.
constexpr long kFramePeriodMs = 50;
// Entries of the window information text's type list before it stops.
constexpr int kInfoEntries = 49;

// Bitmap rows are padded to a multiple of four bytes: width 5 gives (15 + 3) & ~3 = 16.
int RowBytes(int width) { return (3 * width + 3) & ~3; }

// Does no range check: the caller must keep x and y inside the picture.
void SetPixel(uint8_t* bits, int width, int x, int y, uint8_t blue, uint8_t green, uint8_t red) {
    uint8_t* p = bits + static_cast<size_t>(y) * RowBytes(width) + 3 * static_cast<size_t>(x);
    p[0] = blue;
    p[1] = green;
    p[2] = red;
}

// Bytes 3 and 4 of the stream: 01 B3 a video stream, 01 BA a system stream.
const char* StreamType(const std::string& path, bool& found, int& systemStream) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    found = fd >= 0;
    systemStream = 0;
    if (!found) return "";
    uint8_t start[4] = {0, 0, 0, 0};
    // A file shorter than four bytes counts as found but ends up as "Unknown"; only a failed open
    // clears found.
    const bool complete = ::read(fd, start, 4) == 4;
    ::close(fd);
    if (complete && start[2] == 0x01 && start[3] == 0xB3) return "Video";
    if (complete && start[2] == 0x01 && start[3] == 0xBA) {
        systemStream = 1;
        return "System";
    }
    return "Unknown";
}

}  // namespace

void DrawMbVector(uint8_t* bits, int width, int height, int x0, int y0, int x1, int y1) {
    auto inside = [&](int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; };
    // Testing the two ends is enough: the line stays within the rectangle they span, so each
    // SetPixel below is inside the picture.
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
    // With equal minor coordinates this gives -1, but minor is then 0, d never rises above 0 and
    // the step is not taken.
    const int minorStep = xMajor ? (by > ay ? 1 : -1) : (bx > ax ? 1 : -1);
    // Bresenham's line in integers: d tells when the minor coordinate must move. From (0,0) to
    // (4,2), major is 4, minor is 2 and d runs 0, 4, 0, 4, 0, which plots (0,0), (1,0), (2,1),
    // (3,1), (4,2).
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
    // Drawn last and at the original start, not at the possibly swapped ax, ay. A zero vector
    // therefore leaves a single red dot.
    SetPixel(bits, width, x0, y0, 0, 0, 255);
}

// Expects chroma halved in both directions when colour is set; in grey the chroma planes are not
// read.
void FrameToBits(const YuvPlanes& planes, int width, int height, int chromaWidth, bool colour, uint8_t* bits) {
    const int rowBytes = RowBytes(width);
    for (int r = 0; r < height; ++r) {
        // The planes run top down and the bits bottom up: in a picture of 288 rows, row 0 goes to
        // bit row 287.
        uint8_t* out = bits + static_cast<size_t>(height - 1 - r) * rowBytes;
        const uint8_t* y = planes.Y + static_cast<size_t>(r) * width;
        if (colour) {
            // Two rows and two columns share one chroma sample: pixels (4,6) and (5,7) both use
            // column 2 of chroma row 3.
            const uint8_t* u = planes.U + static_cast<size_t>(r / 2) * chromaWidth;
            const uint8_t* v = planes.V + static_cast<size_t>(r / 2) * chromaWidth;
            for (int x = 0; x < width; ++x) {
                const BgrPixel p = YuvToBgr(y[x], u[x / 2], v[x / 2]);
                out[3 * x] = p.blue;
                out[3 * x + 1] = p.green;
                out[3 * x + 2] = p.red;
            }
        } else {
            for (int x = 0; x < width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = y[x];
        }
    }
}

CMpgdecRun::CMpgdecRun() = default;
CMpgdecRun::~CMpgdecRun() = default;

// The decoder lives only as long as this call. decoder_ merely points to it and is cleared at the
// end, after which DisplayFrame returns at once.
void CMpgdecRun::Apply(CDib& image, const MpgdecOptions& options, const MpgdecHooks& hooks) {
    auto decoder = std::make_unique<CMpegDecoder>();
    decoder_ = decoder.get();
    image_ = &image;
    options_ = options;
    hooks_ = hooks;
    decoder_->record_vectors = options.vectorOverlay;
    decoder_->skip_b = options.noBFrames;
    decoder_->doc = this;
    // DecodePass closes the writer at the end of the first pass, so later loops find writer_ empty
    // and save nothing.
    if (options.saveRequest) writer_ = std::make_unique<CYUVWriter>(options.saveFile);
    decoder_->gop_started = 0;
    for (int pass = 0; pass < options.loops; ++pass)
        if (DecodePass(pass) != Pass::Finished) break;
    // Needed for a pass that failed early: those returns leave DecodePass before its own reset.
    writer_.reset();
    decoder_ = nullptr;
}

CMpgdecRun::Pass CMpgdecRun::DecodePass(int) {
    CMpegDecoder& d = *decoder_;
    d.cur = &d.base;
    d.base.mpeg2 = 0;
    bool found = false;
    const char* streamType = StreamType(image_->path, found, d.system_stream);
    if (!found || !d.OpenFile(image_->path.c_str())) {
        ostrel::platform::ShowMessage("OnMpgdecApply: Mpeg file not found");
        return Pass::Failed;
    }
    d.mpgdec_initbuffer();
    // The first header is read ahead of mpgdec_initdecoder and the loop. Inside the loop, gethdr
    // runs after each picture and its result decides whether there is another.
    if (!d.gethdr()) {
        ostrel::platform::ShowMessage("MpegDecoder - This is not a valid Mpeg file");
        d.CloseInput();
        return Pass::Failed;
    }
    // Cancel in AskFrame switches the questions off for the current pass only.
    continueAutomatically_ = false;
    d.output_mode = options_.outputMode;
    d.frame_count = 0;
    d.second_field = 0;
    d.last_ref_type = 1;
    d.mpgdec_initdecoder();
    Pass result = d.initialised ? Pass::Finished : Pass::Failed;
    if (d.initialised) {
        if (options_.vectorOverlay) AllocateVectorTables();
        long t0 = ostrel::crt::Clock();
        do {
            // The header has already been read, so the type is that of the picture about to be
            // decoded. A B picture left out gets neither a question nor a delay.
            const bool skippedB = d.picture_coding_type == kPictureB && options_.noBFrames;
            // Asked before decoding and only at the start of a frame, so that a frame is not split
            // between its two fields.
            if (!d.second_field && options_.frameByFrame && !continueAutomatically_ && !skippedB && !AskFrame()) {
                result = Pass::Stopped;
                break;
            }
            d.mpgdec_getpicture(d.frame_count);
            // frame_count rises only in NotePictureType, so this holds only at the start of a
            // pass. It has to come before that call, because WriteStreamInfo starts both texts
            // afresh and would wipe out the first type letter.
            if (d.frame_count == 0 && (d.picture_structure == kFramePicture || d.second_field == 1))
                WriteStreamInfo(streamType);
            NotePictureType();
            if (hooks_.showReport) hooks_.showReport(report_);
            // second_field is tested first, so a key press between two fields stays pending until
            // the frame is complete.
            if (!d.second_field && hooks_.keyPressed && hooks_.keyPressed() &&
                ostrel::platform::ShowMessage("Decoding interrupted by User\nContinue decoding this Mpeg stream?",
                                              Buttons::YesNo, Icon::Question) == Answer::No) {
                result = Pass::Stopped;
                break;
            }
            // Decoding, drawing and questions count towards the period: after 20 ms the thread
            // sleeps for another 30. A negative difference becomes a huge unsigned number and
            // causes no sleep.
            const unsigned long elapsed = static_cast<unsigned long>(ostrel::crt::Clock() - t0);
            if (elapsed < kFramePeriodMs && !skippedB)
                std::this_thread::sleep_for(std::chrono::milliseconds(kFramePeriodMs - elapsed));
            // Not restarted between two fields, so both share one frame period.
            if (!d.second_field) t0 = ostrel::crt::Clock();
        } while (d.gethdr());
        // Pictures are coded in another order than they are shown, so the last reference frame is
        // still waiting at the end of the stream. A stopped pass does not show it.
        if (result == Pass::Finished && d.frame_count) d.mpgdec_lastframe(d.frame_count);
    }
    d.mpgdec_freedecoder();
    d.initialised = 0;
    d.frame_count = 0;
    d.CloseInput();
    FreeVectorTables();
    // Only the first pass is saved; the header is written now.
    writer_.reset();
    return result;
}

bool CMpgdecRun::AskFrame() {
    // frame_count holds the frames already counted, so the question for the first frame says 1.
    const std::string question =
        FormatText("Decode frame %1d in bitstream\n(Cancel to continue automatically)", decoder_->frame_count + 1);
    switch (ostrel::platform::ShowMessage(question, Buttons::YesNoCancel, Icon::Question)) {
        case Answer::Cancel: continueAutomatically_ = true; return true;
        case Answer::No: return false;
        default: return true;
    }
}

void CMpgdecRun::WriteStreamInfo(const char* streamType) {
    const CMpegDecoder& d = *decoder_;
    // Assigns instead of appending, so each pass begins a new report. The height comes first:
    // 288x352 for a picture 352 wide.
    report_ = windowInfo_ = FormatText("Frame dimensions      :  %3dx%3d\r\n", d.coded_height, d.coded_width);
    std::string both;
    // The rate is coded in units of 400 bit/s: a value of 3750 gives 3750 * 0.0004 = 1.500
    // Mbit/sec.
    if (d.vbr == 1)
        both += "Bit rate                       :  Variable\r\n";
    else
        both += FormatText("Bit rate                       :  %.3f Mbit/sec\r\n", d.bit_rate_value * 0.0004);
    switch (d.frame_rate_code) {
        case 3: both += "Picture rate                :  25 frames/sec\r\n"; break;
        case 4: both += "Picture rate                :  29.97 frames/sec\r\n"; break;
        case 5: both += "Picture rate                :  30 frames/sec\r\n"; break;
        case 9: both += "Picture rate                :  invalid code\r\n"; break;
        default: both += FormatText("Picture rate                :  picture rate code %d\r\n", d.frame_rate_code);
    }
    // The buffer size is coded in units of 2 kByte, so 20 is reported as 40.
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

void CMpgdecRun::NotePictureType() {
    CMpegDecoder& d = *decoder_;
    std::string entry;
    // Marks the first picture noted after a group start, giving for example " sgI" in the list;
    // clearing the flag keeps the mark off the pictures that follow.
    if (d.gop_started == 1) {
        entry = " sg";
        d.gop_started = 0;
    }
    const char* letter = "";
    switch (d.picture_coding_type) {
        case kPictureI: letter = "I"; d.last_ref_type = 1; break;
        case kPictureP:
            letter = "P";
            d.last_ref_type = 2;
            // Flips once per P frame, not per field, and so switches the table DisplayFrame draws
            // P vectors from. With two tables, one P picture's vectors can outlast the decoding of
            // the next.
            if (!d.second_field) d.mv_p_select = d.mv_p_select == 1 ? 0 : 1;
            break;
        case kPictureB: letter = "B"; break;
        default: break;  // a D picture counts without a letter
    }
    // A frame of two fields is counted once, though each field adds its own letter.
    if (!d.second_field) ++d.frame_count;
    entry += letter;
    report_ += entry;
    const int n = d.frame_count;
    if (n < kInfoEntries) {
        windowInfo_ += entry;
        // Line breaks fall at n = 24, 49, 74 and so on. The window text takes entries up to 48,
        // gets its closing mark at 49 and then stays fixed while the report goes on.
        if ((n + 1) % 25 == 0) {
            report_ += "\r\n";
            windowInfo_ += "\r\n";
        }
    } else if (n == kInfoEntries) {
        report_ += "\r\n";
        windowInfo_ += " .... <etc>";
    } else if ((n + 1) % 25 == 0) {
        report_ += "\r\n";
    }
}

void CMpgdecRun::AllocateVectorTables() {
    // As many entries as the picture has macroblocks, never fewer than the
    // tables always had.
    CMpegDecoder& d = *decoder_;
    // Needs the macroblock dimensions, so it runs after the decoder is initialised. A 352x288
    // picture has 22 * 18 = 396 macroblocks.
    const int entries = std::max(kMotionTableEntries, d.mb_width * d.mb_height);
    for (auto& table : tables_) table.assign(static_cast<size_t>(entries), MotionVector{0, 0});
    // The decoder borrows these pointers from tables_; they hold until the tables are assigned
    // again or emptied.
    d.mv_i = tables_[0].data();
    d.mv_p0 = tables_[1].data();
    d.mv_p1 = tables_[2].data();
    d.mv_b = tables_[3].data();
    d.mv_capacity = entries;
    d.mv_p_select = 1;
}

void CMpgdecRun::FreeVectorTables() {
    CMpegDecoder& d = *decoder_;
    // The pointers go first, so the decoder is not left with addresses into emptied tables.
    d.mv_i = d.mv_p0 = d.mv_p1 = d.mv_b = nullptr;
    for (auto& table : tables_) table = {};
}

void CMpgdecRun::DisplayFrame(const YuvPlanes& planes, int frame, const char* typeText, int typeCode) {
    if (!decoder_ || !image_) return;
    const CMpegDecoder& d = *decoder_;
    const int width = d.coded_width;
    const int height = d.coded_height;
    // Left before the picture is touched: with B frames off, the window keeps the previous frame
    // and nothing is saved for this one.
    if (typeCode == kPictureB && d.skip_b) return;
    // The start picture is re-described for this frame's size; a block too
    // small (a received or changed stream) is replaced, never overrun.
    if (!image_->Allocate24Bit(width, height)) return;
    image_->SetValid(true);
    uint8_t* bits = image_->GetBits();
    // Colour needs 4:2:0, because FrameToBits halves both chroma indices; other chroma formats are
    // shown in grey.
    FrameToBits(planes, width, height, d.chroma_width, options_.colourDisplay && d.chroma_format == kChroma420, bits);

    if (d.record_vectors) {
        static bool fieldApologyShown = false;  // once in the program's life
        if (d.picture_structure != kFramePicture) {
            if (!fieldApologyShown) {
                fieldApologyShown = true;
                ostrel::platform::ShowMessage(
                    "Sorry: Motion field overlay is not\r\nsupported for Mpeg-2 field pictures\r\n (too messy for "
                    "sensible display)");
            }
        } else {
            // The type of the frame being shown picks the table, which can differ from the type
            // just decoded.
            const MotionVector* table = typeCode == kPictureI   ? d.mv_i
                                        : typeCode == kPictureP ? (d.mv_p_select == 1 ? d.mv_p1 : d.mv_p0)
                                                                : d.mv_b;
            // Bounded by the table size as well, so a picture with more macroblocks than entries
            // is not read past the end.
            const int count = std::min(d.mb_width * d.mb_height, d.mv_capacity);
            for (int i = 0; table && d.mb_width > 0 && i < count; ++i) {
                const int c = i % d.mb_width;
                const int r = i / d.mb_width;
                const int x0 = 16 * c + 8;
                // The macroblock's centre, in bit rows counted from the bottom: picture row 16 * r
                // + 8 becomes height - 1 - (16 * r + 8). With height 288, r = 0 gives 279. With
                // height 120, r = 7 gives -1, and DrawMbVector then draws nothing.
                const int y0 = height - 16 * r - 9;
                // y is subtracted because vectors count downwards and bit rows upwards: from (24,
                // 279), a vector (3, 2) ends at (27, 277).
                DrawMbVector(bits, width, height, x0, y0, x0 + table[i].x, y0 - table[i].y);
            }
        }
    }

    const std::string label = FormatText("%d_%s", frame, typeText);
    const std::string info =
        windowInfo_ + FormatText("\r\n\r\nFrame number\t\t: %d\r\nPicture type\t\t: %s", frame, typeText);
    if (hooks_.showFrame) hooks_.showFrame(info, label);

    // Saved from the planes and not from the bits, so the file has neither the vector overlay nor
    // the grey display.
    if (writer_) {
        if (d.chroma_format == kChroma420) {
            const uint8_t* const p[3] = {planes.Y, planes.U, planes.V};
            writer_->SaveYUVFrame(height, width, p);
        } else {
            // The sequence header says 4:2:0: the chroma is reduced first.
            Frame420 reduced;
            // reduced owns the three planes passed on below, so it has to live until SaveYUVFrame
            // returns.
            ReduceTo420(planes, width, height, d.chroma_format, d.progressive_sequence != 0, reduced);
            const uint8_t* const p[3] = {reduced.y.data(), reduced.u.data(), reduced.v.data()};
            writer_->SaveYUVFrame(height, width, p);
        }
    }
}

}  // namespace ostrel::mpegdec

// Set-up of an encoding run: the fixed parameters, the user's settings, the
// search ranges, the checks and corrections, the stores; and Close.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "imaging/YUVReader.h"
#include "modules/video/mpegdec/MpegTables.h"
#include "modules/video/mpegenc/MotionEstimator.h"
#include "modules/video/mpegenc/MpegEncoder.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::mpegenc {

using ostrel::platform::ShowMessage;
using ostrel::platform::ShowMessagef;

namespace {

// Whether the sequence file holds every picture its header declares. It is
// looked at before any store of the declared size is made, so that a
// header alone (16000 x 16000 over an empty file) costs no memory; the
// message is the reader's for the first picture that is not there whole.
bool HoldsDeclaredPictures(const CYUVReader& reader, const std::string& path) {
    // Has to run after the header is read, because picture size and count come from the reader.
    // Each failure shows its own message.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        ShowMessagef("Cannot open file %s: %s", path.c_str(), ostrel::platform::SystemReason(errno).c_str());
        return false;
    }
    if (!S_ISREG(st.st_mode)) {  // pictures are read by their place in the file
        ShowMessagef("MpegEncoder: %s is not a regular file", path.c_str());
        return false;
    }
    const int64_t stride = reader.PictureStride();
    const int64_t picture = stride - reader.extra;  // the last picture needs no extra bytes
    const int64_t size = st.st_size;
    // With a stride of 106 and 6 extra bytes a picture is 100 bytes: a file of 312 bytes holds 3
    // pictures, one of 311 only 2. The test for size < picture is needed because the division
    // truncates toward zero and would count a short file as one picture.
    const int64_t whole = size < picture ? 0 : (size - picture) / stride + 1;
    if (whole >= reader.frames) return true;
    // Pictures are numbered from 1, so whole + 1 is the first one that is incomplete.
    ShowMessagef("Cannot read picture %lld: file %s ends before the picture does", static_cast<long long>(whole + 1),
                 path.c_str());
    return false;
}

}  // namespace

MpegEncoder::MpegEncoder() = default;

MpegEncoder::~MpegEncoder() {
    // Closes only a stream the encoder opened itself; one supplied from outside stays open. Errors
    // are not reported here, which is the task of Close.
    if (out_ && ownsOut_) std::fclose(out_);
}

int MpegEncoder::find_f_code(int sx) {
    // Finds the smallest code whose range covers sx: code 1 reaches 7, each further code doubles
    // the limit, and code 9 ends at 2047. A width of 11 gives 2; 2048 gives the message and 0,
    // which callers treat as failure.
    for (int code = 1, limit = 8; code <= 9; ++code, limit *= 2)
        if (sx < limit) return code;
    ShowMessage("find_f_code-implementation error: sx too large");
    return 0;
}

// Reads the header, applies the settings, derives the search ranges, rejects what cannot be coded
// and then corrects what conflicts. sequencePath must be set beforehand.
bool MpegEncoder::SetParameters(const MpegEncoderSettings& s) {
    // Cleared first and set only at the very end, so init refuses to start after any early return.
    parametersSet_ = false;
    reader_ = std::make_unique<CYUVReader>();
    if (reader_->ReadYUVHeader(sequencePath) != 0 || !HoldsDeclaredPictures(*reader_, sequencePath)) {
        failed_ = true;
        return false;
    }
    horizontal_size = reader_->cols;
    vertical_size = reader_->rows;
    display_horizontal_size = horizontal_size;
    display_vertical_size = vertical_size;
    nframes = reader_->frames;

    aspectratio = 2;
    frame_rate_code = 3;
    // Must agree with frame_rate_code, where 3 stands for 25 Hz: the code goes by the standard's
    // table, while rate control calculates with this number.
    frame_rate = 25.0;
    constrparms = 0;
    // Profile 4 and level 8 select Main profile and Main level in the tables used by
    // ProfileLevelChecks.
    profile = 4;
    level = 8;
    chroma_format = 1;
    video_format = 1;
    color_primaries = transfer_characteristics = matrix_coefficients = 5;
    dc_prec = 0;
    for (int t = 0; t < 3; ++t) conceal_tab[t] = qscale_tab[t] = altscan_tab[t] = 0;
    repeatfirst = 0;
    frame0 = 1;
    tc0 = 0;

    mpeg1 = s.mpeg1 != 0;
    fieldpic = s.fieldPictures != 0;
    prog_seq = prog_frame = s.progressive != 0;
    topfirst = s.topFieldFirst != 0;
    // The three entries of each table stand for I, P and B pictures, read with pict_type - 1.
    for (int t = 0; t < 3; ++t) frame_pred_dct_tab[t] = s.framePredFrameDct[t] != 0;
    N = s.N;
    M = s.M;
    bit_rate = s.bitRate;
    outFile = s.outFile;

    intravlc_tab[0] = mpeg1 ? 0 : 1;
    intravlc_tab[1] = intravlc_tab[2] = 0;
    vbv_buffer_size = mpeg1 ? 20 : 112;
    // MPEG-1 and progressive sequences have no field order and no field prediction, so these
    // settings are overruled without a message.
    if (mpeg1 || prog_seq) {
        topfirst = 0;
        for (int& f : frame_pred_dct_tab) f = 1;
    }

    // Group arithmetic divides by N and M: these stop the run.
    if (N < 1) {
        ShowMessage("MpegEncoder - implementation error: N must be positive");
        failed_ = true;
        return false;
    }
    if (M < 1) {
        ShowMessage("MpegEncoder - implementation error: M must be positive");
        failed_ = true;
        return false;
    }
    // Tested after M < 1, since a remainder by zero would stop the program.
    if (N % M != 0) {
        ShowMessage("MpegEncoder - implementation error: N must be an integer multiple of M");
        failed_ = true;
        return false;
    }
    if (M > 3) {
        ShowMessage("MpegEncoder - M must be between 1 and 3 in this implementation");
        failed_ = true;
        return false;
    }
    try {
        // Entry 0 serves P pictures, entries 1 to M - 1 the B pictures between two references.
        motion_data.assign(M, MotionData{});
    } catch (const std::bad_alloc&) {
        ShowMessage("MpegEncoder - Error: malloc failed");
        failed_ = true;
        return false;
    }
    const int64_t r = s.motionRange;
    // A range beyond every f_code saturates rather than overflows; find_f_code
    // refuses it.
    auto width = [](int64_t w) { return static_cast<int>(std::clamp<int64_t>(w, INT_MIN, INT_MAX)); };
    auto setForward = [&](MotionData& d, int64_t w) { d.sxf = d.syf = width(w); };
    auto setBackward = [&](MotionData& d, int64_t w) { d.sxb = d.syb = width(w); };
    // The range setting is for a distance of one frame and grows with the distance. With M = 3 and
    // a setting of 11, P gets 33, the first B 11 forward and 22 backward, the second B 22 and 11.
    setForward(motion_data[0], M * r);
    if (M >= 2) {
        setForward(motion_data[1], r);
        setBackward(motion_data[1], (M - 1) * r);
    }
    if (M == 3) {
        setForward(motion_data[2], 2 * r);
        setBackward(motion_data[2], r);
    }
    // The first width no f_code covers stops the run: the others would only
    // repeat its message.
    for (int k = 0; k < M; ++k) {
        MotionData& d = motion_data[k];
        int* codes[4] = {&d.forw_hor_f_code, &d.forw_vert_f_code, &d.back_hor_f_code, &d.back_vert_f_code};
        const int widths[4] = {d.sxf, d.syf, d.sxb, d.syb};
        // Entry 0 has no backward search, so only its two forward codes are derived. In the
        // example above the width 33 gets code 4, 11 gets 2 and 22 gets 3.
        for (int c = 0; c < (k > 0 ? 4 : 2); ++c)
            if ((*codes[c] = find_f_code(widths[c])) == 0) {
                failed_ = true;
                return false;
            }
    }

    // Failures here end the set-up, whereas the profile and level checks below only warn.
    if (!RangeChecks()) {
        failed_ = true;
        return false;
    }
    if (!mpeg1) {
        ProfileLevelChecks();
    } else {
        // MPEG-1 knows only progressive 4:2:0 pictures with the default code table and zigzag
        // scan, so other values are changed with a warning and the run continues.
        if (!prog_seq) {
            ShowMessage("MpegEncoder: Warning: setting progressive_sequence = 1");
            prog_seq = 1;
        }
        if (chroma_format != 1) {
            ShowMessage("MpegEncoder: Warning: setting chroma_format = 1 (4:2:0)");
            chroma_format = 1;
        }
        for (int t = 0; t < 3; ++t) {
            if (intravlc_tab[t]) {
                ShowMessage("MpegEncoder: Warning setting intravlc_tab[] = 0");
                intravlc_tab[t] = 0;
            }
            if (altscan_tab[t]) {
                ShowMessagef("MpegEncoder: Warning: setting altscan_tab[%d] = 0", t);
                altscan_tab[t] = 0;
            }
        }
    }

    // The corrections build on one another and must stay in this order: a progressive sequence
    // forces progressive frames, these rule out field pictures, and they also force frame
    // prediction and frame DCT.
    if (prog_seq && !prog_frame) {
        ShowMessage("MpegEncoder: Warning: setting progressive_frame = 1");
        prog_frame = 1;
    }
    if (prog_frame && fieldpic) {
        ShowMessage("MpegEncoder: Warning: setting field_pictures = 0");
        fieldpic = 0;
    }
    // Repeating a field is allowed here only for progressive frames.
    if (!prog_frame && repeatfirst) {
        ShowMessage("MpegEncoder: Warning: setting repeat_first_field = 0");
        repeatfirst = 0;
    }
    if (prog_frame) {
        for (int& f : frame_pred_dct_tab) {
            if (!f) {
                ShowMessage("MpegEncoder: Warning: setting frame_pred_frame_dct = 1");
                f = 1;
            }
        }
    }
    // In a progressive sequence top_field_first has a meaning only together with
    // repeat_first_field, so alone it is cleared.
    if (prog_seq && !repeatfirst && topfirst) {
        ShowMessage("MpegEncoder: Warning: setting top_field_first = 0\n");
        topfirst = 0;
    }

    // Field pictures carry frame_pred_frame_dct 0 (the syntax then sends each
    // macroblock's motion type); the module leaves its frame-DCT boxes set
    // but disabled when field coding is chosen.
    if (fieldpic)
        for (int& f : frame_pred_dct_tab) f = 0;

    for (int k = 0; k < M; ++k) {
        MotionData& d = motion_data[k];
        auto reduce = [](int& width, int code, const char* text) {
            // The largest width a code covers: 7 for code 1, 63 for code 4, 2047 for code 9. These
            // are the limits of find_f_code, so widths whose codes came from there already fit and
            // pass unchanged.
            const int limit = (4 << code) - 1;
            if (width > limit) {
                ShowMessagef(text, limit);
                width = limit;
            }
        };
        reduce(d.sxf, d.forw_hor_f_code, "Warning: reducing forward horizontal search width to %d\n");
        reduce(d.syf, d.forw_vert_f_code, "Warning: reducing forward vertical search width to %d\n");
        // Entry 0 has no backward codes to compare with.
        if (k > 0) {
            reduce(d.sxb, d.back_hor_f_code, "Warning: reducing backward horizontal search width to %d\n");
            reduce(d.syb, d.back_vert_f_code, "Warning: reducing backward vertical search width to %d\n");
        }
    }
    parametersSet_ = true;
    return true;
}

// Every failure here makes a stream that could not be decoded (or a
// division by a zero rate), so the caller stops the run.
bool MpegEncoder::RangeChecks() {
    // Failures are collected rather than returned at once, so the user sees every problem in one
    // run.
    bool ok = true;
    auto fail = [&ok](const char* text) {
        ShowMessage(text);
        ok = false;
    };
    if (horizontal_size < 1 || horizontal_size > 16383) fail("MpegEncoder: horizontal_size must be between 1 and 16383");
    if (mpeg1 && horizontal_size >= 4096) fail("MpegEncoder: horizontal_size must be less than 4096 (MPEG-1)");
    // The sequence header carries the low 12 bits of the size, and the standard forbids 0 there:
    // 4096 or 8192 would give exactly that.
    if ((horizontal_size & 4095) == 0) fail("MpegEncoder: horizontal_size must not be a multiple of 4096");
    if (chroma_format != 3 && horizontal_size % 2 != 0)
        fail("MpegEncoder: horizontal_size must be a even (4:2:0 / 4:2:2)");
    if (vertical_size < 1 || vertical_size > 16383) fail("MpegEncoder: vertical_size must be between 1 and 16383");
    if (mpeg1 && vertical_size >= 4096) fail("MpegEncoder: vertical size must be less than 4096 (MPEG-1)");
    // MPEG-1 slice start codes number macroblock rows 1..175 and have no
    // extension for more.
    else if (mpeg1 && vertical_size > 2800) fail("MpegEncoder: vertical_size must not exceed 2800 (MPEG-1)");
    if ((vertical_size & 4095) == 0) fail("MpegEncoder: vertical_size must not be a multiple of 4096");
    if (chroma_format == 1 && vertical_size % 2 != 0) fail("MpegEncoder: vertical_size must be a even (4:2:0)");
    if (fieldpic) {
        if (vertical_size % 2 != 0) fail("MpegEncoder: vertical_size must be a even (field pictures)");
        // A 4:2:0 chroma plane has half the lines and each field half of those, so only a multiple
        // of 4 gives both fields the same whole number of chroma lines.
        if (chroma_format == 1 && vertical_size % 4 != 0)
            fail("MpegEncoder: vertical_size must be a multiple of 4 (4:2:0 field pictures)");
    }
    if (mpeg1) {
        if (aspectratio < 1 || aspectratio > 14) fail("MpegEncoder: pel_aspect_ratio must be between 1 and 14 (MPEG-1)");
    } else if (aspectratio < 1 || aspectratio > 4) {
        fail("MpegEncoder: aspect_ratio_information must be 1, 2, 3 or 4");
    }
    if (frame_rate_code < 1 || frame_rate_code > 8) fail("MpegEncoder: frame_rate code must be between 1 and 8");
    // Written as a negation so that a NaN fails too.
    if (!(bit_rate > 0.0)) fail("MpegEncoder: bit_rate must be positive");
    // The rate is sent in units of 400 bit/s, in 30 bits for MPEG-2 and 18 bits for MPEG-1. Both
    // limits are the all-ones value times 400, for instance 262143 * 400 = 104857200.
    if (bit_rate >= 429496729200.0) fail("MpegEncoder: bit_rate must be less than 429 Gbit/s");
    if (mpeg1 && bit_rate >= 104857200.0) fail("MpegEncoder: bit_rate must be less than 104 Mbit/s (MPEG-1)");
    // The buffer size has 18 bits in MPEG-2, and 10 bits in MPEG-1, hence the limit of 1024 below.
    if (vbv_buffer_size < 1 || vbv_buffer_size > 0x3ffff) fail("MpegEncoder: vbv_buffer_size must be in range 1..(2^18-1)");
    if (mpeg1 && vbv_buffer_size >= 1024) fail("MpegEncoder: vbv_buffer_size must be less than 1024 (MPEG-1)");
    if (chroma_format < 1 || chroma_format > 3) fail("MpegEncoder: chroma_format must be in range 1...3");
    if (video_format < 0 || video_format > 4) fail("MpegEncoder: video_format must be in range 0...4");
    // In the standard's colour tables 0 is forbidden and 3 is reserved.
    auto badColour = [](int v) { return v < 1 || v > 7 || v == 3; };
    if (badColour(color_primaries)) fail("MpegEncoder: color_primaries must be in range 1...2 or 4...7");
    if (badColour(transfer_characteristics)) fail("MpegEncoder: transfer_characteristics must be in range 1...2 or 4...7");
    if (badColour(matrix_coefficients)) fail("MpegEncoder: matrix_coefficients must be in range 1...2 or 4...7");
    if (display_horizontal_size < 0 || display_horizontal_size > 16383)
        fail("MpegEncoder: display_horizontal_size must be in range 0...16383");
    if (display_vertical_size < 0 || display_vertical_size > 16383)
        fail("MpegEncoder: display_vertical_size must be in range 0...16383");
    if (dc_prec < 0 || dc_prec > 3) fail("MpegEncoder: intra_dc_precision must be in range 0...3");
    for (size_t k = 0; k < motion_data.size(); ++k) {
        const MotionData& d = motion_data[k];
        auto checkCode = [&](int code) {
            // Codes run from 1 to 9, but MPEG-1 has a three-bit field and ends at 7, which means
            // search widths of up to 511.
            if (code < 1 || code > 9) fail("MpegEncoder: f_code must be between 1 and 9");
            else if (mpeg1 && code > 7) fail("MpegEncoder: f_code must be le less than 8");
        };
        checkCode(d.forw_hor_f_code);
        checkCode(d.forw_vert_f_code);
        if (d.sxf < 1 || d.syf < 1) fail("MpegEncoder: search window must be positive");
        // Backward values are set only for B entries; testing entry 0 would reject every run.
        if (k > 0) {
            checkCode(d.back_hor_f_code);
            checkCode(d.back_vert_f_code);
            if (d.sxb < 1 || d.syb < 1) fail("MpegEncoder: search window must be positive");
        }
    }
    return ok;
}

namespace {
// Upper bounds of one level. ProfileLevelChecks warns only when a value is greater, so a value
// equal to the bound conforms.
struct LevelLimits {
    int hor_f_code, vert_f_code, hor_size, vert_size;
    double sample_rate;
    int bit_rate;  // Mbit/s
    int vbv_buffer_size;
};
// Levels High, High-1440, Main, Low (level codes 4, 6, 8, 10).
constexpr LevelLimits kLevels[4] = {{9, 5, 1920, 1152, 62668800.0, 80, 597},
                                    {9, 5, 1440, 1152, 47001600.0, 60, 448},
                                    {8, 5, 720, 576, 10368000.0, 15, 112},
                                    {7, 4, 352, 288, 3041280.0, 4, 29}};
// [profile - 1][level index]: whether ISO/IEC 13818-2 defines it.
constexpr bool kDefined[5][4] = {{true, true, true, false},   // High
                                 {false, true, false, false},  // Spatially scalable
                                 {false, false, true, true},   // SNR scalable
                                 {true, true, true, true},     // Main
                                 {false, false, true, false}}; // Simple
}  // namespace

// Only shows warnings and changes nothing, so a stream outside its profile or level can still be
// made. It returns early whenever profile or level could not serve as an index into the tables.
void MpegEncoder::ProfileLevelChecks() {
    if (profile < 0 || profile > 15) ShowMessage("MpegEncoder: profile must be between 0 and 15");
    if (level < 0 || level > 15) ShowMessage("MpegEncoder: level must be between 0 and 15");
    if (profile >= 8) {
        ShowMessage("MpegEncoder: profile uses a reserved value, conformance checks skipped");
        return;
    }
    if (profile < 1 || profile > 5) {
        ShowMessage("MpegEncoder: undefined Profile");
        return;
    }
    if (profile == 2 || profile == 3) ShowMessage("MpegEncoder: This encoder currently generates no scalable bitstreams");
    if (level != 4 && level != 6 && level != 8 && level != 10) {
        ShowMessage("MpegEncoder: undefined Level");
        return;
    }
    // Maps the level codes 4, 6, 8 and 10 to rows 0 to 3; the test before it has ruled out all
    // other values.
    const int li = (level - 4) / 2;
    if (!kDefined[profile - 1][li]) ShowMessage("MpegEncoder: undefined profile@level combination");
    // With M = 1 each picture is a reference, so no B pictures arise.
    if (profile == 5 && M != 1) ShowMessage("MpegEncoder: Simple Profile does not allow B pictures");
    if (profile != 1 && chroma_format != 1) ShowMessage("MpegEncoder: chroma format must be 4:2:0 in specified Profile");
    if (profile == 1 && chroma_format == 3) ShowMessage("MpegEncoder: chroma format must be 4:2:0 or 4:2:2 in High Profile");
    // repeat_first_field is the condition of both limits.
    if ((profile == 4 || profile == 5) && repeatfirst && (frame_rate_code <= 2 || (prog_seq && frame_rate_code <= 6)))
        ShowMessage("MpegEncoder: repeat_first_first must be zero");
    if (profile != 1 && dc_prec == 3) ShowMessage("MpegEncoder: 11 bit DC precision only allowed in High Profile");
    if ((level == 8 || level == 10) && frame_rate_code > 5)
        ShowMessage("MpegEncoder: Picture rate greater than permitted in specified Level");
    const LevelLimits& lim = kLevels[li];
    for (size_t k = 0; k < motion_data.size(); ++k) {
        const MotionData& d = motion_data[k];
        if (d.forw_hor_f_code > lim.hor_f_code)
            ShowMessage("MpegEncoder: forward horizontal f_code greater than permitted in specified Level");
        if (d.forw_vert_f_code > lim.vert_f_code)
            ShowMessage("MpegEncoder: forward vertical f_code greater than permitted in specified Level");
        if (k > 0) {
            if (d.back_hor_f_code > lim.hor_f_code)
                ShowMessage("MpegEncoder: backward horizontal f_code greater than permitted in specified Level");
            if (d.back_vert_f_code > lim.vert_f_code)
                ShowMessage("MpegEncoder: backward vertical f_code greater than permitted in specified Level");
        }
    }
    if (horizontal_size > lim.hor_size) ShowMessage("MpegEncoder: Horizontal size is greater than permitted in specified Level");
    if (vertical_size > lim.vert_size) ShowMessage("MpegEncoder: Vertical size is greater than permitted in specified Level");
    // Multiplied as doubles because large pictures pass the int range. 720 x 576 at 25 Hz gives
    // 10368000, exactly the Main level bound, and passes.
    if (static_cast<double>(horizontal_size) * vertical_size * frame_rate > lim.sample_rate)
        ShowMessage("MpegEncoder: Sample rate is greater than permitted in specified Level");
    // The table holds Mbit/s, so 15 stands for 15000000 bit/s.
    if (bit_rate > 1.0e6 * lim.bit_rate) ShowMessage("MpegEncoder: Bit rate is greater than permitted in specified Level");
    if (vbv_buffer_size > lim.vbv_buffer_size) ShowMessage("MpegEncoder: vbv_buffer_size exceeds High Level limit");
}

void MpegEncoder::LoadQuantMatrices() {
    // With both flags at 0 the stream carries no matrices and a decoder falls back to the defaults
    // of the standard. The two tables must therefore hold just those defaults, with a flat 16 for
    // non-intra blocks.
    load_iquant = load_niquant = 0;
    std::memcpy(intra_q, ostrel::mpegdec::kDefaultIntraMatrix, 64);
    std::memset(inter_q, 16, 64);
}

// Opens the output, builds the transform tables, derives the coded geometry and allocates the
// stores. It relies on the corrected values from SetParameters, and EncodeSequence refuses to run
// until it has succeeded.
bool MpegEncoder::init() {
    ready_ = false;
    if (!parametersSet_) return false;
    // A repeated call first closes the stream of the earlier one, which also ends its use of
    // outBuffer_ before the resize below.
    if (out_ && ownsOut_) std::fclose(out_);
    out_ = std::fopen(outFile.c_str(), "wb");
    ownsOut_ = true;
    if (!out_) {
        ShowMessagef("MpegEncoder-init: Cannot open for write: %s: %s", StreamName(),
                     ostrel::platform::WriteErrorReason(errno).c_str());
        failed_ = true;
        return false;
    }
    outBuffer_.resize(1 << 16);
    // Has to come before the first output on the stream. The stream uses the memory of outBuffer_
    // until it is closed, so the vector must not be resized or freed before that.
    std::setvbuf(out_, reinterpret_cast<char*>(outBuffer_.data()), _IOFBF, outBuffer_.size());
    ResetBitWriter();
    for (int i = 0; i < 8; ++i) {
        // The scale factors make the 8 x 8 cosine matrix orthonormal, with the square root of 1/8
        // for the constant row and 1/2 for the others. Its transpose is then its inverse, which is
        // why dct_ct_ is just a transposed copy.
        const double s = i == 0 ? std::sqrt(0.125) : 0.5;
        for (int j = 0; j < 8; ++j) dct_c_[i][j] = s * std::cos((M_PI / 8.0) * i * (j + 0.5));
    }
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j) dct_ct_[k][j] = dct_c_[j][k];

    // Whole macroblocks cover the picture; the rest is filled by repeating
    // the last column and row (the header keeps the true size).
    mb_width = (horizontal_size + 15) / 16;
    // Interlaced material is rounded up to 32 lines so that each field has whole macroblocks: 720
    // lines need 45 rows when progressive but 46 when interlaced, a coded height of 736.
    mb_height = prog_seq ? (vertical_size + 15) / 16 : 2 * ((vertical_size + 31) / 32);
    // Values ending in 2 describe the picture being coded: a single field has half the rows of the
    // frame.
    mb_height2 = fieldpic ? mb_height / 2 : mb_height;
    width = 16 * mb_width;
    height = 16 * mb_height;
    chrom_width = chroma_format == 3 ? width : width / 2;
    chrom_height = chroma_format == 1 ? height / 2 : height;
    height2 = fieldpic ? height / 2 : height;
    // Doubling the stride makes a step of one row stay within the same field, since both fields
    // are stored interleaved in one frame.
    width2 = fieldpic ? 2 * width : width;
    chrom_width2 = fieldpic ? 2 * chrom_width : chrom_width;
    // Four luma blocks plus 2, 4 or 8 chroma blocks for 4:2:0, 4:2:2 and 4:4:4.
    block_count = chroma_format == 1 ? 6 : chroma_format == 2 ? 8 : 12;

    try {
        const size_t luma = static_cast<size_t>(width) * height;
        const size_t chroma = static_cast<size_t>(chrom_width) * chrom_height;
        const size_t frame = luma + 2 * chroma;
        // One allocation holds seven frames: three sources, three reconstructions and the
        // prediction. The plane pointers point into it, so they are valid only until storage_ is
        // assigned again or cleared.
        storage_.assign(7 * frame, 0);
        uint8_t* p = storage_.data();
        // Each call hands out the next frame and moves p on, with the three planes lying one
        // behind the other.
        auto take = [&](uint8_t* planes[3]) {
            planes[0] = p;
            planes[1] = p + luma;
            planes[2] = p + luma + chroma;
            p += frame;
        };
        // Stores 0 and 1 are the two references that RotateReferences swaps, store 2 takes the B
        // frames.
        for (int k = 0; k < 3; ++k) {
            take(org_[k]);
            take(rec_[k]);
        }
        take(pred_);
        // Uses the true size of the file's pictures; a 4:2:0 picture has one and a half times its
        // luma samples. ReadSource pads from here into the larger coded planes.
        fileFrame_.assign(static_cast<size_t>(horizontal_size) * vertical_size * 3 / 2 + 4, 0);
        // Sized for one coded picture, so with field pictures the second field overwrites the
        // entries of the first.
        mbinfo.assign(static_cast<size_t>(mb_width) * mb_height2, MbInfo{});
        blocks.assign(static_cast<size_t>(block_count) * 64 * mb_width * mb_height2, 0);
    } catch (const std::bad_alloc&) {
        ShowMessage("MpegEncoder, Upon init: malloc failed");
        failed_ = true;
        return false;
    }
    ready_ = true;
    return true;
}

// Finishes the output, frees the working memory and reports the run: the result is false if set-up
// or reading failed earlier.
bool MpegEncoder::Close() {
    bool ok = true;
    // A stream supplied from outside is flushed and let go but not closed, as it still belongs to
    // its owner.
    if (out_ && !ownsOut_) {
        if (std::fflush(out_) != 0) writeFailed_ = true;
        out_ = nullptr;
    }
    if (out_) {
        // A failed write has already been reported (once) and stopped the run.
        const bool flushed = std::fflush(out_) == 0 && !std::ferror(out_);
        // The stream is closed even when the flush failed, and both results are kept because an
        // error on buffered data may show up only here.
        const bool closed = std::fclose(out_) == 0;
        out_ = nullptr;
        // A message appears only if no write error has been recorded before, so the user is told
        // once.
        if ((!flushed || !closed) && !writeFailed_) {
            ShowMessage("Could not close mpeg file");
            writeFailed_ = true;
        }
        if (writeFailed_) ok = false;
    }
    reader_.reset();
    estimator_.reset();
    storage_.clear();
    // Clearing a vector keeps its capacity; the shrink asks for the seven frames to be given back.
    storage_.shrink_to_fit();
    blocks.clear();
    mbinfo.clear();
    motion_data.clear();
    // The plane pointers no longer point to valid memory, so EncodeSequence must be refused until
    // init has run again.
    ready_ = false;
    return ok && !failed_;
}

}  // namespace ostrel::mpegenc

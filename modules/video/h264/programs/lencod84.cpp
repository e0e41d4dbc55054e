// lencod84: the H.264 encoder program the encoder module runs, on libx264.
// Usage: lencod84 <configuration file> (made from lencod84.cft).
//
// Reads a raw 4:2:0 sequence, writes an Annex B stream, and reports on
// stdout: SEQ_HDR, then per coded frame (in coding order) FRM_HDR, Y, U, V
// (the reconstruction, which the decoder's output equals) and SNR against
// the source picture. Stdout is flushed after each frame. The inputs are
// checked before any output is opened, and every output is opened before
// the first frame is coded; the stream and the leaky-bucket parameters are
// written under temporary names and put in place together at the end,
// after the run's last line.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>  // x264.h needs the fixed-width types first

#include <unistd.h>
#include <x264.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CodecProgramIo.h"
#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/TextFormat.h"

using namespace codecprog;
using ostrel::platform::ReplacingFile;

namespace {

// x264 reports each frame's intra macroblock count and QP only in its debug
// log line ("frame=... QP=28.00 ... I:12 P:..."), written while the frame ends.
struct FrameLogFacts {
    bool seen = false;
    double qp = 0;
    int intra = 0;
};
FrameLogFacts g_lastFrame;

void X264Log(void*, int level, const char* format, va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (level == X264_LOG_DEBUG) {
        if (text.rfind("frame=", 0) == 0) {
            FrameLogFacts facts;
            const char* qp = std::strstr(text.c_str(), "QP=");
            const char* intra = std::strstr(text.c_str(), " I:");
            // Read as written, whatever the process's locale.
            const char* end = text.c_str() + text.size();
            if (qp && intra && std::from_chars(qp + 3, end, facts.qp).ec == std::errc() &&
                std::from_chars(intra + 3, end, facts.intra).ec == std::errc())
                facts.seen = true;
            g_lastFrame = facts;
        }
        return;
    }
    Line("x264: " + text);
}

struct Settings {
    std::string input, output, rateFile, paramFile;
    long frames = 0, width = 0, height = 0, intraPeriod = 0, qpFirst = 28, qpRemaining = 28, frameSkip = 0;
    long hadamard = 1, searchRange = 16, refs = 1, intraRefresh = 0, bFrames = 0, qpB = 30, direct = 1;
    long spPeriod = 0, qpSP = 28, qpSP2 = 27, symbolMode = 1, constrainedIntra = 0;
    long search[7] = {1, 1, 1, 1, 1, 1, 1};
};

// Every number within what the encoder dialog can set (frame counts and
// the skip as 32-bit counts, the B frames as libx264 allows); the first
// missing or out-of-range key is named in `error`.
bool ReadSettings(const Config& c, Settings& s, std::string* error) {
    struct IntKey {
        const char* key;
        long* value;
        long long lo, hi;
    };
    constexpr long long kCount = INT32_MAX;
    const IntKey ints[] = {{"FramesToBeEncoded", &s.frames, 0, kCount},
                           {"SourceWidth", &s.width, 16, 8192},
                           {"SourceHeight", &s.height, 16, 8192},
                           {"IntraPeriod", &s.intraPeriod, 0, kCount},
                           {"QPFirstFrame", &s.qpFirst, 0, 51},
                           {"QPRemainingFrame", &s.qpRemaining, 0, 51},
                           {"FrameSkip", &s.frameSkip, 0, kCount - 1},
                           {"UseHadamard", &s.hadamard, 0, 1},
                           {"SearchRange", &s.searchRange, 1, 39},
                           {"NumberReferenceFrames", &s.refs, 1, 5},
                           {"RandomIntraMBRefresh", &s.intraRefresh, 0, (8192 / 16) * (8192 / 16)},
                           {"InterSearch16x16", &s.search[0], 0, 1},
                           {"InterSearch16x8", &s.search[1], 0, 1},
                           {"InterSearch8x16", &s.search[2], 0, 1},
                           {"InterSearch8x8", &s.search[3], 0, 1},
                           {"InterSearch8x4", &s.search[4], 0, 1},
                           {"InterSearch4x8", &s.search[5], 0, 1},
                           {"InterSearch4x4", &s.search[6], 0, 1},
                           {"NumberBFrames", &s.bFrames, 0, 16},
                           {"QPBPicture", &s.qpB, 0, 51},
                           {"DirectModeType", &s.direct, 0, 1},
                           {"SPPicturePeriodicity", &s.spPeriod, 0, kCount},
                           {"QPSPPicture", &s.qpSP, 0, 51},
                           {"QPSP2Picture", &s.qpSP2, 0, 51},
                           {"SymbolMode", &s.symbolMode, 0, 1},
                           {"UseConstrainedIntraPred", &s.constrainedIntra, 0, 1}};
    for (const IntKey& k : ints) {
        long long v = 0;
        if (!c.Int(k.key, k.lo, k.hi, &v, error)) return false;
        *k.value = long(v);
    }
    const long macroblocks = (s.width / 16) * (s.height / 16);
    if (s.intraRefresh > macroblocks) {
        *error = "RandomIntraMBRefresh = " + std::to_string(s.intraRefresh) + " is out of range (0 to " +
                 std::to_string(macroblocks) + ", the macroblocks of a picture)";
        return false;
    }
    const std::pair<const char*, std::string*> texts[] = {{"InputFile", &s.input},
                                                          {"OutputFile", &s.output},
                                                          {"LeakyBucketRateFile", &s.rateFile},
                                                          {"LeakyBucketParamFile", &s.paramFile}};
    for (const auto& [key, value] : texts) {
        if (!c.Has(key)) {
            *error = std::string("the configuration lacks a valid ") + key;
            return false;
        }
        *value = c.Text(key);
    }
    return true;
}

// What libx264 cannot do as asked, named in one log line.
std::string NotHonoured(const Settings& s) {
    std::string list;
    auto add = [&](const std::string& what) { list += (list.empty() ? "" : ", ") + what; };
    if (s.hadamard == 0) add("UseHadamard 0 (libx264 always uses Hadamard costs)");
    if (s.intraRefresh != 0) add("RandomIntraMBRefresh");
    if (s.spPeriod != 0) add("SP pictures (SPPicturePeriodicity, QPSPPicture, QPSP2Picture)");
    if (s.search[0] == 0) add("InterSearch16x16 0");
    if (s.search[1] != s.search[3] || s.search[2] != s.search[3])
        add("InterSearch16x8/8x16/8x8 apart (libx264 switches them together)");
    if (s.search[4] != s.search[6] || s.search[5] != s.search[6])
        add("InterSearch8x4/4x8/4x4 apart (libx264 switches them together)");
    if (s.searchRange < 4) add("SearchRange below 4");
    if (std::abs(s.qpB - s.qpRemaining) > 19 || std::abs(s.qpFirst - s.qpRemaining) > 19)
        add("QPFirstFrame or QPBPicture this far from QPRemainingFrame");
    return list;
}

int PictureType(int x264Type) {
    if (IS_X264_TYPE_I(x264Type)) return 2;
    if (IS_X264_TYPE_B(x264Type)) return 1;
    return 0;
}

// The rates of the rate file (bits per second, one a line; '#' starts a
// comment line), read before anything is written. A missing file is no
// failure: the run says so and writes no parameters (`rates` unset). A
// folder, an unreadable or oversized file (a device such as /dev/zero) or
// a line that is not a positive number is refused with the reason.
bool ReadRates(const std::string& path, std::vector<FileId>& inputs, std::optional<std::vector<double>>& rates,
               std::string* error) {
    rates.reset();
    if (struct stat st {}; ::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        Line("lencod84: no leaky-bucket rates read from " + path);
        return true;
    }
    std::string text;
    FileId id;
    if (!ReadTextInput(path, &id, &text, error)) {
        *error = "LeakyBucketRateFile: " + *error;
        return false;
    }
    inputs.push_back(id);
    std::vector<double> list;
    const std::vector<std::string> lines = TextLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        double rate = 0;
        if (ostrel::platform::ReadNumber(line, &rate) != ostrel::platform::NumberRead::kNumber || rate <= 0) {
            *error = "LeakyBucketRateFile " + path + ", line " + std::to_string(n + 1) + ": \"" + line.substr(0, 80) +
                     "\" is not a rate in bit/s";
            return false;
        }
        list.push_back(rate);
    }
    rates = std::move(list);
    return true;
}

// Opens an output before the first frame is coded: a folder that is not
// there, a device that cannot be opened or a FIFO that no program reads
// fails the run before it has cost anything. A FIFO is opened only while a
// reader holds it: opening one that has none waits for one to come, and a
// stop must never wait for that. "", or the reason.
std::string OpenOutput(ReplacingFile& file, const std::string& path) {
    if (const int err = file.Open(path)) return CannotWrite(path, err);
    if (!file.InPlace()) return "";
    int reader = -1;
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        reader = ostrel::platform::OpenRetrying(AT_FDCWD, path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) return errno == ENXIO ? "cannot write " + path + ": it is a pipe no program reads"
                                              : CannotWrite(path, errno);
    }
    const int err = file.Descriptor() < 0 ? errno : 0;
    if (reader >= 0) ::close(reader);
    return err ? CannotWrite(path, err) : "";
}

// The minimal leaky-bucket buffer and initial fullness for each rate,
// written to the parameter file (opened before coding), whose bytes then go
// to the disk; it is put in place with the stream. False, with a message,
// when the parameters could not be written.
bool WriteLeakyBucketParams(const Settings& s, ReplacingFile& file, const std::vector<double>& rates,
                            const std::vector<long>& frameBits, double frameRate) {
    std::string text = "# rate [bit/s]  buffer [bit]  initial fullness [bit]\n";
    for (double rate : rates) {
        const double drain = rate / frameRate;
        double level = 0, buffer = 0, sum = 0, initial = 0;
        for (size_t i = 0; i < frameBits.size(); ++i) {
            level = std::max(0.0, level - drain) + double(frameBits[i]);
            buffer = std::max(buffer, level);
            sum += double(frameBits[i]);
            initial = std::max(initial, sum - double(i) * drain);
        }
        // Written as another program reads them, whatever the locale.
        text += FormatWhole(rate) + " " + FormatWhole(buffer) + " " + FormatWhole(initial) + "\n";
    }
    // Through the writer, which keeps the reason of a write that fails.
    int err = file.Put(text.data(), text.size());
    if (!err) err = file.Prepare();
    if (err) {
        Line("lencod84: the leaky-bucket parameters: " + CannotWrite(s.paramFile, err));
        return false;
    }
    return true;
}

// LENCOD84_TEST_STALL_AFTER=n (tests only; the modules never set it): after
// n coded pictures the next one never ends, a frame that takes longer to
// code than any stop's grace. -1 when unset.
long StallAfter() {
    const char* value = std::getenv("LENCOD84_TEST_STALL_AFTER");
    if (!value || !*value) return -1;
    long long n = -1;
    ostrel::platform::ReadWholeNumber(value, 0, LONG_MAX, &n);
    return static_cast<long>(n);
}

}  // namespace

int main(int argc, char** argv) {
    ostrel::platform::OpenStandardDescriptors();
    // The module stops a run with the stop signal: the frames coded by
    // then take the old stream's place (see modules/video/h264/README.md).
    // Its handler comes first, so the signal never finds the plain one.
    ostrel::platform::CommitOnStopSignal();
    StartProgram("lencod84");
    if (argc != 2) {
        Line("usage: lencod84 <configuration file>");
        return 2;
    }
    Config config;
    std::string error;
    if (!config.Load(argv[1], &error)) {
        Line("lencod84: " + error);
        return 1;
    }
    Settings s;
    if (!ReadSettings(config, s, &error)) {
        Line("lencod84: " + error);
        return 1;
    }
    if (s.width % 2 || s.height % 2) {
        Linef("lencod84: unusable picture size %ldx%ld", s.width, s.height);
        return 1;
    }
    // The inputs are opened and checked before any output is touched, and
    // no output may be one of them.
    std::vector<FileId> inputs;
    if (FileId configFile; IdOf(argv[1], &configFile)) inputs.push_back(configFile);
    // Pictures are read by their place in the file: a regular file only,
    // opened once for the whole run.
    FILE* input = OpenInput(s.input, &inputs.emplace_back(), &error, true);
    if (!input) {
        Line("lencod84: the input: " + error);
        return 1;
    }
    const int inputFd = fileno(input);
    struct stat inputStat {};
    if (::fstat(inputFd, &inputStat) != 0) {
        Line("lencod84: the input: cannot read " + s.input + ": " + ostrel::platform::SystemReason(errno));
        return 1;
    }
    std::optional<std::vector<double>> rates;
    if (!ReadRates(s.rateFile, inputs, rates, &error)) {
        Line("lencod84: " + error);
        return 1;
    }
    if (StdoutIsOneOf(inputs, {argv[1], s.input, s.rateFile})) {
        Warn("lencod84: standard output is one of the inputs");
        return 1;
    }
    // No output may land on an input or on the other output, however
    // spelt and whether it is there yet or not.
    for (const std::string& output : {s.output, s.paramFile}) {
        for (const std::string& input : {std::string(argv[1]), s.input, s.rateFile}) {
            if (!output.empty() && ostrel::platform::SameDestination(output, input)) {
                Line("lencod84: cannot write " + output + ": it is one of the inputs");
                return 1;
            }
        }
    }
    // The parameters, written after the stream, would replace it.
    if (!s.paramFile.empty() && ostrel::platform::SameDestination(s.paramFile, s.output)) {
        Line("lencod84: cannot write " + s.paramFile + ": it is the OutputFile");
        return 1;
    }
    // Every output is opened before coding, the parameters' too, so that a
    // missing folder is not learnt after the stream has replaced the old one.
    ReplacingFile streamFile, paramFile;
    if (const std::string why = OpenOutput(streamFile, s.output); !why.empty()) {
        Line("lencod84: " + why);
        return 1;
    }
    if (const std::string why = rates ? OpenOutput(paramFile, s.paramFile) : ""; !why.empty()) {
        Line("lencod84: the leaky-bucket parameters: " + why);
        return 1;
    }

    x264_param_t param;
    x264_param_default(&param);
    param.i_threads = 1;
    param.b_sliced_threads = 0;
    param.i_sync_lookahead = 0;
    param.b_deterministic = 1;
    param.b_full_recon = 1;
    param.i_width = int(s.width);
    param.i_height = int(s.height);
    param.i_csp = X264_CSP_I420;
    // FrameSkip n leaves n input frames between two P pictures; b of them
    // (b <= n) are coded as B pictures, so b + 1 of every n + 1 input frames
    // are coded at 30 input frames per second.
    const long bCoded = std::min(s.bFrames, s.frameSkip);
    if (bCoded != s.bFrames)
        Line("lencod84: NumberBFrames " + std::to_string(s.bFrames) + " is more than FrameSkip " +
             std::to_string(s.frameSkip) + ": " + ostrel::platform::CountOf(bCoded, "B picture", "B pictures") +
             " between P pictures");
    const double frameRate = 30.0 * double(bCoded + 1) / double(s.frameSkip + 1);
    param.i_fps_num = unsigned(30 * (bCoded + 1));
    param.i_fps_den = unsigned(s.frameSkip + 1);
    // Picture types are set here (IntraPeriod counts P and I pictures, not
    // B): x264 places no key frame of its own, and a forced I picture stays
    // a plain I so that the B pictures before it keep their references.
    param.i_keyint_max = X264_KEYINT_MAX_INFINITE;
    param.i_keyint_min = X264_KEYINT_MAX_INFINITE / 2;
    param.i_scenecut_threshold = 0;
    param.b_open_gop = 0;
    param.i_bframe = int(bCoded);
    param.i_bframe_adaptive = X264_B_ADAPT_NONE;
    param.i_bframe_pyramid = X264_B_PYRAMID_NONE;
    param.i_frame_reference = int(s.refs);
    param.b_cabac = s.symbolMode == 1;
    param.b_constrained_intra = s.constrainedIntra != 0;
    param.analyse.i_me_range = int(std::max(4L, s.searchRange));
    param.analyse.i_direct_mv_pred = s.direct == 0 ? X264_DIRECT_PRED_TEMPORAL : X264_DIRECT_PRED_SPATIAL;
    param.analyse.b_transform_8x8 = 0;
    param.analyse.inter = X264_ANALYSE_I4x4 | X264_ANALYSE_I8x8;
    if (s.search[1] || s.search[2] || s.search[3]) param.analyse.inter |= X264_ANALYSE_PSUB16x16 | X264_ANALYSE_BSUB16x16;
    if ((s.search[1] || s.search[2] || s.search[3]) && (s.search[4] || s.search[5] || s.search[6]))
        param.analyse.inter |= X264_ANALYSE_PSUB8x8;
    param.analyse.b_psnr = 0;
    param.analyse.b_ssim = 0;
    param.rc.i_rc_method = X264_RC_CQP;
    param.rc.i_qp_constant = int(s.qpRemaining);
    // Every I picture at QPFirstFrame (the first frame and each intra period),
    // P at QPRemainingFrame, B at QPBPicture: x264 places I and B by offsets.
    param.rc.f_ip_factor = float(std::pow(2.0, double(s.qpRemaining - s.qpFirst) / 6.0));
    param.rc.f_pb_factor = float(std::pow(2.0, double(s.qpB - s.qpRemaining) / 6.0));
    param.rc.i_aq_mode = X264_AQ_NONE;
    param.rc.b_mb_tree = 0;
    param.rc.i_lookahead = 0;
    param.b_annexb = 1;
    param.b_repeat_headers = 1;
    param.pf_log = X264Log;
    param.i_log_level = X264_LOG_DEBUG;

    const std::string notHonoured = NotHonoured(s);
    if (!notHonoured.empty()) Line("lencod84: not honoured by libx264: " + notHonoured);

    x264_t* encoder = x264_encoder_open(&param);
    if (!encoder) {
        Line("lencod84: libx264 refused the settings");
        return 1;
    }
    const int w = int(s.width), h = int(s.height);
    const int32_t seq[2] = {w, h};
    Record("SEQ_HDR", seq, 2, 4);
    Flush();

    std::map<int64_t, Picture> sources;  // by display order, until coded
    Picture recon;
    recon.Resize(w, h);
    std::vector<long> frameBits;
    int codedCount = 0;
    bool failed = false;

    auto emit = [&](const x264_picture_t& out, int frameSize, long ms) {
        const auto it = sources.find(out.i_pts);
        const int type = PictureType(out.i_type);
        int qp = type == 2 ? int(s.qpFirst) : type == 1 ? int(s.qpB) : int(s.qpRemaining);
        if (g_lastFrame.seen) qp = int(std::lround(g_lastFrame.qp));
        const int32_t header[8] = {int32_t(out.i_pts), type, codedCount, qp, int32_t(ms), 0, frameSize * 8,
                                   g_lastFrame.seen ? g_lastFrame.intra : 0};
        g_lastFrame = {};
        ++codedCount;
        frameBits.push_back(long(frameSize) * 8);
        // Reconstruction: x264 keeps 4:2:0 as NV12 (or planar), padded.
        const x264_image_t& img = out.img;
        const int csp = img.i_csp & X264_CSP_MASK;
        for (int y = 0; y < h; ++y) std::memcpy(&recon.y[size_t(y) * w], img.plane[0] + size_t(y) * img.i_stride[0], w);
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                if (csp == X264_CSP_NV12) {
                    const uint8_t* row = img.plane[1] + size_t(y) * img.i_stride[1];
                    recon.u[size_t(y) * (w / 2) + x] = row[2 * x];
                    recon.v[size_t(y) * (w / 2) + x] = row[2 * x + 1];
                } else {
                    recon.u[size_t(y) * (w / 2) + x] = img.plane[1][size_t(y) * img.i_stride[1] + x];
                    recon.v[size_t(y) * (w / 2) + x] = img.plane[2][size_t(y) * img.i_stride[2] + x];
                }
            }
        float snr[3] = {0, 0, 0};
        if (it != sources.end()) {
            snr[0] = Psnr(recon.y.data(), it->second.y.data(), recon.y.size());
            snr[1] = Psnr(recon.u.data(), it->second.u.data(), recon.u.size());
            snr[2] = Psnr(recon.v.data(), it->second.v.data(), recon.v.size());
            sources.erase(it);
        }
        Record("FRM_HDR", header, 8, 4);
        ByteRecord("Y", recon.y);
        ByteRecord("U", recon.u);
        ByteRecord("V", recon.v);
        Record("SNR", snr, 3, 4);
        Flush();
    };

    const long stallAfter = StallAfter();
    auto encode = [&](x264_picture_t* in) {
        if (stallAfter >= 0 && codedCount >= stallAfter)
            for (;;) ::pause();  // only a signal ends it
        x264_nal_t* nals = nullptr;
        int nalCount = 0;
        x264_picture_t out;
        x264_picture_init(&out);
        const auto t0 = std::chrono::steady_clock::now();
        const int size = x264_encoder_encode(encoder, &nals, &nalCount, in, &out);
        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - t0).count());
        if (size < 0) {
            Line("lencod84: libx264 failed to encode a frame");
            failed = true;
            return false;
        }
        if (size > 0) {
            // A frame goes into the stream whole before a stop is taken,
            // and from the first frame on a stopped run keeps the frames
            // coded so far. A pipe or a device is written at its reader's
            // pace: there the stop is taken at once, whatever was written.
            int err;
            if (streamFile.InPlace()) {
                err = streamFile.Write(nals[0].p_payload, size_t(size));
            } else {
                ostrel::platform::StopSignalHeld held;
                err = streamFile.Write(nals[0].p_payload, size_t(size));
                if (err == 0) streamFile.KeepOnStop();
                else streamFile.Discard();
            }
            if (err) {
                Line("lencod84: " + CannotWrite(s.output, err));
                failed = true;
                return false;
            }
            emit(out, size, ms);
        }
        return true;
    };

    // Frames enter in display order, numbered by it (pts); x264 returns
    // them in coding order.
    int64_t displayed = 0;
    auto feed = [&](Picture& source, int type) {
        x264_picture_t in;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        in.img.i_stride[0] = w;
        in.img.i_stride[1] = in.img.i_stride[2] = w / 2;
        in.i_pts = displayed;
        in.i_type = type;
        Picture& stored = sources[displayed++];
        stored = std::move(source);
        in.img.plane[0] = stored.y.data();
        in.img.plane[1] = stored.u.data();
        in.img.plane[2] = stored.v.data();
        return encode(&in);
    };
    // The input's pictures when the run began: one of them that cannot be
    // read later (the file was cut short meanwhile) fails the run, as a
    // failed read does; only beyond them is the end of the input.
    const uint64_t pictureBytes = uint64_t(w) * uint64_t(h) * 3 / 2;
    const int64_t picturesAtStart = int64_t(uint64_t(inputStat.st_size) / pictureBytes);
    auto read = [&](int64_t frame, Picture& source) {
        source.Resize(w, h);
        const PictureRead r = ReadYuvPicture(inputFd, frame, source);
        if (r == PictureRead::Whole) return true;
        if (r == PictureRead::Failed || frame < picturesAtStart) {
            Linef("lencod84: cannot read input frame %lld of %s: %s", static_cast<long long>(frame), s.input.c_str(),
                  r == PictureRead::Failed ? ostrel::platform::SystemReason(errno).c_str()
                                            : "the file was cut short during the run");
            failed = true;
        }
        return false;
    };

    // The skip is range-checked, so the frame numbers below stay far from
    // 64-bit overflow.
    const int64_t period = std::min<int64_t>(s.frameSkip, INT_MAX) + 1;
    int64_t anchor = 0;  // P and I pictures: FramesToBeEncoded counts them
    for (; anchor < s.frames && !failed; ++anchor) {
        Picture source;
        if (!read(anchor * period, source)) {
            if (failed) break;
            Warn("lencod84: the input holds " + ostrel::platform::CountOf(anchor, "frame", "frames") +
                 " to encode, not " + std::to_string(s.frames));
            break;
        }
        // The B pictures of the gap before this P picture, spread over it.
        for (long b = 1; anchor > 0 && b <= bCoded && !failed; ++b) {
            const int64_t frame = (anchor - 1) * period + b * period / (bCoded + 1);
            Picture between;
            if (!read(frame, between)) {
                if (!failed) Linef("lencod84: cannot read input frame %lld", static_cast<long long>(frame));
                failed = true;
            } else if (!feed(between, X264_TYPE_B)) {
                break;
            }
        }
        if (failed) break;
        const int type = anchor == 0                                          ? X264_TYPE_IDR
                         : s.intraPeriod > 0 && anchor % s.intraPeriod == 0 ? X264_TYPE_I
                                                                             : X264_TYPE_P;
        if (!feed(source, type)) break;
    }
    while (!failed && x264_encoder_delayed_frames(encoder) > 0)
        if (!encode(nullptr)) break;
    // Its closing statistics are lines of the run too.
    x264_encoder_close(encoder);
    if (failed || (codedCount == 0 && s.frames > 0)) {
        Flush();
        return 1;  // the partial stream is removed with streamFile
    }
    // Both outputs' bytes are on the disk before the run says what it
    // coded, and every line of the run is out before they are put in place:
    // a reader that quits before the last line fails the run, which then
    // leaves the old files as they were.
    if (const int err = streamFile.Prepare()) {
        Line("lencod84: " + CannotWrite(s.output, err));
        Flush();
        return 1;
    }
    if (rates && !WriteLeakyBucketParams(s, paramFile, *rates, frameBits, frameRate)) {
        Flush();
        return 1;
    }
    Line("lencod84: " + ostrel::platform::CountOf(codedCount, "frame", "frames") + " coded into " + s.output);
    Flush();
    // The stream and its parameters are one pair: both new or both old.
    std::string oldLeft;
    if (const int err = rates ? ostrel::platform::CommitBoth(streamFile, paramFile, &oldLeft) : streamFile.Commit()) {
        std::string text = "lencod84: cannot put " + s.output + (rates ? " and " + s.paramFile : std::string()) +
                           " in place: " + ostrel::platform::WriteErrorReason(err);
        if (!oldLeft.empty()) text += "; " + ostrel::platform::OldFileLeftText(s.output, oldLeft, false);
        Line(text);
        Flush();
        return 1;
    }
    // The run has succeeded: an old stream that stays under another name is
    // said, and a reader gone by now changes nothing.
    if (!oldLeft.empty()) SayAfterOutputs("lencod84: " + ostrel::platform::OldFileLeftText(s.output, oldLeft, true));
    return 0;
}

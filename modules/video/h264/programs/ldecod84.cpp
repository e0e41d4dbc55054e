// ldecod84: the H.264 decoder program the decoder module and the stream
// opener run, on libavcodec. Usage: ldecod84 <configuration file> (made
// from ldecod84.cft).
//
// Reports on stdout: SEQ_HDR, then per decoded frame (in display order,
// each frame in one write) FRM_HDR, Y, U, V, SNR (against the reference
// sequence, or 0 0 0 without one) and the per-macroblock records. The
// pixels come from libavcodec; the per-macroblock records of progressive
// CAVLC and CABAC streams come from our own syntax analyser (analyser/),
// which reads each access unit before libavcodec decodes it and keeps the
// residual as the records send it, and are paired with the output frame
// of the same access unit when picture order, size and place agree. Frames it
// cannot analyse (interlaced, damaged) fall back to what libavcodec
// exports: macroblock types (through its debug log) and vectors per
// partition, at best per 8x8 block; B8MODE, I16MODE, IMODE, MBBITCOUNT
// and the residual then have count 0. Stdout is flushed after each frame.
//
// The records' pictures are 8-bit 4:2:0: those of another chroma format or
// bit depth are converted through libswscale (ConvertTo420), and one log
// line names the stream's format.
//
// libavcodec's macroblock log and exported vectors are made for every
// frame it outputs, and making and formatting them costs a tenth or more
// of decoding. Only fallback frames use them, so they are switched off
// while every picture libavcodec may output next is one the analyser
// serves (see SwitchExports).
//
// The picture is cut from the decoded frame exactly as the stream's
// cropping says (CropExactly): libavcodec's own cropping keeps the columns
// of a left crop that is no multiple of 64, to keep its planes aligned, so
// its picture would be wider than the stream declares and fit none of the
// analyser's records. Records start at the macroblock holding the
// picture's top-left pixel.
//
// Memory follows the stream's bytes: records are kept only for pictures
// libavcodec may still output (ForgetUnpairable), access units larger than
// any picture of the declared size needs are skipped (PacketTooLarge), and
// one that grows past what the largest picture can need is dropped while
// it is read (kLargestUnitBytes). The stream must be a regular file or a
// pipe: a device such as /dev/zero never ends.
//
// A read of the stream or the reference that fails is the run's failure,
// never its end: "ldecod84: cannot read PATH: REASON" and status 1, with
// the frames sent so far and no more (the decoder module names the reason
// from that line). A read a signal interrupts is tried again.
//
// LDECOD84_NO_ANALYSIS set to anything but "" or "0" skips the analyser,
// so every frame takes the fallback records (for the benchmark in
// bench/h264, which times ldecod84 with and without it).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/motion_vector.h>
#include <libavutil/pixdesc.h>
#include <libavutil/video_enc_params.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <malloc.h>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "CodecProgramIo.h"
#include "modules/video/h264/programs/analyser/H264Analyser.h"
#include "modules/video/h264/programs/analyser/ParameterSets.h"
#include "platform/FileReading.h"
#include "platform/TextFormat.h"

using namespace codecprog;

namespace {

// Macroblock codes of the MBTYPE record.
constexpr int kSkipOrDirect = 0, k16x16 = 1, k16x8 = 2, k8x16 = 3, k8x8 = 8, kIntra4x4 = 9, kIntra16x16 = 10,
              kPcm = 14;

// One frame's macroblock grid as libavcodec's debug log draws it: three
// characters per macroblock (kind, partition, interlace), one line per row.
struct MbGrid {
    std::vector<std::string> rows;
};

std::deque<MbGrid> g_grids;  // grids logged but not yet matched to an output frame
std::string g_pending;       // log text up to its line feed
bool g_inGrid = false;
int g_outOfOrder = 0;        // pictures libavcodec dropped as earlier in display order than one it output

void HandleLogLine(int level, const std::string& line) {
    if (line.rfind("New frame, type:", 0) == 0) {
        g_grids.emplace_back();
        g_inGrid = true;
        return;
    }
    if (g_inGrid && level >= AV_LOG_DEBUG && !line.empty() && line.size() % 3 == 0 &&
        line.find_first_not_of("PAiIdDgGS><X+-|? =") == std::string::npos) {
        g_grids.back().rows.push_back(line);
        return;
    }
    g_inGrid = false;
    if (line == "no picture ooo") ++g_outOfOrder;
    if (level <= AV_LOG_WARNING && !line.empty()) Line("libavcodec: " + line);
}

void AvLog(void*, int level, const char* format, va_list args) {
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    g_pending += buffer;
    for (size_t nl; (nl = g_pending.find('\n')) != std::string::npos;) {
        HandleLogLine(level, g_pending.substr(0, nl));
        g_pending.erase(0, nl + 1);
    }
}

int MbCode(char kind, char partition) {
    switch (kind) {
        case 'P': return kPcm;
        case 'i': return kIntra4x4;
        case 'I':
        case 'A': return kIntra16x16;
        case 'd':
        case 'D':
        case 'S':
        case 'g':
        case 'G': return kSkipOrDirect;
        default: break;
    }
    switch (partition) {
        case '+': return k8x8;
        case '-': return k16x8;
        case '|': return k8x16;
        default: return k16x16;
    }
}

bool IsIntra(int code) { return code == kIntra4x4 || code == kIntra16x16 || code == kPcm; }

// B8PDIR of an 8x8 block libavcodec decoded (-1 intra, 0 list 0, 1 list 1,
// 2 both) from its macroblock's code and kind in the debug drawing ('X':
// both lists somewhere in the macroblock) and the lists of the vectors it
// exported over the block (bit 0 list 0, bit 1 list 1), all and nonzero.
// A partitioned macroblock of kind 'X' gets a zero vector for a list one
// of its partitions does not use, so there the nonzero vectors tell; a
// block whose vectors are all zero cannot be told from one predicted from
// both lists without motion, and is taken for that.
int PredictionDirection(int code, char kind, uint8_t lists, uint8_t moving) {
    if (IsIntra(code)) return -1;
    if (kind == 'X' && (code == k16x8 || code == k8x16 || code == k8x8) && moving != 0) lists = moving;
    return lists == 2 ? 1 : lists == 3 ? 2 : 0;
}

int PictureType(const AVFrame* f) {
    switch (f->pict_type) {
        case AV_PICTURE_TYPE_P: return 0;
        case AV_PICTURE_TYPE_B: return 1;
        case AV_PICTURE_TYPE_I: return 2;
        case AV_PICTURE_TYPE_SP: return 3;
        case AV_PICTURE_TYPE_SI: return 4;
        default: return 2;
    }
}

// Where a frame's picture lies in the coded frame: its size and the
// columns and rows cropped above and to its left.
struct Geometry {
    int width = 0, height = 0, left = 0, top = 0;
    int codedWidth = 0;  // of the decoded frame, whole macroblocks
};

bool Fits(const h264an::PictureRecords& r, const Geometry& g) {
    return r.width == g.width && r.height == g.height && r.cropLeft == g.left && r.cropTop == g.top;
}

struct Run {
    long framesToDecode = -1;
    std::string reference;
    int referenceFd = -1;  // opened once for the run
    int width = 0, height = 0;        // of the first frame: every frame has its size
    Geometry last;                    // of the last frame reported
    int output = 0;                   // frames reported
    std::map<int64_t, int> packetBits;  // by packet number (decode order)
    double msSinceFrame = 0;  // time spent inside libavcodec since the last frame was reported
    bool referenceWarned = false;
    int damaged = 0;  // frames reported that libavcodec flagged with decode errors (parts concealed)
    std::string failure;  // the line that ends a failed run, when it is not a decoding error
    h264an::Analyser analyser;
    std::map<int64_t, h264an::PictureRecords> analysed;  // by packet number
    bool unsupportedLogged = false;
    bool analysisOff = false;  // LDECOD84_NO_ANALYSIS
    int lastEpoch = -1, lastPoc = 0;  // picture order of the last analysed frame sent
    // Packets holding slices whose frame has not come out (dropped ones
    // leave after 64 packets, beyond any reordering delay).
    std::set<int64_t> pending;
    bool exportsOn = true;       // libavcodec's macroblock log and vectors
    bool exportsPinned = false;  // on for good: a frame came out unpaired while they were off
    size_t declaredMbs = 0;      // the largest picture a sequence parameter set declared, in macroblocks
    bool reorders = true;        // the last sequence parameter set lets pictures come out of decoding order
    // Pictures of another chroma format or bit depth, made 8-bit 4:2:0.
    SwsContext* converter = nullptr;
    AVFrame* converted = nullptr;
    int formatLogged = AV_PIX_FMT_NONE;  // the format the last log line named
};

// Packets and their records are forgotten this many packets after their own:
// beyond any reordering delay.
constexpr int64_t kPacketWindow = 64;

constexpr const char* kOtherGeometry = "picture size or place differs from the decoded frame";

// What a picture's records hold, in bytes.
size_t RecordBytes(const h264an::PictureRecords& r) {
    size_t n = 0;
    auto add = [&n](const auto& v) { n += v.capacity() * sizeof(typename std::decay_t<decltype(v)>::value_type); };
    for (const auto* v : {&r.mbType, &r.i16Mode, &r.mbBits, &r.b8Mode, &r.b8PDir, &r.iMode, &r.mv[0], &r.mv[1],
                          &r.mv[2], &r.mv[3]})
        add(*v);
    for (int c = 0; c < 3; ++c) add(r.residual[c]), add(r.residualBytes[c]);
    add(r.transform8x8), add(r.chromaMode), add(r.sliceDataBits);
    return n;
}

// Only the reason is kept of records that cannot be sent: a bogus picture
// size must not hold memory.
void KeepReasonOnly(h264an::PictureRecords& r, const std::string& why) {
    h264an::PictureRecords reason;
    reason.error = why;
    r = std::move(reason);
}

// Drops, when a packet's records are stored, those that can no longer be
// paired with a frame: older than the packet window, of another size or
// place than the last frame's or earlier in picture order than the last
// frame sent (PairedRecords' rule), and of all others beyond the pictures libavcodec
// may still hold for reordering (its delay and two more, and beyond the
// newest no more than 128 MiB). A stream libavcodec outputs nothing of (no
// IDR picture) then holds a few pictures' records, not all of them.
void ForgetUnpairable(Run& run, int64_t newest, int reorderDelay) {
    run.analysed.erase(run.analysed.begin(), run.analysed.lower_bound(newest - kPacketWindow));
    const size_t keep = size_t(std::clamp(reorderDelay, 0, 16)) + 2;
    constexpr size_t kBudget = size_t(128) << 20;
    size_t kept = 0, bytes = 0;
    for (auto it = run.analysed.rbegin(); it != run.analysed.rend(); ++it) {
        h264an::PictureRecords& r = it->second;
        if (!r.valid) continue;
        if (run.output > 0 && !Fits(r, run.last)) {
            KeepReasonOnly(r, kOtherGeometry);
            continue;
        }
        if (run.output > 0 && r.idrEpoch == run.lastEpoch && r.poc <= run.lastPoc) {
            KeepReasonOnly(r, "picture order differs");
            continue;
        }
        bytes += RecordBytes(r);
        if (++kept > keep || (kept > 1 && bytes > kBudget))
            KeepReasonOnly(r, "more pictures waited for their frames than libavcodec holds back");
    }
}

// The packet's NAL units and the largest picture its sequence parameter
// sets declare; an empty reason when a picture of the declared size may
// need it. A valid picture has at most one slice per macroblock, each
// macroblock at most 400 bytes (a third more with emulation prevention),
// plus parameter sets and messages: more is refused, since libavcodec's
// memory grows with the packet's size and its count of NAL units.
// 8192 x 8192, the largest picture lencod84 codes.
constexpr size_t kLargestPictureMbs = size_t(512) * 512;
// The most any access unit may need (the limit below for the largest
// picture): the parser's unit in progress is dropped when it grows past it,
// before the unit's parameter sets can be read.
constexpr size_t kLargestUnitBytes = (size_t(64) << 10) + kLargestPictureMbs * 600;

std::string PacketTooLarge(Run& run, const uint8_t* data, size_t size) {
    size_t nals = 0;
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        ++nals;
        if ((data[i + 3] & 0x1f) != 7) continue;
        size_t end = i + 3;
        while (end + 2 < size && !(data[end] == 0 && data[end + 1] == 0 && data[end + 2] <= 1)) ++end;
        if (end + 2 >= size) end = size;
        try {
            const std::vector<uint8_t> rbsp = h264an::Unescape(data + i + 4, end - (i + 4));
            h264an::BitReader r(rbsp.data(), rbsp.size());
            // Sized even beyond what the analyser takes: libavcodec decodes
            // those pictures. Capped at the largest the encoder makes.
            const h264an::Sps sps = h264an::ParseSps(r, false);
            run.declaredMbs = std::max(run.declaredMbs, std::min(size_t(sps.mbWidth) * size_t(sps.mbHeight),
                                                                 kLargestPictureMbs));
            run.reorders = sps.pocType != 2;  // type 2: display order is decoding order
        } catch (const h264an::AnalysisError&) {
            // libavcodec refuses it too
        }
    }
    const size_t maxBytes = (size_t(64) << 10) + run.declaredMbs * 600, maxNals = 256 + run.declaredMbs;
    if (size <= maxBytes && nals <= maxNals) return "";
    using ostrel::platform::CountOf;
    return CountOf(static_cast<long long>(size), "byte", "bytes") + " in " +
           CountOf(static_cast<long long>(nals), "NAL unit", "NAL units") + ", more than " +
           (run.declaredMbs
                ? "a picture of " + CountOf(static_cast<long long>(run.declaredMbs), "macroblock", "macroblocks") + " needs"
                : std::string("any picture needs before a sequence parameter set"));
}

// Whether the next frame libavcodec outputs takes the analyser's records,
// whichever pending packet it comes from: PairedRecords' test on each,
// taking the last frame's geometry for the next one's (Drain refuses
// another size; the place changes only with the cropping).
bool PendingFramesPair(const Run& run) {
    if (run.analysisOff || run.exportsPinned || run.output == 0) return false;
    for (const int64_t packet : run.pending) {
        const auto it = run.analysed.find(packet);
        if (it == run.analysed.end() || !it->second.valid || !Fits(it->second, run.last) ||
            (it->second.idrEpoch == run.lastEpoch && it->second.poc <= run.lastPoc))
            return false;
    }
    return true;
}

// Called before every call into libavcodec: it outputs at most one frame
// per call, and makes that frame's log and vectors during the call.
void SwitchExports(AVCodecContext* ctx, Run& run) {
    const bool on = !PendingFramesPair(run);
    if (on == run.exportsOn) return;
    run.exportsOn = on;
    ctx->debug = on ? FF_DEBUG_MB_TYPE : 0;
    ctx->export_side_data = (on ? AV_CODEC_EXPORT_DATA_MVS : 0) | AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
}

// Whether an access unit holds a slice (NAL unit types 1 to 5).
bool HoldsSlices(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 3 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            const int type = data[i + 3] & 0x1f;
            if (type >= 1 && type <= 5) return true;
        }
    return false;
}

// The analyser's records of the packet, when they belong to this frame:
// valid, of the frame's size and place and later in picture order than the
// last.
h264an::PictureRecords* PairedRecords(Run& run, int64_t packet, const Geometry& frame, int frameNumber) {
    if (run.analysisOff) return nullptr;
    const auto it = run.analysed.find(packet);
    std::string why;
    if (it == run.analysed.end()) why = "no analysed picture for its access unit";
    else if (!it->second.valid) why = it->second.error;
    else if (!Fits(it->second, frame)) why = kOtherGeometry;
    else if (it->second.idrEpoch == run.lastEpoch && it->second.poc <= run.lastPoc) why = "picture order differs";
    if (why.empty()) {
        run.lastEpoch = it->second.idrEpoch, run.lastPoc = it->second.poc;
        return &it->second;
    }
    const std::string& unsupported = run.analyser.Unsupported();
    if (!unsupported.empty() && why == unsupported + " is not read") {
        if (!run.unsupportedLogged)
            Line("ldecod84: the syntax analyser does not read " + unsupported +
                 ": such frames send B8MODE, I16MODE, IMODE, MBBITCOUNT, Y_DIFF, U_DIFF, V_DIFF with count 0");
        run.unsupportedLogged = true;
    } else {
        Linef("ldecod84: frame %d: syntax analysis stopped (%s); its analyser records are sent with count 0",
              frameNumber, why.c_str());
    }
    return nullptr;
}

// A window of a per-block array of stride `stride` from (x0, y0), w x h.
// The records are sent once, so a window that is the whole array takes it
// over instead of copying it.
template <typename T>
std::vector<T> Window(std::vector<T>& src, int stride, int x0, int y0, int w, int h) {
    if (x0 == 0 && y0 == 0 && w == stride && src.size() == size_t(w) * size_t(h)) return std::move(src);
    std::vector<T> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::copy_n(src.data() + size_t(y0 + y) * size_t(stride) + size_t(x0), size_t(w), out.data() + size_t(y) * size_t(w));
    return out;
}

// Cuts the picture out of the decoded frame (libavcodec's cropping is off)
// exactly where the stream's cropping says, to the column, and tells where
// it lies; false when the cropping does not fit the frame.
bool CropExactly(AVFrame* f, Geometry* g) {
    if (f->crop_left > INT_MAX || f->crop_top > INT_MAX) return false;
    g->left = int(f->crop_left), g->top = int(f->crop_top), g->codedWidth = f->width;
    if (av_frame_apply_cropping(f, AV_FRAME_CROP_UNALIGNED) < 0) return false;
    g->width = f->width & ~1, g->height = f->height & ~1;
    return true;
}

// False, with run.failure, when the reference cannot be read.
bool ReportFrame(Run& run, const AVFrame* f, const Geometry& g) {
    const int w = g.width, h = g.height;
    float snr[3] = {0, 0, 0};
    Picture ref;
    if (!run.reference.empty()) {
        ref.Resize(w, h);
        const PictureRead r = ReadYuvPicture(run.referenceFd, run.output, ref);
        if (r == PictureRead::Failed) {
            run.failure = "ldecod84: cannot read " + run.reference + ": " + ostrel::platform::SystemReason(errno);
            return false;
        }
        if (r == PictureRead::End) {
            ref = {};
            if (!run.referenceWarned)
                Line("ldecod84: the reference sequence has no picture " + std::to_string(run.output + 1));
            run.referenceWarned = true;
        }
    }
    if (run.output == 0) {
        run.width = w, run.height = h;
        const int32_t seq[2] = {w, h};
        Record("SEQ_HDR", seq, 2, 4);
    }
    // The frame's records go out in one write at the end, after the lines
    // logged on the way: what they point at lives until then.
    RecordBatch out;
    Picture pic;
    pic.Resize(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(&pic.y[size_t(y) * w], f->data[0] + size_t(y) * f->linesize[0], w);
    for (int y = 0; y < h / 2; ++y) {
        std::memcpy(&pic.u[size_t(y) * (w / 2)], f->data[1] + size_t(y) * f->linesize[1], w / 2);
        std::memcpy(&pic.v[size_t(y) * (w / 2)], f->data[2] + size_t(y) * f->linesize[2], w / 2);
    }

    const int mbw = (w + 15) / 16, mbh = (h + 15) / 16;
    MbGrid grid;
    if (!g_grids.empty()) {
        grid = std::move(g_grids.front());
        g_grids.pop_front();
    }
    int qp = 0;
    if (const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_VIDEO_ENC_PARAMS)) {
        const auto* par = reinterpret_cast<const AVVideoEncParams*>(sd->data);
        qp = par->qp;
        if (par->nb_blocks > 0) {
            long sum = 0;
            for (unsigned b = 0; b < par->nb_blocks; ++b) sum += par->qp + av_video_enc_params_block(const_cast<AVVideoEncParams*>(par), b)->delta_qp;
            qp = int(std::lround(double(sum) / par->nb_blocks));
        }
    }

    if (ref.Bytes() != 0) {
        snr[0] = Psnr(pic.y.data(), ref.y.data(), pic.y.size());
        snr[1] = Psnr(pic.u.data(), ref.u.data(), pic.u.size());
        snr[2] = Psnr(pic.v.data(), ref.v.data(), pic.v.size());
    }

    const int64_t packet = f->pts == AV_NOPTS_VALUE ? -1 : f->pts;
    h264an::PictureRecords* a = PairedRecords(run, packet, g, run.output);
    run.last = g;
    // Should libavcodec output a frame no pending packet predicted, its
    // log and vectors are missing: never switch them off again.
    if (!a && !run.exportsOn) run.exportsPinned = true;
    run.pending.erase(packet);
    std::vector<int32_t> mbType, b8pdir, b8mode, i16mode, imode, mbBits;
    std::vector<int32_t> mv[4];  // MV0X, MV0Y, MV1X, MV1Y
    std::vector<uint8_t> diff[3];
    int intra = 0;
    // Per-4x4 records cover whole macroblocks, as the per-macroblock ones do:
    // those of the coded frame from the one holding the picture's top-left
    // pixel (the picture's macroblock grid is the coded frame's, moved by
    // what the cropping leaves of a macroblock).
    const int w4 = 4 * mbw, h4 = 4 * mbh;
    const int mx0 = g.left / 16, my0 = g.top / 16, bx0 = 4 * mx0, by0 = 4 * my0;
    if (!a) {
        // What libavcodec tells: its macroblock grid and its vectors, over
        // the coded frame. An interlaced stream's grid has whole macroblock
        // pairs, a row more than the picture when its row count is odd: the
        // picture's rows are taken.
        const int codedMbw = (g.codedWidth + 15) / 16;
        const bool haveGrid = int(grid.rows.size()) >= my0 + mbh && mx0 + mbw <= codedMbw &&
                              std::all_of(grid.rows.begin() + my0, grid.rows.begin() + my0 + mbh,
                                          [&](const std::string& row) { return int(row.size()) == 3 * codedMbw; });
        if (haveGrid) {
            for (int my = my0; my < my0 + mbh; ++my)
                for (int mx = mx0; mx < mx0 + mbw; ++mx) {
                    const int code = MbCode(grid.rows[my][3 * mx], grid.rows[my][3 * mx + 1]);
                    mbType.push_back(code);
                    intra += IsIntra(code);
                }
        }

        // Vectors per 4x4 block, from the partitions libavcodec exports.
        // It exports both lists for every partition of a macroblock that
        // uses both somewhere, a list a partition does not use as a zero
        // vector: there a partition's lists are those of its nonzero
        // vectors (see PredictionDirection).
        for (auto& m : mv) m.assign(size_t(w4) * h4, 0);
        std::vector<uint8_t> lists(size_t(mbw) * mbh * 4, 0);    // per 8x8 block: bit 0 list 0, bit 1 list 1
        std::vector<uint8_t> moving(size_t(mbw) * mbh * 4, 0);   // the same, of nonzero vectors
        if (const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_MOTION_VECTORS)) {
            const auto* vectors = reinterpret_cast<const AVMotionVector*>(sd->data);
            const size_t n = sd->size / sizeof(AVMotionVector);
            for (size_t i = 0; i < n; ++i) {
                const AVMotionVector& v = vectors[i];
                const int list = v.source > 0 ? 1 : 0;
                const int scale = v.motion_scale > 0 ? v.motion_scale : 4;
                const int qx = v.motion_x * 4 / scale, qy = v.motion_y * 4 / scale;
                const int x0 = v.dst_x - v.w / 2 - 16 * mx0, y0 = v.dst_y - v.h / 2 - 16 * my0;
                for (int by = std::max(0, y0 / 4); by < std::min(h4, (y0 + v.h) / 4); ++by)
                    for (int bx = std::max(0, x0 / 4); bx < std::min(w4, (x0 + v.w) / 4); ++bx) {
                        mv[2 * list][size_t(by) * w4 + bx] = qx;
                        mv[2 * list + 1][size_t(by) * w4 + bx] = qy;
                        const int mb = (by / 4) * mbw + bx / 4;
                        const int b8 = ((by / 2) % 2) * 2 + (bx / 2) % 2;
                        if (mb < mbw * mbh) {
                            lists[size_t(mb) * 4 + b8] |= uint8_t(1 << list);
                            if (qx != 0 || qy != 0) moving[size_t(mb) * 4 + b8] |= uint8_t(1 << list);
                        }
                    }
            }
        }
        if (haveGrid) {
            for (int mb = 0; mb < mbw * mbh; ++mb) {
                const char kind = grid.rows[my0 + mb / mbw][3 * (mx0 + mb % mbw)];
                for (int b8 = 0; b8 < 4; ++b8)
                    b8pdir.push_back(PredictionDirection(mbType[mb], kind, lists[size_t(mb) * 4 + b8],
                                                         moving[size_t(mb) * 4 + b8]));
            }
        }
    } else {
        mbType = Window(a->mbType, a->mbWidth, mx0, my0, mbw, mbh);
        i16mode = Window(a->i16Mode, a->mbWidth, mx0, my0, mbw, mbh);
        mbBits = Window(a->mbBits, a->mbWidth, mx0, my0, mbw, mbh);
        b8mode = Window(a->b8Mode, a->mbWidth * 4, mx0 * 4, my0, mbw * 4, mbh);
        b8pdir = Window(a->b8PDir, a->mbWidth * 4, mx0 * 4, my0, mbw * 4, mbh);
        imode = Window(a->iMode, a->mbWidth * 4, bx0, by0, w4, h4);
        for (int k = 0; k < 4; ++k) mv[k] = Window(a->mv[k], a->mbWidth * 4, bx0, by0, w4, h4);
        diff[0] = Window(a->residualBytes[0], a->mbWidth * 16, g.left, g.top, w, h);
        for (int c = 1; c < 3; ++c)
            diff[c] = Window(a->residualBytes[c], a->mbWidth * 8, g.left / 2, g.top / 2, w / 2, h / 2);
        for (int32_t code : mbType) intra += IsIntra(code);
    }
    // Frames libavcodec dropped leave their records behind: keep only those near in decoding order.
    run.analysed.erase(packet);
    run.analysed.erase(run.analysed.begin(), run.analysed.lower_bound(packet - kPacketWindow));
    const auto bits = run.packetBits.find(packet);
    const int32_t header[8] = {run.output, PictureType(f), int32_t(packet), qp, int32_t(std::lround(run.msSinceFrame)),
                               f->interlaced_frame ? 1 : 0, bits == run.packetBits.end() ? 0 : bits->second, intra};
    run.msSinceFrame = 0;
    out.Add("FRM_HDR", header, 8, 4);
    out.Bytes("Y", pic.y);
    out.Bytes("U", pic.u);
    out.Bytes("V", pic.v);
    out.Add("SNR", snr, 3, 4);
    out.Int("MBTYPE", mbType);
    out.Int("B8MODE", b8mode);
    out.Int("I16MODE", i16mode);
    out.Int("B8PDIR", b8pdir);
    out.Int("IMODE", imode);
    out.Int("MBBITCOUNT", mbBits);
    out.Int("MV0X", mv[0]);
    out.Int("MV0Y", mv[1]);
    out.Int("MV1X", mv[2]);
    out.Int("MV1Y", mv[3]);
    out.Bytes("Y_DIFF", diff[0]);
    out.Bytes("U_DIFF", diff[1]);
    out.Bytes("V_DIFF", diff[2]);
    out.Send();
    ++run.output;
    return true;
}

double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool Done(const Run& run) { return run.framesToDecode >= 0 && run.output >= run.framesToDecode; }

bool Is8Bit420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

// "4:4:4, 8 bits" and the like.
std::string FormatName(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
    if (!d) return "of an unknown format";
    const char* chroma = d->nb_components < 3              ? "4:0:0 (luma only)"
                         : d->log2_chroma_w == 1 && d->log2_chroma_h == 1 ? "4:2:0"
                         : d->log2_chroma_w == 1 && d->log2_chroma_h == 0 ? "4:2:2"
                         : d->log2_chroma_w == 0 && d->log2_chroma_h == 0 ? "4:4:4"
                                                                          : d->name;
    return std::string(chroma) + ", " + std::to_string(d->comp[0].depth) + " bits";
}

// The cropped picture of another chroma format or bit depth as 8-bit 4:2:0
// of w x h, through libswscale with ffmpeg's default scaler, its side data
// and properties kept: null, with run.failure, when it cannot be made.
const AVFrame* ConvertTo420(Run& run, const AVFrame* f, int w, int h) {
    if (run.formatLogged != f->format) {
        Line("ldecod84: the stream's pictures are " + FormatName(f->format) +
             ": each is converted to 8-bit 4:2:0, and its records are libavcodec's");
        run.formatLogged = f->format;
    }
    run.converter = sws_getCachedContext(run.converter, w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_YUV420P,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!run.converted) run.converted = av_frame_alloc();
    AVFrame* out = run.converted;
    if (!run.converter || !out) {
        run.failure = "ldecod84: libswscale cannot convert " + FormatName(f->format) + " pictures to 8-bit 4:2:0";
        return nullptr;
    }
    av_frame_unref(out);
    out->format = AV_PIX_FMT_YUV420P, out->width = w, out->height = h;
    if (av_frame_get_buffer(out, 0) < 0 || av_frame_copy_props(out, f) < 0) {
        run.failure = "ldecod84: out of memory for a converted picture";
        return nullptr;
    }
    sws_scale(run.converter, f->data, f->linesize, 0, h, out->data, out->linesize);
    return out;
}

// Receives every frame the decoder has ready; false on a decoding error.
bool Drain(AVCodecContext* ctx, AVFrame* frame, Run& run) {
    while (!Done(run)) {
        SwitchExports(ctx, run);
        const auto t0 = std::chrono::steady_clock::now();
        const int r = avcodec_receive_frame(ctx, frame);
        run.msSinceFrame += MsSince(t0);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        Geometry g;
        if (!CropExactly(frame, &g)) {
            Line("ldecod84: the stream's cropping does not fit its pictures");
            return false;
        }
        if (run.output > 0 && (g.width != run.width || g.height != run.height)) {
            run.failure = "ldecod84: the picture size changes inside the stream";
            return false;
        }
        const bool damaged = frame->decode_error_flags != 0;
        const AVFrame* picture = Is8Bit420(frame->format) ? frame : ConvertTo420(run, frame, g.width, g.height);
        const bool reported = picture && ReportFrame(run, picture, g);
        av_frame_unref(frame);
        if (!reported) return false;
        run.damaged += damaged;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ostrel::platform::OpenStandardDescriptors();
    StartProgram("ldecod84");
    // Every frame frees and allocates the same few large buffers: kept in the
    // heap, they are reused instead of being mapped and faulted in afresh.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (argc != 2) {
        Line("usage: ldecod84 <configuration file>");
        return 2;
    }
    Config config;
    std::string error;
    if (!config.Load(argv[1], &error)) {
        Line("ldecod84: " + error);
        return 1;
    }
    Run run;
    const std::string input = config.Text("InputFile");
    if (input.empty() || !config.Has("FramesToDecode") || !config.Has("RefYUVFile")) {
        Line("ldecod84: the configuration lacks InputFile, FramesToDecode or RefYUVFile");
        return 1;
    }
    if (long long frames = 0; config.Int("FramesToDecode", -1, INT32_MAX, &frames, &error)) {
        run.framesToDecode = long(frames);
    } else {
        Line("ldecod84: " + error);
        return 1;
    }
    run.reference = config.Text("RefYUVFile");
    run.analyser.SetResidualBytes(true);  // Y_DIFF, U_DIFF, V_DIFF as the records send them
    if (run.reference == "none") run.reference.clear();
    if (const char* off = std::getenv("LDECOD84_NO_ANALYSIS"); off && *off && std::string(off) != "0") {
        run.analysisOff = true;
        Line("ldecod84: syntax analysis switched off (LDECOD84_NO_ANALYSIS): B8MODE, I16MODE, IMODE, MBBITCOUNT, "
             "Y_DIFF, U_DIFF, V_DIFF are sent with count 0");
    }

    // Standard output, our only output, must not be one of the inputs.
    std::vector<FileId> inputs;
    if (FileId configFile; IdOf(argv[1], &configFile)) inputs.push_back(configFile);
    FILE* in = OpenInput(input, &inputs.emplace_back(), &error);
    if (!in) {
        Line("ldecod84: " + error);
        return 1;
    }
    // Read through once from its start: a device such as /dev/zero never ends.
    if (struct stat st {}; ::fstat(fileno(in), &st) != 0) {
        Line("ldecod84: cannot read " + input + ": " + ostrel::platform::SystemReason(errno));
        return 1;
    } else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        Line("ldecod84: " + input + " is not a regular file or a pipe");
        return 1;
    }
    // The reference is read picture by picture at their places in the file,
    // opened once for the run.
    std::FILE* reference = nullptr;
    if (!run.reference.empty()) {
        reference = OpenInput(run.reference, &inputs.emplace_back(), &error, true);
        if (!reference) {
            Line("ldecod84: RefYUVFile: " + error);
            return 1;
        }
        run.referenceFd = fileno(reference);
    }
    if (StdoutIsOneOf(inputs, {argv[1], input, run.reference})) {
        Warn("ldecod84: standard output is one of the inputs");
        return 1;
    }
    av_log_set_callback(AvLog);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecParserContext* parser = codec ? av_parser_init(codec->id) : nullptr;
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!parser || !ctx) {
        Line("ldecod84: libavcodec has no H.264 decoder");
        return 1;
    }
    ctx->thread_count = 1;
    ctx->apply_cropping = 0;  // CropExactly cuts the picture
    ctx->debug = FF_DEBUG_MB_TYPE;
    ctx->export_side_data = AV_CODEC_EXPORT_DATA_MVS | AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        Line("ldecod84: libavcodec cannot open its H.264 decoder");
        return 1;
    }

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> buffer(1 << 16, 0);
    int64_t packetNumber = 0;
    bool ok = true, end = false;
    auto send = [&](AVPacket* p) {
        if (p) {
            if (const std::string why = PacketTooLarge(run, p->data, size_t(p->size)); !why.empty()) {
                Linef("ldecod84: access unit %lld skipped: %s", static_cast<long long>(packetNumber++), why.c_str());
                return true;
            }
        }
        if (p && !run.analysisOff) {
            // Parsed before libavcodec sees the packet; its time is not decoding time.
            std::vector<h264an::PictureRecords> pictures = run.analyser.Feed(p->data, size_t(p->size));
            if (!pictures.empty()) {
                h264an::PictureRecords& first = pictures.front();
                if (pictures.size() > 1 && first.valid) first.valid = false, first.error = "more than one picture in an access unit";
                if (!first.valid) KeepReasonOnly(first, first.error);
                run.analysed[packetNumber] = std::move(first);
                ForgetUnpairable(run, packetNumber, ctx->has_b_frames);
            }
        }
        if (p) {
            p->pts = packetNumber;
            if (HoldsSlices(p->data, size_t(p->size))) run.pending.insert(packetNumber);
            run.pending.erase(run.pending.begin(), run.pending.lower_bound(packetNumber - kPacketWindow));
            run.packetBits.erase(run.packetBits.begin(), run.packetBits.lower_bound(packetNumber - kPacketWindow));
            run.packetBits[packetNumber++] = p->size * 8;
        }
        SwitchExports(ctx, run);
        // Pictures are held back as long as the stream may reorder them:
        // what its sequence parameter set says, or without that what its
        // level lets the decoded picture buffer hold (libavcodec's strict
        // mode). Otherwise libavcodec guesses the delay from the pictures
        // so far and drops each picture that comes too late for its guess.
        ctx->strict_std_compliance = run.reorders ? FF_COMPLIANCE_STRICT : FF_COMPLIANCE_NORMAL;
        const auto t0 = std::chrono::steady_clock::now();
        const int r = avcodec_send_packet(ctx, p);
        run.msSinceFrame += MsSince(t0);
        // A broken access unit is logged by libavcodec and skipped, as a player would.
        return r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF ? true : Drain(ctx, frame, run);
    };
    // The bytes the parser holds of the unit it reads: it is given no more
    // than one byte past kLargestUnitBytes, and then the unit is dropped
    // with the parser's state, and the stream's bytes with it up to the next
    // start code.
    size_t held = 0;
    bool skipping = false;
    size_t zeros = 0;  // zero bytes just before the next byte (up to 2), while skipping
    static const uint8_t kStartCode[3 + AV_INPUT_BUFFER_PADDING_SIZE] = {0, 0, 1};
    auto parse = [&](const uint8_t*& data, size_t& left) {
        const size_t given = std::min(left, kLargestUnitBytes - held + 1);
        const int used = av_parser_parse2(parser, ctx, &packet->data, &packet->size, data, int(given),
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) return false;
        data += used;
        left -= size_t(used);
        held += size_t(used);
        if (packet->size > 0) {
            held -= std::min(held, size_t(packet->size));
            if (!send(packet)) return false;
        }
        if (held > kLargestUnitBytes) {
            Linef("ldecod84: access unit %lld skipped: more than %zu bytes, more than the largest picture needs",
                  static_cast<long long>(packetNumber++), kLargestUnitBytes);
            av_parser_close(parser);
            parser = av_parser_init(codec->id);
            if (!parser) return false;
            held = 0;
            skipping = true;
            // A start code may begin in the bytes the parser took last.
            for (zeros = 0; zeros < 2 && zeros < size_t(used) && data[-1 - std::ptrdiff_t(zeros)] == 0;) ++zeros;
        }
        return true;
    };
    // Drops bytes up to the next start code; true when one was found (the
    // parser then has it, and `data` points after it).
    auto skipToStartCode = [&](const uint8_t*& data, size_t& left) {
        while (left > 0) {
            const auto* one = static_cast<const uint8_t*>(std::memchr(data, 1, left));
            const size_t at = one ? size_t(one - data) : left;
            size_t run0 = 0;  // zeros just before `at`, counted up to the two a start code needs
            while (run0 < 2 && run0 < at && data[at - 1 - run0] == 0) ++run0;
            if (run0 == at) run0 += zeros;
            if (!one) {
                zeros = run0;
                left = 0;
                return false;
            }
            data += at + 1;
            left -= at + 1;
            zeros = 0;
            if (run0 >= 2) {
                skipping = false;
                const uint8_t* code = kStartCode;
                size_t codeLeft = 3;
                while (codeLeft > 0 && ok)
                    if (!parse(code, codeLeft)) ok = false;
                return ok;
            }
        }
        return false;
    };
    while (ok && !end && !Done(run)) {
        const ssize_t got = ostrel::platform::ReadRetrying(fileno(in), buffer.data(), buffer.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        if (got < 0) {
            run.failure = "ldecod84: cannot read " + input + ": " + ostrel::platform::SystemReason(errno);
            ok = false;
            break;
        }
        end = got == 0;
        std::memset(buffer.data() + got, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        const uint8_t* data = buffer.data();
        size_t left = size_t(got);
        // An empty read flushes the parser's last access unit.
        do {
            if (skipping && !skipToStartCode(data, left)) break;
            if (!parse(data, left)) ok = false;
        } while (ok && left > 0 && !Done(run));
    }
    if (ok && !Done(run)) ok = send(nullptr);
    // Frames libavcodec had to conceal parts of (a damaged or cut stream)
    // came out all the same: said where it is seen even when stdout goes to
    // a file; a whole stream says nothing.
    if (g_outOfOrder > 0)
        Warn("ldecod84: libavcodec left out " + ostrel::platform::CountOf(g_outOfOrder, "picture", "pictures") +
             " that came after a later one in display order");
    if (run.damaged > 0)
        Warn("ldecod84: decode errors in " + ostrel::platform::CountOf(run.damaged, "frame", "frames") +
             " (libavcodec concealed what it could not decode)");
    if (!ok) Line(run.failure.empty() ? "ldecod84: decoding failed" : run.failure);
    else Line("ldecod84: " + ostrel::platform::CountOf(run.output, "frame", "frames") + " decoded");
    Flush();
    std::fclose(in);
    if (reference) std::fclose(reference);
    av_frame_free(&frame);
    av_frame_free(&run.converted);
    sws_freeContext(run.converter);
    av_packet_free(&packet);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return ok && (run.output > 0 || run.framesToDecode == 0) ? 0 : 1;
}

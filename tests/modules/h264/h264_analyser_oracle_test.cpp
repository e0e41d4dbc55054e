// ldecod84's syntax analyser on CAVLC and CABAC streams made here by libx264, checked
// against libavcodec: its macroblock-type log, its exported vectors, and
// the slice sizes (the bits of all macroblocks add up to the slice data),
// its residual against libavcodec's pixels, and I pictures rebuilt by an
// independent numpy script (Debian's python3) from its modes and residual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "modules/video/h264/programs/analyser/H264Analyser.h"
#include "tests/modules/h264/h264_program_config.h"
#include "tests/modules/h264/h264_libav_vectors.h"
#include "tests/support/TestSupport.h"

using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::RunCommand;
using ostrel::test::TempDir;

namespace {

constexpr int kWidth = 176, kHeight = 144, kFrames = 12;

int MbCode(char kind, char partition) {
    if (kind == 'P') return 14;
    if (kind == 'i') return 9;
    if (kind == 'I' || kind == 'A') return 10;
    if (std::strchr("dDSgG", kind)) return 0;
    return partition == '+' ? 8 : partition == '-' ? 2 : partition == '|' ? 3 : 1;
}

// The last `frames` grids of ffmpeg's "-debug mb_type" log, in output order.
std::vector<std::vector<int>> FfmpegMbTypes(const std::string& stream, size_t frames) {
    const auto r = RunCommand("ffmpeg -nostdin -threads 1 -debug mb_type -i " + Quote(stream) + " -f null -");
    std::vector<std::vector<int>> grids;
    std::istringstream in(r.output);
    bool grid = false;
    static const std::regex row(R"(^\[h264 @ [^\]]*\] ((?:[PAiIdDgGS><X][+\-|? ][= ])+)$)");
    for (std::string line; std::getline(in, line);) {
        if (line.find("New frame, type:") != std::string::npos) {
            grid = true;
            grids.emplace_back();
            continue;
        }
        std::smatch m;
        if (grid && std::regex_match(line, m, row)) {
            const std::string cells = m[1];
            for (size_t i = 0; i + 3 <= cells.size(); i += 3) grids.back().push_back(MbCode(cells[i], cells[i + 1]));
        } else {
            grid = false;
        }
    }
    EXPECT_GE(grids.size(), frames);
    if (grids.size() > frames) grids.erase(grids.begin(), grids.end() - long(frames));
    return grids;
}

struct Exported {
    int list, x, y, w, h, mvx, mvy;
};

// libavcodec's exported vectors per output frame.
std::vector<std::vector<Exported>> ExportedVectors(const std::string& stream) {
    std::vector<std::vector<Exported>> frames;
    h264test::ForEachFrameVectors(stream, [&](const AVMotionVector* mv, size_t count) {
        auto& vectors = frames.emplace_back();
        for (size_t i = 0; i < count; ++i)
            vectors.push_back({mv[i].source > 0 ? 1 : 0, mv[i].dst_x - mv[i].w / 2, mv[i].dst_y - mv[i].h / 2, mv[i].w,
                               mv[i].h, mv[i].motion_x * 4 / mv[i].motion_scale,
                               mv[i].motion_y * 4 / mv[i].motion_scale});
    });
    return frames;
}

// The analyser's pictures of a whole stream, in output (picture) order;
// with residualBytes, their residual kept as ldecod84 keeps it.
std::vector<h264an::PictureRecords> Analyse(const std::string& stream, bool residualBytes = false) {
    const std::vector<uint8_t> bytes = ReadBytes(stream);
    h264an::Analyser analyser;
    analyser.SetResidualBytes(residualBytes);
    std::vector<h264an::PictureRecords> pictures = analyser.Feed(bytes.data(), bytes.size());
    std::stable_sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) {
        return a.idrEpoch != b.idrEpoch ? a.idrEpoch < b.idrEpoch : a.poc < b.poc;
    });
    return pictures;
}

class AnalyserOracle : public ::testing::Test {
protected:
    void SetUp() override {
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
        raw_ = dir_.File("src.yuv");
        ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v " +
                             std::to_string(kFrames) + " -pix_fmt yuv420p -threads 1 -f rawvideo " + Quote(raw_)).status, 0);
    }
    std::string Encode(const std::string& name, const std::string& options) {
        const std::string stream = dir_.File(name + ".264");
        const auto r = RunCommand("ffmpeg -nostdin -v error -y -f rawvideo -s 176x144 -pix_fmt yuv420p -i " +
                                  Quote(raw_) + " -threads 1 -c:v libx264 " + options + " -f h264 " + Quote(stream));
        EXPECT_EQ(r.status, 0) << r.output;
        return stream;
    }
    // lencod84 with the encoder module's defaults (CABAC, spatial direct),
    // I and P pictures with `b` B pictures between them: 1 + (n - 1) * (b + 1)
    // of the 12 source pictures.
    std::string EncodeWithLencod84(const std::string& name, int n, int b) {
        const std::string stream = dir_.File(name + ".264"), config = dir_.File(name + ".cfg");
        ostrel::test::WriteText(config, ostrel::test::H264EncoderConfig(
                                            OSTREL_H264_PROGRAM_DIR,
                                            {{"InputFile", raw_}, {"OutputFile", stream}, {"FramesToBeEncoded",
                                             std::to_string(n)}, {"NumberBFrames", std::to_string(b)},
                                             {"FrameSkip", std::to_string(b)},
                                             {"LeakyBucketParamFile", dir_.File(name + ".param")}}));
        const auto r = RunCommand(Quote(std::string(OSTREL_H264_PROGRAM_DIR) + "/lencod84") + " " + Quote(config) +
                                  " >/dev/null");
        EXPECT_EQ(r.status, 0) << r.output;
        return stream;
    }
    // libavcodec's pictures of a stream, raw 4:2:0; ffmpeg's exit status.
    int Decode(const std::string& stream, const std::string& yuv) {
        return ostrel::test::FfmpegDecodeTo420(stream, yuv).status;
    }
    TempDir dir_;
    std::string raw_;
};

TEST_F(AnalyserOracle, TypesVectorsAndBitsAgreeWithLibavcodec) {
    struct Fixture {
        const char* name;
        const char* options;  // libx264's through ffmpeg, or "" for lencod84's defaults
    };
    const Fixture fixtures[] = {
        {"baseline-qp20", "-profile:v baseline -g 5 -qp 20 -partitions all"},
        {"baseline-qp36", "-profile:v baseline -g 6 -qp 36 -partitions all -refs 3"},
        {"baseline-slices", "-profile:v baseline -g 12 -qp 28 -slices 3"},
        {"main-cavlc", "-profile:v main -coder 0 -bf 2 -g 8 -refs 2 -qp 26 -partitions all"},
        {"high-cavlc", "-profile:v high -coder 0 -bf 3 -g 12 -refs 3 -qp 30 -partitions all -b_strategy 0"},
        {"high-temporal", "-profile:v high -coder 0 -bf 2 -g 12 -qp 24 -partitions all -x264-params direct=temporal"},
        {"high-weighted", "-profile:v high -coder 0 -bf 2 -g 12 -qp 32 -x264-params weightb=1:weightp=2:no-8x8dct=0"},
        {"main-cabac", "-profile:v main -bf 2 -g 8 -refs 2 -qp 26 -partitions all"},
        {"high-cabac", "-profile:v high -bf 3 -g 12 -refs 3 -qp 30 -partitions all -b_strategy 0 -slices 3 "
                       "-x264-params b-pyramid=normal:weightb=1:weightp=2"},
        {"high-cabac-temporal", "-profile:v high -bf 2 -g 12 -qp 20 -partitions all -x264-params direct=temporal"},
        {"lencod84", ""},
    };
    std::map<int, int> subModes;
    int64_t clamped = 0;
    for (const Fixture& fx : fixtures) {
        SCOPED_TRACE(fx.name);
        const bool lencod84 = !*fx.options;
        // lencod84: I, then P pictures each after two B pictures: 10 pictures.
        const int frames = lencod84 ? 10 : kFrames;
        const std::string stream = lencod84 ? EncodeWithLencod84(fx.name, 4, 2) : Encode(fx.name, fx.options);
        const auto pictures = Analyse(stream);
        // The residual as bytes is the residual + 128, clamped.
        const auto asBytes = Analyse(stream, true);
        ASSERT_EQ(asBytes.size(), pictures.size());
        for (size_t n = 0; n < pictures.size(); ++n)
            for (int c = 0; c < 3; ++c) {
                std::vector<uint8_t> expected;
                for (const int16_t r : pictures[n].residual[c]) {
                    expected.push_back(uint8_t(std::clamp(r + 128, 0, 255)));
                    clamped += r < -128 || r > 127;
                }
                EXPECT_EQ(asBytes[n].residualBytes[c], expected) << "picture " << n << " plane " << c;
                EXPECT_TRUE(asBytes[n].residual[c].empty());
            }
        const auto grids = FfmpegMbTypes(stream, size_t(frames));
        const auto vectors = ExportedVectors(stream);
        ASSERT_EQ(pictures.size(), size_t(frames));
        ASSERT_EQ(grids.size(), size_t(frames));
        ASSERT_EQ(vectors.size(), size_t(frames));
        std::map<int, int> seen;
        for (int n = 0; n < frames; ++n) {
            SCOPED_TRACE(testing::Message() << "output frame " << n);
            const h264an::PictureRecords& p = pictures[size_t(n)];
            ASSERT_TRUE(p.valid) << p.error;
            ASSERT_EQ(p.width, kWidth);
            ASSERT_EQ(p.height, kHeight);
            ASSERT_EQ(p.mbType.size(), grids[size_t(n)].size());
            for (size_t m = 0; m < p.mbType.size(); ++m) {
                EXPECT_EQ(p.mbType[m], grids[size_t(n)][m]) << "macroblock " << m;
                ++seen[p.mbType[m]];
                if (p.mbType[m] == 8)
                    for (int k = 0; k < 4; ++k) ++subModes[p.b8Mode[m * 4 + size_t(k)]];
            }
            // Every partition of 8x8 or more, both lists, in quarter pixels.
            // libavcodec exports a split 8x8 block as the vector of its first 4x4 block.
            const int w4 = p.mbWidth * 4;
            int compared = 0;
            for (const Exported& e : vectors[size_t(n)]) {
                if (e.w < 8 || e.h < 8) continue;
                const size_t mb = size_t(e.y / 16) * size_t(p.mbWidth) + size_t(e.x / 16);
                const int b8 = p.mbType[mb] == 8 ? p.b8Mode[mb * 4 + size_t((e.y % 16) / 8 * 2 + (e.x % 16) / 8)] : 4;
                const int span = b8 == 0 || b8 == 4 ? 1 : 0;  // whole partition, or its first block only
                for (int y = e.y / 4; y < (span ? (e.y + e.h) / 4 : e.y / 4 + 1); ++y)
                    for (int x = e.x / 4; x < (span ? (e.x + e.w) / 4 : e.x / 4 + 1); ++x) {
                        const size_t b = size_t(y) * size_t(w4) + size_t(x);
                        ASSERT_EQ(p.mv[2 * e.list][b], e.mvx) << "list " << e.list << " block " << x << "," << y << " part " << e.w << "x" << e.h << " mb type " << p.mbType[size_t(y / 4) * size_t(p.mbWidth) + size_t(x / 4)] << " b8 " << p.b8Mode[(size_t(y / 4) * size_t(p.mbWidth) + size_t(x / 4)) * 4];
                        ASSERT_EQ(p.mv[2 * e.list + 1][b], e.mvy) << "list " << e.list << " block " << x << "," << y;
                        ++compared;
                    }
            }
            const int64_t bits = std::accumulate(p.mbBits.begin(), p.mbBits.end(), int64_t(0));
            EXPECT_EQ(bits, std::accumulate(p.sliceDataBits.begin(), p.sliceDataBits.end(), int64_t(0)));
        }
        EXPECT_GT(seen[9] + seen[10], 0);
    }
    // The fixtures hold every sub-block kind, and residuals beyond a byte.
    for (int mode : {0, 4, 5, 6, 7}) EXPECT_GT(subModes[mode], 0) << "sub-block mode " << mode;
    EXPECT_GT(clamped, 0);
}

// CABAC PCM macroblocks (the hand-built seed of tools/h264_hand_seeds.py: an
// I picture of 2x2 macroblocks, PCM in the corners and intra 16x16 between,
// then a P picture with one PCM macroblock among skipped ones): the
// analyser reads the samples at the byte after the arithmetic decoder's
// bits, starts the decoder again after them and finds the next macroblocks;
// its records hold the samples libavcodec shows there.
TEST_F(AnalyserOracle, CabacPcmSamplesAndTheEngineStartedAgain) {
    const std::string stream = ostrel::test::SourceDir() + "/tests/modules/h264/fuzz/analyser_seeds/hand-cabac-pcm.264";
    const std::string yuv = dir_.File("pcm.yuv");
    ASSERT_EQ(Decode(stream, yuv), 0);
    const std::vector<uint8_t> pixels = ReadBytes(yuv);
    const auto pictures = Analyse(stream, true);
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_EQ(pixels.size(), 2u * 32 * 32 * 3 / 2);
    const std::vector<int32_t> types[2] = {{14, 10, 10, 14}, {0, 14, 0, 0}};
    for (size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(testing::Message() << "picture " << n);
        const h264an::PictureRecords& p = pictures[n];
        ASSERT_TRUE(p.valid) << p.error;
        EXPECT_EQ(p.mbType, types[n]);
        EXPECT_EQ(std::accumulate(p.mbBits.begin(), p.mbBits.end(), int64_t(0)), p.sliceDataBits.at(0));
        const uint8_t* frame = pixels.data() + n * 32 * 32 * 3 / 2;
        for (int mb = 0; mb < 4; ++mb) {
            if (p.mbType[size_t(mb)] != 14) continue;
            EXPECT_GE(p.mbBits[size_t(mb)], 384 * 8);
            for (int plane = 0; plane < 3; ++plane) {
                const int size = plane ? 8 : 16, stride = plane ? 16 : 32;
                const uint8_t* base = frame + (plane == 0 ? 0 : plane == 1 ? 1024 : 1280);
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) {
                        const size_t at = size_t((mb / 2) * size + y) * size_t(stride) + size_t((mb % 2) * size + x);
                        EXPECT_EQ(p.residualBytes[plane][at], base[at]) << "macroblock " << mb << " plane " << plane;
                    }
            }
        }
    }
}

// Every macroblock its own slice and no deblocking: an intra macroblock's
// chroma, an intra 16x16 macroblock's luma and the first block of an intra
// 4x4 or 8x8 macroblock are predicted from nothing (128), so libavcodec's
// pixels there are 128 plus the residual, clamped.
TEST_F(AnalyserOracle, IntraResidualRebuildsLibavcodecPixels) {
    const std::string options[] = {
        "-profile:v baseline -g 4 -qp 12 -x264-params slice-max-mbs=1:no-deblock=1",
        "-profile:v baseline -g 4 -qp 30 -x264-params slice-max-mbs=1:no-deblock=1",
        "-profile:v high -coder 0 -g 4 -qp 22 -x264-params slice-max-mbs=1:no-deblock=1",
        "-profile:v high -coder 0 -g 4 -qp 40 -x264-params slice-max-mbs=1:no-deblock=1:cqm=jvt",
        "-profile:v high -g 4 -qp 16 -x264-params slice-max-mbs=1:no-deblock=1",
        "-profile:v main -g 4 -qp 34 -x264-params slice-max-mbs=1:no-deblock=1",
    };
    int compared[3] = {0, 0, 0}, nonZero = 0;
    for (const std::string& o : options) {
        SCOPED_TRACE(o);
        const std::string stream = Encode("intra", o);
        const std::string yuv = dir_.File("intra.yuv");
        ASSERT_EQ(Decode(stream, yuv), 0);
        const std::vector<uint8_t> pixels = ReadBytes(yuv);
        const auto pictures = Analyse(stream);
        const size_t frameBytes = size_t(kWidth) * kHeight * 3 / 2;
        ASSERT_EQ(pixels.size(), pictures.size() * frameBytes);
        for (size_t n = 0; n < pictures.size(); ++n) {
            const h264an::PictureRecords& p = pictures[n];
            ASSERT_TRUE(p.valid) << p.error;
            const uint8_t* frame = pixels.data() + n * frameBytes;
            for (int mb = 0; mb < p.mbWidth * p.mbHeight; ++mb) {
                const int type = p.mbType[size_t(mb)];
                if (type != 9 && type != 10) continue;
                const int mx = mb % p.mbWidth, my = mb / p.mbWidth;
                const int lumaSize = type == 10 ? 16 : p.transform8x8[size_t(mb)] ? 8 : 4;
                auto check = [&](int plane, int size, int stride, int x0, int y0, const uint8_t* base) {
                    for (int y = y0; y < y0 + size; ++y)
                        for (int x = x0; x < x0 + size; ++x) {
                            const int r = p.residual[plane][size_t(y) * size_t(stride) + size_t(x)];
                            ASSERT_EQ(int(base[size_t(y) * size_t(stride) + size_t(x)]), std::clamp(128 + r, 0, 255))
                                << "picture " << n << " plane " << plane << " at " << x << "," << y;
                            ++compared[plane];
                            nonZero += r != 0;
                        }
                };
                check(0, lumaSize, kWidth, mx * 16, my * 16, frame);
                check(1, 8, kWidth / 2, mx * 8, my * 8, frame + kWidth * kHeight);
                check(2, 8, kWidth / 2, mx * 8, my * 8, frame + kWidth * kHeight * 5 / 4);
            }
        }
    }
    EXPECT_GT(compared[0], 10000);
    EXPECT_GT(compared[1], 10000);
    EXPECT_GT(nonZero, 10000);
}

// The test-only dump the numpy rebuild reads (tests/modules/h264/
// intra_rebuild.py): per I picture its output frame, the macroblock grid,
// the intra modes and the residual before the clamp the records apply.
void AppendIntraDump(std::string& dump, const h264an::PictureRecords& p, int frame) {
    auto put = [&dump](const void* data, size_t bytes) { dump.append(static_cast<const char*>(data), bytes); };
    const int32_t header[3] = {frame, p.mbWidth, p.mbHeight};
    put(header, sizeof header);
    put(p.mbType.data(), p.mbType.size() * 4);
    put(p.i16Mode.data(), p.i16Mode.size() * 4);
    const std::vector<int32_t> chroma(p.chromaMode.begin(), p.chromaMode.end());
    put(chroma.data(), chroma.size() * 4);
    put(p.iMode.data(), p.iMode.size() * 4);
    for (const auto& r : p.residual) put(r.data(), r.size() * 2);
}

// I pictures rebuilt by an independent numpy script from the analyser's
// intra 4x4, 16x16 and chroma modes and its exact residual equal
// libavcodec's pixels bit for bit (no deblocking, one slice per picture).
TEST_F(AnalyserOracle, NumpyRebuildOfIPicturesEqualsLibavcodec) {
    OSTREL_NEEDS_TOOL(RunCommand("/usr/bin/python3 -c 'import numpy'").status == 0, "Debian's python3 with numpy");
    const std::string options[] = {
        "-profile:v baseline -g 2 -qp 10 -x264-params no-deblock=1",
        "-profile:v baseline -g 2 -qp 26 -x264-params no-deblock=1",
        "-profile:v baseline -g 3 -qp 38 -x264-params no-deblock=1",
        "-profile:v baseline -g 1 -qp 48 -x264-params no-deblock=1",
        "-profile:v main -g 2 -qp 24 -x264-params no-deblock=1",
    };
    std::string arguments;
    for (size_t k = 0; k < std::size(options); ++k) {
        SCOPED_TRACE(options[k]);
        const std::string name = "rebuild" + std::to_string(k);
        const std::string stream = Encode(name, options[k]);
        const std::string yuv = dir_.File(name + ".yuv"), dumpFile = dir_.File(name + ".dump");
        ASSERT_EQ(Decode(stream, yuv), 0);
        const auto pictures = Analyse(stream);
        ASSERT_EQ(pictures.size(), size_t(kFrames));
        std::string dump;
        int intraPictures = 0;
        for (size_t n = 0; n < pictures.size(); ++n) {
            const h264an::PictureRecords& p = pictures[n];
            ASSERT_TRUE(p.valid) << p.error;
            if (p.sliceType != 2) continue;
            ASSERT_EQ(p.sliceDataBits.size(), 1u) << "the rebuild takes every neighbour as available";
            AppendIntraDump(dump, p, int(n));
            ++intraPictures;
        }
        EXPECT_GE(intraPictures, 4);
        ostrel::test::WriteBytes(dumpFile, std::vector<uint8_t>(dump.begin(), dump.end()));
        arguments += " " + Quote(dumpFile) + " " + Quote(yuv);
    }
    const auto r = RunCommand("/usr/bin/python3 " + Quote(OSTREL_H264_INTRA_REBUILD) + " " + std::to_string(kWidth) +
                              " " + std::to_string(kHeight) + arguments);
    EXPECT_EQ(r.status, 0) << r.output;
    std::printf("%s", r.output.c_str());
}

// Without deblocking and with one reference, a P picture's 4x4 block whose
// vector is whole pixels (luma) or whole chroma pixels copies the previous
// picture displaced (coordinates clamped at the edges): libavcodec's pixels
// there are that copy plus the residual, clamped.
TEST_F(AnalyserOracle, InterResidualRebuildsLibavcodecPixels) {
    const std::string options[] = {
        "-profile:v baseline -bf 0 -refs 1 -g 12 -qp 18 -partitions all -x264-params no-deblock=1:weightp=0",
        "-profile:v high -coder 0 -bf 0 -refs 1 -g 12 -qp 30 -x264-params no-deblock=1:weightp=0:cqm=jvt",
        "-profile:v high -bf 0 -refs 1 -g 12 -qp 24 -partitions all -x264-params no-deblock=1:weightp=0",
    };
    int blocks[2] = {0, 0}, nonZero = 0;
    for (const std::string& o : options) {
        SCOPED_TRACE(o);
        const std::string stream = Encode("inter", o);
        const std::string yuv = dir_.File("inter.yuv");
        ASSERT_EQ(Decode(stream, yuv), 0);
        const std::vector<uint8_t> pixels = ReadBytes(yuv);
        const auto pictures = Analyse(stream);
        const size_t frameBytes = size_t(kWidth) * kHeight * 3 / 2;
        ASSERT_EQ(pixels.size(), pictures.size() * frameBytes);
        for (size_t n = 1; n < pictures.size(); ++n) {
            const h264an::PictureRecords& p = pictures[n];
            ASSERT_TRUE(p.valid) << p.error;
            if (p.sliceType != 0) continue;
            const uint8_t* frame = pixels.data() + n * frameBytes;
            const uint8_t* previous = frame - frameBytes;
            const int w4 = p.mbWidth * 4;
            for (int by = 0; by < kHeight / 4; ++by)
                for (int bx = 0; bx < w4; ++bx) {
                    const size_t mb = size_t(by / 4) * size_t(p.mbWidth) + size_t(bx / 4);
                    const int type = p.mbType[mb];
                    if (type == 9 || type == 10 || type == 14) continue;
                    const size_t b = size_t(by) * size_t(w4) + size_t(bx);
                    const int mvx = p.mv[0][b], mvy = p.mv[1][b];
                    // Luma for whole-pixel vectors, chroma for whole chroma-pixel ones.
                    for (int plane = 0; plane < 3; ++plane) {
                        const int unit = plane == 0 ? 4 : 8;
                        if (mvx % unit || mvy % unit) continue;
                        if (plane > 0 && (bx % 2 || by % 2)) continue;  // a chroma 4x4 block per 8x8 luma block
                        const int pw = plane ? kWidth / 2 : kWidth, ph = plane ? kHeight / 2 : kHeight;
                        const size_t offset = plane == 0 ? 0 : plane == 1 ? size_t(kWidth) * kHeight
                                                                             : size_t(kWidth) * kHeight * 5 / 4;
                        // A chroma block follows the vector of its 8x8 luma block only when all four agree.
                        if (plane > 0) {
                            bool same = true;
                            for (int k = 1; k < 4; ++k) {
                                const size_t o = size_t(by + k / 2) * size_t(w4) + size_t(bx + k % 2);
                                same &= p.mv[0][o] == mvx && p.mv[1][o] == mvy;
                            }
                            if (!same) continue;
                        }
                        const int x0 = plane ? bx * 2 : bx * 4, y0 = plane ? by * 2 : by * 4;
                        for (int y = y0; y < y0 + 4; ++y)
                            for (int x = x0; x < x0 + 4; ++x) {
                                const int sx = std::clamp(x + mvx / unit, 0, pw - 1), sy = std::clamp(y + mvy / unit, 0, ph - 1);
                                const int pred = previous[offset + size_t(sy) * size_t(pw) + size_t(sx)];
                                const int r = p.residual[plane][size_t(y) * size_t(pw) + size_t(x)];
                                ASSERT_EQ(int(frame[offset + size_t(y) * size_t(pw) + size_t(x)]), std::clamp(pred + r, 0, 255))
                                    << "picture " << n << " plane " << plane << " at " << x << "," << y << " mv " << mvx
                                    << "," << mvy;
                                nonZero += r != 0;
                            }
                        ++blocks[plane ? 1 : 0];
                    }
                }
        }
    }
    EXPECT_GT(blocks[0], 2000);
    EXPECT_GT(blocks[1], 500);
    EXPECT_GT(nonZero, 2000);
}

}  // namespace


// Corrupted streams are the decoder's normal input. Two drivers over real
// streams of our encoder: seeded random mutations (bit flips, byte writes,
// cuts, stray markers), and the decoder's own channel at the module's error
// probabilities, each run with its own seed through the platform's time.
// Every run must end with at most one failure message and write nothing
// outside the picture. The default keeps the suite quick; for a long soak:
//   OSTREL_JPEG_SOAK_RUNS=1000 ctest -L jpeg-soak
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "imaging/LumImage.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/JpegEncoder.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::jpeg::Picture;
using ostrel::test::jpeg::Synthetic;

constexpr float kGuard = -12345.0f;
constexpr size_t kGuardSamples = 4096;

// A float picture followed by guard samples that no run may touch.
struct GuardedPicture {
    std::vector<float> storage;
    LumImage image;
    GuardedPicture(int rows, int cols) : storage(static_cast<size_t>(rows) * cols + kGuardSamples, kGuard) {
        image.representation = FLOAT;
        image.plane[0] = storage.data();
        image.nrow = rows;
        image.ncol = cols;
    }
    bool GuardIntact() const {
        for (size_t i = storage.size() - kGuardSamples; i < storage.size(); i++)
            if (storage[i] != kGuard) return false;
        return true;
    }
    bool SamplesInRange() const {
        for (size_t i = 0; i < storage.size() - kGuardSamples; i++)
            if (storage[i] != kGuard && (storage[i] < 0.0f || storage[i] > 255.0f)) return false;
        return true;
    }
};

struct Stream {
    int rows, cols;
    std::vector<uint8_t> bytes;
};

// Streams of every coding choice the module offers.
std::vector<Stream> RealStreams(const std::string& folder) {
    struct Setting {
        int rows, cols, quality, table, huffman, restartValue, restartKind;
    };
    const Setting settings[] = {
        {48, 64, 75, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks},
        {40, 40, 30, 3, kJpegHuffmanOptimal, 1, kJpegRestartRows},
        {33, 27, 90, 2, kJpegHuffmanFixedLength, 1, kJpegRestartBlocks},
        {64, 48, 100, 1, kJpegHuffmanStandard, 10, kJpegRestartRows},  // 16-bit table entries: SOF1
    };
    std::vector<Stream> streams;
    for (const Setting& s : settings) {
        Picture p = Synthetic(s.rows, s.cols, static_cast<uint32_t>(s.quality));
        if (JpegEncoder(p.Image(), s.quality, s.table, s.huffman, s.restartValue, s.restartKind, 0, folder) > 0)
            streams.push_back({s.rows, s.cols, ostrel::test::ReadBytes(folder + "/" + kJpegBitstreamFileName)});
    }
    return streams;
}

void Mutate(std::vector<uint8_t>& bytes, std::mt19937& rng) {
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % (n ? n : 1)); };
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits && !bytes.empty(); e++) {
        size_t at = pick(bytes.size());
        switch (rng() % 6) {
            case 0: bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 1: bytes[at] = static_cast<uint8_t>(rng()); break;
            case 2: bytes.resize(at); break;
            case 3: bytes.insert(bytes.begin() + static_cast<long>(at), {0xFF, static_cast<uint8_t>(rng())}); break;
            case 4: bytes[at] = 0xFF; break;
            default: {  // a header byte: lengths, counts, sizes and table numbers live there
                size_t header = std::min<size_t>(bytes.size(), 700);
                bytes[pick(header)] = static_cast<uint8_t>(rng());
            }
        }
    }
}

// Runs per stream and probability of the channel soak (mutations: 30 times as many).
int SoakRuns() {
    const char* env = std::getenv("OSTREL_JPEG_SOAK_RUNS");
    return env ? std::max(1, std::atoi(env)) : 40;
}

class JpegDecoderRobustness : public ::testing::Test {
protected:
    void TearDown() override { ostrel::crt::SetTimeForTesting(std::nullopt); }
    ostrel::platform::MessageRecorder messages;
    TempDir dir;

    // One run; false (with a description) when it broke a rule.
    ::testing::AssertionResult Run(int rows, int cols, int smoothing, float p) {
        messages.Clear();
        GuardedPicture out(rows, cols);
        int flipped = JpegDecoder(&out.image, smoothing, p, dir.Path());
        if (flipped < 0 || (p <= 0 && flipped != 0)) return ::testing::AssertionFailure() << "flipped " << flipped;
        // At most the one failure message, besides the interleaved-scan notice.
        int failures = 0, notices = 0;
        for (const std::string& text : messages.Texts()) {
            if (text == kJpegDecodeFailedMessage) failures++;
            else if (text == "multi-components???") notices++;
            else return ::testing::AssertionFailure() << "message " << text;
        }
        if (failures > 1 || notices > 1) return ::testing::AssertionFailure() << messages.Count() << " messages";
        if (!out.GuardIntact()) return ::testing::AssertionFailure() << "wrote past the picture";
        if (!out.SamplesInRange()) return ::testing::AssertionFailure() << "sample outside 0..255";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(JpegDecoderRobustness, SeededMutationsOfRealStreams) {
    const std::vector<Stream> streams = RealStreams(dir.Path());
    ASSERT_EQ(streams.size(), 4u);
    std::mt19937 rng(20240611);
    const int mutations = 30 * SoakRuns();
    for (int i = 0; i < mutations; i++) {
        const Stream& s = streams[static_cast<size_t>(i) % streams.size()];
        std::vector<uint8_t> bytes = s.bytes;
        Mutate(bytes, rng);
        WriteBytes(dir.File(kJpegBitstreamFileName), bytes);
        // Sometimes a picture smaller than the stream says, as a corrupted size would meet.
        int rows = (i % 7 == 0) ? s.rows / 2 : s.rows;
        ASSERT_TRUE(Run(rows, s.cols, i % 2, 0.0f)) << "mutation " << i;
    }
}

TEST_F(JpegDecoderRobustness, ChannelSoakAtTheModulesProbabilities) {
    const int runs = SoakRuns();
    const std::vector<Stream> streams = RealStreams(dir.Path());
    ASSERT_EQ(streams.size(), 4u);
    int32_t seed = 1000;
    for (const Stream& s : streams) {
        WriteBytes(dir.File(kJpegBitstreamFileName), s.bytes);
        for (float p : {0.001f, 0.01f, 0.05f}) {
            for (int i = 0; i < runs; i++) {
                ostrel::crt::SetTimeForTesting(seed++);
                ASSERT_TRUE(Run(s.rows, s.cols, i % 2, p)) << "p " << p << " seed " << seed - 1;
            }
        }
    }
}

}  // namespace

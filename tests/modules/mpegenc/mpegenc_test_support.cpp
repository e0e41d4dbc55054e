/*
 * Makes repeatable input for the encoder, runs it and takes the result apart for checks. A raw
 * sequence and its header are written side by side, and the returned path is what an encode reads.
 * Hooks set before the run gather the coded pictures and reconstructed frames while it goes on.
 * The start code scan is separate and needs only a stream's bytes.
 */
#include "tests/modules/mpegenc/mpegenc_test_support.h"

#include <cmath>
#include <cstring>

#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

namespace ostrel::test::mpegenc {

using namespace ostrel::mpegenc;

std::string WriteSequence(const std::string& dir, const std::string& name, int cols, int rows, int frames,
                          int progressive) {
    std::vector<uint8_t> bytes;
    uint32_t noise = 12345;
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                // Unsigned arithmetic wraps, so the fixed seed gives the same bytes on every run.
                noise = noise * 1103515245u + 12345u;
                // A drifting wave, an 8x8 checkerboard of +-20 and noise from -4 to 4: the sum
                // stays within 44 to 212.
                const double v = 128 + 60 * std::sin((x + 2 * f) * 0.11) * std::cos((y + f) * 0.07) +
                                 ((x / 8 + y / 8) % 2 ? 20 : -20) + static_cast<int>((noise >> 16) % 9) - 4;
                bytes.push_back(static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))));
            }
        for (int c = 0; c < 2; ++c)
            for (int y = 0; y < rows / 2; ++y)
                for (int x = 0; x < cols / 2; ++x)
                    bytes.push_back(static_cast<uint8_t>(128 + (c ? 30 : -30) * std::sin((x + y + f) * 0.2)));
    }
    const std::string path = dir + "/" + name + ".yuv";
    WriteBytes(path, bytes);
    // The header text takes rows before cols, the reverse of this function's own order.
    WriteText(dir + "/" + name + ".hdr", YuvHeaderText(rows, cols, progressive, 2, frames));
    return path;
}

MpegEncoderSettings Settings(const std::string& out, int mpeg1, int N, int M) {
    MpegEncoderSettings s;
    s.outFile = out;
    s.mpeg1 = mpeg1;
    s.N = N;
    s.M = M;
    s.motionRange = 15;
    s.bitRate = 1150000.0f;
    s.progressive = 1;
    s.topFieldFirst = 1;
    s.fieldPictures = 0;
    s.framePredFrameDct[0] = s.framePredFrameDct[1] = s.framePredFrameDct[2] = 0;
    return s;
}

RunResult Encode(const std::string& sequence, const MpegEncoderSettings& settings, std::function<bool()> keyPressed) {
    RunResult r;
    MpegEncoder e;
    e.sequencePath = sequence;
    e.hooks.keyPressed = std::move(keyPressed);
    e.hooks.showDecodingInfo = [&](int coded, int field, int display, char type, const float mse[3], const float*,
                                   const std::string&, float) {
        r.pictures.push_back({coded, field, display, type, mse[0]});
    };
    e.hooks.showCodedFrame = [&](const YuvPlanes& p, int width, int, int display) {
        // Here width is the row stride; only the w samples of the sequence itself are kept from
        // each row.
        const int w = e.horizontal_size, h = e.vertical_size;
        std::vector<uint8_t> f;
        for (int y = 0; y < h; ++y) f.insert(f.end(), p.Y + y * width, p.Y + y * width + w);
        for (const uint8_t* c : {p.U, p.V})
            for (int y = 0; y < h / 2; ++y) f.insert(f.end(), c + y * (width / 2), c + y * (width / 2) + w / 2);
        // Display numbers count from 1 and may come out of order: if 3 comes first, slots 0 and 1
        // stay empty until filled.
        if (static_cast<int>(r.recon.size()) < display) r.recon.resize(display);
        r.recon[display - 1] = std::move(f);
    };
    r.ok = EncodeSequenceFile(e, settings);
    return r;
}

StreamScan ScanStream(const std::vector<uint8_t>& b) {
    StreamScan s;
    for (size_t i = 0; i + 3 < b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) continue;
        const int code = b[i + 3];
        s.codes.push_back(code);
        if (code == 0x00 && i + 8 < b.size()) {
            // From the top: 10 bits of temporal reference, 3 of picture type, 16 of vbv delay.
            // Bytes 00 0F FF F8 give 0, 1 and 65535.
            const uint32_t v = (b[i + 4] << 24) | (b[i + 5] << 16) | (b[i + 6] << 8) | b[i + 7];
            s.temporalReference.push_back(static_cast<int>(v >> 22));
            s.pictureType.push_back(static_cast<int>((v >> 19) & 7));
            s.vbvDelay.push_back(static_cast<int>((v >> 3) & 0xFFFF));
        } else if (code == 0xB8 && i + 8 < b.size()) {
            const uint32_t v = (b[i + 4] << 24) | (b[i + 5] << 16) | (b[i + 6] << 8) | b[i + 7];
            s.closedGop.push_back(static_cast<int>((v >> 6) & 1));
        }
        // With the loop's own step this passes the code byte, so a picture code of 00 cannot count
        // as a zero of the next prefix.
        i += 3;
    }
    return s;
}

}  // namespace ostrel::test::mpegenc

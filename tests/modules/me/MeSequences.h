#pragma once
// Raw 4:2:0 sequences for the module's runs: a textured picture that moves
// by (2, 1) samples from frame to frame, grey chroma.
#include <string>
#include <vector>

#include "tests/modules/me/MeFrames.h"
#include "tests/support/TestSupport.h"

namespace ostrel::test {

// Writes <dir>/<name>.yuv and its .hdr; returns the .yuv path.
inline std::string WriteMovingYuv(const TempDir& dir, const std::string& name, int W, int H, int frames) {
    const int pad = 2 * frames + 8;
    const std::vector<float> base = SmoothNoise(H + pad, W + 2 * pad, 1234, 2);
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(frames) * W * H * 3 / 2);
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                bytes.push_back(static_cast<uint8_t>(base[static_cast<size_t>(y + f) * (W + 2 * pad) + x + 2 * f]));
        bytes.insert(bytes.end(), static_cast<size_t>(W) * H / 2, 128);
    }
    const std::string path = dir.File(name + ".yuv");
    WriteBytes(path, bytes);
    WriteText(dir.File(name + ".hdr"), "/* test sequence\n" + std::to_string(H) + "\n" + std::to_string(W) + "\n1\n2\n" +
                                           std::to_string(frames) + "\n");
    return path;
}

}  // namespace ostrel::test

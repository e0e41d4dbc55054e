// Writes a seed corpus for the fractal decoder's fuzz target: files the
// encoder writes for a 24 x 16 picture with several settings, and a
// hand-made file of flat leaves.
#include <cstdio>
#include <string>
#include <vector>

#include "modules/still/fractal/FractalEncoder.h"
#include "platform/Paths.h"
#include "tests/modules/fractal/FractalTestFiles.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    struct Setting {
        int maxBlock, minBlock, threshold, scaleBits, offsetBits;
    };
    const Setting settings[] = {{8, 4, 8, 4, 6}, {8, 2, 2, 8, 8}, {4, 4, 20, 1, 1}, {8, 8, 8, 3, 5}};
    ostrel::test::jpeg::Picture picture = ostrel::test::jpeg::Synthetic(16, 24);
    int n = 0;
    for (const Setting& s : settings) {
        std::vector<uint8_t> bytes;
        float statistics[2];
        if (FractalEncodeBytes(*picture.Image(), s.maxBlock, s.minBlock, s.threshold, s.scaleBits, s.offsetBits, &bytes,
                               statistics) != FractalEncodeStatus::Done)
            return 1;
        ostrel::test::WriteBytes(ostrel::platform::JoinPath(argv[1], "seed" + std::to_string(n++)), bytes);
    }
    const std::vector<int> offsets(24, 30);
    ostrel::test::WriteBytes(ostrel::platform::JoinPath(argv[1], "flat"),
                             ostrel::test::fractal::FlatLeaves(ostrel::test::fractal::Header(24, 16, 2, 2), offsets));
    return 0;
}

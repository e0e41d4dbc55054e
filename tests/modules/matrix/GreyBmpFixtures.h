#pragma once
// Grey BMP pictures of 8, 4 and 1 bits written by ImageMagick, as a user's
// files would come: the loader keeps their depth.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace ostrel::test {

struct GreyBmpFixture {
    const char* file;
    int bits, width, height;
    std::vector<std::string> options;  // convert's arguments before the output file
};

// A full 256-entry grey table to remap to: it keeps IM from writing 4 bits
// for 15 greys.
inline std::string GreyRamp(const TempDir& dir) { return dir.File("ramp256.png"); }

inline std::vector<GreyBmpFixture> GreyBmpFixtures(const TempDir& dir) {
    return {
        {"grey8.bmp", 8, 5, 3, {"-size", "5x3", "xc:gray", "-fx", "(i*3+j*17)/60", "+dither", "-remap", GreyRamp(dir)}},
        {"grey4.bmp", 4, 9, 4, {"-size", "9x4", "xc:gray", "-fx", "(i+j*9)/35", "-colors", "16", "-type", "palette"}},
        {"grey1.bmp", 1, 9, 4, {"-size", "9x4", "xc:gray", "-fx", "(i+j)%2", "-type", "bilevel"}},
    };
}

// Writes the fixture; the path, or "" when ImageMagick failed.
inline std::string WriteGreyBmp(const GreyBmpFixture& f, const TempDir& dir) {
    const std::string ramp = GreyRamp(dir);
    if (!std::filesystem::exists(ramp) &&
        RunProgram({kImageMagickConvert, "-size", "1x256", "gradient:black-white", ramp}).status != 0)
        return "";
    const std::string path = dir.File(f.file);
    std::vector<std::string> argv = {kImageMagickConvert};
    argv.insert(argv.end(), f.options.begin(), f.options.end());
    argv.insert(argv.end(), {"-compress", "none", "BMP3:" + path});
    return RunProgram(argv).status == 0 ? path : "";
}

}  // namespace ostrel::test

#pragma once
// Grey BMP pictures of 8, 4 and 1 bits written by ImageMagick, as a user's
// files would come: the loader keeps their depth.
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace ostrel::test {

struct GreyBmpFixture {
    const char* file;
    int bits, width, height;
    std::string command;  // after the convert program, before the output file
};

inline std::vector<GreyBmpFixture> GreyBmpFixtures(const TempDir& dir) {
    const std::string ramp = dir.File("ramp256.png");
    return {
        // A full 256-entry grey table keeps IM from writing 4 bits for 15 greys.
        {"grey8.bmp", 8, 5, 3,
         "-size 1x256 gradient:black-white " + ramp + " && " + std::string(kImageMagickConvert) +
             " -size 5x3 xc:gray -fx \"(i*3+j*17)/60\" +dither -remap " + ramp},
        {"grey4.bmp", 4, 9, 4, "-size 9x4 xc:gray -fx \"(i+j*9)/35\" -colors 16 -type palette"},
        {"grey1.bmp", 1, 9, 4, "-size 9x4 xc:gray -fx \"(i+j)%2\" -type bilevel"},
    };
}

// Writes the fixture; the path, or "" when ImageMagick failed.
inline std::string WriteGreyBmp(const GreyBmpFixture& f, const TempDir& dir) {
    const std::string path = dir.File(f.file);
    const CommandResult r =
        RunCommand(std::string(kImageMagickConvert) + " " + f.command + " -compress none BMP3:" + Quote(path));
    return r.status == 0 ? path : "";
}

}  // namespace ostrel::test

#pragma once
// The headless decoder run as a user runs it, for the suites that compare
// it with the module: its status, standard output and error, and the frames.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace ostrel::test::mpegdec {

inline std::string HeadlessDecoder() { return ostrel::test::BinaryDir() + "/tools/mpegdecode/ostrel_mpeg_decode"; }

struct HeadlessRun {
    int status = 0;
    std::string out, err;
    std::vector<uint8_t> frames;
};

inline HeadlessRun RunHeadless(const ostrel::test::TempDir& dir, const std::string& stream) {
    using ostrel::test::Quote;
    HeadlessRun h;
    const std::string yuv = dir.File("headless.yuv"), out = dir.File("headless.out");
    // What the command gives back is standard error: standard output goes to a file.
    std::string command = "(";
    command += Quote(HeadlessDecoder()) + " " + Quote(stream) + " " + Quote(yuv) + " > " + Quote(out) + ")";
    const auto r = ostrel::test::RunCommand(command);
    h.status = r.status;
    h.err = r.output;
    h.out = ostrel::test::ReadText(out);
    h.frames = ostrel::test::ReadBytes(yuv);
    std::remove(yuv.c_str());
    std::remove(out.c_str());
    return h;
}

}  // namespace ostrel::test::mpegdec

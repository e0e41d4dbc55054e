// ostrel_probe from the command line: an output that names its input, or a
// standard output that is one, is refused with the input kept, figures that
// cannot be written fail, a folder or a read that fails is named as such,
// and small files declaring vast pictures are refused in little memory.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/imaging/MeasuredRun.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::BinaryDir;
using ostrel::test::CommandResult;
using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::RunCommand;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::Measured;
using ostrel::test::RunMeasured;

TEST(ProbeToolTest, RefusesToReplaceItsInputAndFailsWhenItsFiguresAreLost) {
    TempDir dir;
    ostrel::test::BmpSpec spec;
    spec.width = 6;
    spec.height = 3;
    spec.pixels.assign(18, 0x00406080);
    const std::vector<uint8_t> bmp = ostrel::test::MakeBmp(spec);
    const std::string in = dir.File("in.bmp");
    WriteBytes(in, bmp);
    ASSERT_EQ(::link(in.c_str(), dir.File("linked.bmp").c_str()), 0);
    const std::string probe = Quote(BinaryDir() + "/tools/probe/ostrel_probe");
    struct Case {
        std::string arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"grey " + Quote(in) + " " + Quote(in), "is the input file"},
        {"copy " + Quote(in) + " " + Quote(dir.Path() + "/./in.bmp"), "is the input file"},
        {"grey " + Quote(in) + " " + Quote(dir.File("linked.bmp")), "is the input file"},
        {"info " + Quote(in) + " 2>&1 >/dev/full", "cannot write to standard output"},
        {"pixels " + Quote(in) + " 2>&1 >/dev/full", "cannot write to standard output"},
        {"measure " + Quote(in) + " " + Quote(in) + " 2>&1 >/dev/full", "cannot write to standard output"},
        {"grey " + Quote(in) + " /dev/full", "Sorry, Disk Full"},
        // Figures appended to the picture being read: refused before reading.
        {"info " + Quote(in) + " >> " + Quote(in), "standard output is an input file"},
        {"info " + Quote(dir.Path()), "LoadDibFile - Cannot read " + dir.Path() + ": it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Braces: the redirections of a case apply before the runner's own.
        const CommandResult run = RunCommand("{ " + probe + " " + c.arguments + "; }");
        EXPECT_GT(run.status, 0);  // exited, and not with 0
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(ReadBytes(in), bmp);
    }
    const CommandResult info = RunCommand(probe + " info " + Quote(in));
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.output, "6 3 24 0\n");
}

// A read of the picture that fails (strace's fault injection: the first
// read, the second, the last) is named with its reason, never taken for a
// file that is no bitmap or is damaged.
TEST(ProbeToolTest, AReadThatFailsIsNamedNotTakenForDamage) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir;
    ostrel::test::BmpSpec spec;
    spec.width = 96;
    spec.height = 64;
    for (int i = 0; i < 96 * 64; ++i) spec.pixels.push_back(uint32_t(i) * 2654435761u & 0xFFFFFF);
    const std::string in = dir.File("in.bmp");
    WriteBytes(in, ostrel::test::MakeBmp(spec));
    const std::vector<std::string> info = {BinaryDir() + "/tools/probe/ostrel_probe", "info", in};
    ASSERT_EQ(ostrel::test::RunProgram(info).output, "96 64 24 0\n");
    const int reads = ostrel::test::ReadsOf(in, info);
    ASSERT_GE(reads, 2);
    for (const int from : std::set<int>{1, 2, reads}) {
        SCOPED_TRACE("reads fail from the " + std::to_string(from) + "th of " + std::to_string(reads));
        const CommandResult run = ostrel::test::RunProgram(ostrel::test::WithReadsFailingFrom(from, in, info));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("LoadDibFile - Cannot read " + in + ": Input/output error"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("bitmap"), std::string::npos) << run.output;
    }
}

// A 40 KB Group 4 TIFF of 26000 x 27000 pixels and a 389 KB deflate TIFF of
// 20000 x 20000 (made by a script: their strips can fill the pictures) took
// the loader to 4.8 and 2.7 GB. They are refused, naming their sizes, before
// the picture's memory is set aside.
TEST(ProbeToolTest, SmallFilesDeclaringVastPicturesAreRefusedInLittleMemory) {
    TempDir dir;
    const CommandResult made = RunCommand(Quote(ostrel::test::kDebianPython) + " " +
                                          Quote(ostrel::test::SourceDir() + "/tests/imaging/make_vast_tiffs.py") + " " +
                                          Quote(dir.Path()));
    ASSERT_EQ(made.status, 0) << made.output;
    struct Case {
        const char* file;
        size_t atMostBytes;
        const char* size;
    };
    const Case cases[] = {{"g4.tif", 41000, "26000 x 27000"}, {"deflate.tif", 400000, "20000 x 20000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_LE(ReadBytes(dir.File(c.file)).size(), c.atMostBytes);
        const Measured run =
            RunMeasured({BinaryDir() + "/tools/probe/ostrel_probe", "info", dir.File(c.file)}, dir.File("errors.txt"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find(std::string("LoadTifFile - The picture is ") + c.size + " pixels"), std::string::npos)
            << run.errors;
        EXPECT_GT(run.peakKb, 0);
        EXPECT_LT(run.peakKb, 100 * 1024) << "peak resident size in KB";
    }
}

}  // namespace

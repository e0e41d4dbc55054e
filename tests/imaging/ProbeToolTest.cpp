// ostrel_probe from the command line: an output that names its input is
// refused with the input kept, and figures that cannot be written fail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::BinaryDir;
using ostrel::test::CommandResult;
using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::RunCommand;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;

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
        const char* message;
    };
    const std::vector<Case> cases = {
        {"grey " + Quote(in) + " " + Quote(in), "is the input file"},
        {"copy " + Quote(in) + " " + Quote(dir.Path() + "/./in.bmp"), "is the input file"},
        {"grey " + Quote(in) + " " + Quote(dir.File("linked.bmp")), "is the input file"},
        {"info " + Quote(in) + " 2>&1 >/dev/full", "cannot write to standard output"},
        {"pixels " + Quote(in) + " 2>&1 >/dev/full", "cannot write to standard output"},
        {"measure " + Quote(in) + " " + Quote(in) + " 2>&1 >/dev/full", "cannot write to standard output"},
        {"grey " + Quote(in) + " /dev/full", "Sorry, Disk Full"},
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

}  // namespace

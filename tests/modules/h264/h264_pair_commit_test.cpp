// lencod84's stream and leaky-bucket parameters go in place as one pair.
// When the parameters cannot follow the stream (their rename fails) and the
// new stream cannot be taken away again either (its removal fails), the
// run fails and names the file that holds the new stream: at the stream's
// own name where there was no old stream, or in its temporary, the old
// stream put back. The old parameters stay and nothing else is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/modules/h264/h264_program_config.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

using ostrel::test::FolderEntries;
using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::ReadText;
using ostrel::test::TempDir;
using ostrel::test::WriteText;

namespace {

const std::string kProgramDir = OSTREL_H264_PROGRAM_DIR;

TEST(H264PairCommit, ANewStreamThatCannotBeTakenAwayAfterAFailedCommitIsNamed) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace");
    struct Case {
        const char* name;
        bool oldStream;
        const char* renameFails;  // which rename strace fails: the parameters' comes after the stream's own
        const char* left;         // what follows the stream's name in the name of the file left
    };
    const Case cases[] = {
        {"no old stream", false, "2", ""},
        {"an old stream", true, "1", ".saving-"},  // the stream is exchanged, not renamed
    };
    const TempDir logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::vector<uint8_t> all = ReadBytes(ostrel::test::SourceDir() + "/data/samples/testsrc.yuv");
        ASSERT_GE(all.size(), size_t(3 * 176 * 144 * 3 / 2));
        const std::string in = logs.File("in.yuv"), stream = dir.File("m.264"), params = dir.File("param.cfg");
        ostrel::test::WriteBytes(in, std::vector<uint8_t>(all.begin(), all.begin() + 3 * 176 * 144 * 3 / 2));
        const std::string config = logs.File("enc.cfg");
        WriteText(config, ostrel::test::H264EncoderConfig(
                              kProgramDir, {{"InputFile", in}, {"OutputFile", stream}, {"LeakyBucketParamFile", params},
                                            {"NumberBFrames", "0"}, {"SymbolMode", "0"}}));
        if (c.oldStream) WriteText(stream, "old stream");
        WriteText(params, "old parameters");
        const auto before = FolderEntries(dir.Path());
        const std::string log = logs.File("strace.log");
        const auto r = ostrel::test::RunCommand(
            "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o " + Quote(log) + " -P " +
            Quote(std::filesystem::canonical(dir.Path()).string()) + " -e trace=renameat,unlinkat" +
            " -e inject=renameat:error=EIO:when=" + c.renameFails + " -e inject=unlinkat:error=EIO:when=1 " +
            Quote(kProgramDir + "/lencod84") + " " + Quote(config) + " 2>&1");
        const std::string traced = ReadText(log);
        const size_t first = traced.find("(INJECTED)");
        ASSERT_TRUE(first != std::string::npos && traced.find("(INJECTED)", first + 1) != std::string::npos)
            << "the rename and the removal were not both refused\n" << traced;
        EXPECT_EQ(r.status, 1);
        const std::string said = "lencod84: cannot put " + stream + " and " + params +
                                 " in place: Input/output error; the new " + stream + " could not be removed: it stays as ";
        const size_t at = r.output.find(said);
        ASSERT_NE(at, std::string::npos) << r.output.substr(r.output.size() > 1000 ? r.output.size() - 1000 : 0);
        const std::string left = r.output.substr(at + said.size(), r.output.find('\n', at) - at - said.size());
        EXPECT_EQ(left.rfind(stream + c.left, 0), 0u) << left;
        if (!*c.left) {
            EXPECT_EQ(left, stream);
        }
        const std::vector<uint8_t> bytes = ReadBytes(left);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
        if (c.oldStream) {
            EXPECT_EQ(ReadText(stream), "old stream");
        }
        EXPECT_EQ(ReadText(params), "old parameters");
        auto expected = before;
        expected.push_back(std::filesystem::path(left).filename().string());
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(FolderEntries(dir.Path()), expected);
    }
}

}  // namespace

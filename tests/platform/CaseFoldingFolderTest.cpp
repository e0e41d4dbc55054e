// A real folder that does not tell case apart: a FAT image mounted through
// FUSE (skipped where the machine cannot mount one), and one that does but
// holds twins named alike but for case; the command-line programs there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::platform;
using ostrel::test::FolderEntries;
using ostrel::test::Quote;
using ostrel::test::ReadText;
using ostrel::test::TempDir;
using ostrel::test::WriteText;

namespace {

// Runs a program with its output dropped (a FUSE daemon keeps it open):
// its exit status, or -1.
int Quietly(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class FatFolder : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("mkfs.fat"), "mkfs.fat");
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("fusefat"), "fusefat");
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("fusermount"), "fusermount");
        ASSERT_EQ(Quietly({"mkfs.fat", "-C", image_.File("fat.img"), "2048"}), 0);
        ASSERT_EQ(mkdir(mount_.c_str(), 0755), 0);
        if (access("/dev/fuse", R_OK | W_OK) != 0 ||
            Quietly({"fusefat", "-o", "rw+", image_.File("fat.img"), mount_}) != 0) {
            GTEST_SKIP() << "this machine cannot mount a FAT image through FUSE";
        }
        mounted_ = true;
        struct stat inside {}, outside {};
        ASSERT_EQ(stat(mount_.c_str(), &inside), 0);
        ASSERT_EQ(stat(image_.Path().c_str(), &outside), 0);
        ASSERT_NE(inside.st_dev, outside.st_dev) << "not mounted";
    }
    void TearDown() override {
        if (mounted_) {
            EXPECT_EQ(Quietly({"fusermount", "-u", mount_}), 0);
        }
    }
    std::string In(const std::string& name) const { return mount_ + "/" + name; }

    TempDir image_;
    std::string mount_ = image_.File("fat");
    bool mounted_ = false;
};

// Before any file is there (the folder empty), with other files beside
// them, and in a subfolder: names differing only by case are one output.
TEST_F(FatFolder, NamesDifferingOnlyByCaseAreOneDestination) {
    EXPECT_TRUE(FolderFoldsCase(mount_));
    EXPECT_TRUE(SameDestination(In("s.264"), In("S.264")));
    EXPECT_EQ(FolderEntries(mount_), std::vector<std::string>{}) << "the question left a file";
    WriteText(In("in.yuv"), "in");
    ASSERT_EQ(mkdir(In("sub").c_str(), 0755), 0);
    for (const auto& [a, b] : {std::pair<std::string, std::string>{In("out.m2v"), In("OUT.M2V")},
                               {In("in.yuv"), In("IN.yuv")},
                               {In("sub/s.264"), In("sub/S.264")}})
        EXPECT_TRUE(SameDestination(a, b)) << a << " " << b;
    EXPECT_FALSE(SameDestination(In("s.264"), In("s.265")));
    // Replacing there works as anywhere: the old file gives way, no temporary stays.
    ReplacingFile file;
    ASSERT_EQ(file.Open(In("IN.YUV")), 0);
    ASSERT_EQ(file.Write("new", 3), 0);
    ASSERT_EQ(file.Commit(), 0);
    // (Read by the name written: the kernel's cache of the other spelling
    // may keep the old size a while.)
    EXPECT_EQ(ReadText(In("IN.YUV")), "new");
    EXPECT_EQ(FolderEntries(mount_).size(), 2u);
}

// A program run with its standard output appended to `file` (its
// standard error in the result).
ostrel::test::CommandResult AppendingTo(const std::string& file, const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& a : argv) command += Quote(a) + " ";
    return ostrel::test::RunCommand("(" + command + ">> " + Quote(file) + ")");
}

std::string Sample(const std::string& name) { return ReadText(ostrel::test::SourceDir() + "/data/samples/" + name); }

// Standard output appended to an input under another spelling of its name
// is refused as under its own: behind FUSE each spelling has a number of
// its own, so the names tell. The input stays as it was, and nothing is
// written.
TEST_F(FatFolder, StandardOutputOnAnInputsOtherSpellingIsRefused) {
    WriteText(In("clip.m2v"), Sample("testsrc.mpg"));
    WriteText(In("clip.264"), Sample("testsrc.264"));
    WriteText(In("dec.cfg"), "InputFile = " + In("clip.264") + "\nFramesToDecode = 1\nRefYUVFile = none\n");
    struct Case {
        std::vector<std::string> argv;
        std::string input, appendedTo, message;
    };
    std::vector<Case> cases;
    for (const char* spelling : {"clip.m2v", "CLIP.M2V", "Clip.m2v"})
        cases.push_back({{OSTREL_MPEG_DECODE, In("clip.m2v"), In("o.yuv")}, "clip.m2v", spelling,
                         "standard output is the stream"});
#ifdef OSTREL_LDECOD84
    for (const char* spelling : {"clip.264", "CLIP.264"})
        cases.push_back({{OSTREL_LDECOD84, In("dec.cfg")}, "clip.264", spelling, "standard output is one of the inputs"});
    // The configuration is read and closed before the check: it is known
    // by its name only.
    for (const char* spelling : {"dec.cfg", "DEC.CFG"})
        cases.push_back({{OSTREL_LDECOD84, In("dec.cfg")}, "dec.cfg", spelling, "standard output is one of the inputs"});
#endif
    const std::vector<std::string> entries = FolderEntries(mount_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[0] + " >> " + c.appendedTo);
        const std::string before = ReadText(In(c.input));
        const auto r = AppendingTo(In(c.appendedTo), c.argv);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(ReadText(In(c.input)), before);
        EXPECT_EQ(FolderEntries(mount_), entries);
    }
}

// A folder that lists twins named alike but for case, hard links to one
// file, tells case apart: the decoder writes OUT under a third spelling of
// its stream's name. (Every entry there has a twin in the turned case, so
// whichever the folder lists first is one.)
TEST(CaseTwins, AnotherSpellingOfTheStreamsNameIsAnotherOutput) {
    TempDir dir;
    const std::string stream = Sample("testsrc.mpg");
    WriteText(dir.File("clip.m2v"), stream);
    ASSERT_EQ(link(dir.File("clip.m2v").c_str(), dir.File("CLIP.M2V").c_str()), 0);
    WriteText(dir.File("note"), "x");
    ASSERT_EQ(link(dir.File("note").c_str(), dir.File("NOTE").c_str()), 0);
    const auto r = ostrel::test::RunProgram({OSTREL_MPEG_DECODE, dir.File("clip.m2v"), dir.File("Clip.m2v")});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadText(dir.File("clip.m2v")), stream);
    EXPECT_EQ(ReadText(dir.File("Clip.m2v")).size(), 10u * 176 * 144 * 3 / 2);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"CLIP.M2V", "Clip.m2v", "NOTE", "clip.m2v", "note"}));
}

}  // namespace

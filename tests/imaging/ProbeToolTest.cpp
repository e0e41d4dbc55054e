// ostrel_probe from the command line: an output that names its input, or a
// standard output that is one, is refused with the input kept, figures that
// cannot be written fail, a folder or a read that fails is named as such,
// and small files declaring vast pictures are refused in little memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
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
        {"info " + Quote(dir.File("d.tif")), "LoadTifFile - Cannot read " + dir.File("d.tif") + ": it is a folder"},
    };
    ASSERT_EQ(::mkdir(dir.File("d.tif").c_str(), 0755), 0);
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
// file that is no bitmap, no TIFF or is damaged; an interrupted read is made
// again. Bitmaps of plain rows, of runs and of 32-bit words (read whole
// before the picture is made) alike. TIFF files are read through our
// descriptors, which libtiff never maps (a mapped file cut while it loads
// ended the run with SIGBUS).
TEST(ProbeToolTest, AReadThatFailsIsNamedNotTakenForDamage) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir;
    ostrel::test::BmpSpec spec;
    spec.width = 96;
    spec.height = 64;
    for (int i = 0; i < 96 * 64; ++i) spec.pixels.push_back(uint32_t(i) * 2654435761u & 0xFFFFFF);
    const std::string probe = BinaryDir() + "/tools/probe/ostrel_probe";
    WriteBytes(dir.File("in.bmp"), ostrel::test::MakeBmp(spec));
    ASSERT_EQ(ostrel::test::RunProgram({probe, "copy", dir.File("in.bmp"), dir.File("in.tif"), "rgb"}).status, 0);
    ostrel::test::BmpSpec words = spec;
    words.bitCount = 32;
    words.compression = 3;
    words.masks = {0xFF0000, 0xFF00, 0xFF};
    WriteBytes(dir.File("words.bmp"), ostrel::test::MakeBmp(words));
    ostrel::test::BmpSpec runs = spec;  // runs of 8 pixels, each row ended
    runs.bitCount = 8;
    runs.compression = 1;
    for (int row = 0; row < 64; ++row) {
        for (int x = 0; x < 96; x += 8) runs.coded.insert(runs.coded.end(), {8, uint8_t(row * 7 + x)});
        runs.coded.insert(runs.coded.end(), {0, 0});
    }
    runs.coded.insert(runs.coded.end(), {0, 1});
    WriteBytes(dir.File("runs.bmp"), ostrel::test::MakeBmp(runs));
    struct Format {
        const char* file;
        const char* routine;
        const char* misreading;  // what a failed read was taken for
        const char* info;
    };
    for (const Format& format : {Format{"in.bmp", "LoadDibFile", "bitmap", "96 64 24 0\n"},
                                 Format{"words.bmp", "LoadDibFile", "bitmap", "96 64 24 0\n"},
                                 Format{"runs.bmp", "LoadDibFile", "bitmap", "96 64 8 256\n"},
                                 Format{"in.tif", "LoadTifFile", "TIFF", "96 64 24 0\n"}}) {
        const std::string in = dir.File(format.file);
        const std::vector<std::string> info = {probe, "info", in};
        ASSERT_EQ(ostrel::test::RunProgram(info).output, format.info);
        const int reads = ostrel::test::ReadsOf(in, info);
        ASSERT_GE(reads, 2);
        for (const int from : std::set<int>{1, 2, reads}) {
            SCOPED_TRACE(std::string(format.file) + ": reads fail from the " + std::to_string(from) + "th of " +
                         std::to_string(reads));
            const CommandResult run = ostrel::test::RunProgram(ostrel::test::WithReadsFailingFrom(from, in, info));
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find(std::string(format.routine) + " - Cannot read " + in + ": Input/output error"),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(run.output.find(format.misreading), std::string::npos) << run.output;
            const CommandResult interrupted = ostrel::test::RunProgram(
                ostrel::test::UnderStrace(in, "error=EINTR:when=" + std::to_string(from), info));
            EXPECT_EQ(interrupted.status, 0) << interrupted.output;
            EXPECT_EQ(interrupted.output, format.info);
        }
        // Nothing maps the file: every byte comes through a read.
        const std::string log = dir.File("calls.log");
        ostrel::test::RunProgram(ostrel::test::Strace(
            {"-f", "-o", log, "-P", in, "-e", "trace=mmap,read", probe, "info", in}));
        const std::string calls = ostrel::test::ReadText(log);
        EXPECT_NE(calls.find("read("), std::string::npos) << calls;
        EXPECT_EQ(calls.find("mmap("), std::string::npos) << calls;
    }
}

// A picture that cannot be opened (missing, or no access: strace fails the
// open with EACCES, as root may open anything) is named with the reason.
TEST(ProbeToolTest, APictureThatCannotBeOpenedIsNamedWithTheReason) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir;
    const std::string probe = BinaryDir() + "/tools/probe/ostrel_probe";
    WriteBytes(dir.File("in.bmp"), ostrel::test::MakeFlatBmp(4, 3, 0x336699));
    ASSERT_EQ(ostrel::test::RunProgram({probe, "copy", dir.File("in.bmp"), dir.File("in.tif")}).status, 0);
    for (const char* file : {"in.bmp", "in.tif"}) {
        const std::string in = dir.File(file);
        const std::string missing = dir.File(std::string("missing") + file);
        struct Case {
            std::vector<std::string> argv;
            std::string said;
        };
        const Case cases[] = {
            {{probe, "info", missing}, "ostrel_probe: cannot load " + missing + ": No such file or directory\n"},
            {ostrel::test::Strace({"-f", "-o", "/dev/null", "-P", in, "-e", "trace=openat", "-e",
                                   "inject=openat:error=EACCES", probe, "grey", in, dir.File("out.bmp")}),
             "ostrel_probe: cannot load " + in + ": Permission denied\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.said);
            const CommandResult run = ostrel::test::RunProgram(c.argv);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output, c.said);
        }
    }
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), (std::vector<std::string>{"in.bmp", "in.tif"}));
}

// A save on a full disk (strace fails one write with ENOSPC: the first, one
// in the middle, the last) says so once, and leaves no file: a TIFF save
// said "Write error at scanline", "(SaveTifFile) Write error" and "IO error
// writing tag data", and never the full disk.
TEST(ProbeToolTest, ASaveOnAFullDiskSaysSoOnce) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir, logs;
    const std::string probe = BinaryDir() + "/tools/probe/ostrel_probe";
    WriteBytes(dir.File("in.bmp"), ostrel::test::MakeFlatBmp(40, 30, 0x336699));
    // Every write of the run traced, the `when`th failing (0: none).
    auto traced = [&](const std::string& out, int when) {
        std::vector<std::string> options = {"-f", "-y", "-o", logs.File("writes.log"), "-e", "trace=write"};
        if (when > 0) options.insert(options.end(), {"-e", "inject=write:error=ENOSPC:when=" + std::to_string(when)});
        options.insert(options.end(), {probe, "grey", dir.File("in.bmp"), dir.File(out)});
        const CommandResult run = ostrel::test::RunProgram(ostrel::test::Strace(options));
        return std::make_pair(run, ostrel::test::ReadText(logs.File("writes.log")));
    };
    for (const char* out : {"out.tif", "out.bmp"}) {
        const auto [plain, log] = traced(out, 0);
        ASSERT_EQ(plain.status, 0) << plain.output;
        ASSERT_EQ(std::remove(dir.File(out).c_str()), 0);
        // The numbers (among all writes) of the writes to the picture's file
        // or its temporary (strace -y names each descriptor's file): a run
        // under the sanitizers makes writes of its own, whose failure is not
        // the disk's.
        std::string name = "/";
        name += out;
        std::vector<int> toFile;
        int writes = 0;
        for (size_t at = 0; (at = log.find("write(", at)) != std::string::npos; ++at) {
            ++writes;
            const size_t end = log.find('\n', at);
            if (log.substr(at, end - at).find(name) != std::string::npos) toFile.push_back(writes);
        }
        ASSERT_GE(toFile.size(), 1u) << log;
        for (const int when : std::set<int>{toFile.front(), toFile[(toFile.size() - 1) / 2], toFile.back()}) {
            SCOPED_TRACE(std::string(out) + ": write " + std::to_string(when) + " of " + std::to_string(writes));
            const auto [run, failed] = traced(out, when);
            EXPECT_NE(failed.find("INJECTED"), std::string::npos) << failed;
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output, "Sorry, Disk Full\n");
            EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), std::vector<std::string>{"in.bmp"});
        }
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

// Bitmaps of a few KB declaring 16000 x 8000 pixels (128 MB as 8-bit rows,
// 384 MB as 24-bit ones) whose pixels are not all there: plain rows and
// 32-bit words the file lacks, and runs that stop before their rows (checked
// whole before the picture's memory is set aside). Refused in little memory.
TEST(ProbeToolTest, SmallBitmapsDeclaringLargePicturesAreRefusedInLittleMemory) {
    TempDir dir;
    auto declaring = [](ostrel::test::BmpSpec spec) {
        std::vector<uint8_t> bytes = ostrel::test::MakeBmp(spec);  // 1 x 1, then made large
        ostrel::test::PutU32(bytes, 18, 16000);
        ostrel::test::PutU32(bytes, 22, 8000);
        return bytes;
    };
    ostrel::test::BmpSpec plain, words, runs;
    plain.width = words.width = runs.width = 1;
    plain.height = words.height = runs.height = 1;
    plain.bitCount = 8;
    words.bitCount = 32;
    words.compression = 3;
    words.masks = {0xFF0000, 0xFF00, 0xFF};
    runs.bitCount = 8;
    runs.compression = 1;
    for (int row = 0; row < 100; ++row) runs.coded.insert(runs.coded.end(), {255, 9, 0, 0});
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"plain rows", declaring(plain)}, {"32-bit words", declaring(words)}, {"runs", declaring(runs)}};
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_LE(bytes.size(), 2000u);
        WriteBytes(dir.File("in.bmp"), bytes);
        const Measured run =
            RunMeasured({BinaryDir() + "/tools/probe/ostrel_probe", "info", dir.File("in.bmp")}, dir.File("errors.txt"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("Sorry, the bitmap file is damaged or incomplete."), std::string::npos) << run.errors;
        EXPECT_GT(run.peakKb, 0);
        EXPECT_LT(run.peakKb, 100 * 1024) << "peak resident size in KB";
    }
}

}  // namespace

// The MPEG decoder module's Apply without a window: the vector drawing rule,
// frames that do not fit the start picture's block, the frame loop the
// module shares with the loader and the headless driver, and the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/StreamOpeners.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "modules/video/mpegdec/MpgdecApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::mpegdec;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::WriteText;
namespace tiny = ostrel::test::mpegdec;
using tiny::TinyMpeg1Stream;
using tiny::TinyMpeg2Stream;
using tiny::TinyPicture;

namespace {

constexpr int kW = 20, kH = 12;

// Pixels as 'w' white, 'r' red, '.' untouched, rows top-down of bit rows.
std::string Picture(const std::vector<uint8_t>& bits) {
    std::string text;
    const int row = (3 * kW + 3) & ~3;
    for (int y = kH - 1; y >= 0; --y) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &bits[static_cast<size_t>(y) * row + 3 * x];
            text += p[2] == 255 && p[1] == 255 ? 'w' : p[2] == 255 ? 'r' : '.';
        }
        text += '\n';
    }
    return text;
}

int Count(const std::string& text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

}  // namespace

TEST(MpgdecVectors, LinesAreWalkedWithTheMidpointRuleAndLeftOutWhenOutside) {
    struct Case {
        int x0, y0, x1, y1, white, red;
    } cases[] = {
        {5, 5, 5, 5, 0, 1},     // zero vector: the centre only, red
        {2, 3, 12, 3, 10, 1},   // horizontal
        {4, 1, 4, 9, 8, 1},     // vertical
        {2, 2, 8, 5, 6, 1},     // x-major: one pixel per column
        {8, 10, 6, 1, 9, 1},    // y-major, walked from the lower end
        {5, 5, 25, 5, 0, 0},    // the end outside: nothing at all
        {-1, 5, 3, 5, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bits(static_cast<size_t>((3 * kW + 3) & ~3) * kH, 0);
        DrawMbVector(bits.data(), kW, kH, c.x0, c.y0, c.x1, c.y1);
        const std::string picture = Picture(bits);
        SCOPED_TRACE(picture);
        EXPECT_EQ(Count(picture, 'w'), c.white);
        EXPECT_EQ(Count(picture, 'r'), c.red);
    }
    // The midpoint rule from (2, 2) to (8, 5): rows 2, 2, 3, 3, 4, 4, 5.
    std::vector<uint8_t> bits(static_cast<size_t>((3 * kW + 3) & ~3) * kH, 0);
    DrawMbVector(bits.data(), kW, kH, 2, 2, 8, 5);
    const int row = (3 * kW + 3) & ~3;
    const int expected[] = {2, 2, 3, 3, 4, 4, 5};
    for (int x = 2; x <= 8; ++x) EXPECT_EQ(bits[static_cast<size_t>(expected[x - 2]) * row + 3 * x + 2], 255) << x;
}

TEST(MpgdecRunCore, FramesLargerThanTheStartPictureReprepareIt) {
    TempDir dir;
    // A start picture of one macroblock, then a stream of 16 x 32 fields.
    const std::string small = dir.File("small.mpg");
    WriteBytes(small, tiny::TinyMpeg1Stream({{'I', 1}, {'P'}}));
    const std::string large = dir.File("large.mpg");
    WriteBytes(large, tiny::TinyMpeg2Stream({{'I', 1, 2}, {'I', 2, 2}, {'P', 1, 0}, {'P', 2, 0}}));
    SetMpegFirstPictureLoader(LoadMpegFirstPictureInto);
    CDib image;
    ASSERT_GT(image.PrepareDibforMpegFile(small), 0);
    ASSERT_EQ(image.GetHeight(), 16);
    ostrel::platform::MessageRecorder messages;
    image.path = large;
    MpgdecOptions options;
    options.vectorOverlay = 1;
    int frames = 0;
    MpgdecHooks hooks;
    hooks.showFrame = [&frames](const std::string&, const std::string&) { ++frames; };
    const auto run = MpgdecApply(image, options, hooks);
    SetMpegFirstPictureLoader(nullptr);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(image.GetWidth(), 16);
    EXPECT_EQ(image.GetHeight(), 32);
    // The overlay of field pictures is refused once in the program's life.
    EXPECT_TRUE(messages.Contains(
        "Sorry: Motion field overlay is not\r\nsupported for Mpeg-2 field pictures\r\n (too messy for sensible display)"));
    EXPECT_NE(run.report.value_or("").find("Coded picture types   : Fields\r\n"), std::string::npos);
    EXPECT_NE(run.report.value_or("").find("\r\nSequence of decoded field types:\r\n"), std::string::npos);
}

// ---- one frame loop: the loader, the headless driver and the module's run.
namespace {

struct ModuleFrames {
    std::string labels;                  // "I1 B2 ...", as the recorder writes them
    std::vector<uint8_t> firstPicture;   // the start picture after the first frame
    ostrel::ModuleRun<MpgdecFigures> run;
};

ModuleFrames RunModule(const std::vector<uint8_t>& stream, const TempDir& dir, MpgdecOptions options = {}) {
    const std::string path = dir.File("stream.mpg");
    WriteBytes(path, stream);
    CDib image;
    image.path = path;
    ModuleFrames out;
    MpgdecHooks hooks;
    hooks.showFrame = [&](const std::string&, const std::string& label) {
        // "%d_%s" -> "%s%d"
        const size_t cut = label.find('_');
        if (!out.labels.empty()) out.labels += ' ';
        out.labels += label.substr(cut + 1) + label.substr(0, cut);
        if (out.firstPicture.empty()) out.firstPicture.assign(image.GetBits(), image.GetBits() + image.GetBitsSize());
    };
    out.run = MpgdecApply(image, options, hooks);
    return out;
}

// Patches the sequence extension's 12-bit bit_rate_extension of a tiny
// MPEG-2 stream to `value` (bits 19..30 after the extension start code).
void SetBitRateExtension(std::vector<uint8_t>& s, int value) {
    for (size_t i = 0; i + 8 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == 0xB5 && (s[i + 4] >> 4) == 1) {
            uint8_t* p = &s[i + 4];
            uint64_t bits = 0;
            for (int k = 0; k < 5; ++k) bits = (bits << 8) | p[k];
            const int shift = 40 - 31;  // the field ends at bit 30
            bits = (bits & ~(uint64_t{0xFFF} << shift)) | (static_cast<uint64_t>(value) << shift);
            for (int k = 4; k >= 0; --k, bits >>= 8) p[k] = static_cast<uint8_t>(bits);
            return;
        }
    }
    FAIL() << "no sequence extension";
}

}  // namespace

TEST(MpgdecOneLoop, LoaderDriverAndModuleHandOnTheSameFramesWithTheSameLabels) {
    TinyPicture intraB{'B', -3};
    intraB.intra = true;
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        const char* labels;
        bool incomplete = false;  // ends after a first field
    };
    const Case cases[] = {
        {"I P B", TinyMpeg1Stream({{'I', 2}, {'P'}, {'B'}, {'B'}, {'P', 0, 1}}), "I1 B2 B3 P4 P (last)5"},
        // Leading B pictures of an open GOP refer to a reference before the stream.
        {"open GOP", TinyMpeg1Stream({{'I', 1}, intraB, intraB, {'P'}, {'B'}, {'P'}}), "B1 B2 I3 B4 P5 P (last)6"},
        {"field pictures", TinyMpeg2Stream({{'I', 1, 2}, {'I', 2, -2}, {'P', 1, 0}, {'P', 2, 0}, {'B', 3, 1}}),
         "I1 B2 P (last)3"},
        {"one picture", TinyMpeg1Stream({{'I', 2}}), "I (last)1"},
        {"second picture B", TinyMpeg1Stream({{'I', 1}, intraB, {'P'}}), "B1 I2 P (last)3"},
        // A frame coded as two fields has the type of its first field.
        {"I and P fields",
         TinyMpeg2Stream({{'I', 1, 1}, {'P', 2, 1}, {'P', 1, 2}, {'P', 2, 2}, {'I', 1, 3}, {'P', 2, 3}, {'P', 1, 0},
                          {'P', 2, 0}}),
         "I1 P2 I3 P (last)4"},
        {"cut after a first field", TinyMpeg2Stream({{'I', 1, 1}, {'P', 2, 1}, {'P', 1, 2}, {'P', 2, 2}, {'I', 1, 3}}),
         "I1 P (last)2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ostrel::platform::MessageRecorder messages;
        CMpegDecoder decoder;
        tiny::FrameRecorder recorder(&decoder);
        DecodeMpegMemory(c.stream.data(), c.stream.size(), recorder, {}, &decoder);
        const ModuleFrames module = RunModule(c.stream, dir);
        CDib loaded;
        ASSERT_GT(LoadMpegFirstPictureFromMemory(loaded, c.stream.data(), c.stream.size()), 0);

        EXPECT_EQ(recorder.Sequence(), c.labels);
        EXPECT_EQ(module.labels, c.labels);
        EXPECT_EQ(module.run.figures.frames, static_cast<int>(recorder.frames.size()));
        // The loader's picture is the module's first frame, pixel for pixel.
        ASSERT_EQ(loaded.GetBitsSize(), module.firstPicture.size());
        EXPECT_TRUE(std::equal(module.firstPicture.begin(), module.firstPicture.end(), loaded.GetBits()));
        EXPECT_EQ(recorder.frames.front().y.at(0), loaded.GetPixelColor(0, 0).green);
        if (c.incomplete)
            EXPECT_EQ(messages.Count(), 2u) << "the decoder's and the module's incomplete frame";
        else
            EXPECT_TRUE(messages.Empty()) << messages.Last();
    }
}

TEST(MpgdecReport, FieldCodedFramesAreNamedByTheirFirstField) {
    // Decoding order I|P P|P B|B I|P B|B (bottom fields first): display
    // order I B P B I.
    const auto stream = TinyMpeg2Stream({{'I', 2, 1}, {'P', 1, 1}, {'P', 2, 2}, {'P', 1, 2}, {'B', 2, 0}, {'B', 1, 0},
                                         {'I', 2, 3}, {'P', 1, 3}, {'B', 2, 0}, {'B', 1, 0}});
    TempDir dir;
    WriteBytes(dir.File("fields.mpg"), stream);
    CDib image;
    image.path = dir.File("fields.mpg");
    std::string captions, typeLines;
    MpgdecHooks hooks;
    hooks.showFrame = [&](const std::string& info, const std::string& label) {
        captions += label + " ";
        const size_t at = info.rfind("Picture type\t\t: ");
        typeLines += at == std::string::npos ? "?" : info.substr(at + 16, 1);
    };
    ostrel::platform::MessageRecorder messages;
    const auto run = MpgdecApply(image, {}, hooks);
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(captions, "1_I 2_B 3_P 4_B 5_I (last) ");
    EXPECT_EQ(typeLines, "IBPBI");
    EXPECT_EQ(run.figures.frames, 5);
    // One entry per frame, in decoding order.
    const std::string report = run.report.value_or("");
    const std::string list = "Sequence of decoded field types:\r\n";
    const size_t at = report.find(list);
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_EQ(report.substr(at + list.size()), " sgIPBIB") << report;
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

TEST(MpgdecReport, DamagedSlicesGiveOneLineAfterTheFrameTypes) {
    // Three of eight pictures lose their slice: its bytes are zeroed, so the
    // first macroblock_address_increment is invalid.
    std::vector<TinyPicture> pictures(8, TinyPicture{'I', 1});
    std::vector<uint8_t> stream = TinyMpeg1Stream(pictures);
    int slice = 0;
    for (size_t i = 0; i + 4 < stream.size(); ++i) {
        if (!(stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0x01)) continue;
        if (slice == 1 || slice == 4 || slice == 7) {
            for (size_t k = i + 4; k + 2 < stream.size() && !(stream[k] == 0 && stream[k + 1] == 0 && stream[k + 2] == 1);
                 ++k)
                stream[k] = 0;
        }
        ++slice;
    }
    ASSERT_EQ(slice, 8);
    TempDir dir;
    ostrel::platform::MessageRecorder messages;
    const ModuleFrames module = RunModule(stream, dir);
    ASSERT_TRUE(module.run.Done());
    EXPECT_EQ(module.run.figures.damagedSlices, 3);
    EXPECT_EQ(module.run.figures.damagedPictures, 3);
    const std::string report = module.run.report.value_or("");
    EXPECT_NE(report.find("\r\nSequence of decoded frame types:\r\n sgIIIIIIII\r\n"
                          "Stream errors            : 3 damaged slices in 3 pictures, 3 missing macroblocks in 3 "
                          "pictures; first: "
                          "invalid macroblock_address_increment code\r\n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    // An undamaged stream has no such line.
    const ModuleFrames clean = RunModule(TinyMpeg1Stream(pictures), dir);
    EXPECT_EQ(clean.run.report.value_or("").find("Stream errors"), std::string::npos);
}

TEST(MpgdecReport, SystemLineSaysResynchronisedOnlyWhenAPacketFollowed) {
    struct Case {
        int faults;
        bool ended;
        const char* counts;
    };
    const Case cases[] = {
        {2, false, "2 faults, resynchronised at the next packet"},
        {1, true, "1 fault, no packet followed it, the stream ended there"},
        {3, true, "3 faults, resynchronised at the next packet after 2, no packet followed the last"},
    };
    for (const Case& c : cases) {
        CMpegDecoder::StreamDamage damage;
        damage.systemFaults = c.faults;
        damage.systemEnded = c.ended;
        damage.systemFirst = "Mpgdec_NextPacket: Lost sync - 12345678 is not a start code";
        EXPECT_EQ(SystemDamageLine(damage),
                  std::string("System layer errors      : ") + c.counts + "; first: " + damage.systemFirst + "\r\n");
    }
}

TEST(MpgdecReport, CountsOfOneAreSingular) {
    CMpegDecoder::StreamDamage damage;
    damage.slices = damage.pictures = damage.missingMacroblocks = damage.missingPictures = 1;
    damage.slicesWithoutPicture = damage.missingReferencePictures = damage.sameParityFields = 1;
    damage.first = "invalid macroblock_address_increment code";
    damage.systemFaults = 1;
    damage.systemFirst = "Mpgdec_NextPacket: Lost sync - 12345678 is not a start code";
    damage.bytesBeforeStart = damage.bytesAfterEnd = 1;
    EXPECT_EQ(DamageLines(damage),
              "Stream start             : 1 byte before the first sequence header not decoded\r\n"
              "Stream errors            : 1 damaged slice in 1 picture, 1 missing macroblock in 1 picture, 1 slice "
              "before any picture header, 1 picture predicted from a missing reference, 1 second field with its "
              "first field's parity; first: invalid macroblock_address_increment code\r\n"
              "System layer errors      : 1 fault, resynchronised at the next packet; first: Mpgdec_NextPacket: "
              "Lost sync - 12345678 is not a start code\r\n"
              "Stream end               : the stream goes on after its sequence end code; 1 byte not decoded\r\n");
}

TEST(MpgdecReport, BitRateIncludesTheExtensionInTheReportAndTheDocument) {
    auto stream = TinyMpeg2Stream({{'I', 3, 1}, {'P', 3, 0}});
    SetBitRateExtension(stream, 1);  // (2^18 + 2875) x 400 bit/s
    TempDir dir;
    const ModuleFrames module = RunModule(stream, dir);
    EXPECT_NE(module.run.report.value_or("").find("Bit rate                       :  106.008 Mbit/sec\r\n"),
              std::string::npos)
        << module.run.report.value_or("");
    CDib loaded;
    ASSERT_GT(LoadMpegFirstPictureFromMemory(loaded, stream.data(), stream.size()), 0);
    EXPECT_EQ(loaded.GetMpegBitrate(), 106007);  // kbit/s, handed to the channel simulation
}

TEST(MpgdecSave, ASaveThatNamesTheStreamIsRefusedAndTheStreamKept) {
    // A stream opened under a sequence's name ("clip.hdr" or "clip.yuv"):
    // saving the decode as that sequence would replace the stream with
    // its pictures or its header.
    const std::vector<uint8_t> stream = TinyMpeg1Stream({{'I', 1}, {'P'}});
    TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    std::filesystem::create_directory_symlink(dir.Path(), dir.File("linked"));
    struct Case {
        const char* stream;
        const char* save;
    } cases[] = {
        {"clip.hdr", "clip.yuv"}, {"clip.hdr", "linked/clip.y"}, {"clip.yuv", "./clip.yuv"},
        {"clip.yuv", "sub/../clip.yuv"}, {"clip.mpg", "linked//clip.mpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stream) + " saved as " + c.save);
        WriteBytes(dir.File(c.stream), stream);
        CDib image;
        image.path = dir.File(c.stream);
        MpgdecOptions options;
        options.saveRequest = 1;
        options.saveFile = dir.Path() + "/" + c.save;
        ostrel::platform::MessageRecorder messages;
        const auto run = MpgdecApply(image, options, {});
        EXPECT_FALSE(run.Done());
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"The decoded sequence would replace its own input " +
                                                             options.saveFile + ": choose another file to save it in."});
        EXPECT_EQ(run.report, "Nothing decoded: the decoded sequence would replace its own input " + options.saveFile +
                                  "\r\n");
        EXPECT_EQ(ostrel::test::ReadBytes(dir.File(c.stream)), stream);
        std::filesystem::remove(dir.File(c.stream));
    }
    // Another name saves.
    WriteBytes(dir.File("clip.mpg"), stream);
    CDib image;
    image.path = dir.File("clip.mpg");
    MpgdecOptions options;
    options.saveRequest = 1;
    options.saveFile = dir.File("clip.yuv");
    ostrel::platform::MessageRecorder messages;
    EXPECT_TRUE(MpgdecApply(image, options, {}).Done());
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(ostrel::test::ReadBytes(dir.File("clip.mpg")), stream);
    EXPECT_FALSE(ostrel::test::ReadBytes(dir.File("clip.yuv")).empty());
}

// A save that cannot be made, its sequence (the folder missing) or its
// header (a folder holds the header's name), refuses the run before any
// frame: the writer's message says which file and why, and what was there
// stays as it was.
TEST(MpgdecSave, ASaveFileThatCannotBeMadeRefusesTheRunBeforeAnyFrame) {
    struct Case {
        const char* save;
        const char* refused;  // the file the message names
        const char* message;
    } cases[] = {
        {"no/such/out.yuv", "no/such/out.yuv", "(CYUVWriter) Cannot create sequence file "},
        {"out.yuv", "out.hdr", "(CYUVWriter) Cannot create header file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        TempDir dir;
        WriteBytes(dir.File("clip.mpg"), TinyMpeg1Stream({{'I', 1}, {'P'}, {'P'}}));
        WriteText(dir.File("out.yuv"), "old sequence");
        std::filesystem::create_directory(dir.File("out.hdr"));
        const auto before = ostrel::test::FolderEntries(dir.Path());
        CDib image;
        image.path = dir.File("clip.mpg");
        MpgdecOptions options;
        options.saveRequest = 1;
        options.saveFile = dir.File(c.save);
        int shown = 0, reports = 0;
        MpgdecHooks hooks;
        hooks.showFrame = [&](const std::string&, const std::string&) { ++shown; };
        hooks.showReport = [&](const std::string&) { ++reports; };
        ostrel::platform::MessageRecorder messages;
        const auto run = MpgdecApply(image, options, hooks);
        EXPECT_FALSE(run.Done());
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(reports, 0);
        EXPECT_EQ(run.figures.frames, 0);
        EXPECT_FALSE(run.figures.saved);
        // The refusal is the report now (the dialog's box shows no earlier run's).
        EXPECT_EQ(run.report, "Nothing decoded: the decoded sequence could not be saved as " + options.saveFile + "\r\n");
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().rfind(std::string(c.message) + dir.File(c.refused) + "\r\n", 0), 0u) << messages.Last();
        EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), before);
        EXPECT_EQ(ostrel::test::ReadText(dir.File("out.yuv")), "old sequence");
    }
}

// ---- a save whose flush or rename fails names the file that failed: the
// run goes on in a child of this test, under strace's fault injection.
namespace {

constexpr const char* kSaveChild = "OSTREL_MPGDEC_SAVE_CHILD";

// What the child is given: the folder, and no leak checker (a sanitizer
// build's cannot run under a tracer).
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::string& folder) {
        const char* options = std::getenv("ASAN_OPTIONS");
        hadOptions_ = options != nullptr;
        if (hadOptions_) options_ = options;
        setenv(kSaveChild, folder.c_str(), 1);
        setenv("ASAN_OPTIONS", (options_.empty() ? "" : options_ + ":").append("detect_leaks=0").c_str(), 1);
    }
    ~ChildEnvironment() {
        unsetenv(kSaveChild);
        if (hadOptions_) setenv("ASAN_OPTIONS", options_.c_str(), 1);
        else unsetenv("ASAN_OPTIONS");
    }

private:
    bool hadOptions_ = false;
    std::string options_;
};

// The child's Apply saves clip.mpg's frames as out.yuv and prints each
// message on a line of its own ("\r\n" as "|").
void RunSaveChild(const std::string& folder) {
    CDib image;
    image.path = folder + "/clip.mpg";
    MpgdecOptions options;
    options.saveRequest = 1;
    options.saveFile = folder + "/out.yuv";
    ostrel::platform::MessageRecorder messages;
    const auto run = MpgdecApply(image, options, {});
    ostrel::test::PrintMessageLines(messages.Texts());
    std::printf("saved: %d\n", run.figures.saved ? 1 : 0);
}

}  // namespace

TEST(MpgdecSave, AFlushOrRenameThatFailsNamesItsFileAndKeepsTheOldPair) {
    if (const char* folder = std::getenv(kSaveChild)) {
        RunSaveChild(folder);
        return;
    }
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir;
    WriteBytes(dir.File("clip.mpg"), TinyMpeg1Stream({{'I', 1}, {'P'}, {'P'}}));
    const std::vector<uint8_t> oldSequence(50, 0x44), oldHeader = {'o', 'l', 'd', '\n'};
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=MpgdecSave.AFlushOrRenameThatFailsNamesItsFileAndKeepsTheOldPair";
    const std::string header = dir.File("out.hdr"), sequence = dir.File("out.yuv");
    const ChildEnvironment child(dir.Path());
    // The calls of one whole save over an old pair, with the files their
    // descriptors name.
    WriteBytes(sequence, oldSequence);
    WriteBytes(header, oldHeader);
    const std::string log = dir.File("calls.log");
    const auto whole = ostrel::test::RunProgram(
        {"strace", "-f", "-y", "-o", log, "-e", "trace=fsync,?rename,?renameat,renameat2", self, filter});
    ASSERT_NE(whole.output.find("saved: 1\n"), std::string::npos) << whole.output;
    std::vector<std::string> calls;  // "name<TAB>line"
    {
        std::istringstream lines(ostrel::test::ReadText(log));
        for (std::string line; std::getline(lines, line);) {
            for (const char* name : {"fsync(", "renameat2(", "renameat(", "rename("}) {
                const size_t at = line.find(name);
                if (at != std::string::npos && (at == 0 || line[at - 1] == ' ')) {
                    calls.push_back(std::string(name, std::strlen(name) - 1) + "\t" + line);
                    break;
                }
            }
        }
    }
    std::remove(log.c_str());
    // The header's flush and its rename: the calls on its temporary.
    auto injection = [&](bool rename) {
        std::map<std::string, int> seen;
        for (const std::string& call : calls) {
            const std::string name = call.substr(0, call.find('\t'));
            const int n = ++seen[name];
            if ((name == "fsync") != rename && call.find("out.hdr.saving-") != std::string::npos)
                return name + ":error=EIO:when=" + std::to_string(n);
        }
        return std::string();
    };
    const struct {
        std::string inject;
        std::string message;
    } cases[] = {
        {injection(false),
         "(CYUVWriter) Header file " + header + " could not be written|Sorry, File could not be saved: Input/output error"},
        {injection(true), "(CYUVWriter) Sequence file " + sequence + " and its header " + header +
                              " could not be put in place|Sorry, File could not be saved: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inject);
        ASSERT_FALSE(c.inject.empty()) << "no call on the header's temporary";
        WriteBytes(sequence, oldSequence);
        WriteBytes(header, oldHeader);
        const auto r = ostrel::test::RunProgram({"strace", "-f", "-o", "/dev/null", "-e",
                                                 "trace=fsync,?rename,?renameat,renameat2", "-e",
                                                 "inject=" + c.inject, self, filter});
        EXPECT_NE(r.output.find("message: " + c.message + "\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("saved: 0\n"), std::string::npos) << r.output;
        EXPECT_EQ(ostrel::test::ReadBytes(sequence), oldSequence);
        EXPECT_EQ(ostrel::test::ReadBytes(header), oldHeader);
        EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()),
                  (std::vector<std::string>{"clip.mpg", "out.hdr", "out.yuv"}));
    }
}

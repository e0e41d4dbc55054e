// The H.264 encoder dialog running lencod84 on sequences ffmpeg makes, its
// streams read back by ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <QSpinBox>
#include <cmath>
#include <regex>

#include "imaging/Dib.h"
#include "imaging/DibYuvDrawing.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/h264enc/H264EncDialogFixture.h"
#include "ui/ChoiceGroup.h"

using ostrel::platform::MessageRecorder;
using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::RunCommand;

namespace {

// ffmpeg's test pattern as a raw 4:2:0 sequence with its header.
std::string MakeSequence(const ostrel::test::TempDir& dir, int width, int height, int frames) {
    const std::string path = dir.File("pattern.yuv");
    const auto r = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                              std::to_string(height) + " -frames:v " + std::to_string(frames) +
                              " -pix_fmt yuv420p -threads 1 -f rawvideo " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    ostrel::test::WriteText(dir.File("pattern.hdr"), "/* ffmpeg's test pattern\n" + std::to_string(height) + "\n" +
                                                         std::to_string(width) + "\n1\n2\n" + std::to_string(frames) +
                                                         "\n");
    return path;
}

// The picture types of a stream in display order, one letter each.
std::string PictureTypes(const std::string& stream) {
    const auto r = RunCommand("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " + Quote(stream));
    EXPECT_EQ(r.status, 0) << r.output;
    std::string types;
    for (char c : r.output)
        if (c != '\n' && c != ',') types += c;
    return types;
}

// ffmpeg's decode of a stream as raw 4:2:0, which must go without a word.
std::vector<uint8_t> DecodeWithFfmpeg(const std::string& stream, const std::string& decoded) {
    const auto r = ostrel::test::FfmpegDecodeTo420(stream, decoded);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    return ReadBytes(decoded);
}

// Pixels of the start picture that differ from frame `index` of a decoded
// width x height 4:2:0 sequence, its top-left corner drawn as the start
// picture is.
int PixelsApartFromDecodedFrame(const CDib& start, const std::vector<uint8_t>& decoded, int index, int width,
                                int height) {
    const size_t luma = size_t(width) * height, chroma = size_t(width / 2) * (height / 2);
    if (decoded.size() < (size_t(index) + 1) * (luma + 2 * chroma)) return -1;
    const uint8_t* frame = decoded.data() + size_t(index) * (luma + 2 * chroma);
    const int w = start.GetWidth(), h = start.GetHeight();
    std::vector<uint8_t> y, u, v;
    for (int row = 0; row < h; ++row) y.insert(y.end(), frame + size_t(row) * width, frame + size_t(row) * width + w);
    for (int row = 0; row < h / 2; ++row) {
        const uint8_t* uRow = frame + luma + size_t(row) * (width / 2);
        u.insert(u.end(), uRow, uRow + w / 2);
        v.insert(v.end(), uRow + chroma, uRow + chroma + w / 2);
    }
    CDib expected;
    if (!expected.Allocate24Bit(w, h)) return -1;
    StoreH264Frame(&expected, y.data(), u.data(), v.data(), true);
    int differing = 0;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const BgrPixel a = start.GetPixelColor(row, col), b = expected.GetPixelColor(row, col);
            differing += a.blue != b.blue || a.green != b.green || a.red != b.red;
        }
    return differing;
}

}  // namespace

class H264EncOracle : public H264EncDialogTest {
protected:
    void SetUp() override {
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffprobe"), "ffprobe");
        H264EncDialogTest::SetUp();
    }
    void SetSpin(CH264EncSpinPage* page, int choice, int value) {
        page->Choices()->Button(choice)->click();
        page->Spin()->setValue(value);
    }
};

// Sides that are not multiples of 16: the start picture is cut to 336 x 272,
// the stream keeps 350 x 286, and the start window shows its top-left corner.
TEST_F(H264EncOracle, CodesAnOddSizedSequenceAtItsOwnSize) {
    constexpr int kW = 350, kH = 286, kFrames = 4;
    OpenSequence(MakeSequence(dir_, kW, kH, kFrames));
    const CDib& start = *doc_->StartImage();
    ASSERT_EQ(start.GetWidth(), 336);
    ASSERT_EQ(start.GetHeight(), 272);
    const std::string stream = dir_.File("Odd.264");
    ChooseOutput(stream);
    dlg_->ClickApply();  // skip 1, one B frame: frames 0, 1 and 2 coded
    const auto& run = dlg_->LastRun();
    ASSERT_EQ(run.figures.failure, "") << dlg_->Report().toStdString();
    EXPECT_EQ(run.figures.frames, 3);

    const auto size = RunCommand("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + Quote(stream));
    EXPECT_EQ(size.output, "350,286\n");
    EXPECT_EQ(PictureTypes(stream), "IBP");
    const std::vector<uint8_t> decoded = DecodeWithFfmpeg(stream, dir_.File("decoded.yuv"));
    ASSERT_EQ(decoded.size(), 3 * (size_t(kW) * kH + 2 * size_t(kW / 2) * (kH / 2)));

    // The last frame shown is the last coded: the B picture, display order 1.
    EXPECT_EQ(PixelsApartFromDecodedFrame(start, decoded, 1, kW, kH), 0);
}

// FrameSkip n and b B frames: the P pictures stand n + 1 input frames apart
// and b of the frames between them are coded as B pictures.
TEST_F(H264EncOracle, SkippedFramesAreCodedAsBPictures) {
    OpenSequence(ostrel::test::SourceDir() + "/data/samples/testsrc.yuv");  // 10 frames
    ChooseOutput(dir_.File("Coded.264"));
    struct Case {
        int skip, bFrames;
        const char* types;  // display order
    };
    MessageRecorder messages;  // B frames cut when the skip goes down
    for (const Case c : {Case{0, 0, "IPPPPPPPPP"}, Case{2, 2, "IBBPBBPBBP"}, Case{3, 1, "IBPBP"}}) {
        SCOPED_TRACE(testing::Message() << "skip " << c.skip << ", B frames " << c.bFrames);
        SetSpin(dlg_->InterFramePage(), 1, c.skip);
        SetSpin(dlg_->BframesPage(), 0, c.bFrames);
        ASSERT_EQ(dlg_->Params().numberBFrames, c.bFrames);
        dlg_->ClickApply();
        ASSERT_EQ(dlg_->LastRun().figures.failure, "") << dlg_->Report().toStdString();
        const std::string types = c.types;
        EXPECT_EQ(PictureTypes(dir_.File("Coded.264")), types);
        EXPECT_EQ(dlg_->LastRun().figures.frames, int(types.size()));
        // The report's frames in coding order, each with its display order.
        const std::string report = dlg_->Report().toStdString();
        for (size_t display = 0; display < types.size(); ++display) {
            const std::string text = "Display Order\t=\t" + std::to_string(display) + "\r\n";
            const size_t at = report.find(text);
            ASSERT_NE(at, std::string::npos) << text;
            const size_t type = report.find("Picture Type\t=\t", at);
            EXPECT_EQ(report.substr(type + 15, 2), std::string(1, types[display]) + "\r");
        }
    }
}

// The user stops the run after the second frame, at the key question or
// while the encoder keeps silent, and lencod84 is then in the middle of a
// frame that takes longer to code than any grace (held there on purpose
// at its fourth: the module knows a frame is whole when the next one's
// header comes). The module's own teardown stops it: the frames coded so
// far replace the old stream and decode in ffmpeg to what the module
// showed, no temporary is left, and the run ends as a stop, with one report.
TEST_F(H264EncOracle, AStoppedRunKeepsTheFramesCodedSoFar) {
    OpenSequence(ostrel::test::SourceDir() + "/data/samples/testsrc.yuv");  // 176 x 144, 10 frames
    const std::string stream = dir_.File("Coded.264");
    ChooseOutput(stream);
    SetSpin(dlg_->BframesPage(), 0, 0);
    SetSpin(dlg_->InterFramePage(), 1, 0);  // every frame a P picture, coded as it comes
    ASSERT_EQ(dlg_->Params().frameSkip, 0);
    ASSERT_EQ(dlg_->Params().numberBFrames, 0);
    setenv("LENCOD84_TEST_STALL_AFTER", "3", 1);
    using ostrel::platform::Answer;
    // From the second frame on: the poll after it, then the polls of the
    // wait for the third.
    struct Case {
        const char* what;
        std::vector<Answer> answers;
    };
    const Case cases[] = {
        {"the key question after the second frame", {Answer::No}},
        {"the wait for the third frame", {Answer::Yes, Answer::No}},
    };
    std::vector<std::string> reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ostrel::test::WriteText(stream, "old");
        MessageRecorder messages;
        for (Answer a : c.answers) messages.QueueAnswer(a);
        ostrel::test::KeysAtCaption keys(doc_, "Frame #1(", int(c.answers.size()));
        dlg_->ClickApply();
        EXPECT_EQ(messages.Count(), c.answers.size());
        const auto& run = dlg_->LastRun();
        EXPECT_TRUE(run.Done()) << run.figures.failure;
        EXPECT_TRUE(run.figures.stoppedByUser);
        EXPECT_EQ(run.figures.frames, 2);
        const std::string report = dlg_->Report().toStdString();
        EXPECT_EQ(report.substr(report.size() - 20), "\r\nEncoder Finished !") << report;
        // The coding times aside, the same report.
        reports.push_back(std::regex_replace(report, std::regex("Time\t\t=\t[0-9]+ "), "Time\t\t=\t? "));
        for (const std::string& name : ostrel::test::FolderEntries(dir_.Path())) {
            EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
            EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
        }
        const std::vector<uint8_t> decoded = DecodeWithFfmpeg(stream, dir_.File("decoded.yuv"));
        EXPECT_EQ(decoded.size(), 3u * 176 * 144 * 3 / 2);  // the two shown and the one read in part
        EXPECT_EQ(PixelsApartFromDecodedFrame(*doc_->StartImage(), decoded, 1, 176, 144), 0);
    }
    unsetenv("LENCOD84_TEST_STALL_AFTER");
    EXPECT_EQ(reports[1], reports[0]);
}

// PSNR in dB of two planes of equal size (100 for equal ones).
double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sse = 0;
    for (size_t i = 0; i < n; ++i) sse += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
    return sse == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sse);
}

// Sequences held as 4:2:2 (planar or packed), Y only or with extra bytes
// after each picture are coded from the pictures the document holds, each
// made 4:2:0 as the sequence reader makes it (lencod84 used to be handed
// the file as if it were 4:2:0: a 4:2:2 sequence coded at 8 dB luma, a
// Y-only one at 11 dB, with no word). ffmpeg's decode of every stream is
// close to the source: its luma, its chroma's rows taken in pairs, grey
// for Y only.
TEST_F(H264EncOracle, CodesTheSequenceAsTheDocumentHoldsIt) {
    constexpr int kW = 176, kH = 144, kFrames = 6, kExtra = 37;
    constexpr size_t kLuma = size_t(kW) * kH, kChroma = kLuma / 4;
    struct Case {
        const char* what;
        const char* pixFmt;  // ffmpeg's name of the layout
        int chromaFormat;    // in the header
        int extra;           // bytes after each picture
    };
    const Case cases[] = {{"4:2:2 planar", "yuv422p", 1, 0},
                          {"4:2:2 packed", "uyvy422", 3, 0},
                          {"Y only", "gray", 0, 0},
                          {"extra bytes after each picture", "yuv420p", 2, kExtra}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string raw = dir_.File("made.raw");
        ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v " +
                             std::to_string(kFrames) + " -pix_fmt " + c.pixFmt + " -f rawvideo " + Quote(raw)).status,
                  0);
        const std::vector<uint8_t> made = ReadBytes(raw);
        ASSERT_EQ(made.size() % kFrames, 0u);
        const size_t pictureBytes = made.size() / kFrames;
        // The pictures as 4:2:0 planes: what the stream must come close to.
        std::vector<uint8_t> sequence, expected;
        for (int n = 0; n < kFrames; ++n) {
            const uint8_t* p = made.data() + size_t(n) * pictureBytes;
            sequence.insert(sequence.end(), p, p + pictureBytes);
            sequence.insert(sequence.end(), size_t(c.extra), uint8_t(0xEE));
            std::vector<uint8_t> y(kLuma), u(kChroma, 128), v(kChroma, 128);
            // Chroma sample (x, row) of a 4:2:2 picture, U (0) or V (1).
            auto chroma422 = [&](int plane, int x, int row) -> int {
                if (c.chromaFormat == 3) return p[size_t(row) * kW * 2 + size_t(x) * 4 + size_t(plane) * 2];
                return p[kLuma + size_t(plane) * (kLuma / 2) + size_t(row) * (kW / 2) + size_t(x)];
            };
            for (size_t i = 0; i < kLuma; ++i) y[i] = c.chromaFormat == 3 ? p[2 * i + 1] : p[i];
            for (int row = 0; row < kH / 2; ++row)
                for (int x = 0; x < kW / 2; ++x) {
                    const size_t at = size_t(row) * (kW / 2) + size_t(x);
                    if (c.chromaFormat == 2) {
                        u[at] = p[kLuma + at], v[at] = p[kLuma + kChroma + at];
                    } else if (c.chromaFormat != 0) {
                        u[at] = uint8_t((chroma422(0, x, 2 * row) + chroma422(0, x, 2 * row + 1) + 1) / 2);
                        v[at] = uint8_t((chroma422(1, x, 2 * row) + chroma422(1, x, 2 * row + 1) + 1) / 2);
                    }
                }
            for (const auto* plane : {&y, &u, &v}) expected.insert(expected.end(), plane->begin(), plane->end());
        }
        const std::string path = dir_.File("held.yuv");
        ostrel::test::WriteBytes(path, sequence);
        ostrel::test::WriteText(dir_.File("held.hdr"), "/* a sequence as the document holds it\n144\n176\n1\n" +
                                                           std::to_string(c.chromaFormat) + "\n" +
                                                           std::to_string(kFrames) + "\n" + std::to_string(c.extra) + "\n");
        OpenSequence(path);
        const std::string stream = dir_.File("Held.264");
        ChooseOutput(stream);
        SetSpin(dlg_->BframesPage(), 0, 0);
        SetSpin(dlg_->InterFramePage(), 1, 0);  // every frame coded
        dlg_->ClickApply();
        const auto& run = dlg_->LastRun();
        ASSERT_EQ(run.figures.failure, "") << dlg_->Report().toStdString();
        EXPECT_EQ(run.figures.frames, kFrames);
        EXPECT_EQ(dlg_->Report().toStdString().find("lencod84: the input holds"), std::string::npos);
        const std::vector<uint8_t> decoded = DecodeWithFfmpeg(stream, dir_.File("decoded.yuv"));
        ASSERT_EQ(decoded.size(), expected.size());
        for (int n = 0; n < kFrames; ++n) {
            SCOPED_TRACE(testing::Message() << "frame " << n);
            const size_t at = size_t(n) * (kLuma + 2 * kChroma);
            EXPECT_GT(Psnr(decoded.data() + at, expected.data() + at, kLuma), 35.0);
            EXPECT_GT(Psnr(decoded.data() + at + kLuma, expected.data() + at + kLuma, 2 * kChroma), 30.0);
        }
        ostrel::test::CloseDocument(doc_);
        doc_ = nullptr;
    }
}

// The H.264 encoder dialog running lencod84 on sequences ffmpeg makes, its
// streams read back by ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <QSpinBox>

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
    const std::string decodedPath = dir_.File("decoded.yuv");
    const auto r = RunCommand("ffmpeg -nostdin -v error -y -threads 1 -i " + Quote(stream) +
                              " -map 0:v:0 -f rawvideo -pix_fmt yuv420p " + Quote(decodedPath));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    const std::vector<uint8_t> decoded = ReadBytes(decodedPath);
    constexpr size_t kLuma = size_t(kW) * kH, kChroma = size_t(kW / 2) * (kH / 2);
    ASSERT_EQ(decoded.size(), 3 * (kLuma + 2 * kChroma));

    // The last frame shown is the last coded: the B picture, display order 1.
    // Its corner, cut from ffmpeg's decode, drawn as the start picture is.
    const uint8_t* frame = decoded.data() + (kLuma + 2 * kChroma);
    const int w = start.GetWidth(), h = start.GetHeight();
    std::vector<uint8_t> y, u, v;
    for (int row = 0; row < h; ++row) y.insert(y.end(), frame + size_t(row) * kW, frame + size_t(row) * kW + w);
    for (int row = 0; row < h / 2; ++row) {
        const uint8_t* uRow = frame + kLuma + size_t(row) * (kW / 2);
        u.insert(u.end(), uRow, uRow + w / 2);
        v.insert(v.end(), uRow + kChroma, uRow + kChroma + w / 2);
    }
    CDib expected;
    ASSERT_TRUE(expected.Allocate24Bit(w, h));
    StoreH264Frame(&expected, y.data(), u.data(), v.data(), true);
    int differing = 0;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const BgrPixel a = start.GetPixelColor(row, col), b = expected.GetPixelColor(row, col);
            differing += a.blue != b.blue || a.green != b.green || a.red != b.red;
        }
    EXPECT_EQ(differing, 0);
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

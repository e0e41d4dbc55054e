// The ".264" opener and the decoder dialog on the offscreen platform: the
// real codec programs on a stream lencod84 codes from data/samples, and the
// scripted stand-in for what the real programs do not send.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <QCheckBox>
#include <QMdiArea>
#include <QPushButton>

#include "doc/DibDoc.h"
#include "doc/DibView.h"
#include "doc/WindowArrangement.h"
#include "imaging/StreamOpeners.h"
#include "imaging/YUVReader.h"
#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264/H264CodecProcesses.h"
#include "modules/video/h264dec/H264FirstFrame.h"
#include "modules/video/h264dec/dialog/H264DecDlg.h"
#include "modules/video/h264dec/dialog/H264DecPages.h"
#include "modules/video/h264dec/dialog/H264DecRegistration.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/modules/h264dec/H264DecTestSupport.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/YuvHeaderFixture.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"
#include "ui/KeyPoll.h"

using namespace ostrel::h264;
using namespace ostrel::h264dec;
using ostrel::platform::Answer;
using ostrel::platform::MessageRecorder;
using ostrel::test::TempDir;

namespace {

const std::string kProgramDir = OSTREL_H264_PROGRAM_DIR;

// Codes the first `frames` pictures of testsrc.yuv (176 x 144): an I and a
// P picture with the frames between them coded as B pictures.
std::string CodeSample(const TempDir& dir, int frames) {
    H264EncoderParams p;
    p.inputFile = ostrel::test::SourceDir() + "/data/samples/testsrc.yuv";
    p.outputFile = dir.File("testsrc.264");
    p.sourceWidth = 176, p.sourceHeight = 144;
    p.framesToBeEncoded = std::min(frames, 2);
    p.frameSkip = p.numberBFrames = std::max(frames - 2, 0), p.intraPeriod = 0;
    CH264EncoderProcess enc((kProgramDir + "/lencod84").c_str(), (kProgramDir + "/lencod84.cft").c_str(), &p);
    while (enc.HasNextFrame()) enc.ReadNextFrame();
    EXPECT_EQ(enc.ExitFailure(), "");
    return p.outputFile;
}

class H264DecDialog : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterH264DecModule();
        saved_ = ostrel::Settings();
        ostrel::Settings().h264DecExePath.clear();
        ostrel::Settings().h264DecCftPath.clear();
        ostrel::Settings().userDir = dir_.Path();
        SetProgramDirForTesting(kProgramDir);
        SetH264FirstFrameOpener([](CDib* start, const std::string& path) {
            return PrepareDibforH264File(start, path, [](CodecFileKind, const std::string&) { return std::string(); });
        });
    }
    void TearDown() override {
        if (doc_) ostrel::test::CloseDocument(doc_);
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        SetH264FirstFrameOpener(nullptr);
        SetProgramDirForTesting("");
        ostrel::Settings() = saved_;
    }
    CDibDoc* Open(const std::string& path) {
        auto* doc = new CDibDoc;
        if (!doc->OnOpenDocument(path)) {
            delete doc;
            return nullptr;
        }
        doc_ = doc;
        return doc;
    }
    CH264DecDlg* Launch() {
        doc_->LaunchModule(ModuleSlot::H264Decoder);
        EXPECT_TRUE(doc_->ModuleDialog(ModuleSlot::H264Decoder));
        return static_cast<CH264DecDlg*>(doc_->ModuleDialog(ModuleSlot::H264Decoder));
    }
    static void Click(CH264DecDlg* dlg, CH264DecDlg::Page page, int choice, bool check = false) {
        CH264DecChoicePage* p = dlg->ChoicePage(page);
        p->Choices()->Button(choice)->click();
        if (check && p->CheckBox()) p->CheckBox()->click();
    }
    // Every view on: the stream, motion vectors and block division over the
    // picture, intra prediction, macroblock bits.
    static void ShowEveryView(CH264DecDlg* dlg) {
        Click(dlg, CH264DecDlg::kInputStream, 0);
        Click(dlg, CH264DecDlg::kMotionVectors, 0, true);
        Click(dlg, CH264DecDlg::kIntraPrediction, 0);
        Click(dlg, CH264DecDlg::kBlockDivision, 0, true);
        Click(dlg, CH264DecDlg::kMbBits, 0);
    }

    ostrel::test::DocHostWindow host_;
    TempDir dir_;
    ostrel::UserSettings saved_;
    CDibDoc* doc_ = nullptr;
};

}  // namespace

TEST_F(H264DecDialog, OpenerChecksTheStartOfTheFile) {
    const std::string stream = CodeSample(dir_, 2);
    {
        std::FILE* f = std::fopen(stream.c_str(), "rb");
        unsigned char head[4];
        ASSERT_EQ(std::fread(head, 1, 4, f), 4u);
        std::fclose(f);
        EXPECT_EQ(head[2], 0);
        EXPECT_EQ(head[3], 1);  // 00 00 00 01
    }
    MessageRecorder messages;
    CDib start;
    EXPECT_EQ(PrepareDibforH264File(&start, stream, {}), 1);
    EXPECT_EQ(start.GetWidth(), 176);
    EXPECT_EQ(start.GetHeight(), 144);
    EXPECT_TRUE(messages.Empty()) << messages.Last();

    ostrel::test::WriteBytes(dir_.File("three.264"), {0, 0, 1, 0x65, 0x88, 0x84});
    ostrel::test::WriteBytes(dir_.File("short.264"), {0, 0});
    EXPECT_EQ(PrepareDibforH264File(&start, dir_.File("three.264"), {}), -1);
    EXPECT_EQ(PrepareDibforH264File(&start, dir_.File("short.264"), {}), -1);
    EXPECT_EQ(PrepareDibforH264File(&start, dir_.File("gone.264"), {}), -1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Selected file is not an H.264 file",
                                                          "Selected file is not an H.264 file",
                                                          "Sorry, H.264 File not Found"}));
    if (geteuid() != 0) {  // root reads any file
        ::chmod(stream.c_str(), 0);
        messages.Clear();
        EXPECT_EQ(PrepareDibforH264File(&start, stream, {}), -1);
        EXPECT_EQ(messages.Last(), "Sorry, Access Denied to H.264 file");
        ::chmod(stream.c_str(), 0644);
    }
    // A decoder that cannot be found and is not chosen.
    ostrel::Settings().h264DecExePath = dir_.File("nothing");
    messages.Clear();
    EXPECT_EQ(PrepareDibforH264File(&start, stream, [](CodecFileKind, const std::string&) { return std::string(); }),
              -1);
    EXPECT_EQ(messages.Last(), "You must select a decoder for opening the stream.");
}

// A stream whose sequence header declares a picture above the limits (16000
// a side, 128 megapixels) is not opened: one message names the size, and no
// picture is made for it.
TEST_F(H264DecDialog, OpenerRefusesAPictureAboveTheLimits) {
    using namespace h264dectest;
    ostrel::test::WriteBytes(dir_.File("fake.264"), {0, 0, 0, 1, 0x67});
    ostrel::Settings().h264DecExePath = OSTREL_H264_FAKE_CHILD;
    for (auto [w, h] : {std::pair{16016, 32}, {12000, 12000}}) {
        FrameScript frame(32, 32, 2);
        frame.w = w, frame.h = h;  // the sequence header's size; the records stay small
        ostrel::test::WriteText(dir_.File("vast.cft"), "exit 0\n" + Stream({frame}));
        ostrel::Settings().h264DecCftPath = dir_.File("vast.cft");
        MessageRecorder messages;
        CDib start;
        EXPECT_EQ(PrepareDibforH264File(&start, dir_.File("fake.264"), {}), -1);
        ASSERT_EQ(messages.Count(), 1u) << messages.Last();
        const std::string size = std::to_string(w) + " x " + std::to_string(h);
        EXPECT_EQ(messages.Last().rfind("PrepareDibforH264File - The picture is " + size + " pixels", 0), 0u)
            << messages.Last();
        EXPECT_FALSE(start.IsValid());
    }
}

TEST_F(H264DecDialog, DecodesWithEveryViewInOrderAndSavesTheSequence) {
    const std::string stream = CodeSample(dir_, 4);
    ASSERT_TRUE(Open(stream));
    EXPECT_EQ(doc_->DocType(), 5);
    CH264DecDlg* dlg = Launch();
    ASSERT_TRUE(dlg);
    ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& r) {
        return r.kind == ostrel::ui::FileRequest::Save ? QString::fromStdString(dir_.File("Out(H264Decoded).yuv"))
                                                       : QString::fromStdString(ostrel::test::SourceDir() +
                                                                                "/data/samples/testsrc.yuv");
    });
    for (int t = 0; t < CH264DecDlg::kPageCount; ++t) dlg->Tabs().SetCurSel(t);
    dlg->IoPage()->OutButton()->click();
    dlg->IoPage()->RefButton()->click();
    ShowEveryView(dlg);
    dlg->ChoicePage(CH264DecDlg::kMbBits)->Overlays()->Button(1)->click();
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    const std::map<int, int> expected = {{kViewReference, 1}, {kViewStream, 2}, {kViewVectors, 3},
                                         {kViewDivision, 4},  {kViewBits, 5},   {kViewLegend, 6}};
    EXPECT_EQ(dlg->ViewMap(), expected);
    EXPECT_EQ(doc_->ExtraFramePicture(6)->GetHeight(), 26 + 36 + 26);
    EXPECT_EQ(doc_->ExtraFramePicture(4)->title, "Block Division ( testsrc #3(P) )");
    EXPECT_EQ(doc_->ExtraFramePicture(1)->title, "Reference Frame ( testsrc #3 )");
    const std::string report = dlg->Report().toStdString();
    EXPECT_EQ(report.rfind("H.264 Stream File : testsrc\r\nSize : 144x176\r\nSaving To : Out(H264Decoded).yuv", 0), 0u)
        << report;
    EXPECT_NE(report.find("Total Frames Number : 4"), std::string::npos);
    EXPECT_NE(report.find("Y-SNR"), std::string::npos);  // against the reference
    EXPECT_EQ(report.substr(report.size() - 22), "\r\n\r\nDecoder Finished !");
    EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 4);

    // The saved sequence keeps the chosen name's case, with its header.
    CYUVReader saved;
    EXPECT_EQ(saved.ReadYUVHeader(dir_.File("Out(H264Decoded).yuv")), 0);
    EXPECT_EQ(saved.frames, 4);
    EXPECT_EQ(saved.cols, 176);

    // Cancel takes the views with the dialog.
    dlg->reject();
    ostrel::test::Settle();
    EXPECT_EQ(doc_->ExtraFramePicture(1), nullptr);
}

TEST_F(H264DecDialog, A1080pDecodeWithEveryViewKeepsItsWindowsInTheFreeWorkspace) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
    using ostrel::test::Quote;
    using ostrel::test::RunCommand;
    // Two frames of ffmpeg's test pattern, and their decode as the reference.
    const std::string stream = dir_.File("hd.264"), reference = dir_.File("hd.yuv");
    auto made = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 2 "
                           "-threads 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264 " + Quote(stream));
    ASSERT_EQ(made.status, 0) << made.output;
    made = RunCommand("ffmpeg -nostdin -v error -y -threads 1 -i " + Quote(stream) +
                      " -map 0:v:0 -f rawvideo -pix_fmt yuv420p " + Quote(reference));
    ASSERT_EQ(made.status, 0) << made.output;
    ostrel::test::WriteText(dir_.File("hd.hdr"), ostrel::test::YuvHeaderText(1080, 1920, 1, 2, 2));

    ASSERT_TRUE(Open(stream));
    ASSERT_EQ(doc_->StartImage()->GetWidth(), 1920);
    QMdiArea& area = *host_.Area();
    const QRect free = FreeWorkspace(area);
    const auto inside = [&](const char* stage) {
        for (CDibFrame* f : doc_->Frames())
            EXPECT_TRUE(free.contains(f->geometry()))
                << stage << ": " << f->windowTitle().toStdString() << " at " << f->x() << "," << f->y() << " "
                << f->width() << "x" << f->height() << " passes the free workspace";
    };
    inside("opened");

    CH264DecDlg* dlg = Launch();
    ostrel::ui::SetFileHandlerForTesting(
        [&](const ostrel::ui::FileRequest&) { return QString::fromStdString(reference); });
    dlg->IoPage()->RefButton()->click();
    ShowEveryView(dlg);
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 2);
    const std::vector<CDibFrame*> frames = doc_->Frames();
    ASSERT_EQ(frames.size(), 7u) << "the start window, five views and the legend";
    inside("decoded");
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i]->isVisible());
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(frames[i]->geometry().intersects(frames[j]->geometry()))
                << frames[i]->windowTitle().toStdString() << " over " << frames[j]->windowTitle().toStdString();
    }
    EXPECT_LT(frames[1]->View()->DisplaySize().width(), 1920) << "the views are shown scaled";
    TileWindows(area);
    inside("tiled");
    CascadeWindows(area);
    inside("cascaded");
}

TEST_F(H264DecDialog, FrameQuestionsAndAReferenceOfAnotherSize) {
    const std::string stream = CodeSample(dir_, 3);
    ASSERT_TRUE(Open(stream));
    CH264DecDlg* dlg = Launch();
    Click(dlg, CH264DecDlg::kStep, 0);
    {
        MessageRecorder messages;
        messages.QueueAnswer(Answer::Cancel);
        dlg->ClickApply();
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"Decode frame 0 in bitstream\n(Cancel to continue automatically)"});
        EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 3);
    }
    {  // The next Apply asks again; No stops.
        MessageRecorder messages;
        messages.QueueAnswer(Answer::Yes);
        messages.QueueAnswer(Answer::No);
        dlg->ClickApply();
        EXPECT_EQ(messages.Count(), 2u);
        EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 2);
        EXPECT_TRUE(dlg->LastRun().figures.stoppedByUser);
    }
    {  // A key answered Yes goes on.
        Click(dlg, CH264DecDlg::kStep, 1);
        MessageRecorder messages;
        messages.QueueAnswer(Answer::Yes);
        ostrel::ui::InjectKeyPressForTesting();
        dlg->ClickApply();
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"H.264 Decoder interrupted by User\nContinue with rest of sequence?"});
        EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 3);
    }
    {  // A reference of another size is refused before anything runs.
        ostrel::test::WriteText(dir_.File("cif.yuv"), std::string(352 * 288 * 3 / 2, '\0'));
        ostrel::test::WriteText(dir_.File("cif.hdr"), "288\n352\n1\n2\n1\n");
        ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest&) {
            return QString::fromStdString(dir_.File("cif.yuv"));
        });
        dlg->IoPage()->RefButton()->click();
        MessageRecorder messages;
        dlg->ClickApply();
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{
                      "The reference sequence is 352x288, the stream 176x144: choose a reference of the stream's size."});
        EXPECT_TRUE(dlg->ViewMap().empty());
    }
}

TEST_F(H264DecDialog, ScriptedRecordsThatDoNotFitEndTheRun) {
    using namespace h264dectest;
    FrameScript one(32, 32, 2), two(32, 32, 0), three(32, 32, 0);
    one.Set("MBTYPE", {9, 9, 9, 9});
    two.Set("MBTYPE", {1, 1, 1, 1});
    two.Set("MV1X", two.Blocks(0, 4));
    two.Set("MV1Y", two.Blocks(0, 0));
    three.Set("MBTYPE", {1, 1, 1, 1});
    three.Set("B8PDIR", {0, 0, 0});
    ostrel::test::WriteText(dir_.File("script.cft"), "exit 0\n" + Stream({one, two}));
    ostrel::test::WriteText(dir_.File("short.cft"), "exit 0\n" + Stream({one, three}));
    ostrel::test::WriteBytes(dir_.File("fake.264"), {0, 0, 0, 1, 0x67});
    ostrel::Settings().h264DecExePath = OSTREL_H264_FAKE_CHILD;
    ostrel::Settings().h264DecCftPath = dir_.File("script.cft");
    ASSERT_TRUE(Open(dir_.File("fake.264")));
    EXPECT_EQ(doc_->StartImage()->GetWidth(), 32);
    CH264DecDlg* dlg = Launch();
    Click(dlg, CH264DecDlg::kMotionVectors, 0);
    MessageRecorder messages;
    dlg->ClickApply();
    std::string report = dlg->Report().toStdString();
    EXPECT_EQ(report.substr(report.size() - 27), "\r\n\r\nTwo MV in non B Frame\r\n");
    EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 1);

    ostrel::Settings().h264DecCftPath = dir_.File("short.cft");
    dlg->ClickApply();
    report = dlg->Report().toStdString();
    EXPECT_NE(report.find("\r\n\r\nBuffer size doesn't fit in B8PDIR: 3 elements, the picture needs 16\r\n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

// How a run ends when the saving, the reference or the decoder lets it down.
TEST_F(H264DecDialog, FailedSaveShortReferenceAndAStalledDecoder) {
    using namespace h264dectest;
    std::vector<FrameScript> frames(3, FrameScript(32, 32, 0));
    for (int k = 0; k < 3; ++k) frames[size_t(k)].header[0] = frames[size_t(k)].header[2] = k;
    ostrel::test::WriteText(dir_.File("three.cft"), "exit 0\n" + Stream(frames));
    ostrel::test::WriteText(dir_.File("stall.cft"), "hang\n" + Stream({frames[0]}));
    ostrel::test::WriteBytes(dir_.File("fake.264"), {0, 0, 0, 1, 0x67});
    ostrel::Settings().h264DecExePath = OSTREL_H264_FAKE_CHILD;
    {  // The opener gives a stalled decoder up when asked to.
        ostrel::Settings().h264DecCftPath = dir_.File("stall.cft");
        MessageRecorder messages;
        int asked = 0;
        CDib start;
        EXPECT_EQ(PrepareDibforH264File(&start, dir_.File("fake.264"), {}, [&] { return ++asked == 2; }), -1);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"\r\ndecoder says hello" +
                                                             std::string(kStoppedWhileWaiting)});
    }
    ostrel::Settings().h264DecCftPath = dir_.File("three.cft");
    ASSERT_TRUE(Open(dir_.File("fake.264")));
    CH264DecDlg* dlg = Launch();
    {  // A sequence that cannot be saved fails the run.
        ostrel::ui::SetFileHandlerForTesting(
            [&](const ostrel::ui::FileRequest&) { return QString::fromStdString(dir_.File("gone/out.yuv")); });
        dlg->IoPage()->OutButton()->click();
        MessageRecorder messages;
        dlg->ClickApply();
        EXPECT_EQ(messages.Count(), 1u) << messages.Last();
        const std::string report = dlg->Report().toStdString();
        EXPECT_FALSE(dlg->LastRun().Done());
        EXPECT_EQ(report.find("Decoder Finished !"), std::string::npos) << report;
        EXPECT_NE(report.find("\r\n\r\nThe decoded sequence could not be saved to " + dir_.File("gone/out.yuv") +
                              ".\r\n"),
                  std::string::npos)
            << report;
    }
    {  // A reference of one picture against three frames: one message, the run goes on.
        ostrel::test::WriteText(dir_.File("one.yuv"), std::string(32 * 32 * 3 / 2, '\x50'));
        ostrel::test::WriteText(dir_.File("one.hdr"), "32\n32\n1\n2\n1\n");
        ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& r) {
            return QString::fromStdString(r.kind == ostrel::ui::FileRequest::Save ? dir_.File("out.yuv")
                                                                                  : dir_.File("one.yuv"));
        });
        dlg->IoPage()->OutButton()->click();
        dlg->IoPage()->RefButton()->click();
        MessageRecorder messages;
        dlg->ClickApply();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"The reference sequence ends after 1 pictures: frame 1 "
                                                             "and the rest are decoded without a reference."});
        EXPECT_TRUE(dlg->LastRun().Done());
        EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 3);
        EXPECT_EQ(ostrel::test::ReadBytes(dir_.File("out.yuv")).size(), 3u * 32 * 32 * 3 / 2);
    }
    // The reference, or a name sharing its header, chosen as the output too:
    // refused before anything runs, the reference and its header kept.
    const std::vector<uint8_t> referenceHeader = ostrel::test::ReadBytes(dir_.File("one.hdr"));
    for (const char* output : {"one.yuv", "one.y"}) {
        SCOPED_TRACE(output);
        ostrel::ui::SetFileHandlerForTesting(
            [&](const ostrel::ui::FileRequest&) { return QString::fromStdString(dir_.File(output)); });
        dlg->IoPage()->OutButton()->click();
        MessageRecorder messages;
        dlg->ClickApply();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"The decoded sequence would replace its own input " +
                                                             dir_.File(output) +
                                                             ": choose another file to save it in."});
        EXPECT_FALSE(dlg->LastRun().Done());
        EXPECT_EQ(ostrel::test::ReadBytes(dir_.File("one.yuv")), std::vector<uint8_t>(32 * 32 * 3 / 2, 0x50));
        EXPECT_EQ(ostrel::test::ReadBytes(dir_.File("one.hdr")), referenceHeader);
    }
    {  // A decoder that stops writing without closing its output: a key ends the wait.
        ostrel::ui::SetFileHandlerForTesting(
            [&](const ostrel::ui::FileRequest&) { return QString::fromStdString(dir_.File("stalled.yuv")); });
        dlg->IoPage()->OutButton()->click();
        ostrel::Settings().h264DecCftPath = dir_.File("stall.cft");
        MessageRecorder messages;
        messages.QueueAnswer(Answer::No);
        ostrel::ui::InjectKeyPressForTesting();
        const auto t0 = std::chrono::steady_clock::now();
        dlg->ClickApply();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));  // not hung
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"H.264 Decoder interrupted by User\nContinue with rest of sequence?"});
        EXPECT_TRUE(dlg->LastRun().figures.stoppedByUser);
        const std::string report = dlg->Report().toStdString();
        const std::string end = std::string(kStoppedWhileWaiting) + "\r\n";
        EXPECT_EQ(report.substr(report.size() - end.size()), end) << report;
    }
}

// The ".264" opener and the decoder dialog on the offscreen platform: the
// real codec programs on a stream lencod84 codes from data/samples, and the
// scripted stand-in for what the real programs do not send.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <QCheckBox>
#include <QMdiArea>
#include <QPushButton>

#include "doc/DibDoc.h"
#include "doc/DibView.h"
#include "doc/DocumentType.h"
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
#include "platform/Paths.h"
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

// Supplied by the build: the folder that holds lencod84 and its template lencod84.cft. The fixture
// passes the same folder to SetProgramDirForTesting.
const std::string kProgramDir = OSTREL_H264_PROGRAM_DIR;

// Codes the first `frames` pictures of testsrc.yuv (176 x 144): an I and a
// P picture with the frames between them coded as B pictures.
std::string CodeSample(const TempDir& dir, int frames) {
    // The two pictures coded directly are frame 0 and the last one; the frames between are skipped
    // in the source and come back as B pictures. With frames = 4, framesToBeEncoded is 2 and
    // frameSkip and numberBFrames are both 2, so source frames 0 and 3 are coded first-hand and 1
    // and 2 lie between them: four pictures in all. With frames = 2 the skip is 0 and there are no
    // B pictures.
    H264EncoderParams p;
    p.inputFile = ostrel::test::SourceDir() + "/data/samples/testsrc.yuv";
    p.outputFile = dir.File("testsrc.264");
    p.sourceWidth = 176, p.sourceHeight = 144;
    // Both formulas hold for frames = 1 too: min gives 1 picture and max keeps the skip from going
    // below zero.
    p.framesToBeEncoded = std::min(frames, 2);
    p.frameSkip = p.numberBFrames = std::max(frames - 2, 0), p.intraPeriod = 0;
    CH264EncoderProcess enc((kProgramDir + "/lencod84").c_str(), (kProgramDir + "/lencod84.cft").c_str(), &p);
    while (enc.HasNextFrame()) enc.ReadNextFrame();
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and do not
    // compile in a function that returns a string. The exit is asked for only after the loop has
    // read the last frame.
    EXPECT_EQ(enc.ExitFailure(), "");
    return p.outputFile;
}

// Shared ground of the dialog tests: a host window, a temporary folder that doubles as the user
// directory, and at most one open document. Settings, the program folder, the first-frame opener
// and the file handler are process-wide, so SetUp puts test values there and TearDown must take
// each of them back, or the next test inherits them.
class H264DecDialog : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterH264DecModule();
        // Copied before the first change, since TearDown assigns the whole struct back.
        saved_ = ostrel::Settings();
        // Both decoder paths start empty. Tests that want the scripted child set h264DecExePath
        // and h264DecCftPath themselves after this point and before they open a stream.
        ostrel::Settings().h264DecExePath.clear();
        ostrel::Settings().h264DecCftPath.clear();
        ostrel::Settings().userDir = dir_.Path();
        SetProgramDirForTesting(kProgramDir);
        // Documents opened through Open get their start picture from this function. Its chooser
        // answers with an empty path, as a user who picks no program would, so a decoder that is
        // not found ends in a message and not in a file question nobody answers.
        SetH264FirstFrameOpener([](CDib* start, const std::string& path) {
            return PrepareDibforH264File(start, path, [](CodecFileKind, const std::string&) { return std::string(); });
        });
    }
    void TearDown() override {
        // The document goes first, while the settings and hooks it was opened with are still in
        // place; the host window outlives it as a member of the fixture.
        if (doc_) ostrel::test::CloseDocument(doc_);
        // Test bodies install handlers that capture their own locals by reference, so a handler
        // must not stay behind for the next test.
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        SetH264FirstFrameOpener(nullptr);
        SetProgramDirForTesting("");
        ostrel::Settings() = saved_;
    }
    // Opens a stream the way the application does and makes it the fixture's document. On failure
    // the new document is deleted, doc_ keeps its former value and null is returned. A second
    // successful Open overwrites doc_ without closing the earlier document, so a test that opens
    // twice has to close the first one itself.
    CDibDoc* Open(const std::string& path, OpenCommand command = OpenCommand::ByName) {
        auto* doc = new CDibDoc;
        if (!doc->OnOpenDocument(path, command)) {
            delete doc;
            return nullptr;
        }
        doc_ = doc;
        return doc;
    }
    // Needs a successful Open before it, as doc_ is used unchecked. If no dialog appears the
    // EXPECT records it and the result is null, which callers stop on with ASSERT_TRUE before they
    // touch the dialog.
    CH264DecDlg* Launch() {
        doc_->LaunchModule(ModuleSlot::H264Decoder);
        EXPECT_TRUE(doc_->ModuleDialog(ModuleSlot::H264Decoder));
        return static_cast<CH264DecDlg*>(doc_->ModuleDialog(ModuleSlot::H264Decoder));
    }
    // Presses the page's real buttons, so the dialog's own click handling runs. The check box is
    // clicked, not set: check = true switches it on only if it was off. Pages without a check box
    // are let through.
    static void Click(CH264DecDlg* dlg, CH264DecDlg::Page page, int choice, bool check = false) {
        CH264DecChoicePage* p = dlg->ChoicePage(page);
        p->Choices()->Button(choice)->click();
        if (check && p->CheckBox()) p->CheckBox()->click();
    }
    // Every view on: the stream, motion vectors and block division over the
    // picture, intra prediction, macroblock bits.
    static void ShowEveryView(CH264DecDlg* dlg) {
        // Meant to be called once on a fresh dialog: a second call would toggle the two check
        // boxes on the vector and division pages off again.
        Click(dlg, CH264DecDlg::kInputStream, 0);
        Click(dlg, CH264DecDlg::kMotionVectors, 0, true);
        Click(dlg, CH264DecDlg::kIntraPrediction, 0);
        Click(dlg, CH264DecDlg::kBlockDivision, 0, true);
        Click(dlg, CH264DecDlg::kMbBits, 0);
    }

    // Members are destroyed in reverse order and after TearDown, so the window and the folder are
    // both still there while the document is being closed.
    ostrel::test::DocHostWindow host_;
    TempDir dir_;
    ostrel::UserSettings saved_;
    // Null while nothing is open. A test that closes the document itself must set this back to
    // null, or TearDown closes it a second time.
    CDibDoc* doc_ = nullptr;
};

}  // namespace

TEST_F(H264DecDialog, OpenerChecksTheStartOfTheFile) {
    // Two frames are enough, because the opener wants only the first picture.
    const std::string stream = CodeSample(dir_, 2);
    {
        std::FILE* f = std::fopen(stream.c_str(), "rb");
        unsigned char head[4];
        // Fatal on a short read, since the checks below would otherwise look at bytes that were
        // never filled in.
        ASSERT_EQ(std::fread(head, 1, 4, f), 4u);
        std::fclose(f);
        EXPECT_EQ(head[2], 0);
        EXPECT_EQ(head[3], 1);  // 00 00 00 01
    }
    MessageRecorder messages;
    CDib start;
    // 1 stands for success and -1 for each refusal below. The empty chooser is enough here because
    // the decoder is found without asking.
    EXPECT_EQ(PrepareDibforH264File(&start, stream, {}), 1);
    EXPECT_EQ(start.GetWidth(), 176);
    EXPECT_EQ(start.GetHeight(), 144);
    EXPECT_TRUE(messages.Empty()) << messages.Last();

    // Three ways to fail: a start code of three bytes (00 00 01) where four are required, a file
    // of two bytes that is too short to hold one, and a name that does not exist. The first two
    // share a message; the missing file has its own.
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
        // Cleared so that the message read below can only come from this attempt. The mode is put
        // back to 0644 at the end of the block because the next check opens the same stream.
        messages.Clear();
        EXPECT_EQ(PrepareDibforH264File(&start, stream, {}), -1);
        EXPECT_EQ(messages.Last(), "Sorry, Access Denied to H.264 file");
        ::chmod(stream.c_str(), 0644);
    }
    // A decoder that cannot be found and is not chosen.
    ostrel::Settings().h264DecExePath = dir_.File("nothing");
    messages.Clear();
    // The start of the file is fine this time, so the opener gets as far as the decoder. The
    // configured path names nothing and the chooser returns an empty path, which counts as
    // declining.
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
    // Each size breaks one limit only. 16016 x 32 is too wide but has just 512,512 pixels; 12000 x
    // 12000 keeps both sides under 16000 but has 144,000,000 pixels.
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
        // rfind with position 0 matches at the start of the string only, so this is a test of the
        // prefix; the wording after the size is left open.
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
    // One handler serves both buttons: a Save request gets the output name and the other request
    // gets the sequence the stream was coded from, which makes the Y-SNR in the report possible.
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
    // Created after the dialog has been set up, so it answers for Apply alone.
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    // Each view maps to the number of its extra frame, and ExtraFramePicture below takes the same
    // numbers. The numbers run from 1 without gaps in this order. Intra prediction was switched on
    // as well but has no entry: it gets no window of its own.
    const std::map<int, int> expected = {{kViewReference, 1}, {kViewStream, 2}, {kViewVectors, 3},
                                         {kViewDivision, 4},  {kViewBits, 5},   {kViewLegend, 6}};
    EXPECT_EQ(dlg->ViewMap(), expected);
    EXPECT_EQ(doc_->ExtraFramePicture(6)->GetHeight(), 26 + 36 + 26);
    // After the run the windows show the last frame in display order, here number 3, the P
    // picture.
    EXPECT_EQ(doc_->ExtraFramePicture(4)->title, "Block Division ( testsrc #3(P) )");
    EXPECT_EQ(doc_->ExtraFramePicture(1)->title, "Reference Frame ( testsrc #3 )");
    const std::string report = dlg->Report().toStdString();
    // The report gives the height before the width, 144x176, while the dialog's messages put the
    // width first.
    EXPECT_EQ(report.rfind("H.264 Stream File : testsrc\r\nSize : 144x176\r\nSaving To : Out(H264Decoded).yuv", 0), 0u)
        << report;
    EXPECT_NE(report.find("Total Frames Number : 4"), std::string::npos);
    EXPECT_NE(report.find("Y-SNR"), std::string::npos);  // against the reference
    // The tail is 22 characters: four for the two line breaks and 18 for the text. Comparing the
    // tail shows that nothing follows it.
    EXPECT_EQ(report.substr(report.size() - 22), "\r\n\r\nDecoder Finished !");
    EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 4);

    // The saved sequence keeps the chosen name's case, with its header.
    CYUVReader saved;
    // The reader is given the name of the sequence and finds the header that belongs to it; 0
    // means it was read.
    EXPECT_EQ(saved.ReadYUVHeader(dir_.File("Out(H264Decoded).yuv")), 0);
    EXPECT_EQ(saved.frames, 4);
    EXPECT_EQ(saved.cols, 176);

    // Cancel takes the views with the dialog.
    dlg->reject();
    ostrel::test::Settle();
    EXPECT_EQ(doc_->ExtraFramePicture(1), nullptr);
}

// "Out YUV..." proposes the stream's own name, so the decodes of two streams
// do not default to one file.
TEST_F(H264DecDialog, OutYuvProposesTheStreamsNameForItsDecode) {
    const std::string stream = CodeSample(dir_, 2);
    // The same stream under a name with a space and a letter outside ASCII, to show that the
    // proposal keeps both as they are.
    std::filesystem::copy_file(stream, dir_.File("Caf\u00e9 clip.264"));
    for (const auto& [file, proposed] : {std::pair{"testsrc.264", "testsrc(H264Decoded).yuv"},
                                         {"Caf\u00e9 clip.264", "Caf\u00e9 clip(H264Decoded).yuv"}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(Open(dir_.File(file)));
        CH264DecDlg* dlg = Launch();
        ASSERT_TRUE(dlg);
        std::vector<ostrel::ui::FileRequest> asked;
        // The request is recorded and answered with an empty name, as a cancelled file dialog
        // would, so no output is chosen and nothing is written.
        ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& r) {
            asked.push_back(r);
            return QString();
        });
        dlg->IoPage()->OutButton()->click();
        // Fatal, because the checks below index the first request.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].fileName.toStdString(), proposed);
        EXPECT_EQ(asked[0].folder.toStdString(), dir_.Path());
        EXPECT_EQ(asked[0].kind, ostrel::ui::FileRequest::Save);
        // Closed here so that the next round can open its own document, and reset to null so that
        // TearDown does not close this one again.
        ostrel::test::CloseDocument(doc_);
        doc_ = nullptr;
    }
}

// A picture larger than its share of the workspace, followed through four stages: opened, decoded
// with every view, tiled and cascaded. At each stage every window has to lie wholly in the free
// workspace.
TEST_F(H264DecDialog, A1080pDecodeWithEveryViewKeepsItsWindowsInTheFreeWorkspace) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
    using ostrel::test::Quote;
    using ostrel::test::RunCommand;
    // Two frames of ffmpeg's test pattern, and their decode as the reference.
    const std::string stream = dir_.File("hd.264"), reference = dir_.File("hd.yuv");
    // The h264 output format writes the bare stream without a container, so the file begins with a
    // start code as the opener demands. With -nostdin ffmpeg leaves the test's own input alone.
    auto made = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 2 "
                           "-threads 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264 " + Quote(stream));
    ASSERT_EQ(made.status, 0) << made.output;
    made = ostrel::test::FfmpegDecodeTo420(stream, reference);
    ASSERT_EQ(made.status, 0) << made.output;
    // ffmpeg writes raw pictures without a header, so one is added under the matching name. Rows
    // come before columns, and the last value is the number of frames.
    ostrel::test::WriteText(dir_.File("hd.hdr"), ostrel::test::YuvHeaderText(1080, 1920, 1, 2, 2));

    ASSERT_TRUE(Open(stream));
    ASSERT_EQ(doc_->StartImage()->GetWidth(), 1920);
    QMdiArea& area = *host_.Area();
    // Measured once, before the dialog and the views exist, so that all later stages are held to
    // the same rectangle.
    const QRect free = FreeWorkspace(area);
    // Asks the document for its windows at each call, so it covers those that a later stage has
    // added. The whole geometry counts, including the title bar.
    const auto inside = [&](const char* stage) {
        for (CDibFrame* f : doc_->Frames())
            EXPECT_TRUE(free.contains(f->geometry()))
                << stage << ": " << f->windowTitle().toStdString() << " at " << f->x() << "," << f->y() << " "
                << f->width() << "x" << f->height() << " passes the free workspace";
    };
    inside("opened");

    CH264DecDlg* dlg = Launch();
    // Answers every request with the reference. Only the reference button is pressed, so this run
    // has no output file.
    ostrel::ui::SetFileHandlerForTesting(
        [&](const ostrel::ui::FileRequest&) { return QString::fromStdString(reference); });
    dlg->IoPage()->RefButton()->click();
    ShowEveryView(dlg);
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 2);
    const std::vector<CDibFrame*> frames = doc_->Frames();
    // One start window, five views and one legend make seven. Fatal, because a window is picked by
    // index further down.
    ASSERT_EQ(frames.size(), 7u) << "the start window, five views and the legend";
    inside("decoded");
    // With j below i each pair is compared once, 21 pairs for seven windows, and none may overlap.
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i]->isVisible());
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(frames[i]->geometry().intersects(frames[j]->geometry()))
                << frames[i]->windowTitle().toStdString() << " over " << frames[j]->windowTitle().toStdString();
    }
    // Windows that neither overlap nor leave the workspace cannot show 1920 columns at full size,
    // so the first view has to be scaled down.
    EXPECT_LT(frames[1]->View()->DisplaySize().width(), 1920) << "the views are shown scaled";
    // Only containment is checked from here on, since cascaded windows overlap by design.
    TileWindows(area);
    inside("tiled");
    CascadeWindows(area);
    inside("cascaded");
}

// Four runs of one dialog in a row, each with its own recorder, so it also shows that an answer
// given in one run does not carry over into the next.
TEST_F(H264DecDialog, FrameQuestionsAndAReferenceOfAnotherSize) {
    const std::string stream = CodeSample(dir_, 3);
    ASSERT_TRUE(Open(stream));
    CH264DecDlg* dlg = Launch();
    // Choice 0 on this page asks after each frame; choice 1, used further down, runs through
    // without those questions.
    Click(dlg, CH264DecDlg::kStep, 0);
    {
        MessageRecorder messages;
        // Cancel at frame 0 turns the questions off for the rest of this run: one message, yet all
        // three frames are decoded.
        messages.QueueAnswer(Answer::Cancel);
        dlg->ClickApply();
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"Decode frame 0 in bitstream\n(Cancel to continue automatically)"});
        EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 3);
    }
    {  // The next Apply asks again; No stops.
        MessageRecorder messages;
        // Yes after frame 0, No after frame 1. The question comes when its frame is already
        // decoded, so the refused frame still counts and the total is 2.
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
        // The key is put in before Apply and is found by the first poll of the run. It is used up
        // by that one question, so just one message appears for three frames.
        ostrel::ui::InjectKeyPressForTesting();
        dlg->ClickApply();
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"H.264 Decoder interrupted by User\nContinue with rest of sequence?"});
        EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 3);
    }
    {  // A reference of another size is refused before anything runs.
        // One 4:2:0 picture of 352 x 288 is 152,064 bytes. The header below agrees with it, rows
        // first, so the size is the only thing that does not suit the stream.
        ostrel::test::WriteText(dir_.File("cif.yuv"), std::string(352 * 288 * 3 / 2, '\0'));
        ostrel::test::WriteText(dir_.File("cif.hdr"), "288\n352\n1\n2\n1\n");
        ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest&) {
            return QString::fromStdString(dir_.File("cif.yuv"));
        });
        dlg->IoPage()->RefButton()->click();
        // Set up after the reference was chosen: the sizes are compared when Apply is pressed.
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
    // All three frames are 32 x 32. The first is sound and is used in both scripts, so each run
    // has one good frame before the bad one.
    FrameScript one(32, 32, 2), two(32, 32, 0), three(32, 32, 0);
    one.Set("MBTYPE", {9, 9, 9, 9});
    two.Set("MBTYPE", {1, 1, 1, 1});
    // Gives a frame that is not a B picture a second set of motion vectors, which the decoder side
    // refuses.
    two.Set("MV1X", two.Blocks(0, 4));
    two.Set("MV1Y", two.Blocks(0, 0));
    three.Set("MBTYPE", {1, 1, 1, 1});
    // A 32 x 32 picture has 4 x 4 blocks of 8 x 8 pixels, so this record needs 16 elements and
    // gets three.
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
    // 27 characters: two line breaks, 21 of text and the closing line break. The report ends
    // there, without the line that marks a finished run. Only the frame before the bad one is
    // counted.
    EXPECT_EQ(report.substr(report.size() - 27), "\r\n\r\nTwo MV in non B Frame\r\n");
    EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 1);

    // The template path is read again at each Apply, so the open dialog switches to the other
    // script without being opened anew.
    ostrel::Settings().h264DecCftPath = dir_.File("short.cft");
    dlg->ClickApply();
    report = dlg->Report().toStdString();
    EXPECT_NE(report.find("\r\n\r\nBuffer size doesn't fit in B8PDIR: 3 elements, the picture needs 16\r\n"),
              std::string::npos)
        << report;
    // Broken records are told in the report only; neither run raised a message.
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

// The dialog on the scripted decoder: frames of 32 x 32, and the output and
// reference chosen on the I/O page.
class H264DecScripted : public H264DecDialog {
protected:
    // A 4:2:0 picture: 1024 luma bytes and two chroma planes of 256 make 1536.
    static constexpr size_t kFrameBytes = 32 * 32 * 3 / 2;
    void SetUp() override {
        // The base goes first, because it clears the decoder paths that are set below.
        H264DecDialog::SetUp();
        ostrel::test::WriteBytes(dir_.File("fake.264"), {0, 0, 0, 1, 0x67});
        ostrel::Settings().h264DecExePath = OSTREL_H264_FAKE_CHILD;
    }
    // Frames 0 .. count - 1 of the scripted stream.
    static std::vector<h264dectest::FrameScript> Frames(int count) {
        std::vector<h264dectest::FrameScript> frames(size_t(count), h264dectest::FrameScript(32, 32, 0));
        // Without this every copy would carry the same number. Fields 0 and 2 of the frame header
        // are kept equal, as in the hand-made header record of the stopped-run test.
        for (int k = 0; k < count; ++k) frames[size_t(k)].header[0] = frames[size_t(k)].header[2] = k;
        return frames;
    }
    // A decoder template: the mode line ("exit 0", "hang") and the bytes.
    std::string Script(const std::string& name, const std::string& mode, const std::string& bytes) {
        // Writing to a name already in use replaces the script, and the next run of the same
        // dialog picks it up.
        ostrel::test::WriteText(dir_.File(name), mode + "\n" + bytes);
        return dir_.File(name);
    }
    CH264DecDlg* OpenWith(const std::string& cft) {
        // Set before Open, since opening already runs the decoder for the start picture. The
        // result is null if either the opening or the launch fails.
        ostrel::Settings().h264DecCftPath = cft;
        if (!Open(dir_.File("fake.264"))) return nullptr;
        return Launch();
    }
    void Choose(CH264DecDlg* dlg, const std::string& output, const std::string& reference = "") {
        // Captures by value: the handler stays installed after this function has returned and its
        // parameters are gone.
        ostrel::ui::SetFileHandlerForTesting([=](const ostrel::ui::FileRequest& r) {
            return QString::fromStdString(r.kind == ostrel::ui::FileRequest::Save ? output : reference);
        });
        dlg->IoPage()->OutButton()->click();
        // With an empty reference the button is left alone, and an earlier choice in the same
        // dialog stands.
        if (!reference.empty()) dlg->IoPage()->RefButton()->click();
    }
    // Names in the folder that are temporaries of a save.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> names;
        // Looks at the folder itself, not below it. Tests compare the result with an empty list to
        // show that a run cleaned up after itself, whether it failed or not.
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            if (e.path().filename().string().find(".saving-") != std::string::npos)
                names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(H264DecScripted, TheOpenerGivesAStalledDecoderUpWhenAsked) {
    ostrel::Settings().h264DecCftPath = Script("stall.cft", "hang", h264dectest::Stream(Frames(1)));
    MessageRecorder messages;
    int asked = 0;
    CDib start;
    // Counted once the decoder has written all it will (its start may take a while).
    const std::string written = dir_.File("written");
    // The child inherits the environment, so this has to be set before the opener starts it. It is
    // removed afterwards so that the children of later tests do not see it.
    setenv("H264_FAKE_CHILD_WRITTEN", written.c_str(), 1);
    // The left side is tested first, so polls before the file exists return false without
    // counting. The first counted poll lets the wait go on, the second ends it.
    const auto interrupt = [&] { return ostrel::platform::FileExists(written) && ++asked == 2; };
    EXPECT_EQ(PrepareDibforH264File(&start, dir_.File("fake.264"), {}, interrupt), -1);
    unsetenv("H264_FAKE_CHILD_WRITTEN");
    // Exactly two: once the callback has said yes it is not asked again.
    EXPECT_EQ(asked, 2);
    // What the child printed is put in front of the reason, in one message.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"\r\ndecoder says hello" + std::string(kStoppedWhileWaiting)});
}

// A save that cannot be made, its sequence (the folder missing) or its
// header (a folder holds the header's name), fails the run before the
// first frame, and what was there stays.
TEST_F(H264DecScripted, ASequenceThatCannotBeCreatedFailsTheRun) {
    CH264DecDlg* dlg = OpenWith(Script("three.cft", "exit 0", h264dectest::Stream(Frames(3))));
    ASSERT_TRUE(dlg);
    ostrel::test::WriteText(dir_.File("out.yuv"), "old sequence");
    // A folder under the header's name blocks the header while the sequence itself could be
    // written, so the second case shows that out.yuv is not touched until both can be made.
    std::filesystem::create_directory(dir_.File("out.hdr"));
    struct Case {
        std::string save, message;
    } cases[] = {
        {dir_.File("gone/out.yuv"), "(CYUVWriter) Cannot create sequence file " + dir_.File("gone/out.yuv")},
        {dir_.File("out.yuv"), "(CYUVWriter) Cannot create header file " + dir_.File("out.hdr")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        Choose(dlg, c.save);
        MessageRecorder messages;
        dlg->ClickApply();
        ASSERT_EQ(messages.Count(), 1u) << messages.Last();
        // The text must start with the writer's own message and a line break; what comes after it
        // is not compared.
        EXPECT_EQ(messages.Last().rfind(c.message + "\r\n", 0), 0u) << messages.Last();
        const std::string report = dlg->Report().toStdString();
        EXPECT_FALSE(dlg->LastRun().Done());
        // No frame was counted, so the failure came before decoding and not at the end of the run.
        EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 0);
        EXPECT_EQ(report.find("Decoder Finished !"), std::string::npos) << report;
        const std::string failure = "The decoded sequence could not be saved to " + c.save + ".";
        EXPECT_NE(report.find("\r\n\r\n" + failure + "\r\n"), std::string::npos) << report;
        // The missing folder is not created on the user's behalf.
        EXPECT_FALSE(std::filesystem::exists(dir_.File("gone")));
        EXPECT_EQ(ostrel::test::ReadText(dir_.File("out.yuv")), "old sequence");
        EXPECT_TRUE(std::filesystem::is_directory(dir_.File("out.hdr")));
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
}

// A run that fails after frames were saved (broken records, a decoder that
// ends badly) leaves the sequence and the header that were there.
TEST_F(H264DecScripted, AFailedRunLeavesTheOldSequenceAndHeader) {
    // Frames 0 and 1 are sound and frame 2 has a record of three elements where 16 are needed, so
    // two frames are shown before the run fails.
    std::vector<h264dectest::FrameScript> broken = Frames(3);
    broken[2].Set("MBTYPE", {1, 1, 1, 1});
    broken[2].Set("B8PDIR", {0, 0, 0});
    struct Case {
        const char* what;
        std::string mode, bytes, failure;
        // The number of frames counted before the failure. In the second case all three arrive and
        // the run still fails, because the exit status is known only afterwards.
        int framesShown;
    };
    const Case cases[] = {
        {"records that do not fit", "exit 0", h264dectest::Stream(broken),
         "Buffer size doesn't fit in B8PDIR: 3 elements, the picture needs 16", 2},
        {"a decoder that fails after its frames", "exit 3", h264dectest::Stream(Frames(3)),
         "The codec program failed: exit status 3.", 3},
    };
    // Opened with a sound script; the loop then rewrites run.cft under the same path, so the
    // setting stays as it is.
    CH264DecDlg* dlg = OpenWith(Script("run.cft", "exit 0", h264dectest::Stream(Frames(3))));
    ASSERT_TRUE(dlg);
    Choose(dlg, dir_.File("out.yuv"));
    // One frame of a value that is easy to recognise, with a header that fits it. Both are written
    // afresh for each case, so the second does not depend on what the first left.
    const std::vector<uint8_t> oldSequence(kFrameBytes, 0x33);
    const std::vector<uint8_t> oldHeader = {'3', '2', '\n', '3', '2', '\n', '1', '\n', '2', '\n', '1', '\n'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ostrel::test::WriteBytes(dir_.File("out.yuv"), oldSequence);
        ostrel::test::WriteBytes(dir_.File("out.hdr"), oldHeader);
        Script("run.cft", c.mode, c.bytes);
        MessageRecorder messages;
        dlg->ClickApply();
        EXPECT_FALSE(dlg->LastRun().Done());
        EXPECT_NE(dlg->LastRun().figures.failure.find(c.failure), std::string::npos) << dlg->LastRun().figures.failure;
        EXPECT_EQ(dlg->LastRun().figures.statistics.frames, c.framesShown);
        EXPECT_TRUE(ostrel::test::ReadBytes(dir_.File("out.yuv")) == oldSequence);
        EXPECT_TRUE(ostrel::test::ReadBytes(dir_.File("out.hdr")) == oldHeader);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
}

// The user's stop keeps the frames decoded so far, with a header that counts
// them, whenever it comes: No at the key question after frame 1, No at the
// frame-by-frame question, or No while the decoder keeps silent before
// frame 2: each ends with the same report.
TEST_F(H264DecScripted, AStoppedRunKeepsTheFramesSoFarWithAMatchingHeader) {
    // Frames 0 and 1 whole, then frame 2's header and silence.
    const std::string nextHeader = h264dectest::IntRecord("FRM_HDR", {2, 0, 2, 28, 5, 0, 0, 0});
    const std::string stall = h264dectest::Stream(Frames(2)) + nextHeader;
    CH264DecDlg* dlg = OpenWith(Script("stall.cft", "hang", stall));
    ASSERT_TRUE(dlg);
    Choose(dlg, dir_.File("out.yuv"));
    // From frame 1 on: the key poll after it, then the polls of the wait for
    // frame 2; or the frame-by-frame questions.
    struct Case {
        const char* what;
        bool frameByFrame;
        // How many key presses are delivered once a window's caption shows frame 1. One key is met
        // by the poll right after the frame. With two, the first is answered Yes there and the
        // second is met during the wait for frame 2, where No ends the run.
        int keys;
        std::vector<Answer> answers;
    };
    const Case cases[] = {
        {"the key question after frame 1", false, 1, {Answer::No}},
        {"the wait for frame 2", false, 2, {Answer::Yes, Answer::No}},
        {"the frame-by-frame question after frame 1", true, 0, {Answer::Yes, Answer::No}},
    };
    std::vector<std::string> reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Five old frames, 7680 bytes, are more than the 3072 the stopped run saves, so a file
        // that was overwritten in place and not replaced would show in its size.
        ostrel::test::WriteBytes(dir_.File("out.yuv"), std::vector<uint8_t>(5 * kFrameBytes, 0x33));
        Click(dlg, CH264DecDlg::kStep, c.frameByFrame ? 0 : 1);
        MessageRecorder messages;
        for (Answer a : c.answers) messages.QueueAnswer(a);
        // Has to exist before Apply, because the caption it watches for appears during the run.
        ostrel::test::KeysAtCaption keys(doc_, "Frame #1(", c.keys);
        dlg->ClickApply();
        // Each prepared answer was used and no further question was asked.
        EXPECT_EQ(messages.Count(), c.answers.size());
        // A stop by the user counts as a completed run, unlike the failures in the tests above,
        // and that is why its output is kept.
        EXPECT_TRUE(dlg->LastRun().Done()) << dlg->LastRun().figures.failure;
        EXPECT_TRUE(dlg->LastRun().figures.stoppedByUser);
        EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 2);
        const std::string report = dlg->Report().toStdString();
        EXPECT_EQ(report.substr(report.size() - 22), "\r\n\r\nDecoder Finished !") << report;
        reports.push_back(report);
        EXPECT_EQ(ostrel::test::ReadBytes(dir_.File("out.yuv")).size(), 2 * kFrameBytes);
        CYUVReader saved;
        ASSERT_EQ(saved.ReadYUVHeader(dir_.File("out.yuv")), 0);
        EXPECT_EQ(saved.frames, 2);
        EXPECT_EQ(std::pair(saved.cols, saved.rows), std::pair(32, 32));
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
    // The reports are compared with each other, so the way the run was stopped leaves no trace in
    // the text.
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(reports[2], reports[0]);
}

// A reference of one picture against three frames: one message, the run
// goes on and saves every frame.
TEST_F(H264DecScripted, AShortReferenceIsLeftAfterOneMessage) {
    CH264DecDlg* dlg = OpenWith(Script("three.cft", "exit 0", h264dectest::Stream(Frames(3))));
    ASSERT_TRUE(dlg);
    // One picture of 1536 equal bytes, and a header whose last value says there is one frame.
    ostrel::test::WriteText(dir_.File("one.yuv"), std::string(kFrameBytes, '\x50'));
    ostrel::test::WriteText(dir_.File("one.hdr"), "32\n32\n1\n2\n1\n");
    Choose(dlg, dir_.File("out.yuv"), dir_.File("one.yuv"));
    MessageRecorder messages;
    dlg->ClickApply();
    // The reference runs out at frame 1. Frame 2 finds none either but raises no second message.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"The reference sequence ends after 1 picture: frame 1 "
                                                         "and the rest are decoded without a reference."});
    EXPECT_TRUE(dlg->LastRun().Done());
    EXPECT_EQ(dlg->LastRun().figures.statistics.frames, 3);
    // The saved file has all three frames, 4608 bytes: losing the reference does not affect the
    // output.
    EXPECT_EQ(ostrel::test::ReadBytes(dir_.File("out.yuv")).size(), 3 * kFrameBytes);
}

// An output that lands on an input, however it is spelt: the reference, a
// name sharing the reference's header, or a name whose header would be the
// stream (opened as an H.264 stream under a header's name). Refused before
// anything runs; every input kept.
TEST_F(H264DecScripted, AnOutputThatNamesAnInputIsRefused) {
    const std::vector<uint8_t> stream = {0, 0, 0, 1, 0x67};
    ostrel::test::WriteBytes(dir_.File("clip.hdr"), stream);
    ostrel::Settings().h264DecCftPath = Script("three.cft", "exit 0", h264dectest::Stream(Frames(3)));
    // The command names the type outright, so the file is opened as a stream although its name is
    // that of a header.
    ASSERT_TRUE(Open(dir_.File("clip.hdr"), OpenCommand::H264Stream));
    CH264DecDlg* dlg = Launch();
    ASSERT_TRUE(dlg);
    ostrel::test::WriteText(dir_.File("one.yuv"), std::string(kFrameBytes, '\x50'));
    ostrel::test::WriteText(dir_.File("one.hdr"), "32\n32\n1\n2\n1\n");
    const std::vector<uint8_t> referenceHeader = ostrel::test::ReadBytes(dir_.File("one.hdr"));
    // Needed for "sub/../one.y" to resolve. The link below points back at the folder itself, so
    // "linked/one.yuv" is the reference by another route.
    std::filesystem::create_directory(dir_.File("sub"));
    std::filesystem::create_directory_symlink(dir_.Path(), dir_.File("linked"));
    // Names ending in .y share the header of the .yuv name: one.y would write one.hdr, which
    // belongs to the reference, and clip.yuv would write clip.hdr, which is the stream. "/one.y"
    // becomes a path with a double slash once the folder is put before it.
    for (const char* output : {"one.yuv", "one.y", "./one.yuv", "sub/../one.y", "linked/one.yuv", "/one.y",
                               "clip.yuv", "linked/clip.y"}) {
        SCOPED_TRACE(output);
        const std::string path = dir_.Path() + "/" + output;
        Choose(dlg, path, dir_.File("one.yuv"));
        MessageRecorder messages;
        dlg->ClickApply();
        // The message repeats the path as it was given, not in its resolved form.
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"The decoded sequence would replace its own input " +
                                                             path + ": choose another file to save it in."});
        EXPECT_FALSE(dlg->LastRun().Done());
        // Both files of the reference and the stream are compared byte for byte after each
        // attempt, so a partial write would show as well.
        EXPECT_EQ(ostrel::test::ReadBytes(dir_.File("one.yuv")), std::vector<uint8_t>(kFrameBytes, 0x50));
        EXPECT_EQ(ostrel::test::ReadBytes(dir_.File("one.hdr")), referenceHeader);
        EXPECT_EQ(ostrel::test::ReadBytes(dir_.File("clip.hdr")), stream);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
}

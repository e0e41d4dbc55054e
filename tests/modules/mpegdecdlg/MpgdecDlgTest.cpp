// CMpgdecDlg inside an MPEG document on the offscreen platform, on streams
// that ffmpeg writes at test time: the pages' texts, the stream report and
// type list, saving, the overlay, skipped B frames, the questions, a
// missing file, and the switch to a stream received over the simulated
// channel and back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "imaging/StreamOpeners.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "modules/video/mpegdec/dialog/MpegdecRegistration.h"
#include "modules/video/mpegdec/dialog/MpgdecDlg.h"
#include "modules/video/mpegdec/dialog/MpgdecPages.h"
#include "modules/video/wireless/dialog/WirelessChannelDlg.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "ui/ReportBox.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/ReportBoxProbe.h"
#include "tests/support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/KeyPoll.h"

using namespace ostrel::test;
using ostrel::platform::Answer;
using ostrel::platform::MessageRecorder;

namespace {

// An MPEG stream from ffmpeg's test pattern; `format` "mpeg" makes a
// system stream, else an elementary one.
std::string MakeStream(const TempDir& dir, const std::string& name, const std::string& size, int frames,
                       const std::string& options, const std::string& format = "mpeg1video") {
    // `options` and `format` come after the input, so ffmpeg applies them to the output. A failed
    // encode is recorded as a test failure, but the path is still returned and the test goes on to
    // its own checks.
    const std::string path = dir.File(name);
    const auto r = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                              std::to_string(frames) + " -threads 1 " + options + " -f " + format + " " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

// Splits at CR LF and keeps what follows the last one, so "a\r\nb\r\n" gives "a", "b" and "", and
// an empty text gives one empty line. Tests that index the result must allow for that last entry.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Counts the capitals I, P and B wherever they stand, so lower-case marks in the type list, as in
// " sgI", add nothing: that text counts 1. Prose with such a capital would be counted too, so
// callers pass the type list or the tail of the report that begins with it.
int Letters(const std::string& line) {
    return static_cast<int>(std::count_if(line.begin(), line.end(), [](char c) { return c == 'I' || c == 'P' || c == 'B'; }));
}

// Gives each test a host window, a temporary folder and one document with the decoder's dialog on
// it. A test writes a stream, calls Launch, works the pages, optionally names a save file with
// RequestSave, then runs the decoder with ClickApply and reads LastRun, the report box, the image
// or the files. The loader, module registration, handlers and clock are shared by the process, so
// SetUp installs what the tests need and TearDown takes it back.
class MpgdecDialog : public ::testing::Test {
protected:
    void SetUp() override {
        SetMpegFirstPictureLoader(ostrel::mpegdec::LoadMpegFirstPictureInto);
        RegisterMpegdecModule();
        ostrel::Settings().userDir = dir_.Path() + "/";
    }
    void TearDown() override {
        // The document goes first, while its module and the loader are still registered; the
        // resets after it keep a test's handlers and fixed clock from reaching the next test.
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::MpegDecoder, nullptr);
        SetMpegFirstPictureLoader(nullptr);
        ostrel::ui::SetModalHandlerForTesting(nullptr);
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        ostrel::crt::SetTimeForTesting(std::nullopt);
    }

    // Opens `path` in a new document and starts the decoder on it. The result is null when the
    // slot's dialog is not a CMpgdecDlg. doc_ holds one document, so a test that launches twice
    // has to close the first itself.
    CMpgdecDlg* Launch(const std::string& path) {
        doc_ = new CDibDoc;
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        doc_->LaunchModule(ModuleSlot::MpegDecoder);
        return qobject_cast<CMpgdecDlg*>(doc_->ModuleDialog(ModuleSlot::MpegDecoder));
    }

    // Chooses the save file through the Save... page.
    void RequestSave(CMpgdecDlg* dlg, const std::string& path) {
        // The handler outlives this call, staying set until the next RequestSave or TearDown, so
        // it holds its own copy of `path`.
        ostrel::ui::SetFileHandlerForTesting([path](const ostrel::ui::FileRequest& r) {
            EXPECT_EQ(r.title, "Save the Decoded MPEG Sequence as ...");
            EXPECT_EQ(r.filter, "Raw YUV Image Sequence (*.yuv)");
            return QString::fromStdString(path);
        });
        // The click just names the file; writing is left to the next ClickApply. Qt ignores
        // click() on a disabled button, so the button must be enabled here: otherwise the handler
        // would not run, yet the check below would still pass.
        dlg->SavePage()->SaveButton()->click();
        EXPECT_FALSE(dlg->SavePage()->SaveButton()->isEnabled());
    }

    // TearDown runs before these members are destroyed, so the document is closed while its window
    // and its folder still exist.
    DocHostWindow host_;
    TempDir dir_;
    CDibDoc* doc_ = nullptr;
};

// A run without a report gives an empty string, so a test fails on its comparison and not on an
// empty optional.
std::string ReportOf(const CMpgdecDlg* dlg) { return dlg->LastRun().report.value_or(""); }

}  // namespace

TEST_F(MpgdecDialog, OpensWithFivePagesAndTheirTexts) {
    // The file's stem, "pages", is what the window title below must end with.
    CMpgdecDlg* dlg = Launch(MakeStream(dir_, "pages.mpg", "176x144", 3, "-c:v mpeg1video"));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Mpeg 1/2 Decoder: pages");
    QTabBar* tabs = dlg->Tabs().TabBar();
    ASSERT_EQ(tabs->count(), 5);
    const char* captions[] = {"Operation", "Display", "Video", "Wireless Channel", "Save..."};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs->tabText(i), captions[i]);
    EXPECT_EQ(dlg->OperationPage()->Button(1)->text(), "  Frame prediction");
    EXPECT_EQ(dlg->OperationPage()->Button(2)->text(), " Coded differnce");
    EXPECT_TRUE(dlg->OperationPage()->Button(0)->isChecked());
    EXPECT_TRUE(dlg->DisplayPage()->ColourBox()->isChecked());
    EXPECT_EQ(dlg->DisplayPage()->OverlayBox()->text(), "Motion vector overlay");
    EXPECT_EQ(dlg->VideoPage()->Button(0)->text(), "Frame-by-Frame");
    EXPECT_TRUE(dlg->VideoPage()->Button(1)->isChecked());
    EXPECT_EQ(dlg->ChannelPage()->SimulateButton()->text(), "Simulate Wireless Channel");
    EXPECT_EQ(dlg->ChannelPage()->ReloadButton()->text(), "Reload Original");
    EXPECT_EQ(dlg->SavePage()->SaveButton()->text(), "Save decoded Mpeg as ...");
    // The list is compared in order: pages as their tabs stand, and within a page the group boxes
    // before the labels. Moving a text to another page, or adding a label, changes the expected
    // list.
    QStringList titles;
    for (QWidget* page : std::initializer_list<QWidget*>{dlg->OperationPage(), dlg->DisplayPage(), dlg->VideoPage(),
                                                        dlg->ChannelPage(), dlg->SavePage()}) {
        for (auto* box : page->findChildren<QGroupBox*>()) titles << box->title();
        for (auto* label : page->findChildren<QLabel*>()) titles << label->text();
    }
    EXPECT_EQ(titles, QStringList({"Set decoder output", "Display Options", "Select Video", "Loops",
                                   "Mpeg Over Error-Prone Channels ", "Click to select file name"}));

    dlg->OperationPage()->Button(2)->click();
    dlg->DisplayPage()->NoBBox()->click();
    // A button's position is not its loop count: Button(4) stands for 10 loops, as checked below.
    dlg->VideoPage()->Button(4)->click();
    EXPECT_EQ(dlg->Options().outputMode, 2);
    EXPECT_EQ(dlg->Options().noBFrames, 1);
    EXPECT_EQ(dlg->Options().colourDisplay, 1);
    EXPECT_EQ(dlg->Options().loops, 10);
    // Frame-by-frame shares the button group with the loop counts, so choosing it also takes loops
    // from 10 back to 1.
    dlg->VideoPage()->Button(0)->click();
    EXPECT_EQ(dlg->Options().frameByFrame, 1);
    EXPECT_EQ(dlg->Options().loops, 1);
}

TEST_F(MpgdecDialog, CifStreamReportAndTypeListInLinesOfTwentyFive) {
    // Minimum, maximum and target rate are equal, which makes the rate constant and lets the
    // report's 1.150 Mbit/sec be checked exactly. The GOP of 12 and the B frames put all three
    // letters into the type list.
    CMpgdecDlg* dlg = Launch(MakeStream(dir_, "cif.mpg", "352x288", 60,
                                        "-c:v mpeg1video -bf 2 -g 12 -b:v 1150k -minrate 1150k -maxrate 1150k "
                                        "-bufsize 327680"));
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    const std::string report = ReportOf(dlg);
    const auto lines = Lines(report);
    // Guards the indexing below, which goes up to lines[12].
    ASSERT_GE(lines.size(), 13u);
    // The report gives height before width: the 352x288 stream reads 288x352.
    EXPECT_EQ(report.rfind("Frame dimensions      :  288x352\r\n", 0), 0u);
    EXPECT_EQ(lines[1], "Bit rate                       :  1.150 Mbit/sec");
    EXPECT_EQ(lines[2], "Picture rate                :  25 frames/sec");
    EXPECT_EQ(lines[3].rfind("VBV buffer                 :  ", 0), 0u);
    // Six characters are the space and "kByte"; the number before them is left open.
    EXPECT_EQ(lines[3].substr(lines[3].size() - 6), " kByte");
    EXPECT_EQ(lines[4].rfind("Parameters                :  ", 0), 0u);
    EXPECT_EQ(lines[5], "Mpeg version             :  MPEG-1");
    EXPECT_EQ(lines[6], "Motion vectors           : Half pel");
    EXPECT_EQ(lines[7], "Stream type                : Video");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "Sequence of decoded frame types:");
    EXPECT_EQ(lines[10].rfind(" sgI", 0), 0u);
    // The first line of the list holds 24 types and the second 25. With 60 frames, 60 - 24 - 25 =
    // 11 are left for the third, which the sum below checks.
    EXPECT_EQ(Letters(lines[10]), 24);
    EXPECT_EQ(Letters(lines[11]), 25);
    EXPECT_EQ(Letters(lines[10]) + Letters(lines[11]) + Letters(lines[12]), 60);
    // The window's text stops after 48 entries.
    const std::string info = dlg->LastRun().figures.windowInfo;
    // The ending is 11 characters long. On a shorter text the subtraction would wrap and substr
    // would throw, failing the test.
    EXPECT_EQ(info.substr(info.size() - 11), " .... <etc>");
    // The frame's title carries the stream's stem and the number of the last frame shown, here 60.
    EXPECT_TRUE(doc_->StartFrame()->windowTitle().startsWith("cif_60_"));
    EXPECT_TRUE(doc_->StartFrame()->windowTitle().endsWith(" (last)"));
    EXPECT_EQ(dlg->ReportBoxText().left(16), "Frame dimensions");
    // The box shows the stream lines' colons in one column.
    const auto [left, right] = ColonColumn(dlg->ReportBox(), 0, 7);
    // The colons stand at different character positions in the text, so their alignment can be
    // checked only in pixels, as drawn; one pixel of spread is allowed.
    EXPECT_LE(right - left, 1) << "colons from x " << left << " to " << right;
}

// Runs several loops with a save request on a 4:2:0 and a 4:2:2 stream. Both must give one pass of
// 4:2:0 frames: neither the loop count nor the stream's chroma format may change the file's size.
TEST_F(MpgdecDialog, ThreeLoopsSaveOnePassAlsoFromA422Stream) {
    const struct {
        const char* name;
        const char* options;
        const char* format;
    } streams[] = {{"loops.mpg", "-c:v mpeg1video -bf 2", "mpeg1video"},
                   {"s422.mpg", "-c:v mpeg2video -pix_fmt yuv422p -bf 2", "mpeg2video"}};
    for (const auto& s : streams) {
        CMpgdecDlg* dlg = Launch(MakeStream(dir_, s.name, "176x144", 8, s.options, s.format));
        ASSERT_NE(dlg, nullptr);
        const std::string out = dir_.File(std::string(s.name) + "Saved.YUV");
        RequestSave(dlg, out);
        dlg->VideoPage()->Button(2)->click();
        MessageRecorder messages;
        dlg->ClickApply();
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        // A 176x144 frame in 4:2:0 takes 25344 * 3 / 2 = 38016 bytes, so 8 frames make 304128.
        // Chroma kept as 4:2:2 would give 405504, and three saved passes 912384.
        EXPECT_EQ(ReadBytes(out).size(), 8u * 176 * 144 * 3 / 2) << s.name;
        // The header takes the sequence's name with .hdr in place of the extension, also when that
        // is written in capitals.
        EXPECT_TRUE(std::filesystem::exists(dir_.File(std::string(s.name) + "Saved.hdr"))) << s.name;
        // A save request holds for one run: the next Apply would not write the file again.
        EXPECT_EQ(dlg->Options().saveRequest, 0);
        CloseDocument(doc_);
        // Cleared so that TearDown does not close the same document a second time.
        doc_ = nullptr;
    }
}

TEST_F(MpgdecDialog, OverlayOnAnIntraFrameIsOneRedPixelPerMacroblock) {
    // A GOP length of 1 makes both pictures intra, so no macroblock has a motion vector and the
    // overlay is reduced to its centre points.
    CMpgdecDlg* dlg = Launch(MakeStream(dir_, "intra.mpg", "176x144", 2, "-c:v mpeg1video -g 1"));
    dlg->DisplayPage()->ColourBox()->click();   // grey: no picture pixel is red
    dlg->DisplayPage()->OverlayBox()->click();
    dlg->ClickApply();
    const CDib& image = *doc_->StartImage();
    int red = 0, white = 0;
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int c = 0; c < image.GetWidth(); ++c) {
            const BgrPixel p = image.GetPixelColor(r, c);
            // Grey pixels have three equal components, so one that is 255, 0, 0 can come only from
            // the overlay.
            red += p.red == 255 && p.green == 0 && p.blue == 0;
            white += p.red == 255 && p.green == 255 && p.blue == 255;
        }
    // 176 / 16 = 11 macroblocks across and 144 / 16 = 9 down: 99 points.
    EXPECT_EQ(red, 11 * 9);
    // The first macroblock covers rows and columns 0 to 15, and its point lies at 8, 8.
    const BgrPixel centre = image.GetPixelColor(8, 8);
    EXPECT_EQ(centre.red, 255);
    EXPECT_EQ(centre.green, 0);
}

TEST_F(MpgdecDialog, OverlayCoversPicturesOfMoreThanSixteenHundredTwentyMacroblocks) {
    // 1280 x 720 has 3600 macroblocks: the vector tables follow the picture.
    CMpgdecDlg* dlg = Launch(MakeStream(dir_, "wide.mpg", "1280x720", 1, "-c:v mpeg2video -g 1", "mpeg2video"));
    // Grey display again, so that the count of red pixels below is the overlay's alone.
    dlg->DisplayPage()->ColourBox()->click();
    dlg->DisplayPage()->OverlayBox()->click();
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    const CDib& image = *doc_->StartImage();
    int red = 0;
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int c = 0; c < image.GetWidth(); ++c) {
            const BgrPixel p = image.GetPixelColor(r, c);
            red += p.red == 255 && p.green == 0 && p.blue == 0;
        }
    // 1280 / 16 = 80 by 720 / 16 = 45, one point for each of the 3600 macroblocks.
    EXPECT_EQ(red, 80 * 45);
}

TEST_F(MpgdecDialog, NoBFramesNeitherShowsNorSavesThem) {
    CMpgdecDlg* dlg = Launch(MakeStream(dir_, "nob.mpg", "176x144", 12, "-c:v mpeg1video -bf 2 -g 6"));
    const std::string out = dir_.File("nob.yuv");
    RequestSave(dlg, out);
    dlg->DisplayPage()->NoBBox()->click();
    dlg->VideoPage()->Button(0)->click();  // frame by frame: no question for B
    MessageRecorder messages;
    for (int i = 0; i < 4; ++i) messages.QueueAnswer(Answer::Yes);
    dlg->ClickApply();
    const std::string report = ReportOf(dlg);
    // Skips the 8 characters of "types:" and its line end, leaving the type list for counting.
    const std::string types = report.substr(report.find("types:\r\n") + 8);
    // Skipped B frames still appear in the type list, so the report itself tells how many frames
    // should have been shown and saved. The test need not know where ffmpeg placed its B frames.
    const int bFrames = static_cast<int>(std::count(types.begin(), types.end(), 'B'));
    const int others = Letters(types) - bFrames;
    EXPECT_GT(bFrames, 0);
    EXPECT_EQ(ReadBytes(out).size(), static_cast<size_t>(others) * 176 * 144 * 3 / 2);
    // One question for each frame that is not B: a B frame is passed over without asking.
    EXPECT_EQ(static_cast<int>(messages.Count()), others);
    for (const auto& text : messages.Texts()) EXPECT_EQ(text.find("Decode frame"), 0u);
}

TEST_F(MpgdecDialog, FrameQuestionsCancelGoesOnAutomaticallyNoEndsTheRun) {
    CMpgdecDlg* dlg = Launch(MakeStream(dir_, "ask.mpg", "176x144", 6, "-c:v mpeg1video -bf 0"));
    dlg->VideoPage()->Button(0)->click();
    {
        MessageRecorder messages;
        messages.QueueAnswer(Answer::Yes);
        // Cancel at the second question stops the asking and not the decoding: two questions, yet
        // all 6 frames are in the type list.
        messages.QueueAnswer(Answer::Cancel);
        dlg->ClickApply();
        ASSERT_EQ(messages.Count(), 2u);
        EXPECT_EQ(messages.Texts()[0], "Decode frame 1 in bitstream\n(Cancel to continue automatically)");
        EXPECT_EQ(messages.Texts()[1], "Decode frame 2 in bitstream\n(Cancel to continue automatically)");
        EXPECT_EQ(messages.Requests()[0].buttons, ostrel::platform::Buttons::YesNoCancel);
        EXPECT_EQ(Letters(ReportOf(dlg).substr(ReportOf(dlg).find("types:"))), 6);
    }
    // A new recorder starts its count at zero. The dialog still stands on frame-by-frame, and the
    // questions come back: Cancel held for the earlier run alone.
    MessageRecorder messages;
    messages.QueueAnswer(Answer::Yes);
    messages.QueueAnswer(Answer::No);
    dlg->ClickApply();
    EXPECT_EQ(messages.Count(), 2u);
    // The question comes before its frame is decoded, so No at frame 2 leaves just frame 1 in the
    // list.
    EXPECT_EQ(Letters(ReportOf(dlg).substr(ReportOf(dlg).find("types:"))), 1);
}

TEST_F(MpgdecDialog, InjectedKeyAnsweredNoEndsAfterTheQuestion) {
    CMpgdecDlg* dlg = Launch(MakeStream(dir_, "key.mpg", "176x144", 6, "-c:v mpeg1video -bf 0"));
    MessageRecorder messages;
    messages.QueueAnswer(Answer::No);
    // The key is waiting before the run starts, and the list below shows that it is noticed after
    // one frame. With No as the answer, the other 5 frames are not decoded.
    ostrel::ui::InjectKeyPressForTesting(1);
    dlg->ClickApply();
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last(), "Decoding interrupted by User\nContinue decoding this Mpeg stream?");
    EXPECT_EQ(messages.Requests()[0].buttons, ostrel::platform::Buttons::YesNo);
    EXPECT_EQ(Letters(ReportOf(dlg).substr(ReportOf(dlg).find("types:"))), 1);
}

// The run fails before its first frame: a sequence that was to be saved
// over an old one leaves the old one and its header as they were.
TEST_F(MpgdecDialog, MissingStreamFileIsReported) {
    const std::string path = MakeStream(dir_, "gone.mpg", "176x144", 2, "-c:v mpeg1video");
    CMpgdecDlg* dlg = Launch(path);
    const std::vector<uint8_t> oldSequence(100, 0x33);
    const std::vector<uint8_t> oldHeader = {'2', '\n', '2', '\n', '1', '\n', '2', '\n', '1', '\n'};
    WriteBytes(dir_.File("out.yuv"), oldSequence);
    WriteBytes(dir_.File("out.hdr"), oldHeader);
    RequestSave(dlg, dir_.File("out.yuv"));
    // Removed after Launch, because the document needs the file to open; the run is then the first
    // to miss it.
    std::filesystem::remove(path);
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"OnMpgdecApply: Mpeg file not found"});
    EXPECT_EQ(ReadBytes(dir_.File("out.yuv")), oldSequence);
    EXPECT_EQ(ReadBytes(dir_.File("out.hdr")), oldHeader);
    // Besides the unchanged contents, no temporary file of the abandoned save may stay in the
    // folder.
    EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"out.hdr", "out.yuv"}));
}

// The message after a refused save asks for another file: the Save page
// lets the user choose one, and the next Apply saves there.
TEST_F(MpgdecDialog, AfterARefusedSaveAnotherFileCanBeChosenAndTheNextApplySaves) {
    const std::string path = MakeStream(dir_, "clip.mpg", "176x144", 3, "-c:v mpeg1video -bf 0");
    const std::vector<uint8_t> stream = ReadBytes(path);
    CMpgdecDlg* dlg = Launch(path);
    ASSERT_NE(dlg, nullptr);
    // The file choice accepts the input's own path; the refusal comes at Apply, before the stream
    // is touched.
    RequestSave(dlg, path);
    {
        MessageRecorder messages;
        dlg->ClickApply();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"The decoded sequence would replace its own input " + path +
                                                             ": choose another file to save it in."});
    }
    EXPECT_EQ(ReadBytes(path), stream);
    EXPECT_TRUE(dlg->SavePage()->SaveButton()->isEnabled());
    const std::string out = dir_.File("clip.yuv");
    // Works only because the refusal enabled the button again: RequestSave clicks it.
    RequestSave(dlg, out);
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(ReadBytes(out).size(), 3u * 176 * 144 * 3 / 2);
    EXPECT_EQ(ReadBytes(path), stream);
    EXPECT_FALSE(dlg->SavePage()->SaveButton()->isEnabled()) << "a file chosen and saved stays chosen";
}

// A refused save replaces the report of the run before with the refusal.
TEST_F(MpgdecDialog, ARefusedSaveReplacesTheReportOfTheRunBefore) {
    const std::string path = MakeStream(dir_, "clip.mpg", "176x144", 2, "-c:v mpeg1video -bf 0");
    CMpgdecDlg* dlg = Launch(path);
    ASSERT_NE(dlg, nullptr);
    // A folder in the header's place makes the save fail although the sequence's own path is free.
    ASSERT_TRUE(std::filesystem::create_directory(dir_.File("out.hdr")));  // the header cannot be made
    const struct {
        std::string save, report;
    } cases[] = {
        {dir_.File("out.yuv"), "Nothing decoded: the decoded sequence could not be saved as " + dir_.File("out.yuv")},
        {path, "Nothing decoded: the decoded sequence would replace its own input " + path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        // Runs without a save request to put a normal report in the box. In the second round it
        // also shows that the refused request was dropped, since it would otherwise be refused
        // again.
        dlg->ClickApply();
        ASSERT_TRUE(dlg->LastRun().Done());
        ASSERT_TRUE(dlg->ReportBoxText().startsWith("Frame dimensions")) << dlg->ReportBoxText().toStdString();
        RequestSave(dlg, c.save);
        MessageRecorder messages;
        dlg->ClickApply();
        EXPECT_EQ(messages.Count(), 1u);
        EXPECT_EQ(dlg->ReportBoxText().toStdString(), c.report + "\n");
    }
}

// A run that saved nothing leaves the Save page's button usable (its
// folder missing: refused before any frame; its stream not read to its
// end: the frames shown so far stay, the report says why); once a run has
// saved, it stays disabled.
TEST_F(MpgdecDialog, AfterARunThatSavedNothingAnotherFileCanBeChosen) {
    const std::string path = MakeStream(dir_, "clip.mpg", "176x144", 3, "-c:v mpeg1video -bf 0");
    CMpgdecDlg* dlg = Launch(path);
    ASSERT_NE(dlg, nullptr);
    const std::string missing = dir_.File("no/such/clip.yuv"), out = dir_.File("clip.yuv");
    RequestSave(dlg, missing);
    // Kept to show later that the refused run put no frame in the window, since a shown frame
    // changes the title.
    const QString opened = doc_->StartFrame()->windowTitle();
    {
        MessageRecorder messages;
        dlg->ClickApply();
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().rfind("(CYUVWriter) Cannot create sequence file " + missing, 0), 0u);
    }
    EXPECT_FALSE(dlg->LastRun().Done()) << "refused before decoding";
    EXPECT_EQ(doc_->StartFrame()->windowTitle().toStdString(), opened.toStdString()) << "no frame was shown";
    EXPECT_TRUE(dlg->SavePage()->SaveButton()->isEnabled());

    // A run that shows its frames, then one whose reads fail.
    dlg->ClickApply();
    ASSERT_TRUE(dlg->LastRun().Done());
    RequestSave(dlg, out);
    const QString shownBefore = doc_->StartFrame()->windowTitle();
    {
        // Installed after Launch, so that opening the document and the run before it read the file
        // normally; from here reads fail with EIO.
        ostrel::mpegdec::SetStreamReadForTesting([](int, void*, size_t) -> ssize_t {
            errno = EIO;
            return -1;
        });
        MessageRecorder messages;
        dlg->ClickApply();
        // Reset before the assertions: a failing ASSERT leaves the test at once, and TearDown does
        // not restore this hook.
        ostrel::mpegdec::SetStreamReadForTesting(nullptr);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().rfind("OnMpgdecApply: Mpeg file " + path + " could not be read to its end\r\n"
                                        "Input/output error",
                                        0),
                  0u)
            << messages.Last();
    }
    EXPECT_FALSE(dlg->LastRun().Done());
    EXPECT_TRUE(dlg->ReportBoxText().contains(QString::fromStdString(
        "Read error               : the stream could not be read to its end; Input/output error\n"
        "No frame was decoded before it; the decoded sequence was not saved (" + out + " is left as it was).")))
        << dlg->ReportBoxText().toStdString();
    EXPECT_EQ(doc_->StartFrame()->windowTitle(), shownBefore) << "the frames shown stay";
    // The failed run must leave no partial sequence under the chosen name.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(dlg->SavePage()->SaveButton()->isEnabled());

    RequestSave(dlg, out);
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(ReadBytes(out).size(), 3u * 176 * 144 * 3 / 2);
    EXPECT_FALSE(dlg->SavePage()->SaveButton()->isEnabled()) << "a file chosen and saved stays chosen";
}

TEST_F(MpgdecDialog, SimulatedChannelSwitchesToTheReceivedStreamAndBack) {
    // A fixed clock keeps the run independent of the time of day; TearDown releases it.
    ostrel::crt::SetTimeForTesting(1700000000);
    const std::string path = MakeStream(dir_, "sys.mpg", "176x144", 10, "-c:v mpeg1video -bf 2", "mpeg");
    CMpgdecDlg* dlg = Launch(path);
    const QString caption = dlg->windowTitle();
    // Stands in for the user in the modal channel dialog: sets the options, applies them and
    // accepts. It stays installed, so the second simulation below goes through the same steps.
    ostrel::ui::SetModalHandlerForTesting([](QDialog& dialog) {
        auto* channel = qobject_cast<CWirelessChannelDlg*>(&dialog);
        EXPECT_NE(channel, nullptr);
        // Leaves before the null pointer is used. Both returns are converted to int so that the
        // lambda has one return type.
        if (!channel) return int(QDialog::Rejected);
        channel->AlignmentBox()->click();
        channel->ErrorEdit()->setText("0.001");
        channel->OnApply();
        EXPECT_TRUE(channel->DecodeButton()->isEnabled());
        return int(QDialog::Accepted);
    });
    dlg->ChannelPage()->SimulateButton()->click();
    // The reference is used through both simulations and the reload: the dialog changes the path
    // and name of this same image.
    CDib& image = *doc_->StartImage();
    EXPECT_EQ(image.path, dir_.Path() + "/sys_WRLS.mpg");
    EXPECT_EQ(image.name, "sys_WRLS");
    EXPECT_EQ(dlg->windowTitle(), caption + " (Corrupted)");
    MessageRecorder messages;  // damaged pictures may be reported; the run ends normally
    dlg->ClickApply();
    EXPECT_EQ(ReportOf(dlg).rfind("Frame dimensions      :  144x176\r\n", 0), 0u);
    EXPECT_NE(dlg->windowTitle().indexOf(" (Corrupted)"), -1);

    // The second pass starts from the received stream, so the file name gains another _WRLS, while
    // the caption keeps a single " (Corrupted)".
    dlg->ChannelPage()->SimulateButton()->click();
    EXPECT_EQ(image.path, dir_.Path() + "/sys_WRLS_WRLS.mpg");
    EXPECT_EQ(dlg->windowTitle(), caption + " (Corrupted)");
    // Reload goes back to the stream first opened, not one step to sys_WRLS.mpg.
    dlg->ChannelPage()->ReloadButton()->click();
    EXPECT_EQ(image.path, path);
    EXPECT_EQ(image.name, "sys");
    EXPECT_EQ(dlg->windowTitle(), caption);
}

TEST_F(MpgdecDialog, ReceivedStreamLargerThanTheOpenedOneIsShownWhole) {
    CMpgdecDlg* dlg = Launch(MakeStream(dir_, "small.mpg", "176x144", 2, "-c:v mpeg1video"));
    // Changes just the path, as a switch of streams would, while the image still has the size of
    // the small one. The run has to take the new size from the stream itself.
    doc_->StartImage()->path = MakeStream(dir_, "large.mpg", "352x288", 3, "-c:v mpeg1video");
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(doc_->StartImage()->GetWidth(), 352);
    EXPECT_EQ(doc_->StartImage()->GetHeight(), 288);
}

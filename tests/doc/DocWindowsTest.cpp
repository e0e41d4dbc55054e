// The document with real windows, on the offscreen platform: opening,
// module launchers, the result display, sequences, ExtraFrames, closing.
#include <gtest/gtest.h>

#include <algorithm>

#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
#include <QTest>
#include <set>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "doc/ImageInfoDlg.h"
#include "doc/WindowArrangement.h"
#include "imaging/Dib.h"
#include "platform/MessageRecorder.h"
#include "ui/Dialogs.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

namespace {
// A module dialog that records what the document does to it.
class ProbeDialog : public CModuleDialog {
public:
    // The counters are static, so they run on across dialogs and tests; a test that checks one
    // sets it to zero first.
    explicit ProbeDialog(QWidget* parent, const char* caption) : CModuleDialog(parent, caption) { ++created; }
    ~ProbeDialog() override { ++destroyed; }
    static inline int created = 0;
    static inline int destroyed = 0;
    // A copy of m_pDoc as it stood during OnInitDialog. Null here while m_pDoc is set later tells
    // a test that the document was stored after initialisation.
    CDibDoc* docAtInit = nullptr;
    std::vector<int> messages;

protected:
    void OnInitDialog() override { docAtInit = m_pDoc; }
    void OnAppMessage(int message) override { messages.push_back(message); }
};

// Each test gets its own host window with an MDI area, a scratch folder and four registered
// modules. Tests end by closing their documents and settling, so that windows whose deletion is
// deferred are gone before the host window is.
class DocWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Four slots get a factory and the rest stay empty, which lets a test see both an enabled
        // and a disabled module. A slot added here would change what IsModuleEnabled is expected
        // to say for it.
        for (ModuleSlot slot : {ModuleSlot::Pcm, ModuleSlot::Template, ModuleSlot::Ezw, ModuleSlot::Jpeg})
            ostrel::doc::RegisterModule(slot, [slot](QWidget* parent) {
                // The slot is captured by value because the factory is called long after this loop
                // has moved on, and each dialog needs the caption of its own slot.
                return new ProbeDialog(parent, Module(slot).caption);
            });
    }
    void TearDown() override {
        // The registrations live outside the fixture and would carry over into the next test, so
        // each slot is cleared, not just the four that SetUp filled.
        for (int i = 0; i < kModuleSlotCount; ++i) ostrel::doc::RegisterModule(static_cast<ModuleSlot>(i), nullptr);
    }

    // A grey-ramp BMP of the given size in the scratch folder.
    std::string Bmp(const std::string& name, int w, int h, int bits = 24) {
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        spec.bitCount = bits;
        // The ramp counts pixels and wraps at 256. With 24 bits the multiplication puts the same
        // value in all three colour bytes, so pixel 5 is 0x050505 and grey; with fewer bits the
        // plain value 5 is stored as a palette index.
        for (int i = 0; i < w * h; ++i) spec.pixels.push_back(bits == 24 ? (i % 256) * 0x010101u : i % 256);
        // The bytes are a bitmap whatever the extension says, which is how the tests make
        // walk.seq. A name with a folder in it, such as walk/walk2.bmp, needs that folder to exist
        // already.
        const std::string path = dir_.File(name);
        WriteBytes(path, MakeBmp(spec));
        return path;
    }
    // Opens a document the way a command would and returns null when that fails. The failed
    // document is deleted here; one that opened is ended by the caller through OnCloseDocument or
    // by closing its start window, not by delete.
    CDibDoc* Open(const std::string& path) {
        auto* doc = new CDibDoc;
        if (!doc->OnOpenDocument(path)) {
            delete doc;
            return nullptr;
        }
        return doc;
    }
    DocHostWindow host_;
    // Initialised from host_, so it has to stay declared after it: members are built in the order
    // of declaration.
    QMdiArea* area_ = host_.Area();
    TempDir dir_;
};
}  // namespace

TEST_F(DocWindows, OpeningAPictureMakesAGreyStartWindow) {
    // Eight bits are asked for so that the change to 24 bits, checked below, can be seen at all; a
    // 24-bit file would pass without any conversion.
    CDibDoc* doc = Open(Bmp("lena.bmp", 64, 32, 8));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->DocType(), kDocStill);
    EXPECT_EQ(doc->Title(), "lena");
    ASSERT_NE(doc->StartFrame(), nullptr);
    EXPECT_EQ(doc->StartFrame()->windowTitle(), "lena");
    EXPECT_EQ(doc->StartFrame()->View()->Picture(), doc->StartImage());
    // A palette picture is 24-bit grey once its window is shown.
    EXPECT_EQ(doc->StartImage()->GetBitCount(), 24);
    doc->OnCloseDocument();
    Settle();
}

TEST_F(DocWindows, FailedOpensLeaveNoDocument) {
    // Installed before the first open so that it catches the text of each failure. The list
    // compared below is in the order of the three opens.
    MessageRecorder recorder;
    EXPECT_EQ(Open(dir_.File("missing.bmp")), nullptr);
    WriteText(dir_.File("notes.txt"), "hello");
    EXPECT_EQ(Open(dir_.File("notes.txt")), nullptr);
    // The text starts with the BMP signature but is 19 bytes long, too short for the headers, so
    // this is a damaged bitmap and not an unknown file type.
    WriteText(dir_.File("broken.bmp"), "BM but nothing else");
    EXPECT_EQ(Open(dir_.File("broken.bmp")), nullptr);
    // A file type no command takes is the user's choice, not an internal error.
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"Failed to open document.",
                                                           "Sorry, notes.txt cannot be opened.\r\nThe file types "
                                                           "opened are .bmp, .tif, .tiff, .yuv, .y, .seq, .mpg, "
                                                           ".m1v, .m2v and .264.",
                                                           "Sorry, the bitmap file is damaged or incomplete."}));
    EXPECT_TRUE(area_->subWindowList().isEmpty());
}

TEST_F(DocWindows, LaunchersMakeOneDialogPerModuleAndDocument) {
    CDibDoc* doc = Open(Bmp("lena.bmp", 64, 64));
    // Dialogs made by earlier tests have raised the counter, so counting starts again here.
    ProbeDialog::created = 0;
    EXPECT_TRUE(doc->IsModuleEnabled(ModuleSlot::Pcm));
    EXPECT_FALSE(doc->IsModuleEnabled(ModuleSlot::Dpcm)) << "no module registered";
    doc->LaunchModule(ModuleSlot::Pcm);
    // The cast holds because SetUp registered a factory for this slot that makes a ProbeDialog.
    auto* pcm = static_cast<ProbeDialog*>(doc->ModuleDialog(ModuleSlot::Pcm));
    ASSERT_NE(pcm, nullptr);
    // A second launch has to find the dialog that is already there, so the counter stays at 1.
    doc->LaunchModule(ModuleSlot::Pcm);
    EXPECT_EQ(ProbeDialog::created, 1);
    EXPECT_EQ(pcm->windowTitle(), "PCM: lena");
    EXPECT_EQ(pcm->m_pDoc, doc);
    EXPECT_EQ(pcm->docAtInit, nullptr) << "the document is stored after the window is made";
    EXPECT_TRUE(pcm->messages.empty());
    EXPECT_TRUE(pcm->isVisible());

    doc->LaunchModule(ModuleSlot::Ezw);
    // This slot goes the other way round from Pcm: the document is set before the dialog is
    // initialised, and the dialog is then told once to adapt to the picture.
    auto* ezw = static_cast<ProbeDialog*>(doc->ModuleDialog(ModuleSlot::Ezw));
    EXPECT_EQ(ezw->docAtInit, doc) << "EZW gets its document first";
    EXPECT_EQ(ezw->messages, std::vector<int>{kMsgAdaptToPicture});
    EXPECT_EQ(ezw->windowTitle(), "EZW (DISABLED): lena");

    // Cancel frees the slot; the next command makes a new dialog.
    QPointer<ProbeDialog> first = pcm;
    // The slot has to be empty as soon as reject returns, or the next launch would find the old
    // dialog. The object itself may live on until Settle, which is why its end is checked through
    // a QPointer further down.
    pcm->reject();
    EXPECT_EQ(doc->ModuleDialog(ModuleSlot::Pcm), nullptr);
    doc->LaunchModule(ModuleSlot::Pcm);
    // Three in all: the first Pcm dialog, the Ezw dialog and the second Pcm dialog.
    EXPECT_EQ(ProbeDialog::created, 3);
    Settle();
    EXPECT_TRUE(first.isNull());
    doc->OnCloseDocument();
    Settle();
}

TEST_F(DocWindows, ClosingTheStartWindowClosesTheWholeDocument) {
    // A QPointer turns null when its object is destroyed, so the document and the dialog can still
    // be asked about after the close.
    QPointer<CDibDoc> doc = Open(Bmp("lena.bmp", 32, 32));
    doc->LaunchModule(ModuleSlot::Pcm);
    doc->LaunchModule(ModuleSlot::Template);
    QPointer<CModuleDialog> pcm = doc->ModuleDialog(ModuleSlot::Pcm);
    // The result pictures belong to the document and must hold pixels before DisplayResults puts
    // windows on them.
    for (int k = 1; k <= 3; ++k) ASSERT_TRUE(doc->ResultImage(k).Allocate24Bit(8, 8));
    doc->DisplayResults(true, true, true, "one", "two", "three");
    doc->DisplayResults(true, false, false, "one", "", "");
    CDib extra;
    extra.Allocate24Bit(4, 4);
    doc->CreateExtraFrame(1, &extra);
    // The start window, two result-1 windows (results 2 and 3 were closed
    // by the second display) and the ExtraFrame.
    EXPECT_EQ(area_->subWindowList().size(), 4);
    // The close goes to the window, as a user's click would, and not to OnCloseDocument. The
    // document, its module dialogs and its other windows have to follow from that alone.
    doc->StartFrame()->close();
    Settle();
    EXPECT_TRUE(doc.isNull());
    EXPECT_TRUE(pcm.isNull());
    EXPECT_TRUE(area_->subWindowList().isEmpty());
}

TEST_F(DocWindows, ResultDisplayCascadesReusesAndCloses) {
    CDibDoc* doc = Open(Bmp("lena.bmp", 40, 30));
    for (int k = 1; k <= 3; ++k) {
        doc->ResultImage(k).Allocate24Bit(40, 30);
        doc->ResultImage(k).title = "Result " + std::to_string(k);
    }
    // Each display with the first flag set adds another window for result 1, so three calls leave
    // a chain of three, linked through next with the oldest first.
    for (int i = 0; i < 3; ++i) doc->DisplayResults(true, false, false, QString("run %1").arg(i), "", "");
    // ResultFrame gives the head of the chain, here the window of run 0; the later ones are
    // reached through next.
    CDibFrame* first = doc->ResultFrame(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    ASSERT_NE(first->next->next, nullptr);
    EXPECT_EQ(first->next->next->next, nullptr);
    EXPECT_EQ(first->View()->infoText, "run 0");
    EXPECT_EQ(first->next->next->View()->infoText, "run 2");
    EXPECT_GT(first->next->geometry().left(), first->geometry().left());
    EXPECT_GT(first->next->geometry().top(), first->geometry().top());

    // Closing the middle window keeps the chain linked.
    QPointer<CDibFrame> last = first->next->next;
    // Closing the middle of three has to join its neighbours in both directions: next of the first
    // and previous of the last are both checked, since a walk from either end would otherwise
    // reach a destroyed window.
    first->next->close();
    Settle();
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(last->previous, first);

    doc->DisplayResults(false, true, true, "", "two", "three");
    QPointer<CDibFrame> two = doc->ResultFrame(2);
    ASSERT_NE(doc->ResultFrame(3), nullptr);
    EXPECT_EQ(two->windowTitle(), "Result 2");
    doc->DisplayResults(false, true, false, "", "two again", "");
    Settle();
    // Result 2 behaves differently from result 1: the same window is kept and given the new text.
    // Comparing the pointers shows that no second window took its place.
    EXPECT_EQ(doc->ResultFrame(2), two.data());
    EXPECT_EQ(two->View()->infoText, "two again");
    // The third flag was false in the last call, and that closes the window of result 3.
    EXPECT_EQ(doc->ResultFrame(3), nullptr);

    // The sequence twin keeps one result-1 window.
    doc->OnCloseDocument();
    Settle();
}

TEST_F(DocWindows, SequenceResultsReuseOneWindow) {
    CDibDoc* doc = Open(Bmp("walk.seq", 16, 16));
    ASSERT_NE(doc, nullptr);
    doc->ResultImage(1).Allocate24Bit(16, 16);
    // The same three calls that make a chain of windows with DisplayResults leave a single window
    // here, so playing a long sequence does not fill the workspace.
    for (int i = 0; i < 3; ++i) doc->DisplaySeqResults(true, false, false, "", "", "");
    ASSERT_NE(doc->ResultFrame(1), nullptr);
    EXPECT_EQ(doc->ResultFrame(1)->next, nullptr);
    doc->OnCloseDocument();
    Settle();
}

TEST_F(DocWindows, BmpSequencesStepThroughTheirFramesAndStartAgain) {
    // The .seq file is itself frame 1. The later frames are looked for in a folder with the same
    // stem beside it, as walk/walk2.bmp, walk/walk3.bmp and so on.
    const std::string seq = Bmp("walk.seq", 8, 8);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_.File("walk"))));
    Bmp("walk/walk2.bmp", 8, 8);
    Bmp("walk/walk3.bmp", 16, 12);  // a larger frame loads too
    CDibDoc* doc = Open(seq);
    EXPECT_EQ(doc->DocType(), kDocBmpSequence);
    // The counter and the name run one ahead of the picture: frame 1 is shown while both already
    // point to frame 2, the one the next step loads.
    EXPECT_EQ(doc->frameCounter, 2);
    EXPECT_EQ(doc->currentFrameName, "walk2");
    EXPECT_EQ(doc->stemPath, dir_.File("walk"));
    MessageRecorder recorder;
    EXPECT_EQ(doc->LoadNextSeqFrame(), 1);  // frame 2
    EXPECT_EQ(doc->LoadNextSeqFrame(), 1);  // frame 3
    EXPECT_EQ(doc->StartImage()->GetWidth(), 16);
    // A missing frame file ends the sequence. The step returns 0 and leaves the document ready to
    // begin again, so the call after it loads frame 1 and the counter is back at 2.
    EXPECT_EQ(doc->LoadNextSeqFrame(), 0);  // no frame 4
    EXPECT_EQ(doc->currentFrameName, "walk0");
    EXPECT_EQ(doc->LoadNextSeqFrame(), 1);  // frame 1 again
    EXPECT_EQ(doc->currentFrameName, "walk2");
    EXPECT_EQ(doc->frameCounter, 2);
    // Running off the end is the normal way for a sequence to finish, so no message may appear.
    EXPECT_TRUE(recorder.Empty());
    doc->OnCloseDocument();
    Settle();
}

// A frame file that is there but cannot be opened ends the stepping as a
// missing one does, but not in silence: its name and the system's reason
// are said (strace fails the opens of frame 3 in a run of this test).
TEST_F(DocWindows, ABmpSequenceFrameThatCannotBeOpenedIsSaid) {
    // This body runs in two processes. The parent gets null here and goes on to build the files
    // and start the runs; the traced child gets the scratch folder, does the opening and stepping,
    // and reports through its output.
    if (const char* folder = InTracedChild()) {
        CDibDoc* doc = Open(std::string(folder) + "/walk.seq");
        ASSERT_NE(doc, nullptr);
        MessageRecorder recorder;
        // The two initialisers run from left to right, so the first call loads frame 2 and the
        // second one tries frame 3.
        const int second = doc->LoadNextSeqFrame(), third = doc->LoadNextSeqFrame();
        // The parent searches for this exact line, followed directly by the message lines, so the
        // wording here and in the expectations below must change together.
        std::printf("steps: %d %d\n", second, third);
        PrintMessageLines(recorder.Texts());
        doc->OnCloseDocument();
        Settle();
        return;
    }
    OSTREL_NEEDS_TOOL(StraceWorks(), "strace (allowed to trace)");
    Bmp("walk.seq", 8, 8);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_.File("walk"))));
    Bmp("walk/walk2.bmp", 8, 8);
    const std::string third = Bmp("walk/walk3.bmp", 8, 8);
    // The first two errors strike each open of frame 3, so it cannot be loaded. With when=1 just
    // the first open is interrupted; a repeated attempt gets through, so that run expects frame 3
    // to load without a message.
    const struct {
        const char* inject;
        const char* reason;  // nullptr: frame 3 loads
    } cases[] = {{"error=EACCES", "Permission denied"}, {"error=EIO", "Input/output error"}, {"error=EINTR:when=1", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inject);
        const auto run = RunThisTestTraced(dir_.Path(), third, "openat", c.inject);
        // If the fault never struck, the child's output would say nothing about failed opens, so
        // the case stops here.
        ASSERT_TRUE(run.injected) << run.result.output;
        if (c.reason) {
            EXPECT_NE(run.result.output.find("steps: 1 0\nmessage: The file " + third + " could not be read: " +
                                             c.reason + "\n"),
                      std::string::npos)
                << run.result.output;
        } else {
            EXPECT_NE(run.result.output.find("steps: 1 1\n"), std::string::npos) << run.result.output;
            EXPECT_EQ(run.result.output.find("message: "), std::string::npos) << run.result.output;
        }
    }
}

TEST_F(DocWindows, ExtraFramesAndFrameCaptions) {
    CDibDoc* doc = Open(Bmp("clip.bmp", 16, 16));
    CDib picture;
    picture.Allocate24Bit(16, 16);
    picture.title = "Extra";
    // EXPECT_THROW checks the type alone. The inner handler compares the text and throws again, so
    // that the outer check still sees the std::string.
    EXPECT_THROW(
        {
            try {
                doc->CreateExtraFrame(0, &picture);
            } catch (const std::string& text) {
                EXPECT_EQ(text, "Bad ID for ExtraFrame. 0 reserved for start wnd.");
                throw;
            }
        },
        std::string);
    doc->CreateExtraFrame(3, &picture);
    try {
        doc->CreateExtraFrame(3, &picture);
        // Reached only if the second call with the same number did not throw.
        ADD_FAILURE() << "a second ExtraFrame 3";
    } catch (const std::string& text) {
        EXPECT_EQ(text, "ExtraFrame with this ID already exists.");
    }
    doc->CreateExtraFrame(8, &picture);
    doc->CreateExtraFrame(9, &picture);
    // The start window and the ExtraFrames 3, 8 and 9; the two refused calls must leave no window
    // behind. The list follows the order of creation, so index 1 is ExtraFrame 3 and indexes 2 and
    // 3 are 8 and 9.
    EXPECT_EQ(doc->Frames().size(), 4u);
    // Numbers from 8 on share one place; 3 sits beside and below the start window.
    const QRect start = doc->StartFrame()->geometry();
    EXPECT_EQ(doc->Frames()[2]->pos(), doc->Frames()[3]->pos());
    EXPECT_EQ(doc->Frames()[1]->pos(), QPoint(start.width(), start.height()));
    // Updating a number that has no window is harmless, unlike creating one twice: nothing is
    // thrown and no window appears.
    doc->UpdateExtraFrame(12, "nothing there");
    doc->UpdateExtraFrame(3, "info");
    EXPECT_EQ(doc->Frames()[1]->windowTitle(), "Extra");

    MessageRecorder recorder;
    // The document is a still picture, so both video display routines must refuse. They do it with
    // a message, not with an exception as CreateExtraFrame does.
    doc->DisplayH264Frame(5, 0, "P");
    EXPECT_EQ(recorder.Last(), "OnApplyH264Decoding - Wrong display routine for document type (internal error)");
    doc->DisplayDecodedFrame(0, "", "x");
    EXPECT_EQ(recorder.Last(), "OnApplyMpegDecoding - Wrong display routine for document type (internal error)");
    doc->OnCloseDocument();
    Settle();
}

TEST_F(DocWindows, StackDifferenceOpensAResultWindow) {
    CDibDoc* doc = Open(Bmp("lena.bmp", 16, 16));
    CDIbView* view = doc->StartFrame()->View();
    EXPECT_FALSE(view->CanSubtract());
    // Subtraction needs a picture on the stack, so it becomes possible only after this call.
    view->OnPutOnStack();
    EXPECT_TRUE(view->CanSubtract());
    EXPECT_FALSE(view->CanSetAsStartImage()) << "not in the start window";
    view->OnSubtractFromStack();
    CDibFrame* diff = doc->ResultFrame(1);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->windowTitle(), "Difference (lena)(lena)");
    // Differences are shown around mid grey so that negative ones stay visible. The picture was
    // subtracted from itself, so each difference is 0 and appears as 127, while the text below
    // gives the true mean of 0.00.
    EXPECT_EQ(diff->View()->Picture()->GetPixelColor(3, 3).red, 127);
    EXPECT_TRUE(diff->View()->infoText.contains("Mean value\t\t\t: 0.00"));
    EXPECT_TRUE(diff->View()->CanSetAsStartImage());
    doc->OnCloseDocument();
    Settle();
}

TEST_F(DocWindows, EverySampleOpensAsItsKindOfDocument) {
    struct Case { const char* file; int type; int width, height; };
    // Each row holds the file, the kind of document expected and the picture's width and height. A
    // new sample needs a row with its real size.
    const Case cases[] = {
        {"rose.bmp", kDocStill, 70, 46},          {"rose_grey.tif", kDocStill, 70, 46},
        {"wizard.bmp", kDocStill, 133, 161},      {"granite.bmp", kDocStill, 128, 128},
        {"logo.tif", kDocStill, 320, 240},        {"plasma256.bmp", kDocStill, 256, 256},
        {"radial512.tif", kDocStill, 512, 512},   {"checker255.bmp", kDocStill, 255, 255},
        {"testsrc.yuv", kDocYuv, 176, 144},       {"walk.seq", kDocBmpSequence, 96, 64},
    };
    MessageRecorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CDibDoc* doc = Open(SourceDir() + "/data/samples/" + c.file);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->DocType(), c.type);
        EXPECT_EQ(doc->StartImage()->GetWidth(), c.width);
        EXPECT_EQ(doc->StartImage()->GetHeight(), c.height);
        if (c.type == kDocBmpSequence) {
            // Opening has already loaded frame 1, so the count starts at 1. Five steps succeed and
            // the sixth returns 0 and ends the loop, which makes 6.
            int frames = 1;
            while (doc->LoadNextSeqFrame()) ++frames;
            EXPECT_EQ(frames, 6);
        }
        doc->OnCloseDocument();
        Settle();
    }
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
}

TEST_F(DocWindows, SavingAndPrintingAPicture) {
    CDibDoc* doc = Open(Bmp("lena.bmp", 48, 32));
    CDIbView* view = doc->StartFrame()->View();
    const std::string tif = dir_.File("saved.tif");
    // Takes the place of the file dialog: it checks the title and the suggested name, which has no
    // extension, and answers with the path to save to.
    ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& r) {
        EXPECT_EQ(r.title, "Save the Current Image As...");
        EXPECT_EQ(r.fileName, "lena");
        return QString::fromStdString(tif);
    });
    view->OnSaveImageAs();
    // The handler refers to locals of this test, so it must be removed before they go out of
    // scope.
    ostrel::ui::SetFileHandlerForTesting(nullptr);
    // A separate tool reads the file back, so a mistake shared by the program's own reader and
    // writer cannot hide.
    const CommandResult info = RunCommand("tiffinfo " + Quote(tif));
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Image Width: 48 Image Length: 32"), std::string::npos) << info.output;

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir_.File("print.pdf")));
    view->PrintTo(printer);
    const CommandResult pdf = RunCommand("pdfinfo " + Quote(dir_.File("print.pdf")));
    EXPECT_NE(pdf.output.find("Pages:           1\n"), std::string::npos) << pdf.output;
    // Drawing the page shows that the PDF can be rendered and not merely that it lists a page. The
    // low resolution keeps it quick, and the tool adds the page number to the name, giving
    // page-1.png.
    const CommandResult page = RunCommand("pdftoppm -r 20 -png " + Quote(dir_.File("print.pdf")) + " " +
                                          Quote(dir_.File("page")));
    EXPECT_EQ(page.status, 0) << page.output;
    EXPECT_FALSE(ReadBytes(dir_.File("page-1.png")).empty());
    doc->OnCloseDocument();
    Settle();
}

TEST_F(DocWindows, ImageInformationShowsThePictureAndItsText) {
    CDibDoc* doc = Open(Bmp("lena.bmp", 48, 32, 8));
    CDIbView* view = doc->StartFrame()->View();
    view->grab();  // drawn once: the display size is known
    view->OnDisplayImageInformation();
    // The command does not hand back its dialog, so it is looked for by type among the
    // application's top-level windows.
    auto dialogs = QApplication::topLevelWidgets();
    CImageInfoDlg* info = nullptr;
    for (QWidget* w : dialogs)
        if (auto* d = qobject_cast<CImageInfoDlg*>(w)) info = d;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FieldText("name"), "lena");
    EXPECT_EQ(info->FieldText("height"), "32");
    EXPECT_EQ(info->FieldText("width"), "48");
    EXPECT_EQ(info->FieldText("depth"), "24 bit )") << "a palette picture is 24-bit once shown";
    EXPECT_EQ(info->FieldText("dwidth"), QString::number(view->CachedWidth()));
    EXPECT_NE(view->CachedWidth(), 0);
    EXPECT_EQ(info->InfoText(), "No Information Available");
    info->close();
    doc->OnCloseDocument();
    Settle();
}

TEST_F(DocWindows, ATinyPictureGetsAWindowWideEnoughForItsCaptionAndStaysInTheCorner) {
    CDibDoc* doc = Open(Bmp("lena.bmp", 64, 64));
    CDib& codebook = doc->ResultImage(1);
    ASSERT_TRUE(codebook.Allocate24Bit(4, 4));
    // The buffer is stride times 4 rows long, padding included. Black is used because it stands
    // out from the window background that is checked beside it.
    std::fill_n(codebook.GetBits(), static_cast<size_t>(codebook.GetRowStride()) * 4, uint8_t{0});  // a black picture
    codebook.title = "CODEBOOK 2x2 (lena)";
    doc->DisplayResults(true, false, false, "", "", "");
    CDibFrame* frame = doc->ResultFrame(1);
    ASSERT_NE(frame, nullptr);
    QFont bold = frame->font();
    bold.setBold(true);
    // The window must have room for at least the first word of the caption in bold plus 16 pixels,
    // far more than the 4 pixels of the picture.
    EXPECT_GE(frame->width(), QFontMetrics(bold).horizontalAdvance("CODEBOOK") + 16) << "not a sliver";
    EXPECT_EQ(frame->width(), frame->CaptionMinimumWidth());
    // The picture keeps its size at the top left; the rest is background.
    CDIbView* view = frame->View();
    EXPECT_GT(view->width(), 4);
    EXPECT_EQ(view->RenderedImage().size(), QSize(4, 4));
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(0, 0, 0)) << "the picture's black";
    // Two pixels from the right edge is well past the 4-pixel picture, so the window colour must
    // show there; a stretched picture would make it black.
    EXPECT_EQ(shown.pixelColor(view->width() - 2, 1), view->palette().color(QPalette::Window));
    // A user cannot drag it narrower either.
    frame->resize(10, frame->height());
    EXPECT_EQ(frame->width(), frame->CaptionMinimumWidth());
    CloseDocument(doc);
}

TEST_F(DocWindows, TileAndCascadeKeepThePictureWindowsOutOfTheModuleColumn) {
    std::vector<CDibDoc*> docs;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) docs.push_back(Open(Bmp(name, 200, 150)));
    // The workspace less the column kept for module dialogs. Both arrangements below are measured
    // against this one rectangle.
    const QRect free = FreeWorkspace(*area_);
    EXPECT_EQ(free.width(), area_->viewport()->width() - kModuleColumnWidth);
    auto allInside = [&] {
        for (QMdiSubWindow* w : area_->subWindowList())
            if (!free.contains(w->geometry())) return false;
        return true;
    };
    TileWindows(*area_);
    EXPECT_TRUE(allInside());
    // Windows at the same place fall together in the set, so five entries mean five different
    // corners.
    std::set<std::pair<int, int>> corners;
    for (QMdiSubWindow* w : area_->subWindowList()) corners.insert({w->x(), w->y()});
    EXPECT_EQ(corners.size(), 5u) << "each window in a cell of its own";

    CascadeWindows(*area_);
    EXPECT_TRUE(allInside());
    // The cascade is checked from one window to the next, so the list has to be in the order in
    // which they were made.
    const QList<QMdiSubWindow*> windows = area_->subWindowList(QMdiArea::CreationOrder);
    EXPECT_EQ(windows.front()->pos(), free.topLeft());
    for (int i = 1; i < windows.size(); ++i) {
        EXPECT_GT(windows[i]->x(), windows[i - 1]->x());
        EXPECT_GT(windows[i]->y(), windows[i - 1]->y());
    }
    for (CDibDoc* doc : docs) CloseDocument(doc);
}

namespace {
// Writes a rectangle as position and size for failure messages, for example "0,300 450x300".
std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}
}  // namespace

TEST_F(DocWindows, LargeVideoWindowsAreScaledToFitTheFreeWorkspace) {
    // One 1920 x 1080 frame: a ramp in Y, red in V.
    constexpr int W = 1920, H = 1080;
    // The header shares the stem of the .yuv file and must be there before the document is opened,
    // since the raw file itself carries no size.
    WriteText(dir_.File("hd.hdr"), YuvHeaderText(H, W, 1, 2, 1));
    // The frame has a full Y plane of 2,073,600 bytes, then U and V at a quarter of that each,
    // 3,110,400 in all. Filling with 128 makes both colour planes neutral to begin with.
    std::vector<uint8_t> frame(W * H * 3 / 2, 128);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) frame[static_cast<size_t>(r) * W + c] = static_cast<uint8_t>(c * 255 / (W - 1));
    // V starts after Y and U, at 5/4 of the pixel count or byte 2,592,000. Raising it from 128 to
    // 200 pulls the whole picture towards red.
    std::fill(frame.begin() + W * H * 5 / 4, frame.end(), uint8_t{200});
    WriteBytes(dir_.File("hd.yuv"), frame);
    CDibDoc* doc = Open(dir_.File("hd.yuv"));
    ASSERT_NE(doc, nullptr);
    const QRect free = FreeWorkspace(*area_);
    // Every window inside the free workspace, the picture drawn at its
    // window's size with its ratio kept, and (placed by the document) no
    // two windows over each other.
    const auto check = [&](const char* stage, bool placed) {
        SCOPED_TRACE(stage);
        const std::vector<CDibFrame*> frames = doc->Frames();
        for (size_t i = 0; i < frames.size(); ++i) {
            CDibFrame* f = frames[i];
            EXPECT_TRUE(free.contains(f->geometry())) << Text(f->geometry()) << " outside " << Text(free);
            const CDib* picture = f->View()->Picture();
            const QSize shown = f->View()->DisplaySize();
            EXPECT_EQ(f->View()->size(), shown);
            EXPECT_EQ(f->View()->RenderedImage().size(), shown);
            // Pictures are scaled down but not up. The height may be off by one pixel because of
            // rounding: at a width of 960 it should be 540.
            EXPECT_LE(shown.width(), picture->GetWidth());
            EXPECT_NEAR(shown.height(), shown.width() * double(picture->GetHeight()) / picture->GetWidth(), 1.0);
            for (size_t j = 0; placed && j < i; ++j)
                EXPECT_FALSE(f->geometry().intersects(frames[j]->geometry()))
                    << Text(f->geometry()) << " over " << Text(frames[j]->geometry());
        }
    };
    CDibFrame* start = doc->StartFrame();
    check("opened", true);
    const QSize opened = start->size();
    // With the ratio kept, just one side may reach the edge of the workspace, so either is enough;
    // one pixel is allowed for rounding.
    EXPECT_TRUE(opened.width() >= free.width() - 1 || opened.height() >= free.height() - 1)
        << "alone it takes the workspace: " << Text(start->geometry());
    // Y is close to 0 at the left edge, so any red there comes from the V plane. A picture drawn
    // from Y alone would be almost black.
    const QColor left = start->View()->RenderedImage().pixelColor(2, 2);
    EXPECT_GT(left.red(), left.blue() + 50) << "drawn in colour";
    // Decoded frames are drawn into the start window, which must keep its size while it has the
    // workspace to itself.
    doc->DisplayDecodedFrame(0, "", "1_I");
    doc->DisplayH264Frame(1, 1, "I");
    check("showing decoded frames", true);
    EXPECT_EQ(start->size(), opened);
    // A user may make it smaller, the picture's ratio kept; a double click
    // gives it back the size it opened at.
    start->resize(opened / 2);
    check("made smaller", true);
    EXPECT_LT(start->View()->DisplaySize().width(), opened.width() / 2);
    // The double click is sent to the view inside the frame, where a user would make it.
    QTest::mouseDClick(start->View(), Qt::LeftButton);
    EXPECT_EQ(start->size(), opened);

    for (int k = 1; k <= 3; ++k) doc->ResultImage(k).Copy(*doc->StartImage());
    doc->DisplaySeqResults(true, true, true, "", "", "");
    check("with three results", true);
    EXPECT_EQ(doc->Frames().size(), 4u);
    // With all flags false the three result windows close. Settle lets them go before the
    // ExtraFrames are placed, so that they take no room.
    doc->DisplaySeqResults(false, false, false, "", "", "");
    Settle();

    CDib legend;
    ASSERT_TRUE(legend.Allocate24Bit(116, 88));
    // Five full-size pictures and the small legend join the start window, seven in all, so the big
    // ones have to shrink much further than before.
    for (int id = 1; id <= 5; ++id) doc->CreateExtraFrame(id, doc->StartImage());
    doc->CreateExtraFrame(6, &legend);
    check("with six ExtraFrames", true);
    EXPECT_EQ(doc->Frames().size(), 7u);
    EXPECT_EQ(doc->Frames().back()->View()->DisplaySize(), QSize(116, 88)) << "a small picture keeps its size";

    TileWindows(*area_);
    check("tiled", true);
    CascadeWindows(*area_);
    check("cascaded", false);
    // Without its ExtraFrames the next frame takes the workspace again.
    doc->DestroyAllExtraFrames();
    // Showing a frame makes the document place its windows again. With the ExtraFrames gone, the
    // start window must return to its first size even after tiling and cascading.
    doc->DisplayH264Frame(2, 2, "P");
    EXPECT_EQ(start->size(), opened);
    doc->OnCloseDocument();
    Settle();

    // A picture that fits its cell is shown pixel for pixel.
    CDibDoc* small = Open(SourceDir() + "/data/samples/testsrc.yuv");
    ASSERT_NE(small, nullptr);
    // Seven windows of 176 x 144 fit their cells, so none may be scaled, in contrast to the large
    // video above.
    for (int id = 1; id <= 6; ++id) small->CreateExtraFrame(id, small->StartImage());
    for (CDibFrame* f : small->Frames()) EXPECT_EQ(f->View()->DisplaySize(), QSize(176, 144));
    small->OnCloseDocument();
    Settle();
}

TEST(WindowArrangement, TileCellsFillTheFreePartRowByRow) {
    const QRect free(0, 0, 900, 600);
    // Five cells make three columns and two rows of 300 x 300. The last row has two windows left,
    // and each takes half of the 900 pixels.
    const std::vector<QRect> five = TileCells(5, free);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[0], QRect(0, 0, 300, 300));
    EXPECT_EQ(five[2], QRect(600, 0, 300, 300));
    EXPECT_EQ(five[3], QRect(0, 300, 450, 300)) << "the last row's two share its width";
    EXPECT_EQ(five[4], QRect(450, 300, 450, 300));
    EXPECT_EQ(TileCells(1, free), std::vector<QRect>{free});
    // No windows must give an empty list, with no division by a count of zero.
    EXPECT_TRUE(TileCells(0, free).empty());
}

// The watermarking workspace and the DCT and wavelet watermarking dialogs
// on the offscreen platform, inside a document: their texts, pages and
// flows, with the result windows they leave.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "modules/analysis/watermark/WatermarkImages.h"
#include "modules/analysis/watermark/WatermarkTexts.h"
#include "modules/analysis/watermark/dialog/DctWatermarkDlg.h"
#include "modules/analysis/watermark/dialog/DctWatermarkRegistration.h"
#include "modules/analysis/watermark/dialog/WatermarkDlg.h"
#include "modules/analysis/watermark/dialog/WatermarkPages.h"
#include "modules/analysis/watermark/dialog/WatermarkRegistration.h"
#include "modules/analysis/watermark/dialog/WatermarkSizeDlg.h"
#include "modules/analysis/watermark/dialog/WaveletWatermarkDlg.h"
#include "modules/analysis/watermark/dialog/WaveletWatermarkRegistration.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "platform/TextFormat.h"
#include "tests/modules/watermark/WatermarkTestPictures.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/Dialogs.h"

namespace {

using ostrel::platform::Icon;
using ostrel::platform::MessageRecorder;
using ostrel::test::TempDir;
using watermark_test::FromDib;
using watermark_test::RandomBytes;
using watermark_test::Textured;
using watermark_test::ToDib;

// Only the opening words of the note are kept here, because Shown matches it as a prefix and
// whatever follows them does not matter.
constexpr const char* kPaddedRowNote = "For this image is the actual elements per line";

// The messages shown, but the matrix layer's note on padded picture rows.
std::vector<std::string> Shown(const MessageRecorder& messages) {
    std::vector<std::string> shown;
    // rfind with position 0 can match only at the start of the text, so this is a starts-with
    // test. A message that merely quotes the note further on is still returned.
    for (const auto& request : messages.Requests())
        if (request.text.rfind(kPaddedRowNote, 0) != 0) shown.push_back(request.text);
    return shown;
}

// The sizes are compared first and the && chain stops on a mismatch, so std::equal reads b only
// when both matrices have the same shape. A 6 x 4 and a 4 x 6 picture differ even with equal
// bytes.
bool SamePixels(const ByteMatrix& a, const ByteMatrix& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && std::equal(a.Data(), a.Data() + a.Size(), b.Data());
}

// The texts come back in tab order, so a test compares names and order at once against one literal
// list.
QStringList TabTexts(CModuleDialog* dialog) {
    QStringList texts;
    for (int i = 0; i < dialog->Tabs().GetItemCount(); ++i) texts << dialog->Tabs().TabBar()->tabText(i);
    return texts;
}

// Entry i belongs to tab i, in the same order as TabTexts, so a literal list of flags can be read
// against the tab names.
std::vector<bool> TabsEnabled(CModuleDialog* dialog) {
    std::vector<bool> enabled;
    for (int i = 0; i < dialog->Tabs().GetItemCount(); ++i) enabled.push_back(dialog->Tabs().IsTabEnabled(i));
    return enabled;
}

// findChildren searches the whole widget tree below the parent, so widgets on pages that are not
// in front are found too. The caller names the widget type and passes the accessor, since group
// boxes have a title() where labels and buttons have a text().
template <class Widget, class Text>
QStringList TextsOf(QWidget* parent, Text text) {
    QStringList texts;
    for (const Widget* w : parent->findChildren<Widget*>()) texts << text(w);
    return texts;
}

// Reports are built with CRLF line ends while the report box hands its text back with plain
// newlines, so an expected report has to be converted before the two are compared.
QString BoxText(const std::string& report) { return QString::fromStdString(report).replace("\r\n", "\n"); }

// Fixture for one document with its dialogs and result windows. A test opens a picture, launches a
// module into its slot, drives the widgets, and then reads the pictures and windows back from the
// document rather than from the dialog.
class WatermarkDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // LaunchModule works by slot, so the three modules must be registered before a test
        // launches one. TearDown empties the same three slots again.
        RegisterWatermarkModule();
        RegisterDctWatermarkModule();
        RegisterWaveletWatermarkModule();
        // The user folder is a process-wide setting, so the old value is kept for TearDown. The
        // trailing slash belongs to the value: the signature test expects the file picker to be
        // given exactly this string as its folder.
        savedUserDir_ = ostrel::Settings().userDir;
        ostrel::Settings().userDir = files_.Path() + "/";
    }
    void TearDown() override {
        // The document goes first, while its modules are still registered and the user folder
        // still points into the temporary directory.
        ostrel::test::CloseDocument(doc_);
        for (ModuleSlot slot : {ModuleSlot::Watermark, ModuleSlot::DctWatermark, ModuleSlot::WaveletWatermark})
            ostrel::doc::RegisterModule(slot, nullptr);
        // The handler installed by Browse captures this fixture, so it must be gone before the
        // fixture is destroyed, or a later file request would call into a dead object.
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        ostrel::Settings().userDir = savedUserDir_;
    }

    // A document on a picture file named "pic".
    void OpenPicture(const ByteMatrix& pixels) {
        // The picture goes through a real file because the document is opened by path, as a user
        // would open it. A failing ASSERT here leaves only this helper; the calling test runs on.
        CDib picture;
        ToDib(pixels, &picture, "pic");
        ASSERT_TRUE(picture.SaveDibFile(files_.File("pic.bmp")));
        // doc_ is set before opening is tried, so TearDown still has the document to close when
        // OnOpenDocument fails.
        doc_ = new CDibDoc;
        ASSERT_TRUE(doc_->OnOpenDocument(files_.File("pic.bmp")));
    }
    template <class Dialog>
    Dialog* Launch(ModuleSlot slot) {
        // The result is null when the slot holds no dialog or one of another class, which is why
        // the tests check it with ASSERT_NE before touching any page.
        doc_->LaunchModule(slot);
        return qobject_cast<Dialog*>(doc_->ModuleDialog(slot));
    }
    // A signature file in the user folder, as the file picker returns it.
    std::string WriteSignature(const ByteMatrix& pixels, const std::string& name) {
        // This helper returns a value, and the ASSERT macros work only in void functions, so a
        // failed save is reported with EXPECT and the path is returned all the same.
        CDib picture;
        ToDib(pixels, &picture, "sig");
        EXPECT_TRUE(picture.SaveDibFile(files_.File(name)));
        return files_.File(name);
    }
    // Browse on a Signature page, the picker answering `path`.
    void Browse(CWatermarkSignatureDlg* page, const std::string& path) {
        // The handler records the request in lastRequest before answering, so a test can check
        // title, folder and filter after the click. It stays installed until another one replaces
        // it or TearDown removes it.
        ostrel::ui::SetFileHandlerForTesting([this, path](const ostrel::ui::FileRequest& request) {
            lastRequest = request;
            return QString::fromStdString(path);
        });
        page->browse->click();
    }
    // The matrix is a snapshot of the pixels. Tests take one before Embed, because the DCT and
    // wavelet dialogs write their mark into the start image.
    ByteMatrix Start() const { return FromDib(*doc_->StartImage()); }
    ByteMatrix Result(int k) const { return FromDib(doc_->ResultImage(k)); }
    // Settle runs first so that a window opened or closed by the last click has reached its final
    // state. A window that was never created counts as not showing.
    bool Showing(int k) const {
        ostrel::test::Settle();
        const CDibFrame* frame = doc_->ResultFrame(k);
        return frame && frame->isVisible();
    }
    // The caption of the newest result-1 window.
    QString NewestResultOneTitle() const {
        // The result-1 windows form a chain linked by next with the newest at the end, so the walk
        // stops at the last frame. Without any window the caption is empty.
        CDibFrame* frame = doc_->ResultFrame(1);
        while (frame && frame->next) frame = frame->next;
        return frame ? frame->windowTitle() : QString();
    }
    // With OSTREL_DIALOG_SHOTS naming a folder, the main window with the
    // docked dialog and its results goes there as <name>.png (a look by eye;
    // the menu-less dialogs cannot be reached by the screenshot tool).
    void Photograph(const char* name) {
        // With the variable unset the folder is empty and nothing is grabbed, so an ordinary run
        // neither writes a file nor depends on one.
        const QString folder = qEnvironmentVariable("OSTREL_DIALOG_SHOTS");
        if (folder.isEmpty()) return;
        ostrel::test::Settle();
        EXPECT_TRUE(host_.Main().grab().save(folder + "/" + name + ".png"));
    }
    // Counts the whole chain, hidden frames included. Zero therefore shows that a refused run did
    // not create a result-1 window at all, which is more than Showing(1) could tell.
    int ResultOneWindows() const {
        int n = 0;
        for (CDibFrame* frame = doc_->ResultFrame(1); frame; frame = frame->next) ++n;
        return n;
    }

    // Declared first and so destroyed last: the main window outlives the other members of the
    // fixture.
    ostrel::test::DocHostWindow host_;
    TempDir files_;
    std::string savedUserDir_;
    // A raw pointer that is ended through CloseDocument. A test that closes the document itself
    // must set this back to null, since TearDown closes whatever it finds here.
    CDibDoc* doc_ = nullptr;
    // The last file request made through Browse. A test that installs its own handler leaves the
    // older request standing here.
    ostrel::ui::FileRequest lastRequest;
};

// ---- the workspace

TEST_F(WatermarkDialogTest, WorkspaceOpensWithItsPagesTextsAndValues) {
    OpenPicture(Textured(64, 48));
    auto* dialog = Launch<CWatermarkDlg>(ModuleSlot::Watermark);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Watermarking pic");
    EXPECT_EQ(TabTexts(dialog), QStringList({"Type", "Key", "Signature", "Difference/Alpha", "Coefficients"}));
    // Group boxes, labels and buttons are checked with contains, so neither their order nor
    // further widgets in the dialog are pinned. Only the tab names are compared as a complete
    // list.
    const QStringList groups = TextsOf<QGroupBox>(dialog, [](const QGroupBox* b) { return b->title(); });
    for (const char* title : {"Set Watermark Parameters", "Select Watermark process", "Set Key", "Browse Signature"})
        EXPECT_TRUE(groups.contains(title)) << title;
    const QStringList labels = TextsOf<QLabel>(dialog, [](const QLabel* l) { return l->text(); });
    for (const char* label : {"k1:", "k2:", "  k3:", "u1", "v1", "u2", "v2", "Set Difference/Alpha"})
        EXPECT_TRUE(labels.contains(label)) << label;
    const QStringList buttons = TextsOf<QPushButton>(dialog, [](const QPushButton* b) { return b->text(); });
    for (const char* button : {"Embed", "Recover", "Cancel", "Magnify switch", "Browse"})
        EXPECT_TRUE(buttons.contains(button)) << button;
    QStringList techniques;
    for (int i = 0; i < dialog->typePage->list->count(); ++i) techniques << dialog->typePage->list->itemText(i);
    EXPECT_EQ(techniques, QStringList({"LSB Watermarking", "DCT Watermarking", "WAVELET Watermarking"}));
    EXPECT_EQ(dialog->typePage->list->currentIndex(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog->keyPage->edits[i]->text(), CWatermarkKeyDlg::kStartTexts[i]);
    EXPECT_EQ(dialog->alphaPage->edit->text(), "0.1");
    QStringList coefficients;
    for (QLineEdit* edit : dialog->coefficientsPage->edits) coefficients << edit->text();
    EXPECT_EQ(coefficients, QStringList({"2", "3", "3", "1"}));
    EXPECT_EQ(dialog->MultiplierBox()->text(), "Multiplier = 1");
    EXPECT_TRUE(dialog->MultiplierBox()->isReadOnly());
    EXPECT_EQ(dialog->ReportBoxText(), "LSB Watermarking ready:");

    // Nothing has been typed yet, so these checks prove that the pages hand their starting texts
    // to the workspace on opening and not only when a text is edited.
    const WatermarkWorkspace& w = dialog->workspace;
    EXPECT_EQ(std::vector<int>({w.k1, w.k2, w.k3}), std::vector<int>({1, 2, 3}));  // the Key page's texts
    EXPECT_EQ(std::vector<int>({w.row1, w.col1, w.row2, w.col2}), std::vector<int>({2, 3, 3, 1}));
    EXPECT_DOUBLE_EQ(w.difference, 0.1);
    EXPECT_EQ(w.multiplier, 1);
    EXPECT_EQ(w.signatureWidth, 4);
    EXPECT_FALSE(w.embedded);
    // The dialog is docked in a column of fixed width, so no page may force it wider than that.
    EXPECT_LE(dialog->width(), kModuleColumnWidth);
}

TEST_F(WatermarkDialogTest, TheTechniqueChoiceEnablesTabsAndSetsTheReport) {
    OpenPicture(Textured(64, 48));
    auto* dialog = Launch<CWatermarkDlg>(ModuleSlot::Watermark);
    ASSERT_NE(dialog, nullptr);
    // One technique by its index in the list, with the tab flags and the report expected once it
    // is chosen.
    struct Case {
        int index;
        std::vector<bool> enabled;
        QString report;
    };
    const QString table = BoxText(TechniqueReport(WatermarkTechniqueKind::Dct));
    // The order 1, 2, 0 matters: the list opens at 0, and a combo box signals only a real change
    // of index, so starting with 0 would test nothing. The flags follow the tab order: wavelet
    // switches off Signature and Coefficients, LSB switches off Difference/Alpha and Coefficients.
    for (const Case& c : {Case{1, {true, true, true, true, true}, table},
                          Case{2, {true, true, false, true, false}, "Wavelet Watermarking ready:"},
                          Case{0, {true, true, true, false, false}, "LSB Watermarking ready:"}}) {
        SCOPED_TRACE(c.index);
        dialog->typePage->list->setCurrentIndex(c.index);
        EXPECT_EQ(static_cast<int>(dialog->technique), c.index);
        EXPECT_EQ(TabsEnabled(dialog), c.enabled);
        EXPECT_EQ(dialog->ReportBoxText(), c.report);
    }
    EXPECT_TRUE(table.startsWith("JPEG quantization table:\n16 11 10 16 24 40 51 61\n"));
    EXPECT_TRUE(table.endsWith("\n72 92 95 98 112 100 103 99"));
}

TEST_F(WatermarkDialogTest, MagnifyCyclesTheMultiplierAndPagesReadTheirTexts) {
    OpenPicture(Textured(64, 48));
    auto* dialog = Launch<CWatermarkDlg>(ModuleSlot::Watermark);
    ASSERT_NE(dialog, nullptr);
    QStringList seen;
    // Eight presses go once round the cycle: 3, 7, 15, 31, 63, 127, 255 and back to 1. That puts
    // 255 at index 6 and the starting value at the end. The number is right-aligned after a press,
    // unlike the plain text the box opens with.
    for (int press = 0; press < 8; ++press) {
        dialog->MagnifyButton()->click();
        seen << dialog->MultiplierBox()->text();
    }
    EXPECT_EQ(seen.first(), "Multiplier =    3");
    EXPECT_EQ(seen.at(6), "Multiplier =  255");
    EXPECT_EQ(seen.last(), "Multiplier =    1");
    EXPECT_EQ(dialog->workspace.multiplier, 1);

    // A reference, not a copy, so each check below sees what the preceding setText has just
    // written into the workspace.
    const WatermarkWorkspace& w = dialog->workspace;
    dialog->coefficientsPage->edits[0]->setText("abc");  // not a number: the start value
    dialog->coefficientsPage->edits[1]->setText("-1");   // outside the block, taken as typed
    dialog->coefficientsPage->edits[3]->setText("7");
    EXPECT_EQ(std::vector<int>({w.row1, w.col1, w.row2, w.col2}), std::vector<int>({2, -1, 3, 7}));
    dialog->keyPage->edits[1]->setText("42");
    // An empty text counts as unreadable and gives the field's own start value, here 3, while the
    // 42 typed into the second field is kept.
    dialog->keyPage->edits[2]->setText("");
    EXPECT_EQ(std::vector<int>({w.k1, w.k2, w.k3}), std::vector<int>({1, 42, 3}));
    dialog->alphaPage->edit->setText("2.5");
    EXPECT_DOUBLE_EQ(w.difference, 2.5);
    // The workspace falls back to the start value 0.1 here. The DCT dialog turns an unreadable
    // difference into 0.0 instead, so the two pages' readers are not interchangeable.
    dialog->alphaPage->edit->setText("x");
    EXPECT_DOUBLE_EQ(w.difference, 0.1);
}

TEST_F(WatermarkDialogTest, WorkspaceSignatureLoading) {
    OpenPicture(Textured(64, 48));
    auto* dialog = Launch<CWatermarkDlg>(ModuleSlot::Watermark);
    ASSERT_NE(dialog, nullptr);
    // Width 6 differs from the workspace's starting width of 4, so the check on signatureWidth can
    // pass only if the loaded file set it. The capital extension of the file name is deliberate
    // too.
    const ByteMatrix bits = RandomBytes(6, 5, 1);
    const std::string good = WriteSignature(bits, "SIG.BMP");
    MessageRecorder messages;
    Browse(dialog->signaturePage, good);
    EXPECT_EQ(lastRequest.kind, ostrel::ui::FileRequest::Open);
    EXPECT_EQ(lastRequest.title, "Select an Image");
    EXPECT_EQ(lastRequest.folder.toStdString(), files_.Path() + "/");
    EXPECT_EQ(lastRequest.filter, "Bitmap Image (8 or 24 bit) (*.bmp);;Tiff Image (*.tif)");
    EXPECT_TRUE(Shown(messages).empty());
    ASSERT_NE(dialog->workspace.signature, nullptr);
    EXPECT_EQ(dialog->workspace.signatureWidth, 6);
    EXPECT_EQ(dialog->workspace.signatureHeight, 5);
    EXPECT_TRUE(SamePixels(Result(2), bits));
    EXPECT_TRUE(Showing(2));
    EXPECT_FALSE(Showing(3));
    EXPECT_EQ(ResultOneWindows(), 0);

    // This file is never written and its extension is not one the picker offers. The earlier
    // signature must be dropped as well, so that a later Embed cannot run on the old one.
    Browse(dialog->signaturePage, files_.File("sig.png"));
    EXPECT_EQ(Shown(messages), std::vector<std::string>({"Error loading file !"}));
    EXPECT_EQ(dialog->workspace.signature, nullptr);  // a failed load leaves none
    messages.Clear();
    // An empty path is how the picker reports Cancel. The check uses the unfiltered recorder, so
    // not even the padded-row note may appear.
    ostrel::ui::SetFileHandlerForTesting([](const ostrel::ui::FileRequest&) { return QString(); });
    dialog->signaturePage->browse->click();  // cancelled: nothing happens
    EXPECT_TRUE(messages.Empty());
}

// Embed then Recover for the LSB and the DCT technique, with the messages
// of Recover before a signature is there.
TEST_F(WatermarkDialogTest, WorkspaceEmbedsAndRecoversLsbAndDct) {
    // One technique with the window captions expected after embedding and after recovering.
    struct Case {
        int technique;
        const char *marked, *recovered, *recoveryDifference;
    };
    for (const Case& c : {Case{0, "LSB Watermarked image", "LSB Recovered image", "Difference for LSB recovering"},
                          Case{1, "DCT Watermarked image. Difference = 0.100", "DCT Recovered image",
                               "Difference for DCT recovering"}}) {
        SCOPED_TRACE(c.technique);
        // Each case opens a document of its own, so the second one starts without any result
        // windows or kept image from the first.
        OpenPicture(Textured(64, 48));
        auto* dialog = Launch<CWatermarkDlg>(ModuleSlot::Watermark);
        ASSERT_NE(dialog, nullptr);
        dialog->typePage->list->setCurrentIndex(c.technique);
        MessageRecorder messages;
        dialog->RecoverButton()->click();
        EXPECT_EQ(Shown(messages), std::vector<std::string>({"Load signature file first !"}));
        EXPECT_EQ(messages.Requests().back().caption, "Error");
        EXPECT_TRUE(SamePixels(Result(1), Start()));  // before any embedding Recover reads the start image
        EXPECT_EQ(ResultOneWindows(), 0);

        // All 12 bits are expected back exactly further down, so the DCT case embeds with a
        // difference of 30 and not with the 0.1 the page starts with. The caption then shows it
        // with three decimals.
        if (c.technique == 1) dialog->alphaPage->edit->setText("30");
        const ByteMatrix bits = RandomBytes(4, 3, 8);
        Browse(dialog->signaturePage, WriteSignature(bits, "sig.bmp"));
        messages.Clear();
        const ByteMatrix start = Start();
        dialog->ApplyButton()->click();
        EXPECT_TRUE(Shown(messages).empty()) << messages.Last();
        EXPECT_TRUE(SamePixels(Start(), start));  // the workspace leaves the start image
        EXPECT_FALSE(SamePixels(Result(1), start));
        EXPECT_TRUE(Showing(2) && Showing(3));
        EXPECT_EQ(ResultOneWindows(), 1);
        if (c.technique == 1) EXPECT_EQ(NewestResultOneTitle(), "DCT Watermarked image. Difference = 30.000");
        else EXPECT_EQ(NewestResultOneTitle(), c.marked);
        EXPECT_TRUE(dialog->ReportBoxText().startsWith("PSNR="));
        EXPECT_TRUE(dialog->ReportBoxText().endsWith("Watermark size:\n  Wx: 4\n  Wy: 3"));
        // Recover writes its reading into result 1, so the marked picture is copied first. The
        // last check of the case needs it to show that recovering left the kept image alone.
        const ByteMatrix marked = Result(1);

        dialog->RecoverButton()->click();  // reads the kept image
        EXPECT_TRUE(Shown(messages).empty()) << messages.Last();
        EXPECT_EQ(NewestResultOneTitle(), c.recovered);
        EXPECT_EQ(doc_->ResultImage(3).title, c.recoveryDifference);
        const ByteMatrix recovered = Result(1);
        ASSERT_EQ(recovered.Width(), 4);
        // The techniques read a signature pixel differently. LSB carries its lowest bit, so 200
        // comes back as 0 and 7 as 255; DCT carries whether the pixel is non-zero, so both come
        // back as 255.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(recovered.GetAt(i), c.technique == 0 ? ((bits.GetAt(i) & 1) ? 255 : 0)
                                                           : (bits.GetAt(i) ? 255 : 0));
        EXPECT_TRUE(SamePixels(FromDib(dialog->workspace.keptImage), marked));
        ostrel::test::CloseDocument(doc_);
        // The document is already closed, so the pointer is cleared to keep TearDown from closing
        // it a second time.
        doc_ = nullptr;
    }
}

TEST_F(WatermarkDialogTest, WorkspaceWaveletNeedsNoSignature) {
    OpenPicture(Textured(128, 96));
    auto* dialog = Launch<CWatermarkDlg>(ModuleSlot::Watermark);
    ASSERT_NE(dialog, nullptr);
    dialog->typePage->list->setCurrentIndex(2);
    MessageRecorder messages;
    // Nothing is embedded yet, so detection runs on the plain start image and must say no. The
    // verdict is a message box with the information icon, not a result window.
    dialog->RecoverButton()->click();
    EXPECT_EQ(Shown(messages), std::vector<std::string>({"The watermark was NOT detected !"}));
    EXPECT_EQ(messages.Requests().back().caption, "Detection results");
    EXPECT_EQ(messages.Requests().back().icon, Icon::Information);
    messages.Clear();
    dialog->ApplyButton()->click();
    EXPECT_TRUE(Shown(messages).empty()) << messages.Last();
    EXPECT_EQ(NewestResultOneTitle(), "WAVELET Watermarked image");
    EXPECT_EQ(doc_->ResultImage(2).title, "Difference for WAVELET embeding");
    EXPECT_TRUE(Showing(2));
    EXPECT_FALSE(Showing(3));
    const std::string psnr = ostrel::platform::FormatText("%2.3f", WatermarkPsnr(Start(), Result(1)));
    // The embedding report ends in a line break and two spaces even though no signature size
    // follows for the wavelet technique, so the expected text must carry them.
    EXPECT_EQ(dialog->ReportBoxText(), QString("PSNR=%1 db\n  ").arg(psnr.c_str()));
    dialog->RecoverButton()->click();
    EXPECT_EQ(Shown(messages), std::vector<std::string>({"The watermark was detected !"}));
}

// ---- the DCT watermarking dialog

TEST_F(WatermarkDialogTest, DctDialogOpensWithItsPagesAndTheQuantizationTable) {
    OpenPicture(Textured(64, 48));
    auto* dialog = Launch<CDctWatermarkDlg>(ModuleSlot::DctWatermark);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "DCT Watermarking pic");
    EXPECT_EQ(TabTexts(dialog), QStringList({"Key", "Browse", "Size", "Difference", "Coefficients"}));
    EXPECT_EQ(TabsEnabled(dialog), std::vector<bool>(5, true));
    const QStringList groups = TextsOf<QGroupBox>(dialog, [](const QGroupBox* b) { return b->title(); });
    EXPECT_TRUE(groups.contains("Set DCT Parameters"));
    const QStringList labels = TextsOf<QLabel>(dialog, [](const QLabel* l) { return l->text(); });
    for (const char* label : {"Width", "Height", "k1:", "u2"}) EXPECT_TRUE(labels.contains(label)) << label;
    EXPECT_EQ(dialog->sizePage->widthEdit->text(), "4");
    EXPECT_EQ(dialog->sizePage->heightEdit->text(), "4");
    EXPECT_EQ(dialog->ApplyButton()->text(), "Embed");
    EXPECT_EQ(dialog->RecoverButton()->text(), "Recover");
    const QString report = dialog->ReportBoxText();
    // This dialog has its own table text: a heading indented by two spaces and values two spaces
    // apart, where the workspace uses no indent and single spaces.
    EXPECT_TRUE(report.startsWith("  JPEG quantization table: \n16  11  10  16  24  40  51  61\n")) << report.toStdString();
    EXPECT_TRUE(report.endsWith("\n72  92  95  98  112  100  103  99"));
    EXPECT_DOUBLE_EQ(dialog->state.difference, 0.1);  // as the page shows
    EXPECT_EQ(std::vector<int>({dialog->state.k1, dialog->state.k2, dialog->state.k3}), std::vector<int>({1, 2, 3}));
    dialog->alphaPage->edit->setText("?");
    EXPECT_DOUBLE_EQ(dialog->state.difference, 0.0);
    dialog->sizePage->widthEdit->setText("6");
    // An unreadable size falls back to 4, while an unreadable difference just above becomes 0.0
    // and not its start value.
    dialog->sizePage->heightEdit->setText("x");
    EXPECT_EQ(dialog->state.signatureWidth, 6);
    EXPECT_EQ(dialog->state.signatureHeight, 4);
}

TEST_F(WatermarkDialogTest, DctDialogRecoverRightAfterOpeningClosesWindowsTwoAndThree) {
    OpenPicture(Textured(64, 48));
    // Windows 2 and 3 open from an embedding in the workspace.
    auto* workspace = Launch<CWatermarkDlg>(ModuleSlot::Watermark);
    ASSERT_NE(workspace, nullptr);
    Browse(workspace->signaturePage, WriteSignature(RandomBytes(3, 3, 2), "sig.bmp"));
    workspace->ApplyButton()->click();
    ASSERT_TRUE(Showing(2) && Showing(3));

    // Both dialogs belong to the same document and share its result windows, so the windows opened
    // by the workspace are there for this dialog to close.
    auto* dialog = Launch<CDctWatermarkDlg>(ModuleSlot::DctWatermark);
    ASSERT_NE(dialog, nullptr);
    MessageRecorder messages;
    dialog->RecoverButton()->click();
    EXPECT_TRUE(Shown(messages).empty()) << messages.Last();
    EXPECT_EQ(NewestResultOneTitle(), "Watermark image");
    const ByteMatrix read = Result(1);
    ASSERT_EQ(read.Width(), 4);
    ASSERT_EQ(read.Height(), 4);
    // The start image carries no mark, because the workspace leaves it unchanged, so the bits read
    // are arbitrary. Only the 4 x 4 shape and the two allowed pixel values can be checked.
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(read.GetAt(i) == 0 || read.GetAt(i) == 255);
    EXPECT_FALSE(Showing(2));
    EXPECT_FALSE(Showing(3));
}

TEST_F(WatermarkDialogTest, DctDialogEmbedMarksTheStartImageAndRecoverReadsIt) {
    OpenPicture(Textured(128, 96));
    auto* dialog = Launch<CDctWatermarkDlg>(ModuleSlot::DctWatermark);
    ASSERT_NE(dialog, nullptr);
    MessageRecorder messages;
    dialog->ApplyButton()->click();
    EXPECT_EQ(Shown(messages), std::vector<std::string>({"Load signature file first !"}));
    EXPECT_EQ(ResultOneWindows(), 0);

    // The signature is 5 x 4 while the Size page stands at 4 x 4, which lets the test tell the
    // size used by Embed from the one used by Recover.
    const ByteMatrix bits = RandomBytes(5, 4, 3);
    Browse(dialog->signaturePage, WriteSignature(bits, "sig.bmp"));
    EXPECT_TRUE(Showing(2));
    EXPECT_EQ(dialog->state.signatureWidth, 4);  // the Size page's, not the signature's
    messages.Clear();
    // Taken before Embed, since this dialog puts the mark into the start image and the unmarked
    // pixels could not be read back afterwards.
    const ByteMatrix host = Start();
    dialog->ApplyButton()->click();  // right after opening: difference 0.1
    EXPECT_TRUE(Shown(messages).empty()) << messages.Last();
    const ByteMatrix marked = Result(1);
    EXPECT_TRUE(SamePixels(Start(), marked));
    EXPECT_TRUE(SamePixels(Result(3), DifferenceImage(marked, host, 255)));
    EXPECT_FALSE(SamePixels(marked, host));
    EXPECT_EQ(NewestResultOneTitle(), "Watermarked image");
    EXPECT_EQ(doc_->ResultImage(2).title, "Signature");
    EXPECT_EQ(doc_->ResultImage(3).title, "Difference for Embeding");
    EXPECT_TRUE(Showing(2) && Showing(3));
    EXPECT_TRUE(dialog->ReportBoxText().endsWith("Watermark size:\n  Wx: 5\n  Wy: 4"));

    // Recover takes its dimensions from the Size page. The height is 4 already, so only the width
    // has to be brought to the signature's 5.
    dialog->sizePage->widthEdit->setText("5");
    dialog->RecoverButton()->click();
    EXPECT_TRUE(Shown(messages).empty()) << messages.Last();
    EXPECT_EQ(NewestResultOneTitle(), "Watermark image");
    EXPECT_EQ(doc_->ResultImage(2).title, "Signature");
    EXPECT_EQ(doc_->ResultImage(3).title, "Difference for Recovering");
    EXPECT_EQ(Result(1).Width(), 5);

    Photograph("dct-watermarking-recover");
    // One 8 x 8 block carries one signature pixel, so 128 x 96 holds 16 * 12 = 192 of them. A size
    // of 500 x 4 asks for 2000 and is refused.
    dialog->sizePage->widthEdit->setText("500");
    dialog->RecoverButton()->click();
    EXPECT_EQ(Shown(messages), std::vector<std::string>({"Signature image size is too large !"}));
}

// ---- the wavelet watermarking dialog

TEST_F(WatermarkDialogTest, WaveletDialogEmbedsAndDetects) {
    OpenPicture(Textured(128, 96));
    auto* dialog = Launch<CWaveletWatermarkDlg>(ModuleSlot::WaveletWatermark);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Wavelets watermarking pic");
    EXPECT_EQ(TabTexts(dialog), QStringList({"Key", "Alpha"}));
    const QStringList groups = TextsOf<QGroupBox>(dialog, [](const QGroupBox* b) { return b->title(); });
    EXPECT_TRUE(groups.contains("Set Wavelets parameters"));
    EXPECT_TRUE(groups.contains("Set Key"));
    EXPECT_EQ(dialog->alphaPage->edit->text(), "0.1");
    EXPECT_DOUBLE_EQ(dialog->state.alpha, 0.1);

    MessageRecorder messages;
    dialog->RecoverButton()->click();
    EXPECT_EQ(Shown(messages), std::vector<std::string>({"The watermark was NOT detected !"}));
    EXPECT_EQ(ResultOneWindows(), 0);
    messages.Clear();
    const ByteMatrix host = Start();
    dialog->ApplyButton()->click();
    EXPECT_TRUE(Shown(messages).empty()) << messages.Last();
    // Unlike the workspace, this dialog marks the start image itself, so start image and result 1
    // must be equal after Embed.
    EXPECT_TRUE(SamePixels(Start(), Result(1)));
    EXPECT_FALSE(SamePixels(host, Result(1)));
    EXPECT_EQ(NewestResultOneTitle(), "Watermarked image");
    EXPECT_EQ(doc_->ResultImage(2).title, "Difference");
    EXPECT_TRUE(Showing(2));
    EXPECT_FALSE(Showing(3));
    EXPECT_TRUE(dialog->ReportBoxText().startsWith("PSNR="));
    Photograph("wavelet-watermarking-embed");
    dialog->RecoverButton()->click();
    EXPECT_EQ(Shown(messages), std::vector<std::string>({"The watermark was detected !"}));
    messages.Clear();
    // The key started as 1, 2, 3. Changing one number is enough to lose the mark, although the
    // picture is the same one in which it was just found.
    dialog->keyPage->edits[0]->setText("5");
    dialog->RecoverButton()->click();
    EXPECT_EQ(Shown(messages), std::vector<std::string>({"The watermark was NOT detected !"}));
}

TEST_F(WatermarkDialogTest, WaveletDialogRefusesASmallHostWithAMessageOnly) {
    // 80 x 80 is too small for the wavelet technique, while the 128 x 96 of the test above is
    // accepted. The refusal must come before any window or report is touched.
    OpenPicture(Textured(80, 80));
    auto* dialog = Launch<CWaveletWatermarkDlg>(ModuleSlot::WaveletWatermark);
    ASSERT_NE(dialog, nullptr);
    MessageRecorder messages;
    dialog->ApplyButton()->click();
    EXPECT_EQ(Shown(messages), std::vector<std::string>({"Error embedding !"}));
    EXPECT_EQ(messages.Requests().back().caption, "Error");
    EXPECT_EQ(ResultOneWindows(), 0);
    EXPECT_FALSE(Showing(2));
    EXPECT_TRUE(dialog->ReportBoxText().isEmpty());
}

TEST_F(WatermarkDialogTest, CancelFreesTheSlots) {
    OpenPicture(Textured(64, 48));
    for (ModuleSlot slot : {ModuleSlot::Watermark, ModuleSlot::DctWatermark, ModuleSlot::WaveletWatermark}) {
        doc_->LaunchModule(slot);
        CModuleDialog* dialog = doc_->ModuleDialog(slot);
        ASSERT_NE(dialog, nullptr);
        // Only the workspace gets a signature here, so its cancel runs with a loaded picture still
        // held.
        if (auto* workspace = qobject_cast<CWatermarkDlg*>(dialog))
            Browse(workspace->signaturePage, WriteSignature(RandomBytes(2, 2, 1), "s.bmp"));
        dialog->reject();
        // Checked before Settle, so reject itself has to free the slot and not some event handled
        // later.
        EXPECT_EQ(doc_->ModuleDialog(slot), nullptr);
        ostrel::test::Settle();
    }
}

}  // namespace

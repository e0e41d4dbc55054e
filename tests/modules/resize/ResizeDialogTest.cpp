/*
 * Drives the resize dialog through a real document: a grey picture is written as a BMP, opened,
 * and the module launched on it. Text set in the two boxes becomes the dialog's sizes, and a click
 * on Apply turns these into a result window chained to the document. The tests follow that path
 * from the command number to the pixels of the newest window. Refused sizes must end in one
 * message and no window.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPixmap>
#include <cstdlib>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "imaging/Dib.h"
#include "modules/analysis/resize/dialog/ResizeDlg.h"
#include "modules/analysis/resize/dialog/ResizeRegistration.h"
#include "modules/analysis/watermark/dialog/WatermarkSizeDlg.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

namespace {

int Pattern(int r, int c) { return (7 * c + 13 * r) % 256; }

// A document on a 24-bit grey picture "ramp" of 256 x 256.
CDibDoc* OpenRamp(const TempDir& dir) {
    BmpSpec spec;
    spec.width = 256;
    spec.height = 256;
    // Multiplying by 0x010101 copies the grey value into all three colour bytes, so 0x14 becomes
    // 0x141414 and reading blue alone is enough later.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) spec.pixels.push_back(static_cast<uint32_t>(Pattern(r, c)) * 0x010101u);
    WriteBytes(dir.File("ramp.bmp"), MakeBmp(spec));
    auto* doc = new CDibDoc;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(doc->OnOpenDocument(dir.File("ramp.bmp")));
    return doc;
}

CResizeDlg* OpenDialog(CDibDoc* doc) {
    doc->LaunchModule(ModuleSlot::Resize);
    // The cast gives null when the slot holds no dialog or one of another class, so callers assert
    // on the result before using it.
    return qobject_cast<CResizeDlg*>(doc->ModuleDialog(ModuleSlot::Resize));
}

void SetSize(CResizeDlg* dialog, const QString& width, const QString& height) {
    // Each setText is an edit of its own, so between the two calls the dialog holds the new width
    // with the old height. Click Apply only after both.
    dialog->SizePage()->widthEdit->setText(width);
    dialog->SizePage()->heightEdit->setText(height);
}

int Grey(const CDib& dib, int r, int c) { return dib.GetPixelColor(r, c).blue; }

// The newest result window's picture.
const CDib* Newest(CDibDoc* doc) {
    // Result windows form a chain through next, starting at ResultFrame(1). Repeated applies add
    // to its end, so the last frame belongs to the latest click. Null means that nothing has been
    // applied yet.
    CDibFrame* frame = doc->ResultFrame(1);
    if (!frame) return nullptr;
    while (frame->next) frame = frame->next;
    return frame->View()->Picture();
}

}  // namespace

TEST(ResizeDialog, MenulessCommandOpensItWithItsPageAndSizes) {
    const ModuleInfo* info = ModuleByCommand(32835);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->slot, ModuleSlot::Resize);
    EXPECT_EQ(info->menuText, nullptr);

    DocHostWindow host;
    RegisterResizeModule();
    TempDir dir;
    CDibDoc* doc = OpenRamp(dir);
    ASSERT_TRUE(doc->IsModuleEnabled(ModuleSlot::Resize));
    CResizeDlg* dialog = OpenDialog(doc);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Resize ramp");
    ASSERT_EQ(dialog->Tabs().TabBar()->count(), 1);
    EXPECT_EQ(dialog->Tabs().TabBar()->tabText(0), "New size");
    EXPECT_EQ(dialog->SizePage()->widthEdit->text(), "4");
    EXPECT_EQ(dialog->SizePage()->heightEdit->text(), "4");
    // No box has been edited at this point, so these values cannot come from a change of text.
    EXPECT_EQ(dialog->newWidth, 4) << "the sizes start from what the page shows";
    EXPECT_EQ(dialog->newHeight, 4);
    // Either edit reads both boxes.
    dialog->SizePage()->heightEdit->setText("9");
    EXPECT_EQ(dialog->newWidth, 4);
    EXPECT_EQ(dialog->newHeight, 9);
    // Text that is not a number reads as 0 and is kept as such; the refusal waits until Apply.
    dialog->SizePage()->widthEdit->setText("x");
    EXPECT_EQ(dialog->newWidth, 0);
    CloseDocument(doc);
}

TEST(ResizeDialog, ApplyResamplesIntoTheStartSizedResultWindow) {
    DocHostWindow host;
    RegisterResizeModule();
    TempDir dir;
    CDibDoc* doc = OpenRamp(dir);
    CResizeDlg* dialog = OpenDialog(doc);
    ASSERT_NE(dialog, nullptr);
    ostrel::platform::MessageRecorder recorder;

    // Right after opening: the 4 x 4 picture top-left, 253 elsewhere.
    dialog->ClickApply();
    ASSERT_NE(doc->ResultFrame(1), nullptr);
    EXPECT_EQ(doc->ResultFrame(1)->windowTitle(), "Resized image");
    EXPECT_EQ(doc->ResultFrame(1)->View()->infoText, "");
    EXPECT_EQ(dialog->ReportBoxText(), "");
    const CDib* small = Newest(doc);
    ASSERT_EQ(small->GetWidth(), 256);
    ASSERT_EQ(small->GetHeight(), 256);
    // The factor is 256 / 4 = 64, so result pixel r reads the centre (r + 0.5) * 64 = 32 + 64 * r:
    // rows 32, 96, 160 and 224.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(Grey(*small, r, c), r < 4 && c < 4 ? Pattern(32 + 64 * r, 32 + 64 * c) : 253)
                << r << ", " << c;

    // Half size: the odd pixels (centres 1, 3, 5, ...) in the top-left quarter.
    SetSize(dialog, "128", "128");
    dialog->ClickApply();
    const CDib* half = Newest(doc);
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(Grey(*half, r, c), r < 128 && c < 128 ? Pattern(2 * r + 1, 2 * c + 1) : 253)
                << r << ", " << c;

    // Double size: the top-left quarter magnified by two, cut at the edges.
    SetSize(dialog, "512", "512");
    dialog->ClickApply();
    const CDib* doubled = Newest(doc);
    ASSERT_EQ(doubled->GetWidth(), 256);
    // With a factor of 0.5, column 5 reads 5.5 * 0.5 = 2.75, that is column 2, which integer
    // division c / 2 gives as well. The window ends at 256, so no start pixel beyond 127 appears.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) ASSERT_EQ(Grey(*doubled, r, c), Pattern(r / 2, c / 2)) << r << ", " << c;

    // Its own size: the picture unchanged.
    SetSize(dialog, "256", "256");
    dialog->ClickApply();
    const CDib* same = Newest(doc);
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) ASSERT_EQ(Grey(*same, r, c), Pattern(r, c)) << r << ", " << c;
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();

    // Runs only when the environment variable names a folder. It comes after the checks, so the
    // extra result window cannot disturb them.
    if (const char* shots = std::getenv("OSTREL_SHOT_DIR")) {
        SetSize(dialog, "128", "96");
        dialog->ClickApply();
        Settle();
        host.Main().grab().save(QString(shots) + "/resize-window.png");
    }
    CloseDocument(doc);
}

TEST(ResizeDialog, UnreadableOrOutOfRangeSizesAreRefusedWithoutAWindow) {
    DocHostWindow host;
    RegisterResizeModule();
    TempDir dir;
    CDibDoc* doc = OpenRamp(dir);
    CResizeDlg* dialog = OpenDialog(doc);
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char* text;
        int read;
    } cases[] = {{"0", 0}, {"-5", -5}, {"abc", 0}, {"99999999999", 0}};
    for (const auto& c : cases) {
        // Each bad text is tried in either box with a valid 8 in the other, so one bad side must
        // be enough for a refusal.
        for (bool widthBox : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.text << (widthBox ? " as width" : " as height"));
            SetSize(dialog, widthBox ? c.text : "8", widthBox ? "8" : c.text);
            // Created after the boxes are filled, so the single message counted belongs to the
            // click.
            ostrel::platform::MessageRecorder recorder;
            dialog->ClickApply();
            ASSERT_EQ(recorder.Count(), 1u);
            const int w = widthBox ? c.read : 8, h = widthBox ? 8 : c.read;
            EXPECT_EQ(recorder.Last(), "ResizeApply - the new size " + std::to_string(w) + " x " +
                                           std::to_string(h) + " is outside 1 ... 16384; nothing was resized.");
            // No size in this test is accepted, so the chain must still be empty after every try.
            EXPECT_EQ(doc->ResultFrame(1), nullptr) << "no window";
        }
    }
    CloseDocument(doc);
}

/*
 * Drives the Template dialog from an opened bitmap to its result window. The module has to be
 * registered before the document launches it. Clicks on the two pages set flags on the dialog, and
 * Apply turns these flags into messages, a report and result frame 1. The document is created with
 * new and handed to CloseDocument at the end, so an ASSERT that fails earlier leaves it open.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMainWindow>
#include <QMdiArea>

#include "doc/DibDoc.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "imaging/Dib.h"
#include "modules/still/template/dialog/TpltDlg.h"
#include "modules/still/template/dialog/TemplateRegistration.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/ChoiceGroup.h"

using namespace ostrel::test;

TEST(TemplateDialog, PagesSetTheChoicesAndApplyShowsTheResult) {
    DocHostWindow host;
    RegisterTemplateModule();

    TempDir dir;
    BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.pixels = {0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060};
    WriteBytes(dir.File("tiny.bmp"), MakeBmp(spec));
    auto* doc = new CDibDoc;
    ASSERT_TRUE(doc->OnOpenDocument(dir.File("tiny.bmp")));
    doc->LaunchModule(ModuleSlot::Template);
    auto* dialog = qobject_cast<CtpltDlg*>(doc->ModuleDialog(ModuleSlot::Template));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "TEMPLATE: tiny");
    EXPECT_EQ(dialog->Tabs().TabBar()->tabText(0), "Invert");
    EXPECT_EQ(dialog->Tabs().TabBar()->tabText(1), "Mirror");

    dialog->InvertPage()->Choices()->Button(0)->click();  // "Invert Me"
    EXPECT_TRUE(dialog->invert);
    dialog->InvertPage()->Choices()->Button(0)->click();  // no change, no message
    dialog->MirrorPage()->Choices()->Button(0)->click();
    EXPECT_TRUE(dialog->mirror);

    // Recording starts after the page clicks, so the first text belongs to Apply. A row of 3
    // pixels is 9 bytes stored as 12, which is why front() is compared and not the whole list.
    ostrel::platform::MessageRecorder recorder;
    dialog->ClickApply();
    EXPECT_EQ(recorder.Texts().front(), "User choices; invert=1, mirror=1");
    EXPECT_EQ(dialog->ReportBoxText(), QString(dialog->Report()).replace("\r\n", "\n"));
    EXPECT_EQ(dialog->Report().toStdString(),
              "The image intensities have been inverted\r\nThe image has been horizontally mirrored.\r\n\r\n"
              "Number of pixels processed\t: 12\r\n");
    CDibFrame* result = doc->ResultFrame(1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->windowTitle(), "The name of the image window");
    EXPECT_EQ(result->View()->infoText, "This information shows up in the Image Information pane");
    // Mirroring brings the top row's last pixel, 0x30, to column 0, and inverting makes it 255 -
    // 48 = 207.
    EXPECT_EQ(result->View()->Picture()->GetPixelColor(0, 0).red, 255 - 0x30);
    CloseDocument(doc);
}

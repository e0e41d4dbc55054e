/*
 * Drives the two noise dialogs through a document holding a tiny grey bitmap. A test registers the
 * module, opens the document, launches the module by its slot and fetches the dialog back from the
 * document. Text set in a page's edits reaches the dialog's values at once, and Apply then shows
 * the noisy picture in a result window. Windows for the same result number are chained through
 * next in the order they were made, so pictures from successive runs can be compared. The host
 * window is created first and the document is closed before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <cstring>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "imaging/Dib.h"
#include "modules/analysis/noise/NoiseApply.h"
#include "modules/analysis/noise/dialog/GaussNoiseDlg.h"
#include "modules/analysis/noise/dialog/NoiseDlg.h"
#include "modules/analysis/noise/dialog/NoisePages.h"
#include "modules/analysis/noise/dialog/GaussNoiseRegistration.h"
#include "modules/analysis/noise/dialog/NoiseRegistration.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

namespace {

// A document on a 24-bit grey picture "tiny" of 8 x 4 in 20..51.
CDibDoc* OpenTiny(const TempDir& dir) {
    // The levels 20..51 stay clear of 0 and 255, so noise of -1..1 is never folded. Multiplying by
    // 0x010101 copies a level into all three channels: 20 is 0x14 and gives 0x141414.
    BmpSpec spec;
    spec.width = 8;
    spec.height = 4;
    for (int i = 0; i < 32; ++i) spec.pixels.push_back(static_cast<uint32_t>(20 + i) * 0x010101u);
    WriteBytes(dir.File("tiny.bmp"), MakeBmp(spec));
    auto* doc = new CDibDoc;
    // EXPECT, since the function returns a pointer; the document comes back even when opening
    // failed. The caller has to close it with CloseDocument.
    EXPECT_TRUE(doc->OnOpenDocument(dir.File("tiny.bmp")));
    return doc;
}

// Finds the label that the page's form layout pairs with an edit. A missing form or label gives an
// empty string, so the caller's comparison fails instead of reading through a null pointer.
QString LabelFor(QWidget* page, QLineEdit* edit) {
    auto* form = page->findChild<QFormLayout*>();
    if (!form) return {};
    auto* label = qobject_cast<QLabel*>(form->labelForField(edit));
    return label ? label->text() : QString();
}

// Equal sizes are required before memcmp, which would otherwise read past the shorter bitmap.
bool SameBits(const CDib& a, const CDib& b) {
    return a.GetBitsSize() == b.GetBitsSize() && std::memcmp(a.GetBits(), b.GetBits(), a.GetBitsSize()) == 0;
}

}  // namespace

// There is no separate choice of kind: changing text on a page selects that page's kind. The steps
// build on one another, as values typed earlier are checked again later.
TEST(NoiseDialog, TextsPagesAndTheKindOfThePageEditedLast) {
    DocHostWindow host;
    RegisterNoiseModule();
    TempDir dir;
    CDibDoc* doc = OpenTiny(dir);
    ASSERT_TRUE(doc->IsModuleEnabled(ModuleSlot::Noise));
    doc->LaunchModule(ModuleSlot::Noise);
    auto* dialog = qobject_cast<CNoiseDlg*>(doc->ModuleDialog(ModuleSlot::Noise));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Noise Addition:tiny");
    ASSERT_EQ(dialog->Tabs().TabBar()->count(), 2);
    EXPECT_EQ(dialog->Tabs().TabBar()->tabText(0), "Uniform Borders");
    EXPECT_EQ(dialog->Tabs().TabBar()->tabText(1), "Gaussian Parameters");
    CNoiseUniformDlg* uniform = dialog->UniformPage();
    CGaussNoiseParametersDlg* gauss = dialog->GaussianPage();
    EXPECT_EQ(uniform->FirstEdit()->text(), "-1.0");
    EXPECT_EQ(uniform->SecondEdit()->text(), "1.0");
    EXPECT_EQ(gauss->FirstEdit()->text(), "0.0");
    EXPECT_EQ(gauss->SecondEdit()->text(), "1.0");
    EXPECT_EQ(LabelFor(uniform, uniform->FirstEdit()), "Low");
    EXPECT_EQ(LabelFor(uniform, uniform->SecondEdit()), "High");
    EXPECT_EQ(LabelFor(gauss, gauss->FirstEdit()), "Mean");
    EXPECT_EQ(LabelFor(gauss, gauss->SecondEdit()), "StDev");
    EXPECT_LE(uniform->sizeHint().width(), 257);

    // What the pages show is what is applied.
    EXPECT_EQ(dialog->settings.kind, kNoiseUniform);
    EXPECT_EQ(dialog->settings.low, -1.0f);
    EXPECT_EQ(dialog->settings.high, 1.0f);

    // Even unreadable text counts as an edit: the kind changes to Gaussian while stdDev takes its
    // fallback of 1. setText emits textChanged but not textEdited, so a page listening just for
    // the latter would miss these changes.
    gauss->SecondEdit()->setText("abc");
    EXPECT_EQ(dialog->settings.kind, kNoiseGaussian);
    EXPECT_EQ(dialog->settings.stdDev, 1.0f);
    gauss->FirstEdit()->setText("3.5");
    EXPECT_EQ(dialog->settings.mean, 3.5f);
    gauss->SecondEdit()->setText("2");
    EXPECT_EQ(dialog->settings.stdDev, 2.0f);

    // Typing in High after the Gaussian page switches back to uniform,
    // whichever tab is showing.
    dialog->Tabs().TabBar()->setCurrentIndex(1);
    // The Gaussian tab is in front here, so the kind must follow the edited page and not the
    // visible one.
    uniform->SecondEdit()->setText("4.0");
    EXPECT_EQ(dialog->settings.kind, kNoiseUniform);
    EXPECT_EQ(dialog->settings.high, 4.0f);
    EXPECT_EQ(dialog->settings.low, -1.0f);
    uniform->FirstEdit()->setText("");
    // Empty text reads as Low's fallback, -1.
    EXPECT_EQ(dialog->settings.low, -1.0f);
    EXPECT_EQ(dialog->settings.mean, 3.5f) << "the other page's values stay";
    CloseDocument(doc);
}

// Two runs with untouched settings must open two windows with the same picture, as the seed is the
// same each time.
TEST(NoiseDialog, ApplyShowsNoisedImageInANewWindowEachTimeAndLeavesTheReportEmpty) {
    DocHostWindow host;
    RegisterNoiseModule();
    TempDir dir;
    CDibDoc* doc = OpenTiny(dir);
    doc->LaunchModule(ModuleSlot::Noise);
    auto* dialog = qobject_cast<CNoiseDlg*>(doc->ModuleDialog(ModuleSlot::Noise));
    ASSERT_NE(dialog, nullptr);
    ostrel::platform::MessageRecorder recorder;
    dialog->ClickApply();
    dialog->ClickApply();
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
    EXPECT_EQ(dialog->ReportBoxText(), "");
    CDibFrame* first = doc->ResultFrame(1);
    ASSERT_NE(first, nullptr);
    // Must hold before the pictures are compared below, which reads through next.
    ASSERT_NE(first->next, nullptr) << "the second Apply opens a second window";
    EXPECT_EQ(first->windowTitle(), "Noised image");
    EXPECT_EQ(first->View()->infoText, "");
    EXPECT_TRUE(SameBits(*first->View()->Picture(), *first->next->View()->Picture()));
    // Noise fills result 1 alone; results 2 and 3 get no window.
    EXPECT_EQ(doc->ResultFrame(2), nullptr);
    EXPECT_EQ(doc->ResultFrame(3), nullptr);
    for (int i = 0; i < 32; ++i) {
        // Pixel i is at row i / 8, column i % 8 and started at 20 + i. The sum is truncated, so
        // small noise leaves the level or lowers it by one. One channel is enough for a grey
        // picture.
        const int d = first->View()->Picture()->GetPixelColor(i / 8, i % 8).red - (20 + i);
        EXPECT_TRUE(d == 0 || d == -1) << i;
    }
    CloseDocument(doc);
}

// Runs the same mean and deviation through both dialogs on one document and compares the two
// pictures.
TEST(GaussNoiseDialog, MenulessCommandOpensItAndItAddsTheSameNoise) {
    // Looked up before the Register calls below: the command's entry is there without them. A null
    // menuText marks a command that has no menu item.
    const ModuleInfo* info = ModuleByCommand(32843);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->slot, ModuleSlot::GaussNoise);
    EXPECT_EQ(info->menuText, nullptr);

    DocHostWindow host;
    // Both modules are needed, since the second half launches the noise-addition dialog on the
    // same document.
    RegisterNoiseModule();
    RegisterGaussNoiseModule();
    TempDir dir;
    CDibDoc* doc = OpenTiny(dir);
    doc->LaunchModule(ModuleSlot::GaussNoise);
    auto* dialog = qobject_cast<CGaussNoiseDlg*>(doc->ModuleDialog(ModuleSlot::GaussNoise));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Gaussian noise tiny");
    ASSERT_EQ(dialog->Tabs().TabBar()->count(), 1);
    EXPECT_EQ(dialog->Tabs().TabBar()->tabText(0), "Parameters");
    CGaussNoiseParametersDlg* page = dialog->ParametersPage();
    EXPECT_EQ(page->FirstEdit()->text(), "0.0");
    EXPECT_EQ(page->SecondEdit()->text(), "1.0");
    EXPECT_EQ(dialog->mean, 0.0f);
    EXPECT_EQ(dialog->stdDev, 1.0f);

    page->FirstEdit()->setText("-3");
    page->SecondEdit()->setText("6.5");
    // A negative mean is taken as typed.
    EXPECT_EQ(dialog->mean, -3.0f);
    EXPECT_EQ(dialog->stdDev, 6.5f);

    ostrel::platform::MessageRecorder recorder;
    dialog->ClickApply();
    // Kept because the window of the later run is reached from this one through next.
    CDibFrame* gaussWindow = doc->ResultFrame(1);
    ASSERT_NE(gaussWindow, nullptr);
    EXPECT_EQ(gaussWindow->windowTitle(), "Noised image ");
    EXPECT_EQ(dialog->ReportBoxText(), "");

    // The noise-addition dialog with equal values gives the same picture.
    doc->LaunchModule(ModuleSlot::Noise);
    // The slot differs from the first dialog's, but both dialogs put their picture in result 1, so
    // their windows share one chain.
    auto* noise = qobject_cast<CNoiseDlg*>(doc->ModuleDialog(ModuleSlot::Noise));
    ASSERT_NE(noise, nullptr);
    // Editing this page also switches the dialog from its opening uniform kind to Gaussian;
    // without it Apply would add uniform noise.
    noise->GaussianPage()->FirstEdit()->setText("-3");
    noise->GaussianPage()->SecondEdit()->setText("6.5");
    noise->ClickApply();
    ASSERT_NE(gaussWindow->next, nullptr);
    EXPECT_EQ(gaussWindow->next->windowTitle(), "Noised image ");
    // Equal bits show that both dialogs use the same seed and pass on their values alike.
    EXPECT_TRUE(SameBits(*gaussWindow->View()->Picture(), *gaussWindow->next->View()->Picture()));
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
    CloseDocument(doc);
}

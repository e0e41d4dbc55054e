// CSsDlg inside a document on the offscreen platform: tables of clicks with
// the states they leave (buttons, tabs, pending settings, messages sent),
// the factors a picture allows, and what Apply shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTabBar>
#include <functional>
#include <string>
#include <vector>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "modules/still/subsampling/dialog/SsDlg.h"
#include "modules/still/subsampling/dialog/SsPages.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/ChoiceStates.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/ChoiceGroup.h"
#include "ui/PageMessages.h"

using namespace ostrel::test;

namespace {

// The dialog, recording the messages its pages send.
class SpyDlg : public CSsDlg {
public:
    using CSsDlg::CSsDlg;
    // Holds the messages in order of arrival. The click table empties it before each step, so a
    // step is compared with its own messages and not with those of earlier clicks.
    std::vector<int> messages;
    void OnAppMessage(int message) override {
        // Recording comes first and the call is then passed on, so the dialog still reacts as it
        // normally would. Without the forward, the tab and pending settings checked by the tests
        // would not follow the clicks.
        messages.push_back(message);
        CSsDlg::OnAppMessage(message);
    }
};

// A check box as "on"/"off", with "-" added when it is greyed.
std::string Box(QCheckBox* box) { return std::string(box->isChecked() ? "on" : "off") + (box->isEnabled() ? "" : "-"); }

// Registers a factory for the module slot, so the document itself builds the spy when the module
// is launched. The tests thus go through the document's own launch path and still see the
// messages.
class SsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::doc::RegisterModule(ModuleSlot::Subsampling, [](QWidget* parent) { return new SpyDlg(parent); });
    }
    void TearDown() override {
        // The document goes first, while the module is still registered, and the slot is emptied
        // afterwards so that no later test gets this factory.
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::Subsampling, nullptr);
    }

    // Opens a grey picture (a ramp) as a document and launches the dialog.
    SpyDlg* Launch(int width, int height) {
        BmpSpec spec;
        spec.width = width;
        spec.height = height;
        // The multiplication copies one byte into three colour bytes, which makes the pixel grey.
        // For k = 52 the value is 260 % 256 = 4, giving 0x040404, so the ramp starts again about
        // every 51 pixels.
        for (int k = 0; k < width * height; ++k) spec.pixels.push_back(static_cast<uint32_t>(k * 5 % 256) * 0x010101u);
        const std::string path = dir_.File("pic.bmp");
        WriteBytes(path, MakeBmp(spec));
        // A test may launch several times, so the previous document is closed before its pointer
        // is overwritten. On the first launch doc_ is still null, and CloseDocument is called with
        // that.
        CloseDocument(doc_);
        doc_ = new CDibDoc;
        // The ASSERT macros need a function returning void, so a failed open is recorded with
        // EXPECT and execution goes on to the launch.
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        doc_->LaunchModule(ModuleSlot::Subsampling);
        // The cast gives null if there is no dialog or if it is not a SpyDlg, so callers check the
        // result before using it.
        return dynamic_cast<SpyDlg*>(doc_->ModuleDialog(ModuleSlot::Subsampling));
    }

    DocHostWindow host_;
    TempDir dir_;
    CDibDoc* doc_ = nullptr;
};

// Runs one long session: every row starts from the state the row before it left. Inserting,
// removing or moving a row therefore changes what the later rows must expect.
TEST_F(SsDialog, ClicksAndTheStatesTheyLeave) {
    SpyDlg* dlg = Launch(256, 256);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Subsampling: pic");
    QStringList tabs;
    for (int i = 0; i < dlg->Tabs().GetItemCount(); ++i) tabs << dlg->Tabs().TabBar()->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Factor", "Filter", "Spectrum"}));
    CSsFactorDlg* factor = dlg->FactorPage();
    CSsFilterDlg* filter = dlg->FilterPage();
    CSsSpectrumDlg* spectrum = dlg->SpectrumPage();
    // Both helpers return a closure and click nothing yet. They capture by value because the
    // parameters are gone by the time the step runs.
    const auto click = [](CChoiceGroup* group, int index) { return [=] { group->Button(index)->click(); }; };
    const auto tick = [](QCheckBox* box) { return [=] { box->click(); }; };
    const int F = kMsgSsFactor, T = kMsgSsFilter, S = kMsgSsSpectrum;

    // In the state strings each character is one button: '*' is the chosen one, 'E' an enabled one
    // and '-' a greyed one. "EE*EEE" for the factors means that the third button, 8, is chosen and
    // all can be clicked.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int> sent;
        const char *factors, *subsampling, *blowUp;  // buttons 2..64, the two boxes
        bool filterTab;
        const char *taps, *prefiltering;             // buttons 5..21, the box
        const char *windows, *show;                  // None Triangular Hamming, the box
        // Factor 0 means no subsampling, taps 0 no prefilter and window -1 no spectrum. The window
        // value is not the button index: Hamming is button 2 but gives 3.
        SsSettings pending;                          // factor, taps, window, blow-up
    };
    // The rows also pin down when taps fall back to 5: after "21 taps" the pending value is 21,
    // clicking 8 again keeps it, and clicking 16 resets it to 5. The greyed blow-up box still
    // counts, as the opening row has it greyed with blow-up 1 pending.
    const std::vector<Step> steps = {
        {"opening", [] {}, {}, "------", "off", "on-", false, "-----", "off", "*EE", "on", {0, 0, 0, 1}},
        {"subsampling on", tick(factor->applySubsampling), {F}, "*EEEEE", "on", "on", true, "*EEEE", "on", "*EE", "on", {2, 5, 0, 1}},
        {"factor 8", click(factor->factors, 2), {F}, "EE*EEE", "on", "on", true, "*EEEE", "on", "*EE", "on", {8, 5, 0, 1}},
        {"prefilter off", tick(filter->applyPrefiltering), {T}, "EE*EEE", "on", "on", true, "-----", "off", "*EE", "on", {8, 0, 0, 1}},
        {"prefilter on", tick(filter->applyPrefiltering), {T}, "EE*EEE", "on", "on", true, "*EEEE", "on", "*EE", "on", {8, 5, 0, 1}},
        {"21 taps", click(filter->tapCounts, 4), {T}, "EE*EEE", "on", "on", true, "EEEE*", "on", "*EE", "on", {8, 21, 0, 1}},
        {"21 again sends nothing", click(filter->tapCounts, 4), {}, "EE*EEE", "on", "on", true, "EEEE*", "on", "*EE", "on", {8, 21, 0, 1}},
        {"8 again sends nothing", click(factor->factors, 2), {}, "EE*EEE", "on", "on", true, "EEEE*", "on", "*EE", "on", {8, 21, 0, 1}},
        {"a new factor resets to 5 taps", click(factor->factors, 3), {F}, "EEE*EE", "on", "on", true, "*EEEE", "on", "*EE", "on", {16, 5, 0, 1}},
        {"17 taps", click(filter->tapCounts, 3), {T}, "EEE*EE", "on", "on", true, "EEE*E", "on", "*EE", "on", {16, 17, 0, 1}},
        {"blow-up off resets to 5 taps", tick(factor->blowUpBox), {F}, "EEE*EE", "on", "off", true, "*EEEE", "on", "*EE", "on", {16, 5, 0, 0}},
        {"Hamming", click(spectrum->windows, 2), {S}, "EEE*EE", "on", "off", true, "*EEEE", "on", "EE*", "on", {16, 5, 3, 0}},
        {"Hamming again sends nothing", click(spectrum->windows, 2), {}, "EEE*EE", "on", "off", true, "*EEEE", "on", "EE*", "on", {16, 5, 3, 0}},
        {"Triangular", click(spectrum->windows, 1), {S}, "EEE*EE", "on", "off", true, "*EEEE", "on", "E*E", "on", {16, 5, 1, 0}},
        {"spectrum off", tick(spectrum->showSpectrum), {S}, "EEE*EE", "on", "off", true, "*EEEE", "on", "---", "off", {16, 5, -1, 0}},
        {"spectrum on", tick(spectrum->showSpectrum), {S}, "EEE*EE", "on", "off", true, "*EEEE", "on", "*EE", "on", {16, 5, 0, 0}},
        // The Filter tab goes; its page keeps the state of its controls.
        {"subsampling off", tick(factor->applySubsampling), {F}, "------", "off", "off-", false, "*EEEE", "on", "*EE", "on", {0, 0, 0, 0}},
        {"subsampling on again", tick(factor->applySubsampling), {F}, "*EEEEE", "on", "off", true, "*EEEE", "on", "*EE", "on", {2, 5, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Needed for the "sends nothing" rows, whose expected list is empty.
        dlg->messages.clear();
        s.act();
        EXPECT_EQ(dlg->messages, s.sent);
        EXPECT_EQ(States(factor->factors), s.factors);
        EXPECT_EQ(Box(factor->applySubsampling), s.subsampling);
        EXPECT_EQ(Box(factor->blowUpBox), s.blowUp);
        EXPECT_EQ(dlg->Tabs().IsTabEnabled(CSsDlg::kFilterTab), s.filterTab);
        EXPECT_EQ(States(filter->tapCounts), s.taps);
        EXPECT_EQ(Box(filter->applyPrefiltering), s.prefiltering);
        EXPECT_EQ(States(spectrum->windows), s.windows);
        EXPECT_EQ(Box(spectrum->showSpectrum), s.show);
        EXPECT_EQ(dlg->Pending().factor, s.pending.factor);
        EXPECT_EQ(dlg->Pending().taps, s.pending.taps);
        EXPECT_EQ(dlg->Pending().window, s.pending.window);
        EXPECT_EQ(dlg->Pending().blowUp, s.pending.blowUp);
        // The page's own field must follow the pending settings even where its buttons do not.
        // After "subsampling off" the 5 button is still marked, yet both values are 0.
        EXPECT_EQ(filter->taps, s.pending.taps);
        EXPECT_TRUE(dlg->ApplyButton()->isEnabled());  // Apply is never disabled
    }
    // A disabled Filter tab cannot be selected.
    tick(factor->applySubsampling)();
    // The table ends with subsampling on, so the click just made turns it off and disables the
    // tab.
    dlg->Tabs().SetCurSel(CSsDlg::kFilterTab);
    EXPECT_EQ(dlg->Tabs().GetCurSel(), CSsDlg::kFactorTab);
}

// The smaller side sets the limit, and a factor equal to it is still allowed. A 64 x 8 picture
// offers 2, 4 and 8, while 16 x 16 goes up to 16.
TEST_F(SsDialog, FactorsLargerThanThePictureAreGreyed) {
    const struct {
        int width, height;
        const char* factors;  // after "Apply Subsampling" is checked
    } cases[] = {{16, 16, "*EEE--"}, {32, 32, "*EEEE-"}, {64, 8, "*EE---"}, {256, 256, "*EEEEE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SpyDlg* dlg = Launch(c.width, c.height);
        ASSERT_NE(dlg, nullptr);
        CSsFactorDlg* factor = dlg->FactorPage();
        // Until the box is ticked all six are greyed, whatever the size of the picture.
        EXPECT_EQ(States(factor->factors), "------");
        factor->applySubsampling->click();
        EXPECT_EQ(States(factor->factors), c.factors);
        // Off and on again: still greyed.
        factor->applySubsampling->click();
        factor->applySubsampling->click();
        EXPECT_EQ(States(factor->factors), c.factors);
    }
}

TEST_F(SsDialog, ApplyShowsTheResultAndTheSpectrum) {
    // Created before the launch so that it covers the whole session. The last check requires that
    // no message was shown in any of the Apply runs.
    ostrel::platform::MessageRecorder messages;
    SpyDlg* dlg = Launch(256, 256);
    ASSERT_NE(dlg, nullptr);
    // First Apply, nothing touched: the start picture's centred spectrum
    // only; no first result window, the report stays empty.
    dlg->ClickApply();
    EXPECT_EQ(dlg->Applied().factor, 0);
    EXPECT_EQ(dlg->Applied().window, 0);
    EXPECT_EQ(doc_->ResultFrame(1), nullptr);
    // Slot 2 holds the spectrum window and slot 1 the subsampled picture.
    ASSERT_NE(doc_->ResultFrame(2), nullptr);
    EXPECT_EQ(doc_->ResultFrame(2)->windowTitle(), "SPECTRUM(pic) Window: NONE");
    EXPECT_EQ(doc_->ResultFrame(2)->View()->infoText,
              "SPECTRUM of the pic image\r\n   Window type\t\t: NONE\r\n   No subsampling\r\n");
    EXPECT_TRUE(dlg->Report().isEmpty());
    EXPECT_TRUE(dlg->ReportBoxText().isEmpty());

    // Factor 64 with 5 taps, blown up, Hamming window.
    CSsFactorDlg* factor = dlg->FactorPage();
    factor->applySubsampling->click();
    // Button 5 is factor 64, so 256 / 64 leaves 4 samples a side. Pixel repeating brings that back
    // to 4 * 64 = 256, the size checked below.
    factor->factors->Button(5)->click();
    dlg->SpectrumPage()->windows->Button(2)->click();
    dlg->ClickApply();
    const QString magnified = "  New image dimensions : 4 x 4\r\n  Subsampled image is magnified by pixel\r\n  repeating\r\n\r\n";
    EXPECT_EQ(dlg->Report(), magnified);
    EXPECT_TRUE(dlg->ReportBoxText().contains("New image dimensions : 4 x 4"));
    CDibFrame* first = doc_->ResultFrame(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "SS(pic): Factor:64 Taps:5");
    EXPECT_EQ(first->View()->Picture()->GetWidth(), 256);
    EXPECT_EQ(first->View()->Picture()->GetHeight(), 256);
    EXPECT_EQ(first->View()->infoText,
              "SUBSAMPLED pic image\r\n   Subsampling factor\t\t: 64\r\n   Anti-alias filter number of taps\t: 5\r\n");
    ASSERT_NE(doc_->ResultFrame(2), nullptr);
    EXPECT_EQ(doc_->ResultFrame(2)->windowTitle(), "SPECTRUM(pic) Window: HAMMING");

    // Blow-up off: the small picture in a new window; no magnified line.
    factor->blowUpBox->click();
    dlg->ClickApply();
    EXPECT_EQ(dlg->Report(), "  New image dimensions : 4 x 4\r\n\r\n");
    // Frames of a slot are linked through next, and the loop walks to the last one. If it differs
    // from the first frame, Apply opened another window instead of refilling the old one.
    CDibFrame* newest = doc_->ResultFrame(1);
    while (newest && newest->next) newest = newest->next;
    ASSERT_NE(newest, first);
    EXPECT_EQ(newest->View()->Picture()->GetWidth(), 4);

    // No spectrum: its window closes. No subsampling: the report stays.
    dlg->SpectrumPage()->showSpectrum->click();
    factor->applySubsampling->click();
    dlg->ClickApply();
    Settle();
    EXPECT_EQ(doc_->ResultFrame(2), nullptr);
    // This is the text of the previous Apply, since a run without subsampling writes no new
    // report.
    EXPECT_EQ(dlg->Report(), "  New image dimensions : 4 x 4\r\n\r\n");
    EXPECT_TRUE(messages.Empty());
}

}  // namespace

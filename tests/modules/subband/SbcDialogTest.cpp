// CSbcDlg and CDctDlg inside a document on the offscreen platform: their
// pages and texts, the coding rules they share (encoding, entropy coding,
// channel errors, the predictor), the block sizes a picture allows, and
// what Apply shows or refuses.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTextBlock>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "modules/still/dct/DctApply.h"
#include "modules/still/dct/dialog/DctDlg.h"
#include "modules/still/dct/dialog/DctPages.h"
#include "modules/still/dct/dialog/DctRegistration.h"
#include "modules/still/dpcm/dialog/predmodel/PredictionModelDlg.h"
#include "modules/still/sbc/SbcChannel.h"
#include "modules/still/subband/SbcApply.h"
#include "modules/still/subband/dialog/SbcCodingPages.h"
#include "modules/still/subband/dialog/SbcDlg.h"
#include "modules/still/subband/dialog/SbcPageMessages.h"
#include "modules/still/subband/dialog/SbcPages.h"
#include "modules/still/subband/dialog/SubbandRegistration.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/support/BmpFixture.h"
#include "tests/modules/subband/HousePicture.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/ReportBoxProbe.h"
#include "ui/ReportBox.h"
#include "tests/support/TestSupport.h"
#include "ui/ChannelErrorsPage.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"

using namespace ostrel::test;

namespace {

// Drives the two coding dialogs as a user would, through clicks and list choices, and reads back
// their pending settings, enabled tabs, messages and results. Launch opens a tiled house picture
// in a document and starts a module on it; Parts wraps the dialog so that one test body can check
// both modules. The Apply tests compare the windows and the report with a direct call of the
// coding function on the same settings. Settings, module registry, modal handler and channel seed
// are shared by the whole process, so SetUp prepares them and TearDown puts them back.
QStringList Captions(const CChoiceGroup* group) {
    QStringList texts;
    for (int i = 0; i < group->Count(); ++i) texts << group->Button(i)->text();
    return texts;
}

QStringList Entries(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
}

QStringList Tabs(CModuleDialog* dlg) {
    QStringList texts;
    for (int i = 0; i < dlg->Tabs().GetItemCount(); ++i) texts << dlg->Tabs().TabBar()->tabText(i);
    return texts;
}

// The states come back as one list, so a single comparison covers all tabs and shows the whole row
// when it fails.
std::vector<bool> TabsEnabled(CModuleDialog* dlg) {
    std::vector<bool> enabled;
    for (int i = 0; i < dlg->Tabs().GetItemCount(); ++i) enabled.push_back(dlg->Tabs().IsTabEnabled(i));
    return enabled;
}

// The checked rate of a Bitrate page as its caption, "" for none.
QString CheckedRate(const CSbcBitrateDlg* page) {
    // The ten rates are split over two button groups with separate indices, negative when nothing
    // is checked. The first row is asked first.
    if (page->firstRow->Checked() >= 0) return page->firstRow->Button(page->firstRow->Checked())->text();
    if (page->secondRow->Checked() >= 0) return page->secondRow->Button(page->secondRow->Checked())->text();
    return {};
}

// Both dialogs' shared coding parts, so one test body checks both.
struct CodingParts {
    // The pointers belong to the dialog launched last. Launch closes the previous document, so
    // parts from an earlier call must not be used after it.
    CModuleDialog* dlg;
    // A function and not a stored reference, because the two dialogs keep their coding settings
    // inside different Pending() types. Call it again after a click to read the current state.
    std::function<const SbcCodingSettings&()> pending;
    CSbcSubsDlg* subs;
    CSbcBitrateDlg* bitrate;
    CChannelErrorsPage* errors;
    QCheckBox* encodingBox;
    // The tab numbers differ between the dialogs: Subband has a Filter page in front of its Subs
    // page, DCT does not.
    int subsTab, bitrateTab, errorsTab;
};

// A module dialog that records the messages its pages send.
class MessageSpy : public CModuleDialog {
public:
    // Only records, so a message sent by a page has no effect on settings or on other pages.
    void OnAppMessage(int message) override { messages.push_back(message); }
    std::vector<int> messages;
};

class SbcDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSubbandModule();
        RegisterDctModule();
        SbcResetChannelSeedForTesting();
        // Saved before the tables directory is changed, so that TearDown restores what was there
        // before the test.
        saved_ = ostrel::Settings();
        ostrel::Settings().tableDir = SourceDir() + "/data/tables/";
    }
    void TearDown() override {
        // A test's handler may hold references to its local variables, so it has to go even when
        // an assertion ended the test early.
        ostrel::ui::SetModalHandlerForTesting(nullptr);
        // The document and its dialog are closed while the modules are still registered; the
        // registry entries are cleared only afterwards.
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::Subband, nullptr);
        ostrel::doc::RegisterModule(ModuleSlot::Dct, nullptr);
        ostrel::Settings() = saved_;
        SbcResetChannelSeedForTesting();
    }

    // Opens a document of a grey w x h picture named house and its module.
    CModuleDialog* Launch(ModuleSlot slot, int w = 64, int h = 64) {
        // Lets a test launch several times in a loop. On the first call doc_ is still null.
        CloseDocument(doc_);
        CDib house;
        MakeHouse(&house, 64);
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        const std::vector<int> grey = GreyValues(house);
        // Other sizes repeat the 64 x 64 house: row 70 reads row 6. The multiplication copies the
        // grey into three colour bytes, so 0x5A becomes 0x5A5A5A.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) spec.pixels.push_back(static_cast<uint32_t>(grey[(r % 64) * 64 + c % 64]) * 0x010101u);
        // The name house returns in the window titles and result names the tests expect, so
        // renaming the file breaks them.
        const std::string path = dir_.File("house.bmp");
        WriteBytes(path, MakeBmp(spec));
        doc_ = new CDibDoc;
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        doc_->LaunchModule(slot);
        return doc_->ModuleDialog(slot);
    }

    CodingParts Parts(ModuleSlot slot) {
        CModuleDialog* dlg = Launch(slot);
        // qobject_cast gives null for any other class, so this branch is taken for the subband
        // dialog alone. The lambdas state their return type because without it they would return a
        // copy, and the reference handed on would dangle.
        if (auto* sbc = qobject_cast<CSbcDlg*>(dlg))
            return {sbc, [sbc]() -> const SbcCodingSettings& { return sbc->Pending().coding; }, sbc->SubsPage(),
                    sbc->BitratePage(), sbc->ErrorsPage(), sbc->DecompPage()->encodingBox, CSbcDlg::kSubsTab,
                    CSbcDlg::kBitrateTab, CSbcDlg::kErrorsTab};
        auto* dct = qobject_cast<CDctDlg*>(dlg);
        // The Coefs page stands in for the Subs page, and the encoding box sits on the Size page
        // and not on Decomp.
        return {dct, [dct]() -> const SbcCodingSettings& { return dct->Pending().coding; }, dct->CoefsPage(),
                dct->BitratePage(), dct->ErrorsPage(), dct->SizePage()->encodingBox, CDctDlg::kCoefsTab,
                CDctDlg::kBitrateTab, CDctDlg::kErrorsTab};
    }

    // Declared first and so destroyed last: the host window outlives the temporary directory and
    // the saved settings.
    DocHostWindow host_;
    TempDir dir_;
    CDibDoc* doc_ = nullptr;
    ostrel::UserSettings saved_;
};

const ModuleSlot kBoth[] = {ModuleSlot::Subband, ModuleSlot::Dct};

// Must run right after Parts, before any click, since it checks the state in which both dialogs
// open.
void ExpectOpeningCoding(const CodingParts& p, const QString& subsTitle) {
    const SbcCodingSettings& s = p.pending();
    EXPECT_EQ(s.targetRate, 1.0f);
    EXPECT_EQ(s.entropy, 1);
    // Method 1 is DPCM and 0 is PCM, while the lists hold DPCM at index 0 and PCM at index 1. The
    // two numberings run in opposite directions.
    EXPECT_EQ(s.firstMethod, 1);
    EXPECT_EQ(s.firstPdf, "gg075");
    EXPECT_EQ(s.otherMethod, 0);
    EXPECT_EQ(s.otherPdf, "gg050");
    EXPECT_EQ(s.model, 3);
    EXPECT_EQ(s.errorProbability, 0.0f);
    // Channel errors can be chosen only while entropy coding is off, and both dialogs open with it
    // on.
    EXPECT_FALSE(p.dlg->Tabs().IsTabEnabled(p.errorsTab));

    const CSbcSubsDlg* subs = p.subs;
    EXPECT_EQ(subs->findChild<QGroupBox*>()->title(), subsTitle);
    QStringList labels;
    for (const QLabel* l : subs->findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"Coding", "C-Value", "First", "Others", "DPCM", "pred"}) EXPECT_TRUE(labels.contains(text));
    EXPECT_EQ(Entries(subs->firstCoding), (QStringList{"DPCM", "PCM"}));
    EXPECT_EQ(Entries(subs->otherShape), (QStringList{"0.50", "0.75", "1.00", "2.00"}));
    EXPECT_EQ(subs->firstCoding->currentText(), "DPCM");
    EXPECT_EQ(subs->firstShape->currentText(), "0.75");
    EXPECT_EQ(subs->otherCoding->currentText(), "PCM");
    EXPECT_EQ(subs->otherShape->currentText(), "0.50");
    // One DPCM row is enough to keep the predictor usable, here the first.
    EXPECT_TRUE(subs->predictor->isEnabled());

    EXPECT_EQ(p.bitrate->findChild<QGroupBox*>()->title(), "Set Bitrate");
    EXPECT_EQ(Captions(p.bitrate->firstRow), (QStringList{"0.25", "0.50", "0.75", "1.0", "1.5"}));
    EXPECT_EQ(Captions(p.bitrate->secondRow), (QStringList{"2.0", "2.5", "3.0", "3.5", "4.0"}));
    EXPECT_EQ(CheckedRate(p.bitrate), "1.0");
    EXPECT_EQ(p.bitrate->entropyBox->text(), "Entropy Coding");
    EXPECT_TRUE(p.bitrate->entropyBox->isChecked());

    EXPECT_EQ(p.errors->group->title(), "Set Subs' Channel Error Prob");
    EXPECT_EQ(Captions(p.errors->group), (QStringList{".005", ".001", ".0005", ".0001"}));
}

TEST_F(SbcDialogs, SubbandOpensWithItsPagesTextsAndDefaults) {
    const CodingParts parts = Parts(ModuleSlot::Subband);
    auto* dlg = qobject_cast<CSbcDlg*>(parts.dlg);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Subband Coding: house");
    EXPECT_EQ(Tabs(dlg), (QStringList{"Decomp", "Filter", "Subs", "Bitrate", "Errors"}));
    EXPECT_EQ(TabsEnabled(dlg), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(dlg->findChild<QGroupBox*>()->title(), "Set Subband Coding Parameters");
    // The setting counts from 1 and the buttons from 0, so decomposition 3 is the button with
    // index 2 checked below.
    EXPECT_EQ(dlg->Pending().decomposition, 3);
    EXPECT_EQ(dlg->Pending().filter, "16b");
    EXPECT_TRUE(dlg->Pending().encoding);
    ExpectOpeningCoding(parts, "Set Subbands Parameters");

    const CSbcDecompDlg* decomp = dlg->DecompPage();
    EXPECT_EQ(decomp->findChild<QGroupBox*>()->title(), "Select Decomposition");
    EXPECT_EQ(decomp->choices->Count(), 6);
    EXPECT_EQ(decomp->choices->Checked(), 2);
    EXPECT_EQ(decomp->findChildren<QLabel*>().size(), 6);  // one tree picture per choice
    EXPECT_EQ(decomp->encodingBox->text(), "Encoding of the Subbands");
    EXPECT_TRUE(decomp->encodingBox->isChecked());
    const CSbcFilterDlg* filter = dlg->FilterPage();
    EXPECT_EQ(filter->taps->title(), "Set Number of Taps");
    EXPECT_EQ(Captions(filter->taps), (QStringList{"2", "8", "12", "16", "24", "32"}));
    EXPECT_EQ(filter->taps->Checked(), 3);
}

TEST_F(SbcDialogs, DctOpensWithItsPagesTextsAndDefaults) {
    const CodingParts parts = Parts(ModuleSlot::Dct);
    auto* dlg = qobject_cast<CDctDlg*>(parts.dlg);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Discrete Cosine Transform: house");
    EXPECT_EQ(Tabs(dlg), (QStringList{"Size", "Coefs", "Bitrate", "Errors", "Display"}));
    EXPECT_EQ(TabsEnabled(dlg), (std::vector<bool>{true, true, true, false, true}));
    EXPECT_EQ(dlg->findChild<QGroupBox*>()->title(), "Set DCT Parameters");
    // The block size is kept as a power of two: 3 means 8x8, the button with index 2. The display
    // mode also counts from 1, so mode 1 is button 0.
    EXPECT_EQ(dlg->Pending().blockSize, 3);
    EXPECT_EQ(dlg->Pending().displayMode, 1);
    ExpectOpeningCoding(parts, "Set DCT Coefficients");
    EXPECT_EQ(dlg->SizePage()->sizes->title(), "Set Transform Size");
    EXPECT_EQ(Captions(dlg->SizePage()->sizes), (QStringList{"2x2", "4x4", "8x8", "16x16"}));
    EXPECT_EQ(dlg->SizePage()->encodingBox->text(), "Encoding of DCT Coeffs");
    EXPECT_EQ(dlg->DisplayPage()->modes->title(), "Display DCT Coefficients as");
    EXPECT_EQ(Captions(dlg->DisplayPage()->modes), (QStringList{"Collections", "DCT Blocks"}));
    EXPECT_EQ(dlg->DisplayPage()->modes->Checked(), 0);
}

TEST_F(SbcDialogs, EncodingOffDisablesCodingAndOnResetsIt) {
    for (ModuleSlot slot : kBoth) {
        const CodingParts p = Parts(slot);
        SCOPED_TRACE(p.dlg->windowTitle().toStdString());
        // Change what the reset must undo.
        p.subs->otherCoding->setCurrentIndex(0);
        // Index 3 is shape 2.00, and the next click picks rate 4.0, so both differ from the
        // opening state and from the state after the reset.
        p.subs->firstShape->setCurrentIndex(3);
        p.bitrate->secondRow->Button(4)->click();
        p.encodingBox->click();
        for (int tab : {p.subsTab, p.bitrateTab, p.errorsTab}) EXPECT_FALSE(p.dlg->Tabs().IsTabEnabled(tab));
        // The first tab carries the encoding box itself. If it were closed too, encoding could not
        // be switched on again.
        EXPECT_TRUE(p.dlg->Tabs().IsTabEnabled(0));
        p.encodingBox->click();
        // The Errors tab opens as well, unlike at the start, because the reset leaves entropy
        // coding off.
        for (int tab : {p.subsTab, p.bitrateTab, p.errorsTab}) EXPECT_TRUE(p.dlg->Tabs().IsTabEnabled(tab));
        const SbcCodingSettings& s = p.pending();
        // The reset does not return to the opening values: rate and entropy coding become 0.75 and
        // off, where the dialog opened with 1.0 and on. The distributions, the methods and the
        // model checked here do match the opening ones.
        EXPECT_EQ(s.targetRate, 0.75f);
        EXPECT_EQ(s.entropy, 0);
        EXPECT_EQ(s.errorProbability, 0.0f);
        EXPECT_EQ(s.firstPdf, "gg075");
        EXPECT_EQ(s.otherMethod, 0);
        EXPECT_EQ(s.model, 3);
        EXPECT_EQ(CheckedRate(p.bitrate), "0.75");
        EXPECT_FALSE(p.bitrate->entropyBox->isChecked());
        EXPECT_EQ(p.subs->firstShape->currentText(), "0.75");
        EXPECT_EQ(p.subs->otherCoding->currentText(), "PCM");
        EXPECT_FALSE(p.errors->check->isChecked());
        EXPECT_FALSE(p.errors->group->isEnabled());
    }
}

TEST_F(SbcDialogs, EntropyCodingAndChannelErrorsStayInStep) {
    for (ModuleSlot slot : kBoth) {
        const CodingParts p = Parts(slot);
        SCOPED_TRACE(p.dlg->windowTitle().toStdString());
        // The steps form one sequence: clicks toggle, so a row's expectations hold only after the
        // rows before it. Inserting or moving a row changes what the later ones should see.
        const struct {
            QAbstractButton* click;
            bool entropyBox;
            int entropy;
            float p;
            bool errorsTab;
        } steps[] = {
            {p.bitrate->entropyBox, false, 0, 0.0f, true},        // off: the Errors tab opens, nothing chosen
            {p.errors->check, false, 0, 0.005f, true},            // errors on: ".005"
            {p.errors->group->Button(3), false, 0, 0.0001f, true},
            {p.errors->check, true, 1, 0.0f, false},              // errors off restores entropy coding
            {p.bitrate->entropyBox, false, 0, 0.0f, true},
            {p.errors->check, false, 0, 0.005f, true},
            {p.bitrate->entropyBox, true, 1, 0.0f, false},        // entropy on: p = 0, Errors closed
        };
        for (size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(i);
            steps[i].click->click();
            EXPECT_EQ(p.bitrate->entropyBox->isChecked(), steps[i].entropyBox);
            // The page keeps its own copy of the entropy choice, which must agree with the
            // dialog's pending settings.
            EXPECT_EQ(p.bitrate->entropy, steps[i].entropy);
            EXPECT_EQ(p.pending().entropy, steps[i].entropy);
            // Floats are compared exactly, so the setting has to hold the very value of the
            // literal, such as 0.005f.
            EXPECT_EQ(p.pending().errorProbability, steps[i].p);
            EXPECT_EQ(p.dlg->Tabs().IsTabEnabled(p.errorsTab), steps[i].errorsTab);
        }
        // The last step clicked only the entropy box, so this shows that the Errors page is
        // cleared from outside, its box and its probability alike.
        EXPECT_FALSE(p.errors->check->isChecked());
        EXPECT_EQ(p.errors->probability, 0.0f);
    }
}

TEST_F(SbcDialogs, BothRowsPcmGreyThePredictor) {
    for (ModuleSlot slot : kBoth) {
        const CodingParts p = Parts(slot);
        SCOPED_TRACE(p.dlg->windowTitle().toStdString());
        int asked = 0;
        // Answers the prediction dialog in the user's place, as no one can close it in a test. The
        // return value is the dialog's result: the first call chooses model 1, the second cancels
        // with 0.
        ostrel::ui::SetModalHandlerForTesting([&asked](QDialog& dialog) {
            ++asked;
            EXPECT_EQ(dialog.windowTitle(), "Prediction Model Selection");
            return asked == 1 ? 1 : 0;  // model 1, then Cancel
        });
        const struct {
            std::function<void()> act;
            int model;
            bool enabled;
        } steps[] = {
            {[&] { p.subs->predictor->click(); }, 1, true},
            {[&] { p.subs->predictor->click(); }, 1, true},  // Cancel changes nothing
            {[&] { p.subs->firstShape->setCurrentIndex(2); }, 1, true},
            {[&] { p.subs->firstCoding->setCurrentIndex(1); }, 0, false},  // both PCM
            {[&] { p.subs->otherCoding->setCurrentIndex(0); }, 3, true},   // back to DPCM: model 3
        };
        // Over the steps the model runs 1, 1, 1, 0, 3. A new shape keeps the chosen model, two PCM
        // rows drop it to 0, and going back to DPCM brings the default 3 and not the earlier 1.
        for (const auto& s : steps) {
            s.act();
            EXPECT_EQ(p.pending().model, s.model);
            EXPECT_EQ(p.subs->predictor->isEnabled(), s.enabled);
            EXPECT_EQ(p.subs->dpcmLabel->isEnabled(), s.enabled);
            EXPECT_EQ(p.subs->predLabel->isEnabled(), s.enabled);
        }
        // Only the two clicks on the predictor opened the dialog; the list changes did not.
        EXPECT_EQ(asked, 2);
        // The rows have changed places: the first is now PCM with shape index 2, "gg100", and the
        // others are DPCM.
        EXPECT_EQ(p.pending().firstMethod, 0);
        EXPECT_EQ(p.pending().firstPdf, "gg100");
        EXPECT_EQ(p.pending().otherMethod, 1);
        // The handler refers to asked, which ends with this turn of the loop, so it is removed
        // here and not left to TearDown.
        ostrel::ui::SetModalHandlerForTesting(nullptr);
    }
}

TEST_F(SbcDialogs, AnAlreadyCheckedButtonSendsNothing) {
    // Qt needs its application object before a widget is built, and this test makes its pages
    // directly, without Launch.
    QtApp();
    MessageSpy spy;
    auto* decomp = new CSbcDecompDlg(&spy);
    auto* filter = new CSbcFilterDlg(&spy);
    auto* bitrate = new CSbcBitrateDlg(&spy);
    auto* size = new CDctSizeDlg(&spy);
    auto* display = new CDctDisplayDlg(&spy);
    auto* subs = new CSbcSubsDlg("x", &spy);
    // Order counts here too. The pages open with button 2 of the decompositions, 3 of the taps, 3
    // of the first rate row, 2 of the sizes and 0 of the display modes. A button that first sends
    // a message is silent when it is clicked again in a later entry.
    const struct {
        QAbstractButton* button;
        std::vector<int> sent;
    } cases[] = {
        {decomp->choices->Button(2), {}},      {decomp->choices->Button(0), {kMsgDecomposition}},
        {decomp->choices->Button(0), {}},      {filter->taps->Button(3), {}},
        {filter->taps->Button(5), {kMsgFilter}}, {bitrate->firstRow->Button(3), {}},
        {bitrate->secondRow->Button(0), {kMsgBitrate}}, {bitrate->secondRow->Button(0), {}},
        {size->sizes->Button(2), {}},          {size->sizes->Button(1), {kMsgBlockSize}},
        {display->modes->Button(0), {}},       {display->modes->Button(1), {kMsgDisplayMode}},
        {decomp->encodingBox, {kMsgEncoding}}, {bitrate->entropyBox, {kMsgEntropy}},
    };
    for (const auto& c : cases) {
        // The spy collects messages across clicks, so it is emptied before each one.
        spy.messages.clear();
        c.button->click();
        // The whole list is compared, so a message sent twice fails just as a missing one does.
        EXPECT_EQ(spy.messages, c.sent) << c.button->text().toStdString();
    }
    spy.messages.clear();
    subs->firstCoding->setCurrentIndex(0);  // already DPCM
    subs->otherShape->setCurrentIndex(0);   // already 0.50
    EXPECT_TRUE(spy.messages.empty());
    // A real change of the list sends exactly one message, which shows that the silence above was
    // not a missing connection.
    subs->otherShape->setCurrentIndex(1);
    EXPECT_EQ(spy.messages, std::vector<int>{kMsgCodingChoices});
}

TEST_F(SbcDialogs, BlockSizesFollowThePicture) {
    const struct {
        int side;
        std::vector<bool> enabled;  // 2x2 4x4 8x8 16x16
        // A block size is offered when it divides the side: 100 = 4 * 25 allows up to 4x4 and 250
        // = 2 * 125 only 2x2. The choice is 8x8 where possible, even though 256 also allows 16x16,
        // and otherwise the largest size left.
        int checked, blockSize;
    } cases[] = {{256, {true, true, true, true}, 2, 3},
                 {100, {true, true, false, false}, 1, 2},
                 {250, {true, false, false, false}, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        auto* dlg = qobject_cast<CDctDlg*>(Launch(ModuleSlot::Dct, c.side, c.side));
        ASSERT_NE(dlg, nullptr);
        const CChoiceGroup* sizes = dlg->SizePage()->sizes;
        std::vector<bool> enabled;
        for (int i = 0; i < 4; ++i) enabled.push_back(sizes->Button(i)->isEnabled());
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(sizes->Checked(), c.checked);
        EXPECT_EQ(dlg->Pending().blockSize, c.blockSize);
        // The page holds the size in a field of its own, which has to follow when the default is
        // lowered for the picture.
        EXPECT_EQ(dlg->SizePage()->blockSize, c.blockSize);
    }
}

TEST_F(SbcDialogs, ApplyShowsTheResultsAndTheReport) {
    const struct {
        ModuleSlot slot;
        bool encoding;
        // A null third name means that no third window may appear, as in the cases without
        // encoding.
        const char *first, *second, *third;
    } cases[] = {
        {ModuleSlot::Subband, true, "SBC_house_16_16_1_No", "SBC_house_osub", "SBC_house_csub"},
        {ModuleSlot::Subband, false, "SBC_house_16_16", "SBC_house_osub", nullptr},
        {ModuleSlot::Dct, true, "DCT_house_64_1_No", "DCT_house_ocoef", "DCT_house_ccoef"},
        {ModuleSlot::Dct, false, "DCT_house_64", "DCT_house_ocoef", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SbcResetChannelSeedForTesting();
        const CodingParts p = Parts(c.slot);
        // The box starts checked, so one click turns encoding off.
        if (!c.encoding) p.encodingBox->click();
        // Created after the launch, so it records only what Apply reports.
        ostrel::platform::MessageRecorder messages;
        p.dlg->ClickApply();
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        EXPECT_EQ(doc_->ResultImage(1).name, c.first);
        EXPECT_EQ(doc_->ResultImage(2).name, c.second);
        // Fatal checks, because the views of these frames are dereferenced below.
        ASSERT_NE(doc_->ResultFrame(1), nullptr);
        ASSERT_NE(doc_->ResultFrame(2), nullptr);
        CDib pictures[3];
        const SbcResults results{&pictures[0], &pictures[1], &pictures[2]};
        const std::string tables = ostrel::Settings().tableDir;
        // The coding runs a second time, straight from the applied settings and the start picture,
        // into local pictures. The windows are measured against that, so no stored reference data
        // is needed.
        const auto expected =
            c.slot == ModuleSlot::Dct
                ? DctApply(qobject_cast<CDctDlg*>(p.dlg)->Applied(), *doc_->StartImage(), tables, results)
                : SbcApply(qobject_cast<CSbcDlg*>(p.dlg)->Applied(), *doc_->StartImage(), tables, results);
        EXPECT_EQ(p.dlg->Report().toStdString(), expected.report);
        EXPECT_EQ(p.dlg->Report().contains("Results of bit allocation:"), c.encoding);
        EXPECT_TRUE(p.dlg->ReportBoxText().contains("Coded Bitrate"));
        // Both tables of the report stand in columns in the box.
        int shown = 0;
        QTextEdit* box = p.dlg->ReportBox();
        for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
            // The paragraph with "#sb" is the header of a table, and the column check starts from
            // its block number.
            if (!b.text().contains("#sb")) continue;
            ++shown;
            // For each column the leftmost and rightmost end found over the rows are given. They
            // may lie one unit apart, which leaves room for rounding in the text layout.
            for (const auto& [left, right] : TableColumnEnds(box, b.blockNumber()))
                EXPECT_LE(right - left, 1) << "table " << shown << ": a column ends from x " << left << " to " << right;
        }
        // Without this count the loop would also pass if no table was found at all.
        EXPECT_EQ(shown, c.encoding ? 2 : 0);
        EXPECT_EQ(doc_->ResultFrame(1)->View()->infoText.toStdString(), expected.Result(1).information);
        EXPECT_EQ(doc_->ResultFrame(2)->View()->infoText.toStdString(), expected.Result(2).information);
        EXPECT_EQ(GreyValues(doc_->ResultImage(1)), GreyValues(pictures[0]));
        // Compared as two truth values, so an unexpected third window fails as well as a missing
        // one.
        EXPECT_EQ(doc_->ResultFrame(3) != nullptr, c.third != nullptr);
        if (c.third) {
            EXPECT_EQ(doc_->ResultImage(3).name, c.third);
            EXPECT_EQ(doc_->ResultFrame(3)->View()->infoText.toStdString(), expected.Result(3).information);
        }
    }
}

TEST_F(SbcDialogs, ApplyWithoutTablesEndsWithoutAResult) {
    // After a good run, failing runs leave its report, pictures and windows.
    for (ModuleSlot slot : kBoth) {
        const CodingParts p = Parts(slot);
        // Encoding is still on here, so the good run needs all the tables that the failing runs
        // below will lack.
        p.dlg->ClickApply();
        const QString report = p.dlg->Report();
        const std::string name = doc_->ResultImage(1).name;
        const size_t windows = doc_->Frames().size();
        // An empty report would make the later check for an unchanged report meaningless.
        ASSERT_FALSE(report.isEmpty());
        TempDir emptyTables;
        // An empty path is refused before any file is looked for and opens the preferences once. A
        // directory without tables leads to a message that names a missing file, a different one
        // for each module, and leaves the preferences closed.
        const struct {
            std::string tables;
            int preferencesOpened;
            const char* message;
        } cases[] = {{"", 1, "Sorry: No Tables Directory Selected.\r\nPlease set the Tables Directory path!"},
                     {emptyTables.Path() + "/", 0, slot == ModuleSlot::Subband ? "qmf16b.fcs" : "mlqpw_gg075_huff.sqp"}};
        for (const auto& c : cases) {
            // Changed under the open dialog: the second Apply has to work with the directory set
            // now, not the one from the launch.
            ostrel::Settings().tableDir = c.tables;
            int opened = 0;
            // Replaced on every turn because it refers to that turn's counter.
            ostrel::doc::DocumentHost().settings = [&opened] { ++opened; };
            ostrel::platform::MessageRecorder messages;
            p.dlg->ClickApply();
            // Fatal, since Last() below needs a recorded message. A single failure must not raise
            // a second one.
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_NE(messages.Last().find(c.message), std::string::npos) << messages.Last();
            EXPECT_EQ(opened, c.preferencesOpened);
            EXPECT_EQ(p.dlg->Report(), report);
            EXPECT_EQ(doc_->ResultImage(1).name, name);
            // A failed run may neither open a window nor close one left by the good run.
            EXPECT_EQ(doc_->Frames().size(), windows);
        }
        // Undone inside the loop and not in TearDown, because the next module begins with a good
        // run that needs the tables, and the host must not keep a function whose counter is gone.
        ostrel::doc::DocumentHost().settings = nullptr;
        ostrel::Settings().tableDir = SourceDir() + "/data/tables/";
    }
}

}  // namespace

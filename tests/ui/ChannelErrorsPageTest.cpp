// The shared Errors page in the two shapes the modules use, inside a
// module dialog that records what the page sends.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>

#include "tests/support/QtTestApp.h"
#include "ui/ChannelErrorsPage.h"
#include "ui/ModuleDialog.h"

namespace {

// Stores the setup because the page is built in OnInitDialog, not in the constructor. Until
// Create() has run, page is null, so tests call Create() before they touch it.
class Recording : public CModuleDialog {
public:
    explicit Recording(const CChannelErrorsPage::Setup& setup) : setup_(setup) {}
    std::vector<float> received;  // the page's probability at each message
    CChannelErrorsPage* page = nullptr;

protected:
    void OnInitDialog() override {
        page = new CChannelErrorsPage(setup_);
        AddPage(page, "Errors");
    }
    // Reads the probability while the message is being handled, so the page must update it before
    // sending. A page that sent first would record the previous value.
    void OnAppMessage(int message) override {
        if (message == kMsgErrors) received.push_back(page->probability);
    }

private:
    CChannelErrorsPage::Setup setup_;
};

}  // namespace

// The enabling rules every module's Errors page follows, in both shapes.
TEST(ChannelErrorsPage, EveryClickSendsByDefaultAndOnlyChangesWhenAsked) {
    // Qt needs its application object before any widget is constructed.
    ostrel::test::QtApp();
    struct Case {
        CChannelErrorsPage::Setup setup;
        std::vector<float> expected;  // check, button 2 twice, check again
    };
    const std::vector<LabelledValue<float>> jpeg = {{"a", 0.001f}, {"b", 0.0005f}, {"c", 0.0001f}, {"d", 0.00005f}};
    // With the defaults, checking sends 0.005, both clicks on button 2 send 0.0005 and unchecking
    // sends 0. With sendOnlyChanges the repeated click is silent, so the second list has three
    // values: 0.00005 from index 3, 0.0001, then 0.
    const Case cases[] = {
        {{}, {0.005f, 0.0005f, 0.0005f, 0.0f}},
        {{.probabilities = jpeg, .style = ChoiceStyle::RadioColumn, .checkedWhenOn = 3, .sendOnlyChanges = true},
         {0.00005f, 0.0001f, 0.0f}},
    };
    // Each case is copied because the array is const and the body appends to expected.
    for (Case c : cases) {
        Recording dialog(c.setup);
        dialog.Create();
        CChannelErrorsPage* page = dialog.page;
        // Demands that the group and every button agree, so a half-enabled page fails for true and
        // for false alike.
        auto buttonsEnabled = [page](bool enabled) {
            for (int i = 0; i < page->group->Count(); ++i)
                if (page->group->Button(i)->isEnabled() != enabled) return false;
            return page->group->isEnabled() == enabled;
        };
        EXPECT_EQ(page->check->text(), "Simulate Channel Errors");
        EXPECT_FALSE(page->check->isChecked());
        EXPECT_TRUE(buttonsEnabled(false)) << "the page opens switched off";
        EXPECT_EQ(page->group->Checked(), -1);
        page->check->click();
        EXPECT_TRUE(buttonsEnabled(true));
        EXPECT_EQ(page->group->Checked(), c.setup.checkedWhenOn);
        page->group->Button(2)->click();
        page->group->Button(2)->click();
        page->check->click();
        EXPECT_EQ(page->group->Checked(), -1);
        EXPECT_TRUE(buttonsEnabled(false));
        // Switched on again, the page's first choice is back, whatever was chosen before.
        page->check->click();
        EXPECT_EQ(page->group->Checked(), c.setup.checkedWhenOn);
        EXPECT_FLOAT_EQ(page->probability, c.setup.probabilities[static_cast<size_t>(c.setup.checkedWhenOn)].value);
        // The last switch-on must send one more message. Its value was checked against the setup
        // just above, so appending the page's own probability doesn't make the comparison
        // circular.
        c.expected.push_back(page->probability);
        EXPECT_EQ(dialog.received, c.expected);
    }
}

TEST(ChannelErrorsPage, TheDefaultsAreTheStillCodersProbabilities) {
    ostrel::test::QtApp();
    Recording dialog({});
    dialog.Create();
    EXPECT_EQ(dialog.page->group->title(), "Set Channel Errors Probability");
    QStringList labels;
    for (int i = 0; i < dialog.page->group->Count(); ++i) labels << dialog.page->group->Button(i)->text();
    // Order matters as well as text: index 2 is .0005, the value the default case above expects
    // from button 2.
    EXPECT_EQ(labels, (QStringList{".005", ".001", ".0005", ".0001"}));
}

TEST(ChannelErrorsPage, ResetReturnsToTheOpeningStateWithoutAMessage) {
    ostrel::test::QtApp();
    Recording dialog({.title = "Set Subs' Channel Error Prob"});
    dialog.Create();
    CChannelErrorsPage* page = dialog.page;
    EXPECT_EQ(page->group->title(), "Set Subs' Channel Error Prob");
    page->check->click();
    page->group->Button(1)->click();
    EXPECT_FLOAT_EQ(page->probability, 0.001f);
    // Two messages so far, from the check box and button 1. Comparing the count catches any
    // message from Reset(), even one carrying 0.
    const size_t sent = dialog.received.size();
    page->Reset();
    EXPECT_EQ(dialog.received.size(), sent);
    EXPECT_FALSE(page->check->isChecked());
    EXPECT_FALSE(page->group->isEnabled());
    EXPECT_EQ(page->group->Checked(), -1);
    EXPECT_EQ(page->probability, 0.0f);
}

// The shared Errors page in the two shapes the modules use, inside a
// module dialog that records what the page sends.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>

#include "tests/support/QtTestApp.h"
#include "ui/ChannelErrorsPage.h"
#include "ui/ModuleDialog.h"

namespace {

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
    void OnAppMessage(int message) override {
        if (message == kMsgErrors) received.push_back(page->probability);
    }

private:
    CChannelErrorsPage::Setup setup_;
};

}  // namespace

TEST(ChannelErrorsPage, EveryClickSendsByDefaultAndOnlyChangesWhenAsked) {
    ostrel::test::QtApp();
    struct Case {
        CChannelErrorsPage::Setup setup;
        std::vector<float> expected;  // check, button 2 twice, check again
    };
    const std::vector<LabelledValue<float>> jpeg = {{"a", 0.001f}, {"b", 0.0005f}, {"c", 0.0001f}, {"d", 0.00005f}};
    const Case cases[] = {
        {{}, {0.005f, 0.0005f, 0.0005f, 0.0f}},
        {{.probabilities = jpeg, .style = ChoiceStyle::RadioColumn, .checkedWhenOn = 3, .sendOnlyChanges = true},
         {0.00005f, 0.0001f, 0.0f}},
    };
    for (const Case& c : cases) {
        Recording dialog(c.setup);
        dialog.Create();
        CChannelErrorsPage* page = dialog.page;
        EXPECT_FALSE(page->group->isEnabled());
        EXPECT_EQ(page->group->Checked(), -1);
        page->check->click();
        EXPECT_TRUE(page->group->Button(0)->isEnabled());
        EXPECT_EQ(page->group->Checked(), c.setup.checkedWhenOn);
        page->group->Button(2)->click();
        page->group->Button(2)->click();
        page->check->click();
        EXPECT_EQ(page->group->Checked(), -1);
        EXPECT_FALSE(page->group->isEnabled());
        EXPECT_EQ(dialog.received, c.expected);
    }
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
    const size_t sent = dialog.received.size();
    page->Reset();
    EXPECT_EQ(dialog.received.size(), sent);
    EXPECT_FALSE(page->check->isChecked());
    EXPECT_FALSE(page->group->isEnabled());
    EXPECT_EQ(page->group->Checked(), -1);
    EXPECT_EQ(page->probability, 0.0f);
}

/*
 * Builds the tab pages as radio groups whose button index is translated to an int setting. A click
 * stores the new setting in a public field first and then sends a message that carries only its
 * number, so a receiver reads the field from the page. The NewMe functions supply labels, values,
 * the initial value and the message of each choice page.
 */
#include "modules/video/me/dialog/MePages.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

CMeChoicePage::CMeChoicePage(const char* title, std::vector<LabelledValue<int>> choices, int initial, int message,
                             QWidget* parent)
    : QWidget(parent), value(initial), choices_(std::move(choices)), message_(message) {
    // The labels come from choices_ because the parameter has been moved from. Buttons and
    // choices_ share one order, which the index lookups rely on.
    group_ = new CChoiceGroup(title, LabelsOf(choices_), ChoiceStyle::RadioColumn, 0, this);
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addWidget(group_);
    Select(initial);
    connect(group_, &CChoiceGroup::clicked, this, [this](int index) {
        const int chosen = choices_.at(static_cast<size_t>(index)).value;
        if (chosen == value) return;
        value = chosen;
        SendPageMessage(this, message_);
    });
    adjustSize();
}

// Returns -1 for a value the page does not offer; callers test for it before using the index.
int CMeChoicePage::IndexOf(int chosen) const {
    for (size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].value == chosen) return static_cast<int>(i);
    return -1;
}

// A value without a button is still stored, with nothing checked. After Select(5) on the block
// page, a click on 8x8 is reported because 8 differs from 5.
void CMeChoicePage::Select(int chosen) {
    value = chosen;
    const int index = IndexOf(chosen);
    if (index >= 0) group_->Check(index);
    else group_->UncheckAll();
}

void CMeChoicePage::EnableChoice(int chosen, bool enable) {
    const int index = IndexOf(chosen);
    if (index >= 0) group_->Button(index)->setEnabled(enable);
}

bool CMeChoicePage::IsChoiceEnabled(int chosen) const {
    const int index = IndexOf(chosen);
    return index >= 0 && group_->Button(index)->isEnabled();
}

CMeChoicePage* NewMeHierarchyPage() {
    return new CMeChoicePage("Set Number of Resolution Levels",
                             {{"Original resolution only", 1}, {"Two levels", 2}, {"Three levels", 3}}, 1,
                             kMsgMeHierarchy);
}

CMeChoicePage* NewMeSearchPage() {
    return new CMeChoicePage("Select Search Method", {{"Full", 0}, {"One/Time", 1}, {"N-Step", 2}}, 0, kMsgMeSearch);
}

CMeChoicePage* NewMeBlockPage() {
    return new CMeChoicePage("Set Block Size", {{"2x2", 2}, {"4x4", 4}, {"8x8", 8}, {"16x16", 16}}, 8, kMsgMeBlock);
}

// A level count other than 2 or 3 gets the one-level variant. With two levels "7 - 3" is stored as
// 7 + 3 = 10.
CMeChoicePage* NewMeMaxDisplacementPage(int levels) {
    if (levels == 2)
        return new CMeChoicePage("Set Maximum Displacements", {{"3 - 1", 4}, {"7 - 3", 10}, {"15 - 7", 22}}, 10,
                                 kMsgMeMaxDisplacement);
    if (levels == 3)
        return new CMeChoicePage("Set Maximum Displacements", {{"7 - 3 - 1", 11}, {"15 - 7 - 3", 25}}, 11,
                                 kMsgMeMaxDisplacement);
    return new CMeChoicePage("Set Maximum Displacement", {{"3", 3}, {"7", 7}, {"15", 15}, {"24", 24}, {"31", 31}}, 15,
                             kMsgMeMaxDisplacement);
}

// The value alone does not tell the variant: 3 stands for "3", "3 - 2" or "3 - 2 - 1".
CMeChoicePage* NewMeStepsPage(int levels) {
    if (levels == 2)
        return new CMeChoicePage("Set Number of Steps", {{"2 - 1", 2}, {"3 - 2", 3}, {"4 - 3", 4}}, 3, kMsgMeNStep);
    if (levels == 3)
        return new CMeChoicePage("Set Number of Steps", {{"3 - 2 - 1", 3}, {"4 - 3 - 2", 4}}, 3, kMsgMeNStep);
    return new CMeChoicePage("Set Number of Steps", {{"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}}, 4, kMsgMeNStep);
}

namespace {
constexpr int kFrameByFrame = 0;                 // the first choice of the Video page
// Indexed by button, so the order must match the labels; entry 0 only fills the Frame-by-Frame
// place.
constexpr int kLoopValues[] = {0, 1, 3, 10, 20};  // loops of the other choices
}  // namespace

CMeVideoPage::CMeVideoPage(QWidget* parent) : QWidget(parent) {
    group_ = new CChoiceGroup("Display Method", {"Frame-by-Frame", "1", "3", "10", "20"}, ChoiceStyle::RadioColumn, 0,
                              this);
    // "Loops" heads the loop counts, below Frame-by-Frame.
    if (auto* column = qobject_cast<QBoxLayout*>(group_->layout())) column->insertWidget(1, new QLabel("Loops"));
    showAgainButton_ = new QPushButton("Show Again");
    // Keeps Enter in the dialog from pressing this button.
    showAgainButton_->setAutoDefault(false);
    showAgainButton_->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group_);
    layout->addWidget(showAgainButton_);
    group_->Check(2);  // loops 3
    connect(group_, &CChoiceGroup::clicked, this, [this](int index) {
        if (index == kFrameByFrame) {
            // Cleared before the early return, so even a click on the current choice drops an
            // earlier Show Again request.
            showAgain = 0;
            if (frameByFrame) return;
            frameByFrame = 1;
        } else {
            showAgain = 0;
            const int chosen = kLoopValues[index];
            // Leaving frame-by-frame mode counts as a change even when the loop count stays 3.
            if (chosen == loops && !frameByFrame) return;
            loops = chosen;
            frameByFrame = 0;
        }
        SendPageMessage(this, kMsgMeVideo);
    });
    connect(showAgainButton_, &QPushButton::clicked, this, [this] {
        // The radio buttons send the same message; this flag tells the two apart.
        showAgain = 1;
        SendPageMessage(this, kMsgMeVideo);
    });
    adjustSize();
}

void CMeVideoPage::EnableShowAgain(bool enable) { showAgainButton_->setEnabled(enable); }

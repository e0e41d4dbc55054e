/*
 * Draws the decomposition pictures and builds the two pages on which the user picks a subband tree
 * and a filter. Each page keeps its current value in a public member, and a click handler stores
 * the new value there before it sends the page message, because the receiver reads the member and
 * not the message. The buttons work with indices from 0, which the handlers translate into a
 * choice from 1 or a filter name.
 */
#include "modules/still/subband/dialog/SbcPages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "modules/still/subband/SbcModuleSettings.h"
#include "modules/still/subband/dialog/SbcPageMessages.h"
#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"

namespace {

constexpr int kSide = 24;         // of a decomposition picture
constexpr int kButtonWidth = 30;  // six fit the dialog's column

QVBoxLayout* PageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

// Divides the square (x, y, side) into 2 x 2.
void Quarter(QPainter& p, int x, int y, int side) {
    p.drawLine(x + side / 2, y, x + side / 2, y + side);
    p.drawLine(x, y + side / 2, x + side, y + side / 2);
}

}  // namespace

QPixmap DecompositionPicture(int choice) {
    // One pixel more than kSide, since a one-pixel outline of width 24 touches pixels 0 to 24.
    QPixmap picture(kSide + 1, kSide + 1);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setPen(Qt::black);
    p.drawRect(0, 0, kSide, kSide);
    // Sides of a band after one and two splits: 12 and 6 pixels.
    const int h = kSide / 2, q = kSide / 4;
    Quarter(p, 0, 0, kSide);
    switch (choice) {
        case 1: break;
        // Splits just the low band again: 3 bands of side 12 and 4 of side 6, 7 in all.
        case 2: Quarter(p, 0, 0, h); break;
        case 3:
            for (int y : {0, h})
                for (int x : {0, h}) Quarter(p, x, y, h);
            break;
        // A uniform 4 x 4 grid whose top-left quadrant is split once more: 12 bands of side 6 and
        // 16 of side 3, 28 in all.
        case 4:
            for (int y : {0, h})
                for (int x : {0, h}) Quarter(p, x, y, h);
            for (int y : {0, q})
                for (int x : {0, q}) Quarter(p, x, y, q);
            break;
        default:  // 5 and 6: 8 x 8, choice 5 leaving the bottom-right quadrant's four bands unsplit
            for (int y : {0, h})
                for (int x : {0, h}) Quarter(p, x, y, h);
            // Band corners run 0, 6, 12, 18 both ways. Choice 5 skips the split where both x and y
            // are 12 or more, which gives 48 + 4 = 52 bands against 64 for choice 6.
            for (int y = 0; y < kSide; y += q)
                for (int x = 0; x < kSide; x += q)
                    if (choice != 5 || x < h || y < h) Quarter(p, x, y, q);
            break;
    }
    return picture;
}

CSbcDecompDlg::CSbcDecompDlg(QWidget* parent) : QWidget(parent) {
    auto* group = new QGroupBox("Select Decomposition", this);
    auto* pictures = new QHBoxLayout;
    for (int choice = 1; choice <= 6; ++choice) {
        auto* label = new QLabel(group);
        label->setPixmap(DecompositionPicture(choice));
        label->setAlignment(Qt::AlignCenter);
        pictures->addWidget(label);
    }
    choices = new CChoiceGroup(QString(), {"1", "2", "3", "4", "5", "6"}, ChoiceStyle::PushRow, kButtonWidth, group);
    choices->setFlat(true);
    auto* inner = new QVBoxLayout(group);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->addLayout(pictures);
    inner->addWidget(choices);
    encodingBox = new QCheckBox("Encoding of the Subbands", this);
    QVBoxLayout* layout = PageLayout(this);
    layout->addWidget(group);
    layout->addWidget(encodingBox);
    layout->addStretch();
    choices->Check(decomposition - 1);
    encodingBox->setChecked(true);
    connect(choices, &CChoiceGroup::clicked, this, [this](int index) {
        if (index + 1 == decomposition) return;
        decomposition = index + 1;
        SendPageMessage(this, kMsgDecomposition);
    });
    // The box has two states, so a click is a change by itself and needs no comparison with the
    // old value.
    connect(encodingBox, &QCheckBox::clicked, this, [this](bool on) {
        encoding = on ? 1 : 0;
        SendPageMessage(this, kMsgEncoding);
    });
    adjustSize();  // the dialog sizes its tab control from its pages
}

CSbcFilterDlg::CSbcFilterDlg(QWidget* parent) : QWidget(parent) {
    QStringList labels;
    int checked = 0;
    for (const auto& c : SbcFilterChoices()) {
        // Before the append, the list's size is the index of this choice. A filter name not in the
        // list would leave the first button checked.
        if (filter == c.name) checked = static_cast<int>(labels.size());
        labels << c.label;
    }
    taps = new CChoiceGroup("Set Number of Taps", labels, ChoiceStyle::PushRow, kButtonWidth, this);
    QVBoxLayout* layout = PageLayout(this);
    layout->addWidget(taps);
    layout->addStretch();
    taps->Check(checked);
    connect(taps, &CChoiceGroup::clicked, this, [this](int index) {
        // Valid because the buttons were made in the order of SbcFilterChoices().
        const std::string chosen = SbcFilterChoices().at(static_cast<size_t>(index)).name;
        if (chosen == filter) return;
        filter = chosen;
        SendPageMessage(this, kMsgFilter);
    });
    adjustSize();
}

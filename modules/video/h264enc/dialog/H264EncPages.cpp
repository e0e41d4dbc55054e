/*
 * Implements the pages that hold the encoder's settings and report user changes to the dialog
 * through SendPageMessage. A page stores the new value in its public members first and sends the
 * message afterwards, since the dialog reads those members in answer. The spin page edits up to
 * three values through one spin box: a choice selects the slot in values, and the box takes its
 * range from the dialog's callback. Changes made by the program are kept silent, either by the
 * updating_ flag or by connecting to signals that only a click raises.
 */
#include "modules/video/h264enc/dialog/H264EncPages.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

namespace {
// A check box's text on a label beside it; a click on the text clicks the box.
class CCheckBoxCaption : public QLabel {
public:
    CCheckBoxCaption(const char* text, QCheckBox* box) : QLabel(text), box_(box) {
        setWordWrap(true);
        setBuddy(box);
    }

protected:
    // A release outside the label, after dragging away, does nothing. click() raises the box's
    // clicked signal, so the page's message goes out as it does for a click on the box itself.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) box_->click();
    }

private:
    QCheckBox* box_;
};

// A spin box that asks for its range before every step (arrow, key, wheel,
// page key): the range of a choice follows values that other pages change.
class CStepRangedSpinBox : public QSpinBox {
public:
    explicit CStepRangedSpinBox(std::function<std::pair<int, int>()> range) : range_(std::move(range)) {}

    void stepBy(int steps) override {
        // The new range must be in place before the step. At 10 under an opening range of 0 to 10,
        // a step up would stay at 10; with 0 to 49 set first it gives 11. A value above a shrunken
        // maximum is pulled down before it steps.
        const auto [lo, hi] = range_();
        setRange(lo, hi);
        QSpinBox::stepBy(steps);
    }

protected:
    // The arrows and keys judged by the range the step will have.
    StepEnabled stepEnabled() const override {
        if (isReadOnly()) return StepNone;
        // Qt asks this before it steps. Judged by the old maximum, the up arrow would be dead at
        // 10 and stepBy would never get to widen the range.
        const auto [lo, hi] = range_();
        StepEnabled enabled = StepNone;
        if (value() < hi) enabled |= StepUpEnabled;
        if (value() > lo) enabled |= StepDownEnabled;
        return enabled;
    }

private:
    std::function<std::pair<int, int>()> range_;
};
}  // namespace

CH264EncSaveDlg::CH264EncSaveDlg(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* layout = NewPageLayout(this);
    save_ = new QPushButton("Save Encoded H.264 As ...");
    label_ = new QLabel("Click to select file name");
    label_->setWordWrap(true);
    layout->addWidget(save_);
    layout->addWidget(label_);
    layout->addStretch(1);
    connect(save_, &QPushButton::clicked, this, &CH264EncSaveDlg::OnSave);
}

void CH264EncSaveDlg::OnSave() {
    ostrel::ui::FileRequest ask;
    ask.kind = ostrel::ui::FileRequest::Save;
    ask.title = "Save the H.264 Video Stream As ...";
    ask.folder = QString::fromStdString(ostrel::Settings().userDir);
    ask.fileName = QString::fromStdString(startName + ".264");
    ask.filter = "H.264 Stream (*.264)";
    ask.defaultSuffix = "264";
    const QString chosen = ostrel::ui::AskForFile(this, ask);
    // Cancelling keeps the earlier path and sends no message, so the dialog stays as it was.
    if (chosen.isEmpty()) return;
    // Kept as chosen: a lower-cased path may name another file.
    path = chosen.toStdString();
    fileName = QFileInfo(chosen).fileName().toStdString();
    label_->setText(QString::fromStdString(fileName));
    SendPageMessage(this, kMsgH264Save);
}

CH264EncSpinPage::CH264EncSpinPage(std::vector<Choice> choices, std::pair<int, int> openingRange,
                                   std::function<std::pair<int, int>(int)> range, int message, bool directMode,
                                   QWidget* parent)
    : QWidget(parent), table_(std::move(choices)), range_(std::move(range)), message_(message), directMode_(directMode) {
    QVBoxLayout* layout = NewPageLayout(this);
    QStringList labels;
    // values has three slots, so a page may have at most three choices; it needs at least one,
    // because the first one's title and value are used below.
    for (size_t i = 0; i < table_.size(); ++i) {
        labels << table_[i].label;
        values[i] = table_[i].initial;
    }
    choices_ = new CChoiceGroup("", labels, ChoiceStyle::RadioColumn);
    layout->addWidget(choices_);
    group_ = new QGroupBox(table_[0].groupTitle);
    auto* box = new QVBoxLayout(group_);
    // The opening range holds until the first click on a choice or the first
    // step, which both set the choice's own range.
    spin_ = new CStepRangedSpinBox([this] { return range_(choice); });
    // The range goes first because setValue clamps to it: the opening range has to contain the
    // first choice's initial value.
    spin_->setRange(openingRange.first, openingRange.second);
    spin_->setValue(values[0]);
    box->addWidget(spin_);
    if (directMode_) {
        spatial_ = new QRadioButton("Spatial");
        temporal_ = new QRadioButton("Temporal");
        spatial_->setChecked(true);
        box->addWidget(spatial_);
        box->addWidget(temporal_);
        spatial_->hide();
        temporal_->hide();
        // A click on the button already selected raises clicked too; the comparison keeps that
        // from sending a message.
        auto set = [this](int type) {
            if (directModeType == type) return;
            directModeType = type;
            SendPageMessage(this, message_);
        };
        connect(spatial_, &QRadioButton::clicked, this, [set] { set(1); });
        connect(temporal_, &QRadioButton::clicked, this, [set] { set(0); });
    }
    layout->addWidget(group_);
    layout->addStretch(1);
    // The signals are connected after the first choice and value are set, so building the page
    // sends nothing.
    choices_->Check(0);
    connect(choices_, &CChoiceGroup::clicked, this, &CH264EncSpinPage::Choose);
    connect(spin_, &QSpinBox::valueChanged, this, &CH264EncSpinPage::Edited);
}

void CH264EncSpinPage::Choose(int index) {
    choice = index;
    group_->setTitle(table_[size_t(index)].groupTitle);
    // Direct mode is the third choice and is held in directModeType, so the spin box is hidden and
    // its range and value are left alone.
    const bool direct = directMode_ && index == 2;
    spin_->setVisible(!direct);
    // The radio buttons exist only on a page built with directMode; elsewhere both pointers are
    // null.
    if (spatial_) {
        spatial_->setVisible(direct);
        temporal_->setVisible(direct);
    }
    if (direct) return;
    // Setting the range can change the value and raise valueChanged while choice already names the
    // new slot. Going from a QP of 28 to a period limited to 9, the box drops to 9, and without
    // the flag Edited would store that 9 as the period.
    updating_ = true;
    const auto [lo, hi] = range_(index);
    spin_->setRange(lo, hi);
    spin_->setValue(values[size_t(index)]);
    updating_ = false;
}

void CH264EncSpinPage::SetValue(int index, int value) {
    values[size_t(index)] = value;
    // A value that is not on show is only stored; Choose puts it in the box when its choice is
    // clicked.
    if (index != choice) return;
    updating_ = true;
    spin_->setValue(value);
    updating_ = false;
}

void CH264EncSpinPage::Edited(int value) {
    // The second test drops a signal that brings no change, so the dialog is not asked to apply
    // the same value again.
    if (updating_ || value == values[size_t(choice)]) return;
    values[size_t(choice)] = value;
    SendPageMessage(this, message_);
}

CH264EncChecksPage::CH264EncChecksPage(const char* title, std::vector<const char*> labels, int message, QWidget* parent)
    : QWidget(parent) {
    QVBoxLayout* layout = NewPageLayout(this);
    auto* group = new QGroupBox(title);
    auto* box = new QVBoxLayout(group);
    for (const char* l : labels) {
        // The texts are long for the column: each stands on a label of its
        // own beside its box, where it wraps instead of being cut.
        auto* c = new QCheckBox;
        // Boxes start ticked, and this happens before the connection below. clicked, unlike
        // toggled, is not raised by setChecked, so later changes from code are silent as well.
        c->setChecked(true);
        auto* row = new QHBoxLayout;
        row->addWidget(c, 0, Qt::AlignTop);
        row->addWidget(new CCheckBoxCaption(l, c), 1);
        box->addLayout(row);
        boxes.push_back(c);
        connect(c, &QCheckBox::clicked, this, [this, message] { SendPageMessage(this, message); });
    }
    layout->addWidget(group);
    layout->addStretch(1);
}

// The index is the label's position in the constructor's list; one outside it makes at() throw
// std::out_of_range.
bool CH264EncChecksPage::Checked(int i) const { return boxes.at(size_t(i))->isChecked(); }

/*
 * Lets the user choose codebook design settings, runs the design and saves its result. The button
 * rows write into pending_; OnApply copies that into last_ and hands it to VqCodebookDesign, which
 * fills the caller's codebook_ and reports through ShowProgress. Apply comes back when pending_
 * differs from last_, Save once a design has left a codebook, and OK once a save has succeeded.
 * The design runs inside OnApply on the calling thread, so the click handlers test designing_ and
 * ignore whatever arrives meanwhile. RunDesign has to come first, because it supplies the pictures
 * that OnApply and OnSaveCodebook work on.
 */
#include "modules/still/vq/dialog/VqDesignDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodebookFile.h"
#include "modules/still/vq/VqTexts.h"
#include "platform/Settings.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"
#include "ui/TabStops.h"

namespace {

// These tables give both the button labels and the values behind them: button i stands for entry
// i. Reordering or inserting an entry therefore also moves what the click handlers store and what
// the positions used in RunDesign mean.
const std::vector<int> kSizes = {2, 4, 6, 8, 10};
const std::vector<int> kRates = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::vector<int> kIterations = {10, 20, 30, 50, 100};
const std::vector<LabelledValue<float>> kThresholds = {{"1", 1.0f}, {"0.1", 0.1f}, {"0.01", 0.01f}, {"0.001", 0.001f}};

QStringList NumberLabels(const std::vector<int>& values) {
    QStringList labels;
    for (int v : values) labels << QString::number(v);
    return labels;
}

// Turns a setting into its button's position, for example 6 in kSizes gives 2. A value missing
// from the table gives -1, so defaults in VqDesignSettings have to be values the rows offer.
int IndexOf(const std::vector<int>& values, int value) {
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == value) return static_cast<int>(i);
    return -1;
}

}  // namespace

CVqDesignDlg::CVqDesignDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Codebook Design");
    horizontal = new CChoiceGroup("Set Horizontal Size", NumberLabels(kSizes), ChoiceStyle::PushRow, 40);
    vertical = new CChoiceGroup("Set Vertical Size", NumberLabels(kSizes), ChoiceStyle::PushRow, 40);
    minRates = new CChoiceGroup("Min", NumberLabels(kRates), ChoiceStyle::PushRow, 30);
    maxRates = new CChoiceGroup("Max", NumberLabels(kRates), ChoiceStyle::PushRow, 30);
    iterations = new CChoiceGroup("Set Maximum Number of iterations", NumberLabels(kIterations), ChoiceStyle::PushRow, 40);
    thresholds = new CChoiceGroup("Set Convergence Threshold", LabelsOf(kThresholds), ChoiceStyle::PushRow, 48);
    initialisations = new CChoiceGroup("Set Vector Initialization", {"Constant", "Random"}, ChoiceStyle::PushRow, 80);
    applyButton = new QPushButton("Apply");
    saveButton = new QPushButton("Save Codebook");
    okButton = new QPushButton("OK");
    cancelButton = new QPushButton("Cancel");
    progress = new QPlainTextEdit;
    progress->setReadOnly(true);
    progress->setLineWrapMode(QPlainTextEdit::NoWrap);  // the log's lines keep their breaks
    progress->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    progress->setMinimumHeight(160);

    auto* rates = new QGroupBox("Set Rate per Vector");
    auto* rateRows = new QVBoxLayout(rates);
    rateRows->addWidget(minRates);
    rateRows->addWidget(maxRates);
    auto* grid = new QGridLayout;
    grid->addWidget(horizontal, 0, 0);
    grid->addWidget(vertical, 0, 1);
    grid->addWidget(rates, 1, 0, 1, 2);
    grid->addWidget(iterations, 2, 0);
    grid->addWidget(thresholds, 2, 1);
    grid->addWidget(initialisations, 3, 0);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {applyButton, saveButton, okButton, cancelButton}) {
        b->setAutoDefault(false);  // Enter never ends the dialog
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(progress, 1);

    // Qt calls slots in the order they were connected. For the two rate rows this stores the new
    // rate in pending_ first, and the row's own handler further down then compares the updated
    // settings.
    Connect(horizontal, kSizes, &VqDesignSettings::vectorWidth);
    Connect(vertical, kSizes, &VqDesignSettings::vectorHeight);
    Connect(minRates, kRates, &VqDesignSettings::minRate);
    Connect(maxRates, kRates, &VqDesignSettings::maxRate);
    Connect(iterations, kIterations, &VqDesignSettings::maxIterations);
    // The position is mapped to the design's constant: button 0 is the constant start, button 1
    // the random one. The temporary list may end here because Connect's handler keeps its own
    // copy.
    Connect(initialisations, {kVqConstantStart, kVqRandomStart}, &VqDesignSettings::initialisation);
    connect(thresholds, &CChoiceGroup::clicked, this, [this](int index) {
        if (designing_) return;
        pending_.threshold = kThresholds.at(static_cast<size_t>(index)).value;
        AfterClick(false);
    });
    // With maximum 4 clicked, index is 3 and only the minimum buttons 1 to 4 stay enabled. A rate
    // of 11 or 12 enables Apply even when the settings equal those of the last design.
    connect(maxRates, &CChoiceGroup::clicked, this, [this](int index) {
        if (designing_) return;
        // The minimum never exceeds the maximum.
        for (int i = 0; i < minRates->Count(); ++i) minRates->Button(i)->setEnabled(i <= index);
        AfterClick(kRates[static_cast<size_t>(index)] >= 11);
    });
    // The mirror of the handler above: with minimum 4 clicked, index is 3 and the maximum buttons
    // 4 to 12 stay enabled.
    connect(minRates, &CChoiceGroup::clicked, this, [this](int index) {
        if (designing_) return;
        for (int i = 0; i < maxRates->Count(); ++i) maxRates->Button(i)->setEnabled(i >= index);
        AfterClick(kRates[static_cast<size_t>(index)] >= 11);
    });
    connect(applyButton, &QPushButton::clicked, this, &CVqDesignDlg::OnApply);
    connect(saveButton, &QPushButton::clicked, this, &CVqDesignDlg::OnSaveCodebook);
    connect(okButton, &QPushButton::clicked, this, [this] {
        if (!designing_) accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        if (!designing_) reject();
    });
}

// Stores the clicked value in the pending_ member that field points to, so one handler serves
// every int setting. The table is captured by copy, since the handler outlives this call.
void CVqDesignDlg::Connect(CChoiceGroup* group, const std::vector<int>& values, int VqDesignSettings::*field) {
    connect(group, &CChoiceGroup::clicked, this, [this, values, field, group](int index) {
        if (designing_) return;
        pending_.*field = values.at(static_cast<size_t>(index));
        // The rate rows finish their own clicks (limits first, then Apply).
        if (group != minRates && group != maxRates) AfterClick(false);
    });
}

// Settings equal to those last designed would only repeat the run, so Apply goes grey when the
// user clicks back to them, unless the caller forces it on.
void CVqDesignDlg::AfterClick(bool alwaysEnable) { applyButton->setEnabled(alwaysEnable || !(pending_ == last_)); }

// With side 36, 10 and 8 are disabled, 6 divides it and the search ends with *size untouched. With
// side 14 none of the four divides it, so all are disabled and *size becomes 2. The button for 2
// is never disabled, and a side of 0 (no picture) disables nothing. Nothing is enabled again here,
// so the limits count on the new dialog OnCreateCodebook builds for each design.
void CVqDesignDlg::LimitSizes(CChoiceGroup* group, int side, int* size) {
    for (int candidate : {10, 8, 6, 4}) {
        if (side % candidate == 0) return;
        group->Button(IndexOf(kSizes, candidate))->setEnabled(false);
    }
    *size = 2;
}

int CVqDesignDlg::RunDesign(CImageHolder* training, CImageHolder* codebook, const std::string& pictureName) {
    training_ = training;
    codebook_ = codebook;
    pictureName_ = pictureName;
    // Defaults come before LimitSizes, which may lower the vector size in pending_; only then are
    // the buttons checked, so they show the size that will really be used.
    pending_ = VqDesignSettings{};
    const LumImage* picture = training && training->image ? training->image : nullptr;
    LimitSizes(horizontal, picture ? picture->ncol : 0, &pending_.vectorWidth);
    LimitSizes(vertical, picture ? picture->nrow : 0, &pending_.vectorHeight);
    horizontal->Check(IndexOf(kSizes, pending_.vectorWidth));
    vertical->Check(IndexOf(kSizes, pending_.vectorHeight));
    minRates->Check(IndexOf(kRates, pending_.minRate));
    maxRates->Check(IndexOf(kRates, pending_.maxRate));
    // Minimum rates 1 to 8 are offered at the start; a click in the maximum row sets this limit
    // anew.
    for (int i = 0; i < minRates->Count(); ++i) minRates->Button(i)->setEnabled(kRates[static_cast<size_t>(i)] <= 8);
    iterations->Check(IndexOf(kIterations, pending_.maxIterations));
    // Position 2 is the 0.01 button. It is fixed here and not looked up from pending_.threshold,
    // so a changed default there needs a change here too.
    thresholds->Check(2);
    initialisations->Check(pending_.initialisation == kVqConstantStart ? 0 : 1);
    applyButton->setEnabled(true);
    saveButton->setEnabled(false);
    okButton->setEnabled(false);
    return ostrel::ui::RunModal(*this);
}

// The text replaces the whole box, so each call has to bring the full log and not just its newest
// line. Scrolling to the maximum afterwards keeps the latest pass in view.
void CVqDesignDlg::ShowProgress(const std::string& text) {
    progress->setPlainText(QString::fromStdString(text));
    LineUpTabColumns(*progress);
    progress->verticalScrollBar()->setValue(progress->verticalScrollBar()->maximum());
    // The design runs on this thread: let windows repaint between passes,
    // but take no user input, so nothing re-enters the dialog.
    progress->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CVqDesignDlg::OnApply() {
    if (designing_ || !training_ || !training_->image || !codebook_) return;
    // The settings are frozen in last_ before the run: the design reads them from there,
    // AfterClick compares against them, and the file name offered by OnSaveCodebook is built from
    // them.
    last_ = pending_;
    applyButton->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    designing_ = true;
    VqCodebookDesign(*training_->image, codebook_, last_, [this](const std::string& text) { ShowProgress(text); });
    designing_ = false;
    QApplication::restoreOverrideCursor();
    // Success is judged by what the design left in the codebook: an image with a first plane.
    // Without one, Save is disabled and an OK earned by an earlier save is withdrawn.
    const bool designed = codebook_->image && codebook_->image->plane[0];
    saveButton->setEnabled(designed);
    if (!designed) okButton->setEnabled(false);
}

void CVqDesignDlg::OnSaveCodebook() {
    if (designing_ || !codebook_ || !codebook_->image) return;
    ostrel::ui::FileRequest request;
    request.kind = ostrel::ui::FileRequest::Save;
    request.title = kVqSaveTitle;
    request.folder = QString::fromStdString(ostrel::Settings().userDir);
    // The name comes from last_, not pending_, because the user may have clicked other settings
    // since the design that is being saved.
    request.fileName = QString::fromStdString(
        VqCodebookFileName(pictureName_, last_.vectorWidth, last_.vectorHeight, last_.minRate, last_.maxRate));
    request.filter = "Codebook File (*.cbk)";
    request.defaultSuffix = "cbk";
    request.confirmOverwrite = false;
    const QString path = ostrel::ui::AskForFile(this, request);
    if (path.isEmpty()) return;
    // A cancelled file dialog or a failed save leaves OK as it was; only a written file enables
    // it.
    if (VqSaveCodebook(*codebook_, path.toStdString())) okButton->setEnabled(true);
}

/*
 * Implements two pages of coding choices: one for the method, pdf shape and prediction model of
 * the first and the other subbands, one for bitrate and entropy coding. Each page keeps the
 * current choice in its own fields. A user action updates the field and then sends a page message,
 * whose receiver reads the fields back. Changes made by the program through Reset or the setters
 * send no message, so whoever calls them must update the settings as well.
 */
#include "modules/still/subband/dialog/SbcCodingPages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "modules/still/dpcm/dialog/predmodel/PredictionModelChoices.h"
#include "modules/still/dpcm/dialog/predmodel/PredictionModelDlg.h"
#include "modules/still/subband/dialog/SbcPageMessages.h"
#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"

namespace {

constexpr int kRateButtonWidth = 38;  // five fit a row of the dialog's column
constexpr int kRatesPerRow = 5;

// The "Coding" lists, sorted: index 0 is DPCM (method 1), index 1 PCM.
int MethodOfIndex(int index) { return index == 0 ? 1 : 0; }
// The inverse of the function above for methods 1 and 0; any method other than 1 shows as PCM.
int IndexOfMethod(int method) { return method == 1 ? 0 : 1; }

// The "C-Value" lists; no selection counts as the last entry.
std::string PdfOfIndex(int index) {
    const auto& choices = SbcPdfChoices();
    // A list without a selection reports index -1, which must not reach the table as a huge
    // unsigned number.
    if (index < 0 || index >= static_cast<int>(choices.size())) return choices.back().pdf;
    return choices[static_cast<size_t>(index)].pdf;
}
int IndexOfPdf(const std::string& pdf) {
    const auto& choices = SbcPdfChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (pdf == choices[i].pdf) return static_cast<int>(i);
    // An unknown name selects the last entry, the same fallback as in the other direction; "gg075"
    // gives index 1.
    return static_cast<int>(choices.size()) - 1;
}

// The picture of no predictor: the neighbourhood's size, grey.
QPixmap EmptyPicture() {
    // Model 1 serves only for its size, so the button keeps its shape when the predictor goes
    // grey.
    QPixmap picture = NeighbourhoodPicture(1);
    picture.fill(Qt::lightGray);
    return picture;
}

// The two lists, the row names and the picture fit the dialog's column.
constexpr int kCodingListWidth = 64;
constexpr int kShapeListWidth = 54;

QComboBox* List(const QStringList& entries, int width, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->addItems(entries);
    list->setMaximumWidth(width);
    return list;
}

// Covers from up to but not including to, which must not exceed the number of offered rates.
QStringList RateLabels(size_t from, size_t to) {
    QStringList labels;
    for (size_t i = from; i < to; ++i) labels << SbcRateChoices()[i].label;
    return labels;
}

}  // namespace

// ---------------------------------------------------------------- Subs / Coefs

CSbcSubsDlg::CSbcSubsDlg(const QString& groupTitle, QWidget* parent) : QWidget(parent) {
    auto* group = new QGroupBox(groupTitle, this);
    QStringList shapes;
    for (const auto& c : SbcPdfChoices()) shapes << c.label;
    // The order of the entries is what MethodOfIndex and IndexOfMethod rely on.
    firstCoding = List({"DPCM", "PCM"}, kCodingListWidth, group);
    otherCoding = List({"DPCM", "PCM"}, kCodingListWidth, group);
    firstShape = List(shapes, kShapeListWidth, group);
    otherShape = List(shapes, kShapeListWidth, group);
    dpcmLabel = new QLabel("DPCM", group);
    predLabel = new QLabel("pred", group);
    predictor = new QPushButton(group);
    // In a dialog a push button is otherwise auto-default, and Enter could open the predictor
    // choice.
    predictor->setAutoDefault(false);
    predictor->setIconSize(NeighbourhoodPicture(3).size());

    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(2, 4, 2, 4);
    grid->setHorizontalSpacing(2);
    grid->addWidget(new QLabel("Coding", group), 0, 1);
    grid->addWidget(new QLabel("C-Value", group), 0, 2);
    grid->addWidget(new QLabel("First", group), 1, 0);
    grid->addWidget(firstCoding, 1, 1);
    grid->addWidget(firstShape, 1, 2);
    grid->addWidget(new QLabel("Others", group), 2, 0);
    grid->addWidget(otherCoding, 2, 1);
    grid->addWidget(otherShape, 2, 2);
    auto* picture = new QVBoxLayout;
    picture->addWidget(dpcmLabel, 0, Qt::AlignHCenter);
    picture->addWidget(predLabel, 0, Qt::AlignHCenter);
    picture->addWidget(predictor, 0, Qt::AlignHCenter);
    // The picture column spans all three rows of the grid.
    grid->addLayout(picture, 0, 3, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(group);
    layout->addStretch();

    // Needs the lists, labels and button made above, and runs before the signals are connected.
    Reset();
    connect(firstCoding, &QComboBox::currentIndexChanged, this, [this](int i) { OnCodingChanged(0, i); });
    connect(otherCoding, &QComboBox::currentIndexChanged, this, [this](int i) { OnCodingChanged(1, i); });
    connect(firstShape, &QComboBox::currentIndexChanged, this, [this](int i) { OnShapeChanged(0, i); });
    connect(otherShape, &QComboBox::currentIndexChanged, this, [this](int i) { OnShapeChanged(1, i); });
    connect(predictor, &QPushButton::clicked, this, &CSbcSubsDlg::OnPredictorButton);
    adjustSize();  // the dialog sizes its tab control from its pages
}

void CSbcSubsDlg::Select(QComboBox* list, int index) {
    // Without the blocker a change made by the program would run the handlers below and send a
    // message as if the user had chosen.
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index);
}

// Sets the same choices as a new SbcCodingSettings has and shows them silently.
void CSbcSubsDlg::Reset() {
    model = 3;
    firstMethod = 1;
    firstPdf = "gg075";
    otherMethod = 0;
    otherPdf = "gg050";
    Select(firstCoding, IndexOfMethod(firstMethod));
    Select(firstShape, IndexOfPdf(firstPdf));
    Select(otherCoding, IndexOfMethod(otherMethod));
    Select(otherShape, IndexOfPdf(otherPdf));
    ShowModel();
}

void CSbcSubsDlg::CopyTo(SbcCodingSettings* c) const {
    c->firstMethod = firstMethod;
    c->firstPdf = firstPdf;
    c->otherMethod = otherMethod;
    c->otherPdf = otherPdf;
    c->model = model;
}

void CSbcSubsDlg::ShowModel() {
    // Model 0 means that no subband uses DPCM, so picture, button and labels go grey together.
    const bool used = model != 0;
    predictor->setIcon(QIcon(used ? NeighbourhoodPicture(model) : EmptyPicture()));
    predictor->setEnabled(used);
    dpcmLabel->setEnabled(used);
    predLabel->setEnabled(used);
}

void CSbcSubsDlg::OnCodingChanged(int row, int index) {
    // A reference to the field itself, so the assignment below already counts in the second
    // all-PCM test.
    int& method = row == 0 ? firstMethod : otherMethod;
    const int chosen = MethodOfIndex(index);
    if (chosen == method) return;
    // Leaving all-PCM brings the predictor back with model 3, whatever was
    // chosen before; reaching all-PCM greys it.
    if (firstMethod == 0 && otherMethod == 0) model = 3;
    // Must stand between the two tests: the first looks at the old methods, the second at the new
    // ones. With model 2, First on DPCM and Others on PCM, setting First to PCM gives model 0;
    // setting either row to DPCM then gives model 3, not 2.
    method = chosen;
    if (firstMethod == 0 && otherMethod == 0) model = 0;
    ShowModel();
    SendPageMessage(this, kMsgCodingChoices);
}

void CSbcSubsDlg::OnShapeChanged(int row, int index) {
    std::string& pdf = row == 0 ? firstPdf : otherPdf;
    const std::string chosen = PdfOfIndex(index);
    // Choosing the current entry again sends nothing.
    if (chosen == pdf) return;
    pdf = chosen;
    SendPageMessage(this, kMsgCodingChoices);
}

void CSbcSubsDlg::OnPredictorButton() {
    const int chosen = ChoosePredictionModel(this);
    // A result of 0 counts as no choice and keeps the model. The button is disabled while the
    // model is 0, so a click never has to leave that state.
    if (chosen == 0 || chosen == model) return;
    model = chosen;
    ShowModel();
    SendPageMessage(this, kMsgCodingChoices);
}

// ---------------------------------------------------------------- Bitrate

CSbcBitrateDlg::CSbcBitrateDlg(QWidget* parent) : QWidget(parent) {
    auto* group = new QGroupBox("Set Bitrate", this);
    const size_t count = SbcRateChoices().size();
    // Two untitled rows framed by the one box; they act as one group.
    firstRow = new CChoiceGroup(QString(), RateLabels(0, kRatesPerRow), ChoiceStyle::PushRow, kRateButtonWidth, group);
    // Takes the rates from index 5 to the end of the table.
    secondRow =
        new CChoiceGroup(QString(), RateLabels(kRatesPerRow, count), ChoiceStyle::PushRow, kRateButtonWidth, group);
    firstRow->setFlat(true);
    secondRow->setFlat(true);
    entropyBox = new QCheckBox("Entropy Coding", this);
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(0);
    rows->addWidget(firstRow);
    rows->addWidget(secondRow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(group);
    layout->addWidget(entropyBox);
    layout->addStretch();

    SetRate(rate);
    SetEntropy(entropy);
    connect(firstRow, &CChoiceGroup::clicked, this, [this](int i) { OnRate(i); });
    // Each row counts its buttons from 0, so the third button of this row is rate index 7.
    connect(secondRow, &CChoiceGroup::clicked, this, [this](int i) { OnRate(i + kRatesPerRow); });
    // The clicked signal comes from the user only; setChecked in SetEntropy does not raise it,
    // which keeps the program's own changes silent.
    connect(entropyBox, &QCheckBox::clicked, this, [this](bool on) {
        entropy = on ? 1 : 0;
        SendPageMessage(this, kMsgEntropy);
    });
    adjustSize();
}

void CSbcBitrateDlg::SetRate(float newRate) {
    rate = newRate;
    // Both rows are cleared first, so a rate that is not in the table leaves no button checked.
    firstRow->UncheckAll();
    secondRow->UncheckAll();
    const auto& choices = SbcRateChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].rate == newRate) {
            // Rate index 7 becomes button 2 of the second row.
            if (i < kRatesPerRow) firstRow->Check(static_cast<int>(i));
            else secondRow->Check(static_cast<int>(i) - kRatesPerRow);
        }
}

void CSbcBitrateDlg::SetEntropy(int flag) {
    entropy = flag;
    // Only flag 1 ticks the box, in line with the settings, where 1 stands for Huffman words.
    entropyBox->setChecked(flag == 1);
}

void CSbcBitrateDlg::OnRate(int index) {
    // The checked access throws on an index outside the table instead of reading past it.
    const float chosen = SbcRateChoices().at(static_cast<size_t>(index)).rate;
    // The other row's check mark goes; the group is one.
    if (index < kRatesPerRow) secondRow->UncheckAll();
    else firstRow->UncheckAll();
    // The rows are already tidy here, so clicking the current rate again only skips the message.
    if (chosen == rate) return;
    rate = chosen;
    SendPageMessage(this, kMsgBitrate);
}

/*
 * Lets the user pick the coding parameters, by rows of buttons for sizes and bit counts and by an
 * edit field with arrows for the rest. A choice is first stored in the page's public member and
 * then announced by a message without a value, so the receiver reads the member. That order must
 * hold, or the receiver would copy the old value. Clicks and edits that leave the value unchanged
 * send nothing.
 */
#include "modules/still/fractal/dialog/FractalPages.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <vector>

#include "modules/still/fractal/FractalSettings.h"
#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"

namespace {

// The click handlers in ValueRow hold references to these tables, so the tables must outlive the
// rows.
const std::vector<LabelledValue<int>> kBlockSizes = {{"2", 2},   {"4", 4},   {"8", 8},    {"16", 16},
                                                     {"32", 32}, {"64", 64}, {"128", 128}};
const std::vector<LabelledValue<int>> kBitCounts = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4},
                                                    {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}};
constexpr int kButtonWidth = 24;  // eight buttons in a box in a box fit the dialog's column

int IndexOf(const std::vector<LabelledValue<int>>& table, int value) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].value == value) return static_cast<int>(i);
    // A value missing from the table selects the first button.
    return 0;
}

// A row of one table's values inside `box`; a click on a value other than
// the stored one stores it and calls `chosen`.
template <typename Chosen>
CChoiceGroup* ValueRow(QWidget* page, QGroupBox* box, const QString& label,
                       const std::vector<LabelledValue<int>>& table, int* stored, Chosen chosen) {
    auto* row = new CChoiceGroup(label, LabelsOf(table), ChoiceStyle::PushRow, kButtonWidth, box);
    row->Check(IndexOf(table, *stored));
    // `stored` points into the page, and the page is also the connection's context, so the handler
    // goes when the page does.
    QObject::connect(row, &CChoiceGroup::clicked, page, [&table, stored, chosen](int index) {
        const int value = table.at(static_cast<size_t>(index)).value;
        if (value == *stored) return;
        // `chosen` does the storing itself; until it runs, `*stored` is still the old value that
        // the test above needs.
        chosen(value);
    });
    box->layout()->addWidget(row);
    return row;
}

QGroupBox* PageBox(QWidget* page, const QString& title) {
    auto* box = new QGroupBox(title, page);
    // Constructing the layout with `box` installs it, and both ValueRow and the number page later
    // fetch it through box->layout().
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(2, 2, 2, 2);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(box);
    layout->addStretch();
    return box;
}

}  // namespace

// ---- Size -----------------------------------------------------------------------

CFractalSizeDlg::CFractalSizeDlg(QWidget* parent) : QWidget(parent) {
    QGroupBox* box = PageBox(this, "Set Block Size");
    maxRow = ValueRow(this, box, "Max", kBlockSizes, &m_iMax, [this](int size) { ChooseMax(size); });
    minRow = ValueRow(this, box, "Min", kBlockSizes, &m_iMin, [this](int size) { ChooseMin(size); });
    // Must come after both rows exist, since it touches the buttons of each.
    UpdateEnabled();
    adjustSize();
}

void CFractalSizeDlg::ChooseMax(int size) {
    m_iMax = size;
    UpdateEnabled();
    SendPageMessage(this, kMsgFractalSize);
}

void CFractalSizeDlg::ChooseMin(int size) {
    m_iMin = size;
    UpdateEnabled();
    SendPageMessage(this, kMsgFractalSize);
}

// Each row is bounded by the other's choice and by the picture. With minimum 4, maximum 16 and a
// limit of 32, Max offers 4 to 32 and Min offers 2 to 16.
void CFractalSizeDlg::UpdateEnabled() {
    for (size_t i = 0; i < kBlockSizes.size(); ++i) {
        const int size = kBlockSizes[i].value;
        maxRow->Button(static_cast<int>(i))->setEnabled(size >= m_iMin && size <= largestMax_);
        minRow->Button(static_cast<int>(i))->setEnabled(size <= m_iMax && size <= largestMax_);
    }
}

void CFractalSizeDlg::LimitToPicture(int width, int height) {
    largestMax_ = FractalLargestMaxBlock(width, height);
    // A maximum that still fits is kept. A 40 x 30 picture has the limit 8, so 16 and 4 become 8
    // and 4. With a shorter side below 4 the limit is 0: the values stay and all buttons go off.
    if (largestMax_ > 0 && largestMax_ < m_iMax) {
        FractalDefaultBlocks(width, height, &m_iMax, &m_iMin);
        maxRow->Check(IndexOf(kBlockSizes, m_iMax));
        minRow->Check(IndexOf(kBlockSizes, m_iMin));
    }
    UpdateEnabled();
}

// ---- Threshold and Iterations ------------------------------------------------

CFractalNumberPage::CFractalNumberPage(const QString& title, int low, int high, int position, int message,
                                       QWidget* parent)
    : QWidget(parent), m_iValue(position), message_(message) {
    QGroupBox* box = PageBox(this, title);
    edit = new QLineEdit(QString::number(position), box);
    spin = new QSpinBox(box);
    spin->setFixedWidth(18);  // only the arrows show; the edit field holds the value
    spin->setRange(low, high);
    spin->setValue(position);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(edit);
    row->addWidget(spin);
    // The cast is needed because addLayout belongs to the box layouts, not to QLayout.
    static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
    // An arrow click reaches the value through the text: this sets the edit field, whose change
    // runs OnEditChange. Typing does not move the spin control.
    connect(spin, &QSpinBox::valueChanged, this, [this](int value) { edit->setText(QString::number(value)); });
    connect(edit, &QLineEdit::textChanged, this, &CFractalNumberPage::OnEditChange);
    adjustSize();
}

// Empty text, letters and "-3" count as 0, and 3000000000 becomes 2147483647. Going from "8" to
// "08" changes the text but not the value, so no message follows.
void CFractalNumberPage::OnEditChange() {
    bool ok = false;
    const uint typed = edit->text().trimmed().toUInt(&ok);
    // Values beyond int's range read as its largest.
    const int value = !ok ? 0 : typed > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(typed);
    if (value == m_iValue) return;
    m_iValue = value;
    SendPageMessage(this, message_);
}

CFractalThresholdDlg::CFractalThresholdDlg(QWidget* parent)
    : CFractalNumberPage("Set rms Threshold for Splitting", 2, 50, 8, kMsgFractalThreshold, parent) {}

// The range binds the arrows alone: they stop at 1, while a typed 0 is passed on.
CFractalIterationsDlg::CFractalIterationsDlg(QWidget* parent)
    : CFractalNumberPage("Set Number of Rec. Iterations", 1, 20, 8, kMsgFractalIterations, parent) {}

// ---- Bits ---------------------------------------------------------------------

CFractalBitsDlg::CFractalBitsDlg(QWidget* parent) : QWidget(parent) {
    QGroupBox* box = PageBox(this, "Set Number of Bits");
    // The two rows send different messages, so the dialog copies just the count that changed.
    scalingRow = ValueRow(this, box, "Scaling", kBitCounts, &m_iScaling, [this](int bits) {
        m_iScaling = bits;
        SendPageMessage(this, kMsgFractalScaleBits);
    });
    offsetRow = ValueRow(this, box, "Offset", kBitCounts, &m_iOffset, [this](int bits) {
        m_iOffset = bits;
        SendPageMessage(this, kMsgFractalOffsetBits);
    });
    adjustSize();
}

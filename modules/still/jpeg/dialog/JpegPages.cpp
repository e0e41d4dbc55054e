/*
 * Builds the tab pages and turns clicks and typing into stored values and page messages. A page
 * stores its value before it sends, because the dialog reads the members when the message arrives.
 * On the Bitrate page the edit field is the meeting point: a spin step writes its position there,
 * and the text change is then read as a quality or as tenths of a bit per pixel, depending on the
 * mode.
 */
#include "modules/still/jpeg/dialog/JpegPages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/ModuleDialog.h"
#include "ui/SwitchedChoices.h"

namespace {

// A page that picks one value of a table: a change is stored in `value`
// and sent as `message`; clicking the value already held sends nothing.
template <typename T>
CChoiceGroup* ValueChoice(QWidget* page, const QString& title, const std::vector<LabelledValue<T>>& table,
                          int checked, T* value, int message) {
    // `value` must point into `page`: the handler keeps the raw pointer, and the connection ends
    // when the page is destroyed. The table is captured by copy, so the caller's may go away.
    auto* group = new CChoiceGroup(title, LabelsOf(table), ChoiceStyle::RadioColumn, 0, page);
    (new QVBoxLayout(page))->addWidget(group);
    group->Check(checked);
    QObject::connect(group, &CChoiceGroup::clicked, page, [page, table, value, message](int index) {
        // at() throws for an index outside the table, a negative one included, instead of reading
        // past it.
        const T chosen = table.at(static_cast<size_t>(index)).value;
        if (*value == chosen) return;
        *value = chosen;
        SendPageMessage(page, message);
    });
    return group;
}

// What a Markers button sets: markers every `count` units.
struct RestartInterval {
    int count;
    int unit;  // 1 rows, 0 blocks
};

// The position in this list is the index the choice group reports, so labels and values must stay
// paired.
const std::vector<LabelledValue<RestartInterval>> kRestartIntervals = {
    {"Each Block", {1, 0}}, {"Each Row", {1, 1}}, {"10 Rows", {10, 1}}};
constexpr int kRestartIntervalWhenOn = 1;  // "Each Row"

}  // namespace

// ---- Bitrate ---------------------------------------------------------------------

CJpegBitrateDlg::CJpegBitrateDlg(QWidget* parent) : QWidget(parent) {
    group = new QGroupBox("Set Quality", this);
    qualityButton = new QRadioButton("Quality", group);
    bitrateButton = new QRadioButton("Bitrate", group);
    edit = new QLineEdit(group);
    spin = new QSpinBox(group);
    // Only the arrows show: the edit field beside them holds the value.
    spin->setFixedWidth(18);
    spin->setRange(1, 100);
    spin->setValue(75);
    edit->setText("75");
    qualityButton->setChecked(true);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(edit);
    row->addWidget(spin);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(qualityButton);
    layout->addWidget(bitrateButton);
    layout->addLayout(row);
    (new QVBoxLayout(this))->addWidget(group);

    // Connected after the controls hold their first values, so filling them in sends no message.
    connect(qualityButton, &QRadioButton::clicked, this, &CJpegBitrateDlg::OnQuality);
    connect(bitrateButton, &QRadioButton::clicked, this, &CJpegBitrateDlg::OnBitrate);
    connect(spin, &QSpinBox::valueChanged, this, &CJpegBitrateDlg::OnSpin);
    connect(edit, &QLineEdit::textChanged, this, &CJpegBitrateDlg::OnEditChange);
}

// The spin box is silenced because its signal would run OnSpin and count as a user's step. The
// edit field is not, so setText still runs OnEditChange when the text differs; callers must set
// m_iMode first.
void CJpegBitrateDlg::SetSpin(int low, int high, int position) {
    {
        QSignalBlocker quiet(spin);
        spin->setRange(low, high);
        spin->setValue(position);
    }
    edit->setText(QString::number(position));
}

void CJpegBitrateDlg::OnQuality() {
    if (m_iMode == 1) return;
    group->setTitle("Set Quality");
    m_iMode = 1;
    // Set before SetSpin writes "75", so OnEditChange finds no difference and the one message is
    // the one sent below.
    m_iQuality = 75;
    edit->setReadOnly(false);
    SetSpin(1, 100, 75);
    SendPageMessage(this, kMsgBitrate);
}

void CJpegBitrateDlg::OnBitrate() {
    if (m_iMode != 1) return;
    group->setTitle("Set Bitrate");
    m_iMode = 0;
    // Typed text would be ignored here: the field takes none, so what it
    // shows is what is coded.
    edit->setReadOnly(true);
    SetSpin(1, 80, 15);
    // A spin step in quality mode leaves this flag set. If that step gave 15, SetSpin changes no
    // text and the flag survives; "1.5" would then be read as a whole number, fail, and give a
    // target of 0.
    spinClicked_ = false;
    edit->setText("1.5");
    m_fTargetBitrate = 1.5f;
    SendPageMessage(this, kMsgBitrate);
}

void CJpegBitrateDlg::OnSpin() {
    // Set before setText, which runs OnEditChange at once; in bit-rate mode that handler ignores
    // text without the flag.
    spinClicked_ = true;
    edit->setText(QString::number(spin->value()));
}

void CJpegBitrateDlg::OnEditChange() {
    if (m_iMode == 1) {
        bool ok = false;
        const uint value = edit->text().trimmed().toUInt(&ok);
        // Empty or non-numeric text counts as 0. A typed number is not held to the spin control's
        // range, so 200 is sent as 200.
        const int quality = ok ? static_cast<int>(value) : 0;
        if (quality != m_iQuality) {
            m_iQuality = quality;
            SendPageMessage(this, kMsgBitrate);
        }
        return;
    }
    // Bit-rate mode: only the spin control's steps count.
    if (!spinClicked_) return;
    // Cleared before the text is rewritten, because that setText enters this method again and must
    // return at the test above. Position 16 becomes 1.6: the field shows "16", then "1.6", and the
    // second change is ignored.
    spinClicked_ = false;
    const int position = edit->text().trimmed().toInt();
    const float target = static_cast<float>(position) * 0.1f;
    edit->setText(QString::asprintf("%1.1f", target));
    if (target != m_fTargetBitrate) {
        m_fTargetBitrate = target;
        SendPageMessage(this, kMsgBitrate);
    }
}

// ---- Quant, Huffman, Smooth ----------------------------------------------------------

CJpegQuantDlg::CJpegQuantDlg(QWidget* parent) : QWidget(parent) {
    static const std::vector<LabelledValue<int>> tables = {
        {"Standard Y", 0}, {"Standard UV", 1}, {"Flat", 2}, {"High-Emphasis", 3}};
    // m_iTable serves both as the stored value and as the button to check, so the table values
    // must equal their positions in the list.
    choices = ValueChoice(this, "Set Quantization", tables, m_iTable, &m_iTable, kMsgJpegQuant);
}

CJpegHuffmanDlg::CJpegHuffmanDlg(QWidget* parent) : QWidget(parent) {
    static const std::vector<LabelledValue<int>> modes = {{"FLC", 0}, {"Standard VLC", 1}, {"Optimal VLC", 2}};
    // The same holds here: modes 0, 1 and 2 stand at positions 0, 1 and 2.
    choices = ValueChoice(this, "Set Huffman Coding", modes, m_iHuffman, &m_iHuffman, kMsgJpegHuffman);
}

CJpegSmoothDlg::CJpegSmoothDlg(QWidget* parent) : QWidget(parent) {
    auto* group = new QGroupBox("Set Smoothing Preferences", this);
    check = new QCheckBox("Smooth Output", group);
    (new QVBoxLayout(group))->addWidget(check);
    (new QVBoxLayout(this))->addWidget(group);
    connect(check, &QCheckBox::clicked, this, [this](bool checked) {
        // No test for a repeated value is needed, as a click on the box flips its state.
        m_iSmooth = checked ? 1 : 0;
        SendPageMessage(this, kMsgJpegSmooth);
    });
}

// ---- Markers ---------------------------------------------------------------------------

CJpegMarkersDlg::CJpegMarkersDlg(QWidget* parent) : QWidget(parent) {
    auto* switched = new CSwitchedChoices({.title = "Restart Markers After",
                                           .labels = LabelsOf(kRestartIntervals),
                                           .style = ChoiceStyle::RadioColumn,
                                           .checkText = "Restart Markers",
                                           .checkedWhenOn = kRestartIntervalWhenOn},
                                          this);
    group = switched->group;
    check = switched->check;
    (new QVBoxLayout(this))->addWidget(switched);
    connect(switched, &CSwitchedChoices::chosen, this, [this](int index) {
        const RestartInterval chosen = kRestartIntervals.at(static_cast<size_t>(index)).value;
        // Both fields are compared: "Each Block" and "Each Row" share the count 1 and differ only
        // in the unit.
        if (chosen.count == m_iCount && chosen.unit == m_iUnit) return;
        m_iCount = chosen.count;
        m_iUnit = chosen.unit;
        SendPageMessage(this, kMsgJpegMarkers);
    });
    // The box sends on every click.
    connect(switched, &CSwitchedChoices::switched, this, [this](bool on) {
        // Switching on takes {1, 1}, a marker after each row; switching off stores {0, 0}, where
        // count 0 means no markers.
        const RestartInterval chosen = on ? kRestartIntervals[kRestartIntervalWhenOn].value : RestartInterval{0, 0};
        m_iCount = chosen.count;
        m_iUnit = chosen.unit;
        SendPageMessage(this, kMsgJpegMarkers);
    });
}

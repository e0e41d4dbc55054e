#include "modules/still/jpeg/dialog/JpegPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/ModuleDialog.h"

namespace {

// Radio buttons in a group box; none is checked until the page says so.
template <size_t N>
QGroupBox* RadioGroup(QWidget* page, const QString& title, const char* const (&texts)[N], QRadioButton* (&out)[N]) {
    auto* group = new QGroupBox(title, page);
    auto* layout = new QVBoxLayout(group);
    auto* exclusive = new QButtonGroup(group);
    for (size_t i = 0; i < N; ++i) {
        out[i] = new QRadioButton(texts[i], group);
        exclusive->addButton(out[i]);
        layout->addWidget(out[i]);
    }
    return group;
}

// Clears every radio button of an exclusive group, which Qt does not allow
// while exclusivity is on.
template <size_t N>
void ClearRadios(QRadioButton* (&buttons)[N]) {
    QButtonGroup* group = buttons[0]->group();
    group->setExclusive(false);
    for (QRadioButton* b : buttons) b->setChecked(false);
    group->setExclusive(true);
}

// A page that picks one of the buttons: its index goes into `choice`, and a
// change is sent as `message`.
template <size_t N>
void ConnectIndexChoice(QWidget* page, QRadioButton* (&buttons)[N], int* choice, int message) {
    for (int i = 0; i < static_cast<int>(N); ++i)
        QObject::connect(buttons[i], &QRadioButton::clicked, page, [page, choice, message, i] {
            if (*choice == i) return;
            *choice = i;
            SendPageMessage(page, message);
        });
}

// A radio group above the check box that switches it on; the group starts
// disabled.
template <size_t N>
QGroupBox* SwitchedRadioGroup(QWidget* page, const QString& title, const char* const (&texts)[N],
                              QRadioButton* (&buttons)[N], const QString& checkText, QCheckBox*& check) {
    QGroupBox* group = RadioGroup(page, title, texts, buttons);
    check = new QCheckBox(checkText, page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(check);
    group->setEnabled(false);
    return group;
}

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

    connect(qualityButton, &QRadioButton::clicked, this, &CJpegBitrateDlg::OnQuality);
    connect(bitrateButton, &QRadioButton::clicked, this, &CJpegBitrateDlg::OnBitrate);
    connect(spin, &QSpinBox::valueChanged, this, &CJpegBitrateDlg::OnSpin);
    connect(edit, &QLineEdit::textChanged, this, &CJpegBitrateDlg::OnEditChange);
}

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
    spinClicked_ = false;
    edit->setText("1.5");
    m_fTargetBitrate = 1.5f;
    SendPageMessage(this, kMsgBitrate);
}

void CJpegBitrateDlg::OnSpin() {
    spinClicked_ = true;
    edit->setText(QString::number(spin->value()));
}

void CJpegBitrateDlg::OnEditChange() {
    if (m_iMode == 1) {
        bool ok = false;
        const uint value = edit->text().trimmed().toUInt(&ok);
        const int quality = ok ? static_cast<int>(value) : 0;
        if (quality != m_iQuality) {
            m_iQuality = quality;
            SendPageMessage(this, kMsgBitrate);
        }
        return;
    }
    // Bit-rate mode: only the spin control's steps count.
    if (!spinClicked_) return;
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
    static const char* const texts[4] = {"Standard Y", "Standard UV", "Flat", "High-Emphasis"};
    (new QVBoxLayout(this))->addWidget(RadioGroup(this, "Set Quantization", texts, buttons));
    buttons[0]->setChecked(true);
    ConnectIndexChoice(this, buttons, &m_iTable, kMsgJpegQuant);
}

CJpegHuffmanDlg::CJpegHuffmanDlg(QWidget* parent) : QWidget(parent) {
    static const char* const texts[3] = {"FLC", "Standard VLC", "Optimal VLC"};
    (new QVBoxLayout(this))->addWidget(RadioGroup(this, "Set Huffman Coding", texts, buttons));
    buttons[1]->setChecked(true);
    ConnectIndexChoice(this, buttons, &m_iHuffman, kMsgJpegHuffman);
}

CJpegSmoothDlg::CJpegSmoothDlg(QWidget* parent) : QWidget(parent) {
    auto* group = new QGroupBox("Set Smoothing Preferences", this);
    check = new QCheckBox("Smooth Output", group);
    (new QVBoxLayout(group))->addWidget(check);
    (new QVBoxLayout(this))->addWidget(group);
    connect(check, &QCheckBox::clicked, this, [this](bool checked) {
        m_iSmooth = checked ? 1 : 0;
        SendPageMessage(this, kMsgJpegSmooth);
    });
}

// ---- Markers ---------------------------------------------------------------------------

CJpegMarkersDlg::CJpegMarkersDlg(QWidget* parent) : QWidget(parent) {
    static const char* const texts[3] = {"Each Block", "Each Row", "10 Rows"};
    group = SwitchedRadioGroup(this, "Restart Markers After", texts, buttons, "Restart Markers", check);
    connect(buttons[0], &QRadioButton::clicked, this, [this] { Choose(1, 0); });
    connect(buttons[1], &QRadioButton::clicked, this, [this] { Choose(1, 1); });
    connect(buttons[2], &QRadioButton::clicked, this, [this] { Choose(10, 1); });
    connect(check, &QCheckBox::clicked, this, &CJpegMarkersDlg::OnCheck);
}

void CJpegMarkersDlg::Choose(int count, int unit) {
    if (count == m_iCount && unit == m_iUnit) return;
    m_iCount = count;
    m_iUnit = unit;
    SendPageMessage(this, kMsgJpegMarkers);
}

void CJpegMarkersDlg::OnCheck(bool checked) {
    group->setEnabled(checked);
    if (checked) {
        buttons[1]->setChecked(true);
        m_iCount = 1;
        m_iUnit = 1;
    } else {
        ClearRadios(buttons);
        m_iCount = 0;
        m_iUnit = 0;
    }
    SendPageMessage(this, kMsgJpegMarkers);
}

// ---- Errors ------------------------------------------------------------------------------

CJpegErrorsDlg::CJpegErrorsDlg(QWidget* parent) : QWidget(parent) {
    static const char* const texts[4] = {".001", ".0005", ".0001", ".00005"};
    static const float values[4] = {0.001f, 0.0005f, 0.0001f, 0.00005f};
    group = SwitchedRadioGroup(this, "Set Channel Error Probability", texts, buttons, "Simulate Channel Errors", check);
    for (int i = 0; i < 4; ++i)
        connect(buttons[i], &QRadioButton::clicked, this, [this, i] { Choose(values[i]); });
    connect(check, &QCheckBox::clicked, this, &CJpegErrorsDlg::OnCheck);
}

void CJpegErrorsDlg::Choose(float p) {
    if (p == m_fProbability) return;
    m_fProbability = p;
    SendPageMessage(this, kMsgErrors);
}

void CJpegErrorsDlg::OnCheck(bool checked) {
    group->setEnabled(checked);
    if (checked) {
        buttons[3]->setChecked(true);
        m_fProbability = 0.00005f;
    } else {
        ClearRadios(buttons);
        m_fProbability = 0.0f;
    }
    SendPageMessage(this, kMsgErrors);
}

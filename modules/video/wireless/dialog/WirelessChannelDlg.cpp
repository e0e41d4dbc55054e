#include "modules/video/wireless/dialog/WirelessChannelDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "modules/video/wireless/ChannelModel.h"
#include "platform/CRuntime.h"
#include "platform/MessageBox.h"
#include "ui/ReportBox.h"

using namespace ostrel::wireless;

namespace {

QString Number(double value) { return QString::number(value, 'g', 6); }

// The framework's range check of one edit box: false after its message.
bool ReadInt(QLineEdit* edit, int low, int high, int& value) {
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        ostrel::platform::ShowMessage("Please enter an integer.", ostrel::platform::Buttons::Ok,
                                      ostrel::platform::Icon::Warning);
    } else if (v < low || v > high) {
        ostrel::platform::ShowMessagef("Please enter an integer between %d and %d.", low, high);
    } else {
        value = v;
        return true;
    }
    edit->setFocus();
    return false;
}

bool ReadDouble(QLineEdit* edit, double low, double high, double& value) {
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok) {
        ostrel::platform::ShowMessage("Please enter a number.", ostrel::platform::Buttons::Ok,
                                      ostrel::platform::Icon::Warning);
    } else if (!(v >= low && v <= high)) {
        ostrel::platform::ShowMessagef("Please enter a number between %g and %g.", low, high);
    } else {
        value = v;
        return true;
    }
    edit->setFocus();
    return false;
}

}  // namespace

CWirelessChannelDlg::CWirelessChannelDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Channel and Protocol Model for Wireless Transmission");
    auto* outer = new QVBoxLayout(this);
    auto* model = new QGroupBox("Set Channel and Protocol Model Parameters");
    outer->addWidget(model);
    auto* columns = new QHBoxLayout(model);

    // Protocol and its own parameters.
    auto* protocolBox = new QGroupBox("Protocol");
    auto* protocolLayout = new QVBoxLayout(protocolBox);
    hiperlan_ = new QRadioButton("HiperLAN\n20Mbs");
    gprs_ = new QRadioButton("GPRS\n");
    hiperlanGroup_ = new QGroupBox("HiperLAN");
    auto* hl = new QGridLayout(hiperlanGroup_);
    usersLabel_ = new QLabel("Number of users:");
    users_ = new QLineEdit;
    hl->addWidget(hiperlan_, 0, 0, 1, 2);
    hl->addWidget(usersLabel_, 1, 0);
    hl->addWidget(users_, 1, 1);
    gprsGroup_ = new QGroupBox("GPRS");
    auto* gl = new QGridLayout(gprsGroup_);
    schemeLabel_ = new QLabel("Coding Scheme:");
    gl->addWidget(gprs_, 0, 0, 1, 4);
    gl->addWidget(schemeLabel_, 1, 0, 1, 4);
    auto* schemeButtons = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        schemes_[i] = new QRadioButton(QString("CS%1").arg(i + 1));
        schemeButtons->addButton(schemes_[i]);
        gl->addWidget(schemes_[i], 2, i);
        connect(schemes_[i], &QRadioButton::clicked, this, [this, i] { m_settings.codingScheme = i + 1; });
    }
    auto* protocolButtons = new QButtonGroup(this);
    protocolButtons->addButton(hiperlan_);
    protocolButtons->addButton(gprs_);
    alignment_ = new QCheckBox("Use RTP/Startcode alignment");
    protocolLayout->addWidget(hiperlanGroup_);
    protocolLayout->addWidget(gprsGroup_);
    protocolLayout->addWidget(alignment_);
    columns->addWidget(protocolBox);

    // The physical channel.
    auto* physical = new QGroupBox("Physical Channel");
    auto* pl = new QGridLayout(physical);
    random_ = new QRadioButton("Random\nBit Errors");
    gilbert_ = new QRadioButton("Gilbert-Elliot");
    auto* modelButtons = new QButtonGroup(this);
    modelButtons->addButton(random_);
    modelButtons->addButton(gilbert_);
    pError_ = new QLineEdit;
    pFade_ = new QLineEdit;
    pBadGood_ = new QLineEdit;
    pGoodBad_ = new QLineEdit;
    fadeLabel_ = new QLabel("P(error) in Fade:");
    badGoodLabel_ = new QLabel("P(bad/good):");
    goodBadLabel_ = new QLabel("P(good/bad):");
    pl->addWidget(random_, 0, 0);
    pl->addWidget(gilbert_, 0, 1);
    pl->addWidget(new QLabel("P(error):"), 1, 0);
    pl->addWidget(pError_, 1, 1);
    pl->addWidget(fadeLabel_, 2, 0);
    pl->addWidget(pFade_, 2, 1);
    pl->addWidget(badGoodLabel_, 3, 0);
    pl->addWidget(pBadGood_, 3, 1);
    pl->addWidget(goodBadLabel_, 4, 0);
    pl->addWidget(pGoodBad_, 4, 1);
    columns->addWidget(physical);

    auto* buttons = new QHBoxLayout;
    apply_ = new QPushButton("Apply");
    decode_ = new QPushButton("Decode Stream");
    cancel_ = new QPushButton("Cancel");
    buttons->addWidget(apply_);
    buttons->addWidget(decode_);
    buttons->addWidget(cancel_);
    outer->addLayout(buttons);
    report_ = new CReportBox;  // lines keep their breaks, the box scrolls sideways
    report_->setMinimumSize(520, 150);
    outer->addWidget(report_);

    connect(hiperlan_, &QRadioButton::clicked, this, [this] { SelectProtocol(kProtocolHiperlan); });
    connect(gprs_, &QRadioButton::clicked, this, [this] { SelectProtocol(kProtocolGprs); });
    connect(random_, &QRadioButton::clicked, this, [this] { SelectModel(kModelRandom); });
    connect(gilbert_, &QRadioButton::clicked, this, [this] { SelectModel(kModelGilbertElliott); });
    connect(alignment_, &QCheckBox::toggled, this, [this](bool on) { m_settings.alignment = on ? 1 : 0; });
    connect(apply_, &QPushButton::clicked, this, &CWirelessChannelDlg::OnApply);
    connect(decode_, &QPushButton::clicked, this, [this] {
        // A refused value keeps the dialog open after its range message.
        if (UpdateData(true)) QDialog::accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* edit : {users_, pError_, pFade_, pBadGood_, pGoodBad_}) edit->installEventFilter(this);
    OnInitDialog();
    Place();
}

void CWirelessChannelDlg::Place() {
    // At (300, 150) from the main window's corner; set before the window
    // is shown, so that the window manager keeps it.
    if (parentWidget()) move(parentWidget()->window()->geometry().topLeft() + QPoint(300, 150));
}

void CWirelessChannelDlg::OnInitDialog() {
    hiperlan_->setChecked(true);
    SelectProtocol(kProtocolHiperlan);
    schemes_[0]->setChecked(true);
    m_settings.codingScheme = 1;
    alignment_->setChecked(false);
    m_settings.alignment = 0;
    random_->setChecked(true);
    SelectModel(kModelRandom);
    decode_->setEnabled(false);
    apply_->setDefault(true);
    UpdateData(false);
}

void CWirelessChannelDlg::showEvent(QShowEvent* event) {
    if (!placed_) Place();
    placed_ = true;
    QDialog::showEvent(event);
}

bool CWirelessChannelDlg::eventFilter(QObject* watched, QEvent* event) {
    // An edit box that loses the focus to another control runs the data
    // exchange; the focus going to a message box (the range message
    // itself) does not, so a refused value is reported once.
    if (event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(watched) && !validating_) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            validating_ = true;
            UpdateData(true);
            validating_ = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CWirelessChannelDlg::SelectProtocol(int protocol) {
    m_settings.protocol = protocol;
    const bool hiperlan = protocol == kProtocolHiperlan;
    usersLabel_->setEnabled(hiperlan);
    users_->setEnabled(hiperlan);
    schemeLabel_->setEnabled(!hiperlan);
    for (QRadioButton* b : schemes_) b->setEnabled(!hiperlan);
}

void CWirelessChannelDlg::SelectModel(int model) {
    m_settings.errorModel = model;
    const bool ge = model == kModelGilbertElliott;
    for (QWidget* w : std::initializer_list<QWidget*>{fadeLabel_, pFade_, badGoodLabel_, pBadGood_, goodBadLabel_,
                                                     pGoodBad_})
        w->setEnabled(ge);
}

bool CWirelessChannelDlg::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        users_->setText(QString::number(m_settings.users));
        pError_->setText(Number(m_settings.pError));
        pFade_->setText(Number(m_settings.pErrorFade));
        pBadGood_->setText(Number(m_settings.pBadGood));
        pGoodBad_->setText(Number(m_settings.pGoodBad));
        return true;
    }
    // Stops at the first refused value, as the framework's exchange does.
    return ReadInt(users_, 1, 1000, m_settings.users) && ReadDouble(pError_, 0.0, 0.5, m_settings.pError) &&
           ReadDouble(pFade_, 0.0, 0.5, m_settings.pErrorFade) &&
           ReadDouble(pBadGood_, 0.0, 0.5, m_settings.pBadGood) &&
           ReadDouble(pGoodBad_, 0.0, 0.5, m_settings.pGoodBad);
}

QString CWirelessChannelDlg::ReportText() const { return report_->toPlainText(); }

void CWirelessChannelDlg::ShowText(const QString& text) {
    report_->ShowText(text);
}

void CWirelessChannelDlg::OnApply() {
    // A refused value stops the run after its range message: simulating
    // with the values held before would report figures for settings the
    // user does not see.
    if (!UpdateData(true)) return;
    // The rate stays at 1000 after the first Apply of a VBR stream, so the
    // warning shows once.
    std::string text = AssumeConstantBitRate(m_bitRate);
    ostrel::crt::Srand(static_cast<uint32_t>(ostrel::crt::Time()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    text += SimulationIntro(m_settings.protocol, m_bitRate, m_outputPath);
    ShowText(QString::fromStdString(text));
    ChannelSettings settings = m_settings;
    settings.bitRate = m_bitRate;
    ostrel::wireless::SimulationFailure failure = ostrel::wireless::SimulationFailure::kNone;
    const bool written = SimulateTransmission(settings, m_inputPath, m_outputPath, stats_, {}, &failure);
    QApplication::restoreOverrideCursor();
    // A failed run says so under what it counted (an input that could not
    // be opened counted nothing), and that the old received stream stays.
    std::string report;
    if (failure != ostrel::wireless::SimulationFailure::kInputNotOpened) report = ChannelReport(stats_);
    if (!written) report += (report.empty() ? "" : "\r\n\r\n") + SimulationFailedText(failure, m_outputPath);
    ShowText(QString::fromStdString(report));
    // Only a stream that was written can be decoded; an input that could
    // not be opened sent nothing and leaves the received stream, and so
    // the button, as they were.
    if (failure != ostrel::wireless::SimulationFailure::kInputNotOpened) decode_->setEnabled(written);
}

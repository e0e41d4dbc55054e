#pragma once
// CWirelessChannelDlg: the modal dialog that sets the channel and protocol
// model, transmits the stream file (Apply), reports the statistics, and
// ends with "Decode Stream" once a received stream was written.
#include <QDialog>
#include <QString>
#include <string>

#include "modules/video/wireless/WirelessSimulation.h"

class CReportBox;
class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CWirelessChannelDlg : public QDialog {
    Q_OBJECT
public:
    // `parent`'s window is the main window the dialog is placed against.
    explicit CWirelessChannelDlg(QWidget* parent = nullptr);

    // Set by the caller before the run.
    int m_bitRate = -1;          // kbit/s; 0 or below: variable bit rate
    std::string m_outputPath;    // receives the transmitted stream
    std::string m_inputPath;     // the stream to transmit

    // Users, probabilities, error model, alignment, coding scheme,
    // protocol; m_settings.bitRate is taken from m_bitRate at Apply.
    ostrel::wireless::ChannelSettings m_settings;

    // The dialog's parts, for the page that runs it and for tests.
    void OnApply();
    // Copies the edit boxes into the settings (true) or back (false);
    // false when a value is refused (after the range message).
    bool UpdateData(bool saveAndValidate);
    const ostrel::wireless::ChannelStats& Stats() const { return stats_; }
    QString ReportText() const;
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* DecodeButton() const { return decode_; }
    QRadioButton* HiperlanButton() const { return hiperlan_; }
    QRadioButton* GprsButton() const { return gprs_; }
    QRadioButton* SchemeButton(int scheme) const { return schemes_[scheme - 1]; }
    QRadioButton* RandomButton() const { return random_; }
    QRadioButton* GilbertElliottButton() const { return gilbert_; }
    QCheckBox* AlignmentBox() const { return alignment_; }
    QLineEdit* UsersEdit() const { return users_; }
    QLineEdit* ErrorEdit() const { return pError_; }
    QLineEdit* FadeEdit() const { return pFade_; }
    QLineEdit* BadGoodEdit() const { return pBadGood_; }
    QLineEdit* GoodBadEdit() const { return pGoodBad_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void Place();
    void SelectProtocol(int protocol);
    void SelectModel(int model);
    void ShowText(const QString& text);

    ostrel::wireless::ChannelStats stats_;
    bool placed_ = false;
    bool validating_ = false;  // a range message is up
    QRadioButton* hiperlan_;
    QRadioButton* gprs_;
    QRadioButton* schemes_[4];
    QRadioButton* random_;
    QRadioButton* gilbert_;
    QCheckBox* alignment_;
    QLineEdit* users_;
    QLineEdit* pError_;
    QLineEdit* pFade_;
    QLineEdit* pBadGood_;
    QLineEdit* pGoodBad_;
    QGroupBox* hiperlanGroup_;
    QGroupBox* gprsGroup_;
    QLabel* usersLabel_;
    QLabel* schemeLabel_;
    QLabel* fadeLabel_;
    QLabel* badGoodLabel_;
    QLabel* goodBadLabel_;
    QPushButton* apply_;
    QPushButton* cancel_;
    QPushButton* decode_;
    CReportBox* report_;
};

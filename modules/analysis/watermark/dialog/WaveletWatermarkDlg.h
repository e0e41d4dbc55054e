#pragma once
// CWaveletWatermarkDlg: the wavelet technique alone. Embed marks the start
// picture itself with the key and the strength (the marked picture becomes
// the start picture); Recover tells whether the start picture carries the
// key's mark. The Apply button is Embed, Recover is added to the frame.
#include "modules/analysis/watermark/WaveletWatermarkApply.h"
#include "ui/ModuleDialog.h"

class CWatermarkAlphaDlg;
class CWatermarkKeyDlg;

class CWaveletWatermarkDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CWaveletWatermarkDlg(QWidget* parent = nullptr);

    WaveletDialogState state;
    CWatermarkKeyDlg* keyPage = nullptr;
    CWatermarkAlphaDlg* alphaPage = nullptr;

    QPushButton* RecoverButton() const { return recover_; }
    void OnWaveletDetect();

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // OnWaveletEmbed

private:
    QPushButton* recover_ = nullptr;
};

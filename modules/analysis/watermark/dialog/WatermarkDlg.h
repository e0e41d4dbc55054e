#pragma once
// CWatermarkDlg: the watermarking workspace. One technique at a time (LSB,
// DCT or wavelet, the Type page), the key, a signature picture, the DCT
// coefficient pair and the difference or strength; Embed marks a copy of
// the start picture, Recover reads the signature back (LSB, DCT) or tells
// whether the mark is there (wavelet). The start picture stays unchanged.
// The Apply button is Embed; Recover, "Magnify switch" and the multiplier
// box are added to the module dialog's frame.
#include <memory>

#include "imaging/Dib.h"
#include "modules/analysis/watermark/WatermarkTexts.h"
#include "modules/analysis/watermark/WatermarkWorkspace.h"
#include "ui/ModuleDialog.h"

class CWatermarkAlphaDlg;
class CWatermarkCoefficientsDlg;
class CWatermarkKeyDlg;
class CWatermarkSignatureDlg;
class CWatermarkTypeDlg;
class QLineEdit;

class CWatermarkDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CWatermarkDlg(QWidget* parent = nullptr);
    ~CWatermarkDlg() override;

    WatermarkWorkspace workspace;
    WatermarkTechniqueKind technique = WatermarkTechniqueKind::Lsb;

    CWatermarkTypeDlg* typePage = nullptr;
    CWatermarkKeyDlg* keyPage = nullptr;
    CWatermarkSignatureDlg* signaturePage = nullptr;
    CWatermarkAlphaDlg* alphaPage = nullptr;
    CWatermarkCoefficientsDlg* coefficientsPage = nullptr;

    QPushButton* RecoverButton() const { return recover_; }
    QPushButton* MagnifyButton() const { return magnify_; }
    QLineEdit* MultiplierBox() const { return multiplierBox_; }

    void OnWatermarkRecover();
    void OnMagnify();

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // OnWatermarkEmbed
    void reject() override;   // OnCancel: the signature goes with the dialog's slot

private:
    void ChooseTechnique();
    void LoadSignature();
    WatermarkPictures Pictures();
    void ShowMultiplier(const QString& text);

    std::unique_ptr<CDib> signature_;
    QPushButton* recover_ = nullptr;
    QPushButton* magnify_ = nullptr;
    QLineEdit* multiplierBox_ = nullptr;
};

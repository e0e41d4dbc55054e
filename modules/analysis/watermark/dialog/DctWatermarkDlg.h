#pragma once
// CDctWatermarkDlg: the DCT technique alone. Embed marks the start picture
// itself (the marked picture becomes the start picture); Recover reads a
// signature of the Size page's size from it. The Apply button is Embed,
// Recover is added to the module dialog's frame.
#include <memory>

#include "imaging/Dib.h"
#include "modules/analysis/watermark/DctWatermarkApply.h"
#include "ui/ModuleDialog.h"

class CWatermarkAlphaDlg;
class CWatermarkCoefficientsDlg;
class CWatermarkKeyDlg;
class CWatermarkSignatureDlg;
class CWatermarkSizeDlg;

class CDctWatermarkDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CDctWatermarkDlg(QWidget* parent = nullptr);
    ~CDctWatermarkDlg() override;

    DctDialogState state;

    CWatermarkKeyDlg* keyPage = nullptr;
    CWatermarkSignatureDlg* signaturePage = nullptr;
    CWatermarkSizeDlg* sizePage = nullptr;
    CWatermarkAlphaDlg* alphaPage = nullptr;
    CWatermarkCoefficientsDlg* coefficientsPage = nullptr;

    QPushButton* RecoverButton() const { return recover_; }
    void OnRecover();

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // Embed
    void reject() override;

private:
    void LoadSignature();

    std::unique_ptr<CDib> signature_;
    QPushButton* recover_ = nullptr;
};

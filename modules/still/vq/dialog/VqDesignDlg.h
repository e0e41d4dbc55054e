#pragma once
// CVqDesignDlg: the modal "Codebook Design" dialog. It designs codebooks
// for a range of rates from the training picture, showing the passes in
// its progress box, saves the last design as a .cbk file, and ends with OK
// (offered only after a successful save) or Cancel.
#include <QDialog>
#include <string>
#include <vector>

#include "modules/still/vq/VqCodebookDesign.h"

class CChoiceGroup;
class CImageHolder;
class QPlainTextEdit;
class QPushButton;

class CVqDesignDlg : public QDialog {
    Q_OBJECT
public:
    explicit CVqDesignDlg(QWidget* parent = nullptr);

    // Stores the training picture, the codebook to fill (both the caller's)
    // and the picture's name, and runs the dialog modally: QDialog::Accepted
    // (OK) or QDialog::Rejected.
    virtual int RunDesign(CImageHolder* training, CImageHolder* codebook, const std::string& pictureName);

    const VqDesignSettings& Pending() const { return pending_; }
    const VqDesignSettings& Last() const { return last_; }

    CChoiceGroup* horizontal;  // "2" "4" "6" "8" "10"
    CChoiceGroup* vertical;
    CChoiceGroup* minRates;    // "1" .. "12"
    CChoiceGroup* maxRates;
    CChoiceGroup* iterations;  // "10" "20" "30" "50" "100"
    CChoiceGroup* thresholds;  // "1" "0.1" "0.01" "0.001"
    CChoiceGroup* initialisations;  // "Constant" "Random"
    QPushButton* applyButton;
    QPushButton* saveButton;
    QPushButton* okButton;
    QPushButton* cancelButton;
    QPlainTextEdit* progress;

    void OnApply();
    void OnSaveCodebook();

private:
    // Disables the sizes that cannot divide the picture's side, largest
    // first, stopping at the first that does; picks "2" when "4" goes.
    static void LimitSizes(CChoiceGroup* group, int side, int* size);
    void Connect(CChoiceGroup* group, const std::vector<int>& values, int VqDesignSettings::*field);
    void AfterClick(bool alwaysEnable);
    void ShowProgress(const std::string& text);

    CImageHolder* training_ = nullptr;
    CImageHolder* codebook_ = nullptr;
    std::string pictureName_;
    VqDesignSettings pending_;
    VqDesignSettings last_{-1, -1, -1, -1, -1, -1.0f, -1};
    bool designing_ = false;
};

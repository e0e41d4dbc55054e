#pragma once
// CVqDlg: the vector quantization module's dialog with its Codebook, Bits
// and Errors pages. A codebook (loaded or designed on the Codebook page)
// that fits the picture enables Bits, Errors and Apply; Apply codes the
// start picture with the codebook of the chosen rate (VqApply), appends
// the figures to the report and shows the decoded picture beside the
// codebook picture.
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

class CChannelErrorsPage;
class CVqBitsDlg;
class CVqCodebookDlg;

class CVqDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CVqDlg(QWidget* parent = nullptr);

    void OnAppMessage(int message) override;

    int PendingBits() const { return bits_; }
    float PendingProbability() const { return probability_; }
    int AppliedBits() const { return appliedBits_; }
    float AppliedProbability() const { return appliedProbability_; }
    CVqCodebookDlg* CodebookPage() const { return codebook_; }
    CVqBitsDlg* BitsPage() const { return bitsPage_; }
    CChannelErrorsPage* ErrorsPage() const { return errors_; }

protected:
    void OnInitDialog() override;
    void OnApply() override;

private:
    // A codebook was set: relabel and set the Bits page from its header, and
    // enable coding when it fits the picture (else say why and disable it).
    void OnCodebookSet();
    void EnableCoding(bool enable);
    // The codebook picture into the document's second result.
    void PutCodebookPicture();

    CVqCodebookDlg* codebook_ = nullptr;
    CVqBitsDlg* bitsPage_ = nullptr;
    CChannelErrorsPage* errors_ = nullptr;
    int bits_ = -1;
    float probability_ = 0.0f;
    int appliedBits_ = -1;
    float appliedProbability_ = -1.0f;
};

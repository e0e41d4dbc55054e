#pragma once
// CtpltDlg: the template module's dialog, with its Invert and Mirror pages.
// Each page is a CValuePage<bool>: its two push-like buttons stand for yes
// and no, it keeps its value and sends its message only when a click
// changes it.
#include "ui/ModuleDialog.h"
#include "ui/ValuePage.h"

using CtpltChoicePage = CValuePage<bool>;

class CtpltDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CtpltDlg(QWidget* parent = nullptr);

    // Read by each Apply as they stand: there is no applied copy.
    bool invert = false;
    bool mirror = false;
    CtpltChoicePage* InvertPage() const { return invertPage_; }
    CtpltChoicePage* MirrorPage() const { return mirrorPage_; }

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // OnTpltApply

private:
    CtpltChoicePage* invertPage_ = nullptr;
    CtpltChoicePage* mirrorPage_ = nullptr;
};

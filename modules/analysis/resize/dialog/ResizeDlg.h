#pragma once
// CResizeDlg ("Resize "): one tab, "New size", the watermark dialogs' Size
// page. Its width and height are read on every edit of either box; Apply
// resamples the start picture into the "Resized image" window.
#include "ui/ModuleDialog.h"

class CWatermarkSizeDlg;

class CResizeDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CResizeDlg(QWidget* parent = nullptr);

    int newWidth = 0;
    int newHeight = 0;
    CWatermarkSizeDlg* SizePage() const { return page_; }

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // OnResizeApply

private:
    CWatermarkSizeDlg* page_ = nullptr;
};

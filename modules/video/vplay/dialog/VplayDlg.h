#pragma once
// CVplayDlg: the video player. No parameters: Play shows the document's
// YUV or BMP sequence in its start window, frame after frame.
#include "ui/ModuleDialog.h"

class QLabel;

class CVplayDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CVplayDlg(QWidget* parent = nullptr);
    QLabel* Label() const { return label_; }

protected:
    void OnInitDialog() override;
    void OnApply() override;  // OnVplayApply

private:
    QLabel* label_ = nullptr;
};

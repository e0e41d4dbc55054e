#pragma once
// CtpltDlg: the template module's dialog, with its Invert and Mirror pages.
#include <QWidget>

#include "modules/still/template/TemplateCore.h"
#include "ui/ModuleDialog.h"

class CChoiceGroup;

// One page: two push-like choices, yes (kTemplateYes) and no (kTemplateNo).
// The page keeps its value and sends its message only when a click changes
// it.
class CtpltChoicePage : public QWidget {
    Q_OBJECT
public:
    CtpltChoicePage(const QString& title, const char* yes, const char* no, int message,
                    QWidget* parent = nullptr);
    int value = kTemplateNo;
    CChoiceGroup* Choices() const { return choices_; }

private:
    CChoiceGroup* choices_;
    int message_;
};

class CtpltDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CtpltDlg(QWidget* parent = nullptr);

    int invert = kTemplateNo;
    int mirror = kTemplateNo;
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

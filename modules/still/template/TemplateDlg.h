#pragma once
// CtpltDlg: the template module's dialog, with its Invert and Mirror pages.
#include <QWidget>

#include "ui/ModuleDialog.h"

class QButtonGroup;

// One page: two push-like choices; a click that changes the value sends
// the page's message.
class CtpltChoicePage : public QWidget {
    Q_OBJECT
public:
    CtpltChoicePage(const QString& group, const QString& yes, const QString& no, int message,
                    QWidget* parent = nullptr);
    int value = 2;  // 1 yes, 2 no
    QButtonGroup* Buttons() const { return buttons_; }

private:
    QButtonGroup* buttons_;
    int message_;
};

class CtpltDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CtpltDlg(QWidget* parent = nullptr);

    int invert = 2;
    int mirror = 2;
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

void RegisterTemplateModule();

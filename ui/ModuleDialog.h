#pragma once
// The frame every module dialog shares: a modeless tool window docked in
// the 257-pixel column at the right edge of the main window, with a tab
// control of parameter pages, Apply and Cancel buttons and a report box.
// Pages report every change with a message number (PageMessages.h); the
// dialog keeps pending settings and copies them when Apply runs. Cancel
// (the button, Escape or the close box) hides the dialog and frees its
// document slot; Enter never ends it.
#include <QDialog>
#include <QString>

#include "ui/XTabCtrl.h"

// Width of the column at the main window's right edge where module
// dialogs dock; picture windows keep out of it.
inline constexpr int kModuleColumnWidth = 257;

class CDibDoc;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

class CModuleDialog : public QDialog {
    Q_OBJECT
public:
    // `caption` is the dialog's caption before the picture's name is added.
    explicit CModuleDialog(QWidget* parent = nullptr, const QString& caption = QString());

    CDibDoc* m_pDoc = nullptr;  // the document that opened the dialog

    // Builds the dialog's window: calls OnInitDialog, then docks it.
    void Create();
    // A page or the document reports with a message number.
    virtual void OnAppMessage(int message);

    // Runs the module's Apply as the button does.
    void ClickApply();
    const QString& Report() const { return report_; }
    QString ReportBoxText() const;
    CXTabCtrl& Tabs() { return *tabs_; }
    QPushButton* ApplyButton() const { return apply_; }

    // Where the dialog docks for a main window client area (global
    // coordinates) and a menu-plus-frame height e.
    static QRect DockRect(const QRect& mainClient, int e);
    void Dock();

protected:
    // Sets the defaults and adds the pages (AddPage).
    virtual void OnInitDialog() {}
    // The module's run; it sets the report with SetReport.
    virtual void OnApply() {}
    void AddPage(QWidget* page, const QString& caption);
    // The report text: SetReport for the box after Apply, ShowReport to
    // put it into the box at once (for example a table shown on opening).
    void SetReport(const QString& text) { report_ = text; }
    void ShowReport(const QString& text);
    // The caption of the group box around the tab control.
    void SetGroupTitle(const QString& title);
    void EnableApply(bool enable = true);

    void accept() override {}  // Enter is ignored

private:
    CXTabCtrl* tabs_;
    QGroupBox* group_;
    QPushButton* apply_;
    QPushButton* cancel_;
    QPlainTextEdit* reportBox_;
    QString report_;
};

// Sends a page's message to the module dialog that owns it.
void SendPageMessage(QWidget* page, int message);

// The column layout of a tab page, with the pages' narrow margins.
QVBoxLayout* NewPageLayout(QWidget* page);

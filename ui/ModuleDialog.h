#pragma once
// The frame every module dialog shares: a panel inside the main window, in
// the 257-pixel column along the right edge of the workspace (below the
// tool bar, above the status bar), with its caption on top, a tab control
// of parameter pages, Apply and Cancel buttons and a report box that ends
// at the bottom of the column. Being part of the main window, it cannot be
// moved, maximised or pushed off the screen. Pages report every change with
// a message number (PageMessages.h); the dialog keeps pending settings and
// copies them when Apply runs. Cancel (the button, or Escape outside the
// pages) hides the dialog and frees its document slot; Enter never ends it,
// and a page ignores Escape.
#include <QDialog>
#include <QString>
#include <vector>

#include "ui/XTabCtrl.h"

// Width of the column at the main window's right edge where module
// dialogs dock; picture windows keep out of it.
inline constexpr int kModuleColumnWidth = 257;

class CDibDoc;
class CElidedLabel;
class CReportBox;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class CModuleDialog : public QDialog {
    Q_OBJECT
public:
    // `caption` is the dialog's caption before the picture's name is added.
    // With a parent the dialog is a panel of the parent's window.
    explicit CModuleDialog(QWidget* parent = nullptr, const QString& caption = QString());

    CDibDoc* m_pDoc = nullptr;  // the document that opened the dialog

    // Builds the dialog: calls OnInitDialog, then docks it.
    void Create();
    // A page or the document reports with a message number.
    virtual void OnAppMessage(int message);

    // Runs the module's Apply as the button does.
    void ClickApply();
    const QString& Report() const { return report_; }
    // The report the box shows once the running Apply has returned.
    void SetReport(const QString& text) { report_ = text; }
    QString ReportBoxText() const;
    CReportBox* ReportBox() const { return reportBox_; }
    CXTabCtrl& Tabs() { return *tabs_; }
    QPushButton* ApplyButton() const { return apply_; }
    CElidedLabel* Caption() const { return caption_; }

    // The column inside a main window whose workspace (the area between
    // tool bar and status bar) is `workspace`, in the same coordinates.
    static QRect ColumnRect(const QRect& workspace);
    // Takes the column of the main window; done again whenever the
    // workspace changes.
    void Dock();

protected:
    // Sets the defaults and adds the pages (AddPage).
    virtual void OnInitDialog() {}
    // The module's run; it sets the report with SetReport.
    virtual void OnApply() {}
    void AddPage(QWidget* page, const QString& caption);
    // ShowReport puts a text into the report box at once (for example a
    // table shown on opening).
    void ShowReport(const QString& text);
    // The caption of the group box around the tab control.
    void SetGroupTitle(const QString& title);
    void EnableApply(bool enable = true);
    // For dialogs with more than Apply: a further button in the row of Apply
    // and Cancel (before Cancel), and a further row of controls between the
    // buttons and the report box. Apply may be renamed through ApplyButton.
    QPushButton* AddButton(const QString& text);
    QHBoxLayout* AddControlRow();

    void accept() override {}  // Enter is ignored
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The width a page has in the docked dialog's tab control.
    int PageWidth();
    // The controls Tab stops at, in the order it walks them.
    std::vector<QWidget*> TabOrder();
    // The main-window widget whose geometry is the workspace, or null.
    QWidget* Workspace() const;

    CElidedLabel* caption_;
    CXTabCtrl* tabs_;
    QGroupBox* group_;
    QPushButton* apply_;
    QPushButton* cancel_;
    QHBoxLayout* buttons_;
    QVBoxLayout* body_;
    CReportBox* reportBox_;
    QString report_;
};

// Sends a page's message to the module dialog that owns it.
void SendPageMessage(QWidget* page, int message);

// The column layout of a tab page, with the pages' narrow margins.
QVBoxLayout* NewPageLayout(QWidget* page);
